// Macro recording: steps arrive as "macroItem" events while recording; delays can be edited and
// steps removed; the macro is written into a slot of a device's memory, or the slot cleared.

import {query, onEvent} from './bridge.js';
import {byId, el, clear, setStatus, showError, parseHex, hexAddress, byteList} from './dom.js';
import {t} from './i18n.js';
import {keyName} from './keys.js';
import {attachedDevices, onDevicesChanged, deviceRequest, deviceLabel, selectedDevice}
    from './devices.js';

// A slot holds a count byte and four bytes per step.
export const SLOT_SIZE = 256;
const MAX_STEPS = Math.floor((SLOT_SIZE - 1) / 4);
const STEP_PRESS = 1;
const STEP_RELEASE = 2;
const STEP_DELAY = 3;

let steps = []; // {kind: 'press'|'release', scan, extended} | {kind: 'delay', ms}
let recording = false;

export function macroSteps() {
    return steps;
}

// The bytes written to the device.
export function encodeMacro(list) {
    const bytes = [list.length];
    for (const step of list) {
        if (step.kind === 'delay') {
            const ms = Math.max(0, Math.min(65535, Math.round(step.ms)));
            bytes.push(STEP_DELAY, ms & 0xff, ms >> 8, 0);
        } else {
            bytes.push(step.kind === 'press' ? STEP_PRESS : STEP_RELEASE, step.scan & 0xff,
                       step.extended ? 1 : 0, 0);
        }
    }
    return bytes;
}

function stepFromItem(args) {
    const [kind, a, b, c] = args.map(String);
    if (kind === '2') {
        return {kind: 'delay', ms: Number(a) || 0};
    }
    if (kind === '0') {
        return {kind: a === '1' ? 'press' : 'release', scan: Number(b) || 0, extended: c === '1'};
    }
    return null;
}

function stepLabel(step) {
    const name = keyName(step.scan, step.extended);
    return step.kind === 'press' ? t('stepPress', {key: name}) : t('stepRelease', {key: name});
}

function render() {
    const list = byId('macro-steps');
    const focusedIndex = Number(document.activeElement?.closest?.('li[data-step]')?.dataset.step);
    clear(list);
    steps.forEach((step, index) => {
        const number = index + 1;
        const remove = el('button', {type: 'button', class: 'step-remove',
                                     'aria-label': t('stepRemove', {number}),
                                     title: t('stepRemove', {number}),
                                     onclick: () => removeStep(index)}, '✕');
        let body;
        if (step.kind === 'delay') {
            const input = el('input', {type: 'number', min: '0', max: '65535', step: '1',
                                       class: 'step-delay', value: String(step.ms),
                                       'aria-label': t('stepDelayOf', {number})});
            input.addEventListener('change', () => {
                const value = Number(input.value);
                if (Number.isFinite(value) && value >= 0 && value <= 65535) {
                    step.ms = Math.round(value);
                    input.removeAttribute('aria-invalid');
                } else {
                    input.setAttribute('aria-invalid', 'true');
                }
            });
            body = el('label', {class: 'step-body'}, el('span', {}, t('stepDelay')), ' ', input,
                      ' ', el('span', {'aria-hidden': 'true'}, 'ms'));
        } else {
            body = el('span', {class: 'step-body step-' + step.kind},
                      el('span', {class: 'step-arrow', 'aria-hidden': 'true'},
                         step.kind === 'press' ? '↓' : '↑'), ' ', stepLabel(step));
        }
        list.append(el('li', {'data-step': String(index), 'data-kind': step.kind}, body, remove));
    });
    byId('macro-empty').hidden = steps.length > 0;
    if (Number.isInteger(focusedIndex) && steps.length) {
        const target = list.querySelector(
            `li[data-step="${Math.min(focusedIndex, steps.length - 1)}"] .step-remove`);
        target?.focus();
    }
}

function removeStep(index) {
    steps.splice(index, 1);
    render();
    setStatus('macro-status', t('stepRemoved', {number: index + 1}));
}

function showRecording(value) {
    recording = value;
    const button = byId('macro-record');
    button.setAttribute('aria-pressed', value ? 'true' : 'false');
    button.dataset.i18n = value ? 'macroStop' : 'macroRecord';
    button.textContent = t(button.dataset.i18n);
    button.classList.toggle('is-recording', value);
}

async function toggleRecording() {
    if (!recording) {
        try {
            await query({funcname: 'startRecord'});
            steps = [];
            render();
            showRecording(true);
            setStatus('macro-status', t('macroRecording'), 'busy');
        } catch (error) {
            showError('macro-status', error);
        }
    } else {
        try {
            await query({funcname: 'stopRecord'});
            showRecording(false);
            setStatus('macro-status', t('macroStopped', {count: steps.length}), 'ok');
        } catch (error) {
            showError('macro-status', error);
        }
    }
}

function renderDevices() {
    const select = byId('macro-device');
    const previous = select.value;
    clear(select);
    const devices = attachedDevices();
    for (const device of devices) {
        select.append(el('option', {value: device.HardwareID}, deviceLabel(device)));
    }
    if (!devices.length) {
        select.append(el('option', {value: ''}, t('devicesNone')));
    }
    const wanted = devices.some((d) => d.HardwareID === previous)
        ? previous : (selectedDevice()?.HardwareID ?? devices[0]?.HardwareID ?? '');
    select.value = wanted;
    for (const id of ['macro-check', 'macro-write', 'macro-erase']) {
        byId(id).disabled = devices.length === 0;
    }
}

function slotTarget() {
    const device = attachedDevices().find((d) => d.HardwareID === byId('macro-device').value);
    const address = parseHex(byId('macro-address').value);
    if (!device) {
        setStatus('macro-device-status', t('devicesNone'), 'error');
        return null;
    }
    if (address === null) {
        setStatus('macro-device-status', t('addressInvalid'), 'error');
        byId('macro-address').focus();
        return null;
    }
    return {device, address: hexAddress(address)};
}

async function checkSlot() {
    const target = slotTarget();
    if (!target) {
        return;
    }
    try {
        const empty = await query(deviceRequest(target.device, 'isPropEmpty',
            {PARAMSIZE: SLOT_SIZE, PARAMADDRESS: target.address}));
        setStatus('macro-device-status', empty === 'true' ? t('slotEmpty') : t('slotInUse'),
                  empty === 'true' ? 'ok' : '');
    } catch (error) {
        showError('macro-device-status', error);
    }
}

async function writeMacro(event) {
    event.preventDefault();
    const target = slotTarget();
    if (!target) {
        return;
    }
    if (steps.length === 0) {
        setStatus('macro-device-status', t('macroNothing'), 'error');
        return;
    }
    if (steps.length > MAX_STEPS) {
        setStatus('macro-device-status', t('macroTooLong', {max: MAX_STEPS}), 'error');
        return;
    }
    const bytes = encodeMacro(steps);
    setStatus('macro-device-status', t('writing'), 'busy');
    try {
        const reply = await query(deviceRequest(target.device, 'writeMacroByAddr',
            {PARAMSIZE: bytes.length, PARAMADDRESS: target.address, PARAMDATA: byteList(bytes)}));
        if (reply === 'true') {
            setStatus('macro-device-status', t('macroWritten', {address: target.address}), 'ok');
        } else {
            setStatus('macro-device-status', t('slotTaken', {address: reply}), 'error');
        }
    } catch (error) {
        showError('macro-device-status', error);
    }
}

async function eraseSlot() {
    const target = slotTarget();
    if (!target) {
        return;
    }
    try {
        await query(deviceRequest(target.device, 'cleanMacroByAddr',
            {PARAMSIZE: SLOT_SIZE, PARAMADDRESS: target.address}));
        setStatus('macro-device-status', t('slotCleared', {address: target.address}), 'ok');
    } catch (error) {
        showError('macro-device-status', error);
    }
}

export function setUpMacros() {
    byId('macro-record').addEventListener('click', toggleRecording);
    byId('macro-clear-steps').addEventListener('click', () => {
        steps = [];
        render();
    });
    byId('macro-check').addEventListener('click', checkSlot);
    byId('macro-form').addEventListener('submit', writeMacro);
    byId('macro-erase').addEventListener('click', eraseSlot);
    onEvent('macroItem', (args) => {
        const step = stepFromItem(args);
        if (step) {
            steps.push(step);
            render();
        }
    });
    onDevicesChanged(renderDevices);
    renderDevices();
    render();
    document.addEventListener('languagechange', () => {
        render();
        renderDevices();
        showRecording(recording);
    });
}
