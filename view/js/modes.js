// The modes of the page's mode file, each bindable to a program; the bound program's running
// state comes live from "onProcessChanged".

import {query, dialogQuery, onEvent} from './bridge.js';
import {byId, el, clear, setStatus, showError} from './dom.js';
import {t} from './i18n.js';
import {MODES_FILE} from './profiles-paths.js';

const MODE_XPATH = '/conf/modeSetting/modes/mode';

let modes = []; // {index, name, bindingProcess}
const running = new Map(); // mode index -> bool, as last reported
let loadError = null;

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
        modes = parseModes(await query({funcname: 'queryProfile', filePath: MODES_FILE,
                                        xpath: MODE_XPATH}));
        loadError = null;
    } catch (error) {
        modes = [];
        loadError = error;
    }
    render();
}

function stateText(mode) {
    if (!mode.bindingProcess) {
        return {text: t('modeUnbound'), kind: ''};
    }
    if (!running.has(mode.index)) {
        return {text: t('modeWaiting'), kind: ''};
    }
    return running.get(mode.index) ? {text: t('modeRunning'), kind: 'ok'}
                                    : {text: t('modeNotRunning'), kind: ''};
}

function render() {
    const rows = byId('modes-rows');
    clear(rows);
    if (loadError) {
        showError('modes-status', loadError);
    }
    for (const mode of modes) {
        const state = stateText(mode);
        const program = mode.bindingProcess
            ? el('code', {class: 'mode-program'}, mode.bindingProcess)
            : el('span', {class: 'muted mode-program'}, t('modeNoProgram'));
        const choose = el('button', {type: 'button', class: 'mode-choose',
                                     'aria-label': t('modeChooseFor', {name: mode.name}),
                                     onclick: () => chooseProgram(mode)}, t('modeChoose'));
        const unbind = el('button', {type: 'button', class: 'mode-unbind',
                                     'aria-label': t('modeUnbindFor', {name: mode.name}),
                                     disabled: !mode.bindingProcess,
                                     onclick: () => bind(mode, '')}, t('modeUnbind'));
        rows.append(el('tr', {'data-mode-index': mode.index,
                              class: running.get(mode.index) ? 'is-active' : ''},
            el('th', {scope: 'row'}, mode.name),
            el('td', {}, program),
            el('td', {}, el('span', {class: 'mode-state', 'data-kind': state.kind}, state.text)),
            el('td', {class: 'actions'}, choose, ' ', unbind)));
    }
}

async function chooseProgram(mode) {
    setStatus('modes-status', t('dialogWaiting'), 'busy');
    let path;
    try {
        path = await dialogQuery({funcname: 'openFileDialogExe'});
    } catch (error) {
        if (error.kind === 'cancelled') {
            setStatus('modes-status', t('dialogCancelled'));
        } else {
            showError('modes-status', error);
        }
        return;
    }
    await bind(mode, path);
}

// Saves the binding, writes the file and has the native side watch the new bindings.
async function bind(mode, path) {
    if (path.includes(';')) {
        setStatus('modes-status', t('modePathSemicolon'), 'error');
        return;
    }
    setStatus('modes-status', t('saving'), 'busy');
    try {
        await query({funcname: 'modifyProfile', filePath: MODES_FILE,
                     xpath: `${MODE_XPATH}[@index='${mode.index}']`,
                     attribute: 'bindingProcess', attributeValue: path});
        await query({funcname: 'savexml'});
        running.delete(mode.index);
        await query({funcname: 'confChanged'});
        setStatus('modes-status', path ? t('modeBound', {name: mode.name, path})
                                       : t('modeUnboundDone', {name: mode.name}), 'ok');
    } catch (error) {
        showError('modes-status', error);
    }
    await loadModes();
}

export function setUpModes() {
    onEvent('onProcessChanged', ([index, isRunning]) => {
        running.set(String(index), Boolean(isRunning));
        render();
    });
    document.addEventListener('languagechange', render);
}
