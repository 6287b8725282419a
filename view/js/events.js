// The events pushed by the native side, newest last, for diagnosis.

import {onAnyEvent} from './bridge.js';
import {byId, el} from './dom.js';

const MAX_EVENTS = 50;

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
    list.append(el('li', {},
        el('time', {}, `${twoDigits(now.getHours())}:${twoDigits(now.getMinutes())}:` +
                       twoDigits(now.getSeconds())),
        el('span', {class: 'event-name'}, name),
        el('code', {}, json === undefined ? 'undefined' : json)));
    while (list.children.length > MAX_EVENTS) {
        list.removeChild(list.firstElementChild);
    }
    byId('events-empty').hidden = true;
}

export function setUpEvents() {
    onAnyEvent(addEvent);
}

// Fixed texts: tools watch this line to learn that the page is connected.
export function setConnection(text, kind) {
    const status = byId('status');
    status.textContent = text;
    status.className = 'status' + (kind ? ' status-' + kind : '');
}
