// Small DOM helpers shared by the views.

import {t} from './i18n.js';

export function byId(id) {
    return document.getElementById(id);
}

// el('button', {type: 'button', class: 'x', 'aria-label': '…'}, 'text', child, …)
export function el(tag, attributes = {}, ...children) {
    const element = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes)) {
        if (value === undefined || value === null || value === false) {
            continue;
        }
        if (name === 'class') {
            element.className = value;
        } else if (name.startsWith('on') && typeof value === 'function') {
            element.addEventListener(name.slice(2), value);
        } else if (name in element && typeof value !== 'string') {
            element[name] = value;
        } else {
            element.setAttribute(name, value === true ? '' : value);
        }
    }
    for (const child of children) {
        if (child !== null && child !== undefined) {
            element.append(child);
        }
    }
    return element;
}

// kind: '' | 'ok' | 'error' | 'busy' | 'unavailable'
export function setStatus(element, text, kind = '') {
    if (typeof element === 'string') {
        element = byId(element);
    }
    element.textContent = text;
    element.dataset.kind = kind;
}

// The person-readable text of a failed query (see bridge.js QueryError).
export function describeError(error) {
    if (error?.kind === 'timeout') {
        return t('errorTimeout');
    }
    if (error?.kind === 'unavailable') {
        return t('errorUnavailable');
    }
    return t('errorRefused', {message: error?.message ?? String(error)});
}

export function statusKind(error) {
    return error?.kind === 'failure' ? 'error' : 'unavailable';
}

export function showError(element, error) {
    setStatus(element, describeError(error), statusKind(error));
}

export function clear(element) {
    while (element.firstChild) {
        element.removeChild(element.firstChild);
    }
}

// Hexadecimal address text as the native side reads it ("0x1a00", "1A00"): null when invalid.
export function parseHex(text) {
    const match = /^\s*(0x)?([0-9a-f]{1,8})\s*$/i.exec(String(text));
    return match ? parseInt(match[2], 16) : null;
}

export function hexAddress(value) {
    return '0x' + value.toString(16).padStart(4, '0');
}

// "0x0a,0xff" <-> [10, 255]
export function parseByteList(text) {
    if (!text) {
        return [];
    }
    return String(text).split(',').map((item) => parseInt(item, 16) & 0xff);
}

export function byteList(bytes) {
    return bytes.map((b) => '0x' + (b & 0xff).toString(16).padStart(2, '0')).join(',');
}
