// The events pushed by the native side, newest first, for diagnosis: cleared or copied as text.

import {onAnyEvent} from './api.js';
import {byId, el, clear} from './dom.js';
import {showStatus, clearStatus} from './notice.js';

const MAX_EVENTS = 500;

function twoDigits(n) {
    return String(n).padStart(2, '0');
}

function addEvent(args, name) {
    const list = byId('events');
    const now = new Date();
    let json;
    try {
        json = JSON.stringify(args);
    } catch (error) {
        json = String(args);
    }
    list.prepend(el('li', {},
        el('time', {}, `${twoDigits(now.getHours())}:${twoDigits(now.getMinutes())}:` +
                       twoDigits(now.getSeconds())),
        el('span', {class: 'event-name'}, name),
        el('code', {}, json === undefined ? 'undefined' : json)));
    while (list.children.length > MAX_EVENTS) {
        list.removeChild(list.lastElementChild);
    }
    showEmpty();
}

function showEmpty() {
    const empty = byId('events').children.length === 0;
    byId('events-empty').hidden = !empty;
    byId('events-copy').disabled = empty;
    byId('events-clear').disabled = empty;
}

function clearEvents() {
    clear(byId('events'));
    showEmpty();
    showStatus('events-status', 'eventsCleared');
}

// One line per event, newest first, as the list shows them.
function eventsText() {
    return Array.from(byId('events').children)
        .map((item) => Array.from(item.children).map((part) => part.textContent).join('  '))
        .join('\n') + '\n';
}

// The clipboard interface needs a secure context; the page's folder may not count as one.
function copyWithSelection(text) {
    // Out of sight but laid out as text, so that the copy keeps the line breaks.
    const area = el('textarea', {class: 'copy-buffer', readonly: true, 'aria-hidden': 'true'});
    area.value = text;
    document.body.append(area);
    area.select();
    let copied = false;
    try {
        copied = document.execCommand('copy');
    } catch (error) {
        copied = false;
    }
    area.remove();
    return copied;
}

async function copyEvents() {
    const count = byId('events').children.length;
    const text = eventsText();
    let copied = false;
    try {
        await navigator.clipboard.writeText(text);
        copied = true;
    } catch (error) {
        copied = copyWithSelection(text);
    }
    byId('events-copy').focus();
    if (copied) {
        showStatus('events-status', 'eventsCopied', {count}, 'ok');
    } else {
        showStatus('events-status', 'eventsCopyFailed', {}, 'error');
    }
}

export function setUpEvents() {
    onAnyEvent(addEvent);
    byId('events-clear').addEventListener('click', clearEvents);
    byId('events-copy').addEventListener('click', copyEvents);
    clearStatus('events-status');
    showEmpty();
}

// Fixed texts: tools watch this line to learn that the page is connected.
export function setConnection(text, kind) {
    const status = byId('status');
    status.textContent = text;
    status.className = 'status' + (kind ? ' status-' + kind : '');
}
