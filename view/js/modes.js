// The modes of the page's mode file, each bindable to a program; the native side reports live
// whether the bound program runs.

import * as api from './api.js';
import {byId, el, clear} from './dom.js';
import {setText, t} from './i18n.js';
import {showStatus, showQueryError} from './notice.js';
import {MODES_FILE} from './profiles-paths.js';

const MODE_XPATH = '/conf/modeSetting/modes/mode';

// The names the shipped mode file gives its modes, shown in the page's language; a name the
// person chose (an imported profile) is shown as it is.
const NAME_KEYS = {Game: 'modeNameGame', Office: 'modeNameOffice', Media: 'modeNameMedia',
                   Streaming: 'modeNameStreaming'};

let modes = []; // {index, name, bindingProcess}
const running = new Map(); // mode index -> bool, as last reported
let loadError = null;

function displayName(mode) {
    return NAME_KEYS[mode.name] ? t(NAME_KEYS[mode.name]) : mode.name;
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
        }));
}

export async function loadModes() {
    try {
        modes = parseModes(await api.queryProfile(MODES_FILE, MODE_XPATH));
        loadError = null;
    } catch (error) {
        modes = [];
        loadError = error;
    }
    render();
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
        const active = state.key === 'modeRunning';
        const heading = el('th', {scope: 'row'});
        if (NAME_KEYS[mode.name]) {
            setText(heading, NAME_KEYS[mode.name]);
        } else {
            heading.textContent = mode.name;
        }
        rows.append(el('tr', {'data-mode-index': mode.index, class: active ? 'is-active' : ''},
            heading,
            el('td', {}, program),
            el('td', {}, setText(el('span', {class: 'mode-state', 'data-kind': state.kind}),
                                 state.key, state.params ?? {})),
            el('td', {class: 'actions'}, choose, ' ', unbind)));
    }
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
        await api.setProfileAttribute(MODES_FILE, `${MODE_XPATH}[@index='${mode.index}']`,
                                      'bindingProcess', path);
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

export function setUpModes() {
    api.onProcessChanged((index, isRunning) => {
        running.set(index, isRunning);
        render();
    });
    document.addEventListener('languagechange', render);
}
