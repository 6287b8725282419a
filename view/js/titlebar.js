// The frameless window's own title bar: dragging with the move command, minimise,
// maximise/restore and close (the native side hides or quits as "closeFunc" says).

import {query, send, QueryError} from './bridge.js';
import {byId, describeError} from './dom.js';
import {t} from './i18n.js';
import {notice} from './notice.js';

// A move that is not answered by then is given up, so dragging never stalls.
const MOVE_TIMEOUT_MS = 1000;

let maximised = false;

function showMaximised(value) {
    maximised = value;
    const button = byId('btn-maximise');
    button.classList.toggle('is-maximised', value);
    button.dataset.i18nLabel = value ? 'restore' : 'maximise';
    button.setAttribute('aria-label', t(button.dataset.i18nLabel));
    button.title = t(button.dataset.i18nLabel);
}

function toggleMaximised() {
    // Neither request is ever answered.
    send(maximised ? '{"funcname":"restoreWindow"}' : '{"funcname":"maxsizeWindow"}');
    showMaximised(!maximised);
}

let drag = null; // {sentX, sentY, x, y, busy} while the button is down

async function sendMove() {
    if (!drag || drag.busy) {
        return;
    }
    const dx = drag.x - drag.sentX;
    const dy = drag.y - drag.sentY;
    if (dx === 0 && dy === 0) {
        return;
    }
    drag.sentX = drag.x;
    drag.sentY = drag.y;
    const state = drag;
    state.busy = true;
    if (maximised) {
        // The native side restores a maximised window when it is moved.
        showMaximised(false);
    }
    try {
        await query(`moveWindow ${dx},${dy},${window.outerWidth},${window.outerHeight}`,
                    {timeoutMs: MOVE_TIMEOUT_MS});
    } catch (error) {
        // A lost move is made up by the next one.
    }
    state.busy = false;
    if (drag === state) {
        sendMove();
    }
}

export function setUpTitlebar() {
    byId('btn-minimise').addEventListener('click', async () => {
        try {
            await query('{"funcname":"minisizeWindow"}');
        } catch (error) {
            notice(t('windowCommandFailed', {reason: describeError(error)}), 'unavailable');
        }
    });
    byId('btn-maximise').addEventListener('click', toggleMaximised);
    byId('btn-close').addEventListener('click', async () => {
        try {
            await query({funcname: 'closeApp'});
        } catch (error) {
            if (!(error instanceof QueryError && error.kind === 'timeout')) {
                notice(t('windowCommandFailed', {reason: describeError(error)}), 'error');
            }
        }
    });
    const titlebar = byId('titlebar');
    titlebar.addEventListener('dblclick', (event) => {
        if (!event.target.closest('button')) {
            toggleMaximised();
        }
    });
    titlebar.addEventListener('mousedown', (event) => {
        if (event.button !== 0 || event.target.closest('button')) {
            return;
        }
        event.preventDefault();
        drag = {sentX: event.screenX, sentY: event.screenY, x: event.screenX, y: event.screenY,
                busy: false};
    });
    document.addEventListener('mousemove', (event) => {
        if (!drag) {
            return;
        }
        if ((event.buttons & 1) === 0) {
            drag = null;
            return;
        }
        drag.x = event.screenX;
        drag.y = event.screenY;
        sendMove();
    });
    document.addEventListener('mouseup', (event) => {
        if (event.button === 0) {
            drag = null;
        }
    });
    document.addEventListener('languagechange', () => showMaximised(maximised));
}
