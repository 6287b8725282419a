// The modes of the page's mode file: the person adds, renames and removes them, binds each to a
// program and names the on-device profile the attached devices switch to while that program
// runs; the native side reports live whether the bound program runs.

import * as api from './api.js';
import {byId, el, clear, describeError} from './dom.js';
import {attachedDevices, onDevicesChanged} from './device-store.js';
import {descriptionOf} from './device-descriptions.js';
import {setLabel, setText, t} from './i18n.js';
import {showStatus, showQueryError} from './notice.js';
import {MODES_FILE} from './profiles-paths.js';
import {loadShippedModes, restoreShippedMode} from './mode-defaults.js';
import {MAX_DEVICE_PROFILE, parseDeviceProfile} from './mode-switcher.js';
import {modeBindingsReset, modeProcessChanged, setModeProfiles,
        setUpProfileSwitching} from './mode-profile-switch.js';

const MODES_XPATH = '/conf/modeSetting/modes';
const MODE_XPATH = `${MODES_XPATH}/mode`;
// Attributes every mode carries; a mode file from before one of them existed lacks it.
const MODE_ATTRIBUTES = ['bindingProcess', 'deviceProfile'];

// The names the shipped mode file gives its modes, shown in the page's language; a name the
// person chose (an imported profile) is shown as it is.
const NAME_KEYS = {Game: 'modeNameGame', Office: 'modeNameOffice', Media: 'modeNameMedia',
                   Streaming: 'modeNameStreaming'};

let modes = []; // {index, name, bindingProcess, deviceProfile (number or null), missing}
const running = new Map(); // mode index -> bool, as last reported
let loadError = null;
let renaming = null; // index of the mode whose name is being edited
let renameDraft = ''; // the name typed so far, kept across redraws
let removing = null; // the mode the removal question is about
let restoring = null; // the mode the question about its defaults is about
let shipped = new Map(); // index -> name of the modes the client ships with
let shippedLoad = null; // while they are read
let profileCount = 0; // most on-device profiles of an attached device, 0 when none is known

function displayName(mode) {
    return NAME_KEYS[mode.name] ? t(NAME_KEYS[mode.name]) : mode.name;
}

// A name as a message parameter, so that a shipped name follows a language switch.
function nameParam(name) {
    return NAME_KEYS[name] ? {key: NAME_KEYS[name]} : name;
}

// The native side watches a fresh set of bindings from a changed file on, starting from "not
// running" and reporting only what runs; states reported before the change are void.
function bindingsChanged() {
    running.clear();
}

// Writes the mode file and has the native side watch its bindings from now on.
export async function commitBindings() {
    await api.saveProfiles();
    bindingsChanged();
    await api.watchBindings();
    // A report of the replaced monitor may have come in between.
    bindingsChanged();
    await modeBindingsReset();
}

// Of several modes bound to one program only the last in the file follows it (the native side
// keeps one mode per program): program -> the modes naming it, in file order.
function sharedPrograms() {
    const byProgram = new Map();
    for (const mode of modes) {
        if (mode.bindingProcess) {
            byProgram.set(mode.bindingProcess,
                          [...(byProgram.get(mode.bindingProcess) ?? []), mode]);
        }
    }
    return new Map(Array.from(byProgram).filter(([, list]) => list.length > 1));
}

function followerOf(mode, shared) {
    const list = shared.get(mode.bindingProcess);
    return list ? list[list.length - 1] : mode;
}

function parseModes(xmlText) {
    const documentText = `<list>${xmlText}</list>`;
    const parsed = new DOMParser().parseFromString(documentText, 'application/xml');
    if (parsed.querySelector('parsererror')) {
        throw Object.assign(new Error('bad mode file'), {kind: 'failure'});
    }
    return Array.from(parsed.documentElement.children)
        .filter((node) => node.tagName === 'mode')
        .map((node) => ({
            index: node.getAttribute('index') ?? '',
            name: node.getAttribute('name') ?? '',
            bindingProcess: node.getAttribute('bindingProcess') ?? '',
            deviceProfile: parseDeviceProfile(node.getAttribute('deviceProfile')),
            missing: MODE_ATTRIBUTES.filter((name) => !node.hasAttribute(name)),
        }));
}

export async function loadModes() {
    followShippedModes();
    try {
        modes = parseModes(await api.queryProfile(MODES_FILE, MODE_XPATH));
        loadError = null;
    } catch (error) {
        modes = [];
        loadError = error;
    }
    if (!modes.some((mode) => mode.index === renaming)) {
        renaming = null;
    }
    render();
    await setModeProfiles((index) =>
        modes.find((mode) => mode.index === index)?.deviceProfile ?? null);
}

// The shipped modes are read once, apart from the list: a missing file is never answered, and
// the list must not wait for it. A failed read is tried again at the next load.
function followShippedModes() {
    if (shippedLoad) {
        return;
    }
    shippedLoad = loadShippedModes().then((found) => {
        shipped = found;
        if (found.size === 0) {
            shippedLoad = null;
        }
        render();
    });
}

function modeXpath(mode) {
    return `${MODE_XPATH}[@index='${mode.index}']`;
}

// Gives every mode the attributes a mode carries (empty), so that an older mode file can take
// a binding or a device profile: the modes are written back whole, everything else they hold kept.
async function completeModeAttributes() {
    const text = await api.queryProfile(MODES_FILE, MODES_XPATH);
    const parsed = new DOMParser().parseFromString(text, 'application/xml');
    if (parsed.querySelector('parsererror') || parsed.documentElement.tagName !== 'modes') {
        throw Object.assign(new Error('bad mode file'), {kind: 'failure'});
    }
    const list = parsed.documentElement;
    for (const node of Array.from(list.children).filter((child) => child.tagName === 'mode')) {
        for (const name of MODE_ATTRIBUTES) {
            if (!node.hasAttribute(name)) {
                node.setAttribute(name, '');
            }
        }
    }
    const serializer = new XMLSerializer();
    await api.replaceProfileChildren(MODES_FILE, MODES_XPATH, Array.from(list.childNodes)
        .map((node) => serializer.serializeToString(node)).join(''));
}

// Sets an attribute of the mode in memory (the caller saves).
async function setModeAttribute(mode, attribute, value) {
    if (mode.missing.includes(attribute)) {
        await completeModeAttributes();
    }
    await api.setProfileAttribute(MODES_FILE, modeXpath(mode), attribute, value);
}

function stateOf(mode, shared) {
    if (!mode.bindingProcess) {
        return {key: 'modeUnbound', kind: ''};
    }
    const follower = followerOf(mode, shared);
    if (follower !== mode) {
        return {key: 'modeShadowed', params: {name: displayName(follower)}, kind: 'error'};
    }
    if (!running.has(mode.index)) {
        return {key: 'modeWaiting', kind: ''};
    }
    return running.get(mode.index) ? {key: 'modeRunning', kind: 'ok'}
                                   : {key: 'modeNotRunning', kind: ''};
}

function renderWarnings(shared) {
    const list = byId('modes-warnings');
    clear(list);
    for (const [program, sharing] of shared) {
        const names = sharing.map(displayName).join(', ');
        list.append(setText(el('li'), 'modeBoundTwice',
                            {path: program, names,
                             name: displayName(sharing[sharing.length - 1])}));
    }
    list.hidden = shared.size === 0;
}

function render() {
    const rows = byId('modes-rows');
    // Reports of running programs redraw the rows: a name being typed keeps its focus.
    const typingName = document.activeElement?.classList?.contains('mode-rename-input') ?? false;
    clear(rows);
    if (loadError) {
        showQueryError('modes-status', loadError);
    }
    const shared = sharedPrograms();
    renderWarnings(shared);
    for (const mode of modes) {
        const state = stateOf(mode, shared);
        const name = displayName(mode);
        const program = mode.bindingProcess
            ? el('code', {class: 'mode-program'}, mode.bindingProcess)
            : setText(el('span', {class: 'muted mode-program'}), 'modeNoProgram');
        const choose = setText(el('button', {type: 'button', class: 'mode-choose',
                                             'aria-label': t('modeChooseFor', {name}),
                                             onclick: () => chooseProgram(mode)}),
                               'modeChoose');
        const unbind = setText(el('button', {type: 'button', class: 'mode-unbind',
                                             'aria-label': t('modeUnbindFor', {name}),
                                             disabled: !mode.bindingProcess,
                                             onclick: () => bind(mode, '')}),
                               'modeUnbind');
        const rename = setText(el('button', {type: 'button', class: 'mode-rename',
                                             'aria-label': t('modeRenameFor', {name}),
                                             onclick: () => startRenaming(mode)}),
                               'modeRename');
        const remove = setText(el('button', {type: 'button', class: 'mode-remove',
                                             'aria-label': t('modeRemoveFor', {name}),
                                             onclick: () => askRemove(mode)}),
                               'modeRemove');
        const restore = restoreButton(mode, name);
        const active = state.key === 'modeRunning';
        const heading = el('th', {scope: 'row'});
        if (renaming === mode.index) {
            heading.append(renameForm(mode, name));
        } else if (NAME_KEYS[mode.name]) {
            setText(heading, NAME_KEYS[mode.name]);
        } else {
            heading.textContent = mode.name;
        }
        rows.append(el('tr', {'data-mode-index': mode.index, class: active ? 'is-active' : ''},
            heading,
            el('td', {}, program),
            el('td', {}, setText(el('span', {class: 'mode-state', 'data-kind': state.kind}),
                                 state.key, state.params ?? {})),
            el('td', {}, deviceProfileChoice(mode, name)),
            el('td', {class: 'actions'}, choose, ' ', unbind, ' ', rename, ' ', restore, ' ',
               remove)));
    }
    if (typingName) {
        byId('modes-rows').querySelector('.mode-rename-input')?.focus();
    }
}

// Disabled, with the reason as its tooltip, for a mode the client does not ship.
function restoreButton(mode, name) {
    const hasDefaults = shipped.has(mode.index);
    const button = setLabel(setText(el('button', {type: 'button', class: 'mode-restore',
                                                  disabled: !hasDefaults,
                                                  onclick: () => askRestore(mode)}),
                                    'modeRestore'),
                            'modeRestoreFor', {name});
    if (!hasDefaults) {
        button.title = t('modeRestoreNoDefaults', {name});
    }
    return button;
}

// The profiles offered: those of the attached device with the most, every possible one while
// no described device is attached, and always the one the mode names.
function deviceProfileChoice(mode, name) {
    const count = Math.max(profileCount || MAX_DEVICE_PROFILE, mode.deviceProfile ?? 0);
    const select = el('select', {class: 'mode-device-profile',
                                 'aria-label': t('modeDeviceProfileFor', {name}),
                                 onchange: () => setDeviceProfile(mode, select.value)});
    select.append(setText(el('option', {value: ''}), 'modeDeviceProfileNone'));
    for (let n = 1; n <= count; n++) {
        select.append(setText(el('option', {value: String(n)}), 'modeDeviceProfileN', {n}));
    }
    select.value = mode.deviceProfile === null ? '' : String(mode.deviceProfile);
    return select;
}

function renameForm(mode, name) {
    const input = el('input', {type: 'text', class: 'mode-rename-input', maxlength: '64',
                               autocomplete: 'off', 'aria-label': t('modeNewNameFor', {name})});
    input.value = renameDraft;
    input.addEventListener('input', () => {
        renameDraft = input.value;
    });
    const form = el('form', {class: 'mode-rename-form'}, input, ' ',
        setText(el('button', {type: 'submit', class: 'mode-rename-save'}), 'modeRenameSave'), ' ',
        setText(el('button', {type: 'button', class: 'mode-rename-cancel',
                              onclick: () => stopRenaming(mode)}), 'cancel'));
    form.addEventListener('submit', (event) => {
        event.preventDefault();
        renameMode(mode, input.value);
    });
    form.addEventListener('keydown', (event) => {
        if (event.key === 'Escape') {
            stopRenaming(mode);
        }
    });
    return form;
}

async function chooseProgram(mode) {
    showStatus('modes-status', 'dialogWaiting', {}, 'busy');
    let path;
    try {
        path = await api.chooseProgram();
    } catch (error) {
        if (error.kind === 'cancelled') {
            showStatus('modes-status', 'dialogCancelled');
        } else {
            showQueryError('modes-status', error);
        }
        return;
    }
    await bind(mode, path);
}

// Saves the binding, writes the file and has the native side watch the new bindings.
async function bind(mode, path) {
    if (path.includes(';')) {
        showStatus('modes-status', 'modePathSemicolon', {}, 'error');
        return;
    }
    showStatus('modes-status', 'saving', {}, 'busy');
    const name = displayName(mode);
    try {
        await setModeAttribute(mode, 'bindingProcess', path);
        await commitBindings();
        if (path) {
            showStatus('modes-status', 'modeBound', {name, path}, 'ok');
        } else {
            showStatus('modes-status', 'modeUnboundDone', {name}, 'ok');
        }
    } catch (error) {
        showQueryError('modes-status', error);
    }
    await loadModes();
}

// The key of what is wrong with `name` as the name of a mode (other than `except`), or null.
// A ';' cannot be stored: the native side splits attribute lists at it.
function nameFault(name, except = null) {
    if (!name) {
        return {key: 'modeNameEmpty'};
    }
    if (name.includes(';')) {
        return {key: 'modeNameSemicolon'};
    }
    const folded = name.toLocaleLowerCase();
    const taken = modes.find((mode) => mode !== except &&
        [mode.name, displayName(mode)].some((other) => other.toLocaleLowerCase() === folded));
    return taken ? {key: 'modeNameTaken', params: {name}} : null;
}

function startRenaming(mode) {
    renaming = mode.index;
    renameDraft = displayName(mode);
    render();
    const field = byId('modes-rows').querySelector('.mode-rename-input');
    field?.focus();
    field?.select();
}

function stopRenaming(mode) {
    renaming = null;
    render();
    byId('modes-rows').querySelector(`tr[data-mode-index="${CSS.escape(mode.index)}"] .mode-rename`)
        ?.focus();
}

async function renameMode(mode, text) {
    const name = text.trim();
    if (name === displayName(mode) || name === mode.name) {
        stopRenaming(mode);
        return;
    }
    const fault = nameFault(name, mode);
    if (fault) {
        showStatus('modes-status', fault.key, fault.params ?? {}, 'error');
        return;
    }
    const old = displayName(mode);
    showStatus('modes-status', 'saving', {}, 'busy');
    try {
        await api.setProfileAttribute(MODES_FILE, modeXpath(mode), 'name', name);
        await api.saveProfiles();
        renaming = null;
        showStatus('modes-status', 'modeRenamed', {old, name}, 'ok');
    } catch (error) {
        showQueryError('modes-status', error);
    }
    await loadModes();
}

// A removed mode takes its binding and device profile with it: the page asks first.
function askRemove(mode) {
    removing = mode;
    setText(byId('mode-remove-question'), 'modeRemoveConfirm', {name: displayName(mode)});
    byId('mode-remove-confirm').hidden = false;
    byId('mode-remove-no').focus();
}

function closeRemove(refocus = true) {
    const mode = removing;
    removing = null;
    byId('mode-remove-confirm').hidden = true;
    if (refocus && mode) {
        byId('modes-rows')
            .querySelector(`tr[data-mode-index="${CSS.escape(mode.index)}"] .mode-remove`)
            ?.focus();
    }
}

// Restoring replaces the mode's name, binding and device profile: the page asks first.
function askRestore(mode) {
    restoring = mode;
    setText(byId('mode-restore-question'), 'modeRestoreConfirm',
            {name: displayName(mode), shipped: nameParam(shipped.get(mode.index) ?? '')});
    byId('mode-restore-confirm').hidden = false;
    byId('mode-restore-no').focus();
}

function closeRestore(refocus = true) {
    const mode = restoring;
    restoring = null;
    byId('mode-restore-confirm').hidden = true;
    if (refocus && mode) {
        byId('modes-rows')
            .querySelector(`tr[data-mode-index="${CSS.escape(mode.index)}"] .mode-restore`)
            ?.focus();
    }
}

// The mode becomes the shipped mode of its index: the mode file is written and the native side
// watches the shipped binding instead of the mode's.
async function restoreMode(mode) {
    const shippedName = shipped.get(mode.index) ?? '';
    // Two modes of one name could not be told apart.
    const fault = nameFault(shippedName, mode);
    if (fault) {
        showStatus('modes-status', fault.key, fault.params ?? {}, 'error');
        return;
    }
    showStatus('modes-status', 'saving', {}, 'busy');
    try {
        if (await restoreShippedMode(mode.index)) {
            await commitBindings();
            showStatus('modes-status', 'modeRestored', {name: nameParam(shippedName)}, 'ok');
        } else {
            showStatus('modes-status', 'modeRestoreNoDefaults', {name: displayName(mode)},
                       'error');
        }
    } catch (error) {
        showQueryError('modes-status', error);
    }
    await loadModes();
}

// The native side stops watching the removed mode's program.
async function removeMode(mode) {
    const name = displayName(mode);
    showStatus('modes-status', 'saving', {}, 'busy');
    try {
        await api.removeProfileNodes(MODES_FILE, modeXpath(mode));
        await commitBindings();
        showStatus('modes-status', 'modeRemoved', {name}, 'ok');
    } catch (error) {
        showQueryError('modes-status', error);
    }
    await loadModes();
    byId('mode-add-name').focus();
}

function nextIndex() {
    const used = modes.map((mode) => Number(mode.index)).filter(Number.isInteger);
    return String(Math.max(0, ...used) + 1);
}

async function addMode(event) {
    event.preventDefault();
    const field = byId('mode-add-name');
    const name = field.value.trim();
    const fault = nameFault(name);
    if (fault) {
        showStatus('modes-status', fault.key, fault.params ?? {}, 'error');
        field.focus();
        return;
    }
    showStatus('modes-status', 'saving', {}, 'busy');
    try {
        // A file whose modes element is gone gets it back first.
        if (!(await api.queryProfile(MODES_FILE, MODES_XPATH)).trim()) {
            await api.addProfileNode(MODES_FILE, '/conf/modeSetting', 'modes', {});
        }
        // Adding to a node that is not there does nothing and still succeeds: count to be sure.
        const before = await api.countProfileNodes(MODES_FILE, MODES_XPATH);
        await api.addProfileNode(MODES_FILE, MODES_XPATH, 'mode', {index: nextIndex(), name});
        if (await api.countProfileNodes(MODES_FILE, MODES_XPATH) !== before + 1) {
            throw Object.assign(new Error('modifyAddProfile'), {kind: 'failure'});
        }
        await completeModeAttributes();
        await api.saveProfiles();
        field.value = '';
        showStatus('modes-status', 'modeAdded', {name}, 'ok');
    } catch (error) {
        showQueryError('modes-status', error);
    }
    await loadModes();
}

async function setDeviceProfile(mode, value) {
    const name = displayName(mode);
    showStatus('modes-status', 'saving', {}, 'busy');
    try {
        await setModeAttribute(mode, 'deviceProfile', value);
        await api.saveProfiles();
        if (value) {
            showStatus('modes-status', 'modeDeviceProfileSet', {name, n: value}, 'ok');
        } else {
            showStatus('modes-status', 'modeDeviceProfileCleared', {name}, 'ok');
        }
    } catch (error) {
        showQueryError('modes-status', error);
    }
    await loadModes();
}

async function countProfiles({devices}) {
    const counts = await Promise.all(devices.map(async (device) =>
        (await descriptionOf(device.deviceId)).model?.profiles.count ?? 0));
    const count = Math.max(0, ...counts);
    if (count !== profileCount) {
        profileCount = count;
        render();
    }
}

function showSwitch({device, profile, restored, error}) {
    if (error) {
        showStatus('mode-switch-status', 'modeSwitchFailed',
                   {device, reason: describeError(error)}, 'error');
    } else {
        showStatus('mode-switch-status', restored ? 'modeSwitchRestored' : 'modeSwitched',
                   {device, n: profile}, 'ok');
    }
}

export function setUpModes() {
    api.onProcessChanged((index, isRunning) => {
        running.set(index, isRunning);
        render();
        modeProcessChanged(index, isRunning);
    });
    document.addEventListener('languagechange', render);
    byId('mode-add').addEventListener('submit', addMode);
    byId('mode-remove-yes').addEventListener('click', () => {
        const mode = removing;
        closeRemove(false);
        if (mode) {
            removeMode(mode);
        }
    });
    byId('mode-remove-no').addEventListener('click', () => closeRemove());
    byId('mode-restore-yes').addEventListener('click', () => {
        const mode = restoring;
        closeRestore(false);
        if (mode) {
            restoreMode(mode);
        }
    });
    byId('mode-restore-no').addEventListener('click', () => closeRestore());
    byId('mode-restore-confirm').addEventListener('keydown', (event) => {
        if (event.key === 'Escape') {
            closeRestore();
        }
    });
    byId('mode-remove-confirm').addEventListener('keydown', (event) => {
        if (event.key === 'Escape') {
            closeRemove();
        }
    });
    onDevicesChanged(countProfiles);
    countProfiles({devices: attachedDevices()});
    setUpProfileSwitching(showSwitch);
}
