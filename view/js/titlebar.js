// The frameless window's own title bar: dragging (by the window system where it can, else with
// the move command, which a window system that places windows itself refuses), minimise,
// maximise/restore and close (the native side hides or quits as "closeFunc" says).

import * as api from './api.js';
import {byId, errorMessage} from './dom.js';
import {setLabel} from './i18n.js';
import {showNotice} from './notice.js';

// A move that is not answered by then is given up, so dragging never stalls.
const MOVE_TIMEOUT_MS = 1000;
// The pointer moves this far with the button down before a drag starts, so that a double click
// still reaches the title bar.
const DRAG_THRESHOLD_PX = 4;

let maximised = false;

function showMaximised(value) {
    maximised = value;
    const button = byId('btn-maximise');
    button.classList.toggle('is-maximised', value);
    setLabel(button, value ? 'restore' : 'maximise');
}

function toggleMaximised() {
    // Neither request is ever answered.
    if (maximised) {
        api.restoreWindow();
    } else {
        api.maximiseWindow();
    }
    showMaximised(!maximised);
}

// {sentX, sentY, x, y, busy, mode} while the button is down; mode is 'pressed' until the drag
// starts, 'asking' while the native side is asked to move the window, 'page' while the page moves
// it with move commands.
let drag = null;

// Sends the movement of the drag `state` that no move has carried yet; what is left when the
// button has been released is still sent.
async function sendMove(state = drag) {
    if (!state || state.busy || state.mode !== 'page') {
        return;
    }
    const dx = state.x - state.sentX;
    const dy = state.y - state.sentY;
    if (dx === 0 && dy === 0) {
        return;
    }
    state.sentX = state.x;
    state.sentY = state.y;
    state.busy = true;
    if (maximised) {
        // The native side restores a maximised window when it is moved.
        showMaximised(false);
    }
    try {
        await api.moveWindow(dx, dy, window.outerWidth, window.outerHeight, MOVE_TIMEOUT_MS);
    } catch (error) {
        if (error instanceof api.QueryError && error.kind === 'failure') {
            // The window system places the window itself (Wayland): no move can carry this drag.
            state.busy = false;
            if (drag === state) {
                drag = null;
                showNotice('windowMoveUnavailable', {}, 'unavailable');
            }
            return;
        }
        // A lost move is made up by the next one.
    }
    state.busy = false;
    sendMove(state);
}

// Asks the native side to let the window system move the window with the pointer; where it
// cannot, the page moves the window itself.
async function startDrag() {
    const state = drag;
    state.mode = 'asking';
    if (maximised) {
        showMaximised(false);
    }
    try {
        await api.dragWindow(MOVE_TIMEOUT_MS);
        if (drag === state) {
            // The window system has the pointer until the button is released.
            drag = null;
        }
    } catch (error) {
        state.mode = 'page';
        sendMove(state);
    }
}

export function setUpTitlebar() {
    byId('btn-minimise').addEventListener('click', async () => {
        try {
            await api.minimiseWindow();
        } catch (error) {
            showNotice('windowCommandFailed', {reason: errorMessage(error)}, 'unavailable');
        }
    });
    byId('btn-maximise').addEventListener('click', toggleMaximised);
    byId('btn-close').addEventListener('click', async () => {
        try {
            if (await api.closeApp()) {
                showNotice('trayMissingMinimised', {}, 'unavailable');
            }
        } catch (error) {
            if (!(error instanceof api.QueryError && error.kind === 'timeout')) {
                showNotice('windowCommandFailed', {reason: errorMessage(error)}, 'error');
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
                busy: false, mode: 'pressed'};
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
        if (drag.mode === 'pressed') {
            if (Math.max(Math.abs(drag.x - drag.sentX), Math.abs(drag.y - drag.sentY)) >=
                DRAG_THRESHOLD_PX) {
                startDrag();
            }
            return;
        }
        sendMove();
    });
    document.addEventListener('mouseup', (event) => {
        if (event.button === 0) {
            drag = null;
        }
    });
    document.addEventListener('languagechange', () => showMaximised(maximised));
}
