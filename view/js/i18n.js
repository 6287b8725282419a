// Message tables, one module per language under ../i18n/ (listed in ../i18n/languages.js),
// applied to the elements that carry data-i18n (text), data-i18n-label (aria-label and title) or
// data-i18n-placeholder.

import english from '../i18n/en.js';
import languageTable from '../i18n/languages.js';

export const LANGUAGES = languageTable.map(({code, name}) => ({code, name}));

// Other spellings of the same languages that a configuration may hold.
const ALIASES = Object.fromEntries(
    languageTable.flatMap(({code, aliases}) => aliases.map((alias) => [alias, code])));

let current = 'en';
let table = english;
// Only the last language asked for is applied, whatever order the tables load in.
let generation = 0;

export function normaliseLanguage(code) {
    const text = String(code ?? '');
    if (LANGUAGES.some((language) => language.code === text)) {
        return text;
    }
    return ALIASES[text] ?? 'en';
}

export function currentLanguage() {
    return current;
}

// The message for key, with {name} placeholders filled from params; English when the table
// lacks it, the key itself when both do. A parameter may itself be a message, {key, params},
// so that a text built from two messages follows a language switch as a whole.
export function t(key, params = {}) {
    const text = table[key] ?? english[key] ?? key;
    return text.replace(/\{(\w+)\}/g, (match, name) => {
        const value = params[name];
        if (value === undefined || value === null) {
            return match;
        }
        if (typeof value === 'object' && typeof value.key === 'string') {
            return t(value.key, value.params ?? {});
        }
        return String(value);
    });
}

export async function setLanguage(code) {
    const wanted = normaliseLanguage(code);
    const mine = ++generation;
    let next = english;
    if (wanted !== 'en') {
        try {
            next = (await import(`../i18n/${wanted}.js`)).default;
        } catch (error) {
            console.error('language table', wanted, error);
            return false;
        }
    }
    if (mine !== generation) {
        return false;
    }
    current = wanted;
    table = next;
    applyTranslations(document);
    document.dispatchEvent(new CustomEvent('languagechange', {detail: current}));
    return true;
}

// Sets the element's text to the message for key and keeps key and params on the element, so a
// later language switch redraws it. Use this for every text a script puts on the page.
export function setText(element, key, params = {}) {
    element.dataset.i18n = key;
    if (Object.keys(params).length > 0) {
        element.dataset.i18nParams = JSON.stringify(params);
    } else {
        delete element.dataset.i18nParams;
    }
    element.textContent = t(key, params);
    return element;
}

// The same for an element's accessible name (aria-label, and the tooltip of a button).
export function setLabel(element, key, params = {}) {
    element.dataset.i18nLabel = key;
    if (Object.keys(params).length > 0) {
        element.dataset.i18nLabelParams = JSON.stringify(params);
    } else {
        delete element.dataset.i18nLabelParams;
    }
    showLabel(element);
    return element;
}

function storedParams(text) {
    try {
        return text ? JSON.parse(text) : {};
    } catch {
        return {};
    }
}

function showLabel(element) {
    const text = t(element.dataset.i18nLabel, storedParams(element.dataset.i18nLabelParams));
    element.setAttribute('aria-label', text);
    if (element.tagName === 'BUTTON') {
        element.title = text;
    }
}

export function applyTranslations(root) {
    document.documentElement.lang = current;
    for (const element of root.querySelectorAll('[data-i18n]')) {
        element.textContent = t(element.dataset.i18n, storedParams(element.dataset.i18nParams));
    }
    for (const element of root.querySelectorAll('[data-i18n-label]')) {
        showLabel(element);
    }
    for (const element of root.querySelectorAll('[data-i18n-placeholder]')) {
        element.placeholder = t(element.dataset.i18nPlaceholder);
    }
}
