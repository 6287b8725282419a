// Message tables, one module per language under ../i18n/, applied to the elements that carry
// data-i18n (text), data-i18n-label (aria-label and title) or data-i18n-placeholder.

import english from '../i18n/en.js';

export const LANGUAGES = [
    {code: 'en', name: 'English'},
    {code: 'zh', name: '简体中文'},
    {code: 'zh-TW', name: '繁體中文'},
    {code: 'de-DE', name: 'Deutsch'},
    {code: 'ja', name: '日本語'},
    {code: 'ru', name: 'Русский'},
    {code: 'ko', name: '한국어'},
];

// Other spellings of the same languages that a configuration may hold.
const ALIASES = {'': 'en', 'en-US': 'en', 'zh-CN': 'zh', 'zh-HK': 'zh-TW', de: 'de-DE'};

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
// lacks it, the key itself when both do.
export function t(key, params = {}) {
    const text = table[key] ?? english[key] ?? key;
    return text.replace(/\{(\w+)\}/g, (match, name) =>
        params[name] === undefined ? match : String(params[name]));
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

export function applyTranslations(root) {
    document.documentElement.lang = current;
    for (const element of root.querySelectorAll('[data-i18n]')) {
        element.textContent = t(element.dataset.i18n);
    }
    for (const element of root.querySelectorAll('[data-i18n-label]')) {
        const text = t(element.dataset.i18nLabel);
        element.setAttribute('aria-label', text);
        if (element.tagName === 'BUTTON') {
            element.title = text;
        }
    }
    for (const element of root.querySelectorAll('[data-i18n-placeholder]')) {
        element.placeholder = t(element.dataset.i18nPlaceholder);
    }
}
