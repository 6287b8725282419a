// The client settings of conf.xml, the hot keys, the pointer settings, the update check and the
// project's web address.

import * as api from './api.js';
import {byId, el, clear, setStatus, setStatusKey, showError} from './dom.js';
import {t, LANGUAGES, normaliseLanguage, setLanguage, currentLanguage} from './i18n.js';
import {qtKeySequence} from './keys.js';

export const WEBSITE = 'https://www.korvanite.com/';
const HOTKEY_KEYS = ['showConf', 'testTool'];
const STORE_KEY = 'zelk.pointer';

let conf = null;
const hotkeys = {showConf: {keys: '', registered: null}, testTool: {keys: '', registered: null}};

export async function loadSettings() {
    try {
        conf = await api.getConf();
        if (!conf) {
            showError('settings-status', api.unreadableConfError());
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
        hotkeys[key] = api.readHotkey(conf[key]);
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
    showHotkeyValue(key);
    showHotkeyStatus(key);
}

function showHotkeyValue(key) {
    byId('set-' + key).value = hotkeys[key].keys || t('hotkeyNone');
}

function showHotkeyStatus(key) {
    const state = hotkeys[key];
    const status = byId(`set-${key}-status`);
    let desktopMayBindIt = false;
    if (!state.keys || state.registered === null) {
        setStatus(status, '');
    } else if (state.registered) {
        setStatusKey(status, 'hotkeyRegistered', {}, 'ok');
    } else if (needsModifier(state.keys)) {
        setStatusKey(status, 'hotkeyNeedsModifier', {}, 'error');
    } else if (sameKeys(state.keys, hotkeys[otherHotkey(key)].keys)) {
        showTaken(key, state.keys);
    } else {
        setStatusKey(status, 'hotkeyNotRegistered', {}, 'error');
        desktopMayBindIt = true;
    }
    showDesktopCommand(key, desktopMayBindIt);
}

// The command a desktop's own keyboard settings can bind to the keys instead, for a desktop that
// binds no keys for programs (Wayland without the portal's global shortcuts).
const HOTKEY_COMMANDS = {showConf: 'zelk --toggle-popup', testTool: 'zelk --test-tool'};

function showDesktopCommand(key, shown) {
    const hint = byId(`set-${key}-desktop`);
    if (!hint) {
        return;
    }
    hint.hidden = !shown;
    if (shown) {
        setStatusKey(hint, 'hotkeyDesktopCommand', {command: HOTKEY_COMMANDS[key]});
    } else {
        setStatus(hint, '');
    }
}

// --- hot key rules ------------------------------------------------------------------------

const HOTKEY_NAMES = {showConf: 'hotkeyShow', testTool: 'hotkeyTest'};
// The modifiers that make a key a hot key; Shift alone does not ("Meta" is Qt's name for Super).
const HOTKEY_MODIFIERS = ['Ctrl', 'Alt', 'Meta', 'Super'];
const MODIFIER_NAMES = ['Ctrl', 'Alt', 'Shift', 'Meta', 'Super'];
// Keys that are hot keys by themselves. The media keys belong here too, but the page cannot
// capture them.
const LONE_KEYS = /^(F([1-9]|1[0-9]|2[0-4])|Pause|Print)$/;

function otherHotkey(key) {
    return HOTKEY_KEYS.find((other) => other !== key);
}

// "Ctrl+Alt+K" -> {modifiers: ['Alt', 'Ctrl'], main: 'K'}; the main key itself may be "+".
function splitKeys(keys) {
    const match = /^((?:[^+]+\+)*)(.+)$/.exec(String(keys));
    if (!match) {
        return {modifiers: [], main: ''};
    }
    const modifiers = match[1].split('+').filter(Boolean);
    return {modifiers: modifiers.sort(), main: match[2]};
}

function sameKeys(a, b) {
    if (!a || !b) {
        return false;
    }
    const first = splitKeys(a);
    const second = splitKeys(b);
    return first.main.toLowerCase() === second.main.toLowerCase() &&
        first.modifiers.join('+') === second.modifiers.join('+');
}

// A key without Ctrl, Alt or Super would be taken from every program on the desktop; the client
// refuses it.
function needsModifier(keys) {
    const {modifiers, main} = splitKeys(keys);
    return !modifiers.some((name) => HOTKEY_MODIFIERS.includes(name)) && !LONE_KEYS.test(main);
}

function heldModifiers(event) {
    return [event.ctrlKey && 'Ctrl', event.altKey && 'Alt', event.shiftKey && 'Shift',
            event.metaKey && 'Meta'].filter(Boolean);
}

function showTaken(key, keys) {
    setStatusKey(`set-${key}-status`, 'hotkeyTaken',
                 {keys, name: {key: HOTKEY_NAMES[otherHotkey(key)]}}, 'error');
}

// A key a hot key holds goes to that hot key, never to the page: while a hot-key field has the
// keyboard the client lets both keys go, so the field sees every key and can say which is taken.
function suspendHotkeys(suspend) {
    api.suspendHotKeys(suspend).catch(() => {
        // Without the client the hot keys are not held either.
    });
}

async function saveSetting(key, value, statusId) {
    setStatusKey(statusId, 'saving', {}, 'busy');
    try {
        const reply = await api.setConf(key, value);
        if (conf) {
            conf[key] = value;
        }
        setStatusKey(statusId, 'saved', {}, 'ok');
        return reply;
    } catch (error) {
        showError(statusId, error);
        return null;
    }
}

async function setHotkey(key, keys) {
    const status = `set-${key}-status`;
    const reply = await saveSetting(key, keys, status);
    if (reply === null) {
        // The failure stays next to the field; the field shows the key that is still set.
        showHotkeyValue(key);
        return;
    }
    hotkeys[key] = {keys, registered: api.hotkeyRegistered(reply)};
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
    const held = heldModifiers(event);
    if ((event.key === 'Backspace' || event.key === 'Delete') &&
        !event.ctrlKey && !event.altKey && !event.metaKey) {
        setHotkey(key, '');
        return;
    }
    const keys = qtKeySequence(event);
    if (!keys) {
        // A modifier alone: show what is held so far.
        if (held.length > 0) {
            field.value = held.join('+') + '+…';
        }
        return;
    }
    field.value = keys;
    if (sameKeys(keys, hotkeys[otherHotkey(key)].keys)) {
        showTaken(key, keys);
    } else if (needsModifier(keys)) {
        setStatusKey(`set-${key}-status`, 'hotkeyNeedsModifier', {}, 'error');
    } else if (sameKeys(keys, hotkeys[key].keys) && hotkeys[key].registered) {
        showHotkeyStatus(key);
    } else {
        setHotkey(key, keys);
    }
}

// All modifiers let go without a key: the field asks for keys again.
function onHotkeyKeyUp(event) {
    const field = event.target;
    if (!field.disabled && heldModifiers(event).length === 0 && field.value.endsWith('+…')) {
        field.value = t('hotkeyPress');
    }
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

// The double-click slider runs from slow (position 0, the longest time) on the left to fast on
// the right, like the pointer speed.
function showPointerValues() {
    byId('set-mouse-speed-value').value = byId('set-mouse-speed').value;
    const interval = t('milliseconds', {ms: doubleClickMs(Number(byId('set-double-click').value))});
    byId('set-double-click-value').value = interval;
    byId('set-double-click').setAttribute('aria-valuetext', interval);
}

async function applyPointer(apply, inputId, storeName, confKey) {
    const input = byId(inputId);
    const value = Number(input.value);
    const status = inputId + '-status';
    if (!Number.isInteger(value) || value < Number(input.min) || value > Number(input.max)) {
        setStatusKey(status, 'valueRange', {min: input.min, max: input.max}, 'error');
        return;
    }
    setStatusKey(status, 'saving', {}, 'busy');
    try {
        await apply(value);
        storePointer(storeName, value);
        if (conf && confKey in conf) {
            await api.setConf(confKey, String(value));
        }
        setStatusKey(status, 'applied', {}, 'ok');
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
    showPointerValues();
    byId('set-autostart').addEventListener('change', (event) =>
        saveSetting('autoStart', event.target.checked ? 'true' : 'false', 'set-autostart-status'));
    let languageChoice = 0;
    byId('set-language').addEventListener('change', async (event) => {
        const code = event.target.value;
        const mine = ++languageChoice;
        const saved = await saveSetting('language', code, 'set-language-status') !== null;
        if (mine !== languageChoice) {
            return;
        }
        if (saved) {
            await setLanguage(code);
            setStatusKey('set-language-status', 'saved', {}, 'ok');
        } else {
            event.target.value = currentLanguage();
        }
    });
    for (const radio of document.querySelectorAll('input[name="closeFunc"]')) {
        radio.addEventListener('change', (event) => {
            if (event.target.checked) {
                saveSetting('closeFunc', event.target.value, 'set-close-status');
            }
        });
    }
    for (const key of HOTKEY_KEYS) {
        const field = byId('set-' + key);
        field.addEventListener('keydown', onHotkeyKeyDown);
        field.addEventListener('keyup', onHotkeyKeyUp);
        field.addEventListener('focus', () => {
            field.value = t('hotkeyPress');
            suspendHotkeys(true);
        });
        // What the field said about the last keys pressed stays until the next keys.
        field.addEventListener('blur', () => {
            suspendHotkeys(false);
            showHotkeyValue(key);
        });
    }
    byId('set-mouse-speed').addEventListener('input', showPointerValues);
    byId('set-double-click').addEventListener('input', showPointerValues);
    byId('set-mouse-speed').addEventListener('change', () =>
        applyPointer(api.setMouseSpeed, 'set-mouse-speed', 'speed', 'mouseSpeed'));
    byId('set-wheel-lines').addEventListener('change', () =>
        applyPointer(api.setScrollLines, 'set-wheel-lines', 'lines', 'scrollLines'));
    byId('set-double-click').addEventListener('change', () =>
        applyPointer(api.setDoubleClickPosition, 'set-double-click', 'doubleClick',
                     'doubleClick'));
    byId('check-update').addEventListener('click', async () => {
        setStatusKey('about-status', 'updateChecking', {}, 'busy');
        try {
            await api.checkUpdate();
            setStatusKey('about-status', 'updateStarted', {}, 'ok');
        } catch (error) {
            showError('about-status', error);
        }
    });
    byId('open-website').addEventListener('click', async () => {
        try {
            await api.openUrl(WEBSITE);
            setStatusKey('about-status', 'websiteOpened', {}, 'ok');
        } catch (error) {
            showError('about-status', error);
        }
    });
    document.addEventListener('languagechange', () => {
        if (conf) {
            for (const key of HOTKEY_KEYS) {
                if (document.activeElement !== byId('set-' + key)) {
                    showHotkeyValue(key);
                }
            }
        }
        showPointerValues();
    });
}
