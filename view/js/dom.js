// Small DOM helpers shared by the views.

import {setText, t} from './i18n.js';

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

// A fixed text that no language switch redraws (a value, a name); texts from the message tables
// go through setStatusKey. kind: '' | 'ok' | 'error' | 'busy' | 'unavailable'
export function setStatus(element, text, kind = '') {
    if (typeof element === 'string') {
        element = byId(element);
    }
    delete element.dataset.i18n;
    delete element.dataset.i18nParams;
    element.textContent = text;
    element.dataset.kind = kind;
}

// The message for key, redrawn in the new language when the language changes.
export function setStatusKey(element, key, params = {}, kind = '') {
    if (typeof element === 'string') {
        element = byId(element);
    }
    setText(element, key, params);
    element.dataset.kind = kind;
}

// The message of a failed query (see bridge.js QueryError) as {key, params}.
export function errorMessage(error) {
    if (error?.kind === 'timeout') {
        return {key: 'errorTimeout', params: {}};
    }
    if (error?.kind === 'unavailable') {
        return {key: 'errorUnavailable', params: {}};
    }
    return {key: 'errorRefused', params: {message: error?.message ?? String(error)}};
}

// The person-readable text of a failed query in the current language.
export function describeError(error) {
    const {key, params} = errorMessage(error);
    return t(key, params);
}

export function statusKind(error) {
    return error?.kind === 'failure' ? 'error' : 'unavailable';
}

export function showError(element, error) {
    const {key, params} = errorMessage(error);
    setStatusKey(element, key, params, statusKind(error));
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
