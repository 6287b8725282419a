// The client settings of conf.xml ("getConf"/"setConf"), the hot keys, the pointer settings,
// the update check and the project's web address.

import {query} from './bridge.js';
import {byId, el, clear, setStatus, showError} from './dom.js';
import {t, LANGUAGES, normaliseLanguage, setLanguage, currentLanguage} from './i18n.js';
import {qtKeySequence} from './keys.js';

export const WEBSITE = 'https://www.korvanite.com/';
const HOTKEY_KEYS = ['showConf', 'testTool'];
const STORE_KEY = 'zelk.pointer';

let conf = null;
const hotkeys = {showConf: {keys: '', registered: null}, testTool: {keys: '', registered: null}};

// "Ctrl+Alt+K,\u0001" -> {keys, registered}
function splitHotkey(value) {
    const text = String(value ?? '');
    if (text.length >= 2 && text.charAt(text.length - 2) === ',') {
        const flag = text.charCodeAt(text.length - 1);
        if (flag === 0 || flag === 1) {
            return {keys: text.slice(0, -2), registered: flag === 1};
        }
    }
    return {keys: text, registered: null};
}

export async function loadSettings() {
    try {
        const parsed = JSON.parse(await query({funcname: 'getConf'}));
        conf = Array.isArray(parsed) && parsed[0] && typeof parsed[0] === 'object'
            ? parsed[0] : null;
        if (!conf) {
            setStatus('settings-status', t('errorRefused', {message: 'getConf'}), 'error');
        } else {
            setStatus('settings-status', '');
        }
    } catch (error) {
        conf = null;
        showError('settings-status', error);
        throw error;
    }
    showSettings();
    return conf;
}

function showSettings() {
    const disabled = !conf;
    for (const id of ['set-autostart', 'set-language', 'set-close-quit', 'set-close-hide',
                      'set-showConf', 'set-testTool']) {
        byId(id).disabled = disabled;
    }
    if (!conf) {
        return;
    }
    byId('set-autostart').checked = conf.autoStart === 'true';
    byId('set-language').value = normaliseLanguage(conf.language);
    const quits = conf.closeFunc === 'closeapp';
    byId('set-close-quit').checked = quits;
    byId('set-close-hide').checked = !quits;
    for (const key of HOTKEY_KEYS) {
        hotkeys[key] = splitHotkey(conf[key]);
        showHotkey(key);
    }
    byId('client-version').textContent = conf.version || '—';
    const pointer = storedPointer();
    setIfKnown('set-mouse-speed', conf.mouseSpeed ?? pointer.speed);
    setIfKnown('set-wheel-lines', conf.scrollLines ?? pointer.lines);
    setIfKnown('set-double-click', conf.doubleClick ?? pointer.doubleClick);
    showPointerValues();
}

function setIfKnown(id, value) {
    if (value !== undefined && value !== null && value !== '') {
        byId(id).value = String(value);
    }
}

function showHotkey(key) {
    const field = byId('set-' + key);
    const state = hotkeys[key];
    field.value = state.keys || t('hotkeyNone');
    const status = byId(`set-${key}-status`);
    if (!state.keys) {
        setStatus(status, '');
    } else if (state.registered === true) {
        setStatus(status, t('hotkeyRegistered'), 'ok');
    } else if (state.registered === false) {
        setStatus(status, t('hotkeyNotRegistered'), 'error');
    } else {
        setStatus(status, '');
    }
}

async function setConf(key, value, statusId) {
    setStatus(statusId, t('saving'), 'busy');
    try {
        const reply = await query({funcname: 'setConf', confKey: key, confValue: value});
        if (conf) {
            conf[key] = value;
        }
        setStatus(statusId, t('saved'), 'ok');
        return reply;
    } catch (error) {
        showError(statusId, error);
        return null;
    }
}

async function setHotkey(key, keys) {
    const status = `set-${key}-status`;
    const reply = await setConf(key, keys, status);
    if (reply === null) {
        showHotkey(key);
        byId('set-' + key).value = hotkeys[key].keys || t('hotkeyNone');
        return;
    }
    hotkeys[key] = {keys, registered: reply.length === 1 ? reply.charCodeAt(0) === 1 : null};
    showHotkey(key);
}

function onHotkeyKeyDown(event) {
    const field = event.target;
    const key = field.dataset.key;
    if (event.key === 'Tab' || field.disabled) {
        return;
    }
    event.preventDefault();
    if (event.key === 'Escape') {
        showHotkey(key);
        return;
    }
    if ((event.key === 'Backspace' || event.key === 'Delete') &&
        !event.ctrlKey && !event.altKey && !event.metaKey) {
        setHotkey(key, '');
        return;
    }
    const keys = qtKeySequence(event);
    if (!keys) {
        // A modifier alone: show what is held so far.
        field.value = [event.ctrlKey && 'Ctrl', event.altKey && 'Alt', event.shiftKey && 'Shift',
                       event.metaKey && 'Meta'].filter(Boolean).join('+') + '+…';
        return;
    }
    field.value = keys;
    setHotkey(key, keys);
}

// --- pointer ------------------------------------------------------------------------------

function storedPointer() {
    try {
        return JSON.parse(window.localStorage.getItem(STORE_KEY) ?? '{}') ?? {};
    } catch (error) {
        return {};
    }
}

function storePointer(name, value) {
    const pointer = storedPointer();
    pointer[name] = value;
    try {
        window.localStorage.setItem(STORE_KEY, JSON.stringify(pointer));
    } catch (error) {
        // Only the shown value is lost at the next start.
    }
}

export function doubleClickMs(position) {
    return 970 - 70 * position;
}

function showPointerValues() {
    byId('set-mouse-speed-value').value = byId('set-mouse-speed').value;
    byId('set-double-click-value').value =
        t('milliseconds', {ms: doubleClickMs(Number(byId('set-double-click').value))});
}

async function applyPointer(funcname, member, inputId, storeName, confKey) {
    const input = byId(inputId);
    const value = Number(input.value);
    const status = inputId + '-status';
    if (!Number.isInteger(value) || value < Number(input.min) || value > Number(input.max)) {
        setStatus(status, t('valueRange', {min: input.min, max: input.max}), 'error');
        return;
    }
    setStatus(status, t('saving'), 'busy');
    try {
        await query({funcname, [member]: String(value)});
        storePointer(storeName, value);
        if (conf && confKey in conf) {
            await query({funcname: 'setConf', confKey, confValue: String(value)});
        }
        setStatus(status, t('applied'), 'ok');
    } catch (error) {
        showError(status, error);
    }
}

// --- set-up -------------------------------------------------------------------------------

function fillLanguages() {
    const select = byId('set-language');
    clear(select);
    for (const language of LANGUAGES) {
        select.append(el('option', {value: language.code, lang: language.code}, language.name));
    }
    select.value = currentLanguage();
}

export function setUpSettings() {
    fillLanguages();
    byId('set-autostart').addEventListener('change', (event) =>
        setConf('autoStart', event.target.checked ? 'true' : 'false', 'set-autostart-status'));
    let languageChoice = 0;
    byId('set-language').addEventListener('change', async (event) => {
        const code = event.target.value;
        const mine = ++languageChoice;
        const saved = await setConf('language', code, 'set-language-status') !== null;
        if (mine !== languageChoice) {
            return;
        }
        if (saved) {
            await setLanguage(code);
            setStatus('set-language-status', t('saved'), 'ok');
        } else {
            event.target.value = currentLanguage();
        }
    });
    for (const radio of document.querySelectorAll('input[name="closeFunc"]')) {
        radio.addEventListener('change', (event) => {
            if (event.target.checked) {
                setConf('closeFunc', event.target.value, 'set-close-status');
            }
        });
    }
    for (const key of HOTKEY_KEYS) {
        const field = byId('set-' + key);
        field.addEventListener('keydown', onHotkeyKeyDown);
        field.addEventListener('focus', () => { field.value = t('hotkeyPress'); });
        field.addEventListener('blur', () => showHotkey(key));
    }
    byId('set-mouse-speed').addEventListener('input', showPointerValues);
    byId('set-double-click').addEventListener('input', showPointerValues);
    byId('set-mouse-speed').addEventListener('change', () =>
        applyPointer('modifyMouseSpeed', 'speednum', 'set-mouse-speed', 'speed', 'mouseSpeed'));
    byId('set-wheel-lines').addEventListener('change', () =>
        applyPointer('modifyMouseScrollLines', 'linenum', 'set-wheel-lines', 'lines',
                     'scrollLines'));
    byId('set-double-click').addEventListener('change', () =>
        applyPointer('modifyMouseDoubleClick', 'position', 'set-double-click', 'doubleClick',
                     'doubleClick'));
    byId('check-update').addEventListener('click', async () => {
        setStatus('about-status', t('updateChecking'), 'busy');
        try {
            await query({funcname: 'checkUpdate'});
            setStatus('about-status', t('updateStarted'), 'ok');
        } catch (error) {
            showError('about-status', error);
        }
    });
    byId('open-website').addEventListener('click', async () => {
        try {
            await query({funcname: 'openUrl', url: WEBSITE});
            setStatus('about-status', t('websiteOpened'), 'ok');
        } catch (error) {
            showError('about-status', error);
        }
    });
    document.addEventListener('languagechange', () => {
        if (conf) {
            HOTKEY_KEYS.forEach(showHotkey);
        }
        showPointerValues();
    });
}
