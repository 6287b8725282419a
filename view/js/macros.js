// Macro recording: steps arrive as "macroItem" events while recording; delays can be edited and
// steps removed; the macro is written into a slot of a device's memory, or the slot cleared.

import * as api from './api.js';
import {attachedDevices, onDevicesChanged, deviceLabel, selectedDevice}
    from './device-store.js';
import {byId, el, clear, parseHex, hexAddress} from './dom.js';
import {setText, t} from './i18n.js';
import {keyName} from './keys.js';
import {showStatus, clearStatus, statusKey, showQueryError} from './notice.js';

// A slot holds a count byte and four bytes per step.
export const SLOT_SIZE = 256;
export const MAX_STEPS = Math.floor((SLOT_SIZE - 1) / 4);
const MAX_DELAY_MS = 65535;
const STEP_PRESS = 1;
const STEP_RELEASE = 2;
const STEP_DELAY = 3;

// {kind: 'press'|'release', scan, extended} | {kind: 'delay', ms, draft?}; a delay whose field
// holds no valid value keeps the typed text as draft until it is corrected.
let steps = [];
let recording = false;
// The steps before "Remove all steps", while that can be undone.
let removedSteps = null;

// Statuses about the steps themselves: they stop being true once the steps change.
const STEP_STATUS_KEYS = new Set(['macroNothing', 'macroTooLong', 'macroDelaysInvalid']);

export function macroSteps() {
    return steps;
}

// The bytes written to the device.
export function encodeMacro(list) {
    const bytes = [list.length];
    for (const step of list) {
        if (step.kind === 'delay') {
            const ms = Math.max(0, Math.min(MAX_DELAY_MS, Math.round(step.ms)));
            bytes.push(STEP_DELAY, ms & 0xff, ms >> 8, 0);
        } else {
            bytes.push(step.kind === 'press' ? STEP_PRESS : STEP_RELEASE, step.scan & 0xff,
                       step.extended ? 1 : 0, 0);
        }
    }
    return bytes;
}

// Whole milliseconds from 0 to 65535, or null.
function delayValue(text) {
    const trimmed = String(text).trim();
    if (!/^\d+$/.test(trimmed)) {
        return null;
    }
    const value = Number(trimmed);
    return value <= MAX_DELAY_MS ? value : null;
}

function invalidDelays() {
    return steps.filter((step) => step.kind === 'delay' && step.draft !== undefined);
}

function delayField(step, number) {
    const input = el('input', {type: 'number', min: '0', max: String(MAX_DELAY_MS), step: '1',
                               class: 'step-delay',
                               value: step.draft ?? String(step.ms),
                               'aria-label': t('stepDelayOf', {number})});
    if (step.draft !== undefined) {
        input.setAttribute('aria-invalid', 'true');
    }
    // Checked as it is typed, so that a write never takes a value the field no longer shows.
    input.addEventListener('input', () => {
        // A number field reports text that is no number (or "-") as empty.
        const value = input.validity.badInput ? null : delayValue(input.value);
        if (value === null) {
            step.draft = input.value;
            input.setAttribute('aria-invalid', 'true');
        } else {
            step.ms = value;
            delete step.draft;
            input.removeAttribute('aria-invalid');
        }
        refreshStepStatus();
    });
    return input;
}

function render() {
    const list = byId('macro-steps');
    const focused = document.activeElement?.closest?.('li[data-step]');
    const focusedIndex = focused ? Number(focused.dataset.step) : NaN;
    const focusedDelay = document.activeElement?.classList?.contains('step-delay');
    clear(list);
    steps.forEach((step, index) => {
        const number = index + 1;
        const remove = el('button', {type: 'button', class: 'step-remove',
                                     'aria-label': t('stepRemove', {number}),
                                     title: t('stepRemove', {number}),
                                     onclick: () => removeStep(index)}, '✕');
        let body;
        if (step.kind === 'delay') {
            body = el('label', {class: 'step-body'}, setText(el('span'), 'stepDelay'), ' ',
                      delayField(step, number), ' ',
                      setText(el('span', {'aria-hidden': 'true'}), 'unitMs'));
        } else {
            const name = keyName(step.scan, step.extended);
            body = el('span', {class: 'step-body step-' + step.kind},
                      el('span', {class: 'step-arrow', 'aria-hidden': 'true'},
                         step.kind === 'press' ? '↓' : '↑'), ' ',
                      setText(el('span'), step.kind === 'press' ? 'stepPress' : 'stepRelease',
                              {key: name}));
        }
        list.append(el('li', {'data-step': String(index), 'data-kind': step.kind}, body, remove));
    });
    byId('macro-empty').hidden = steps.length > 0;
    if (Number.isInteger(focusedIndex) && steps.length) {
        const row = list.querySelector(
            `li[data-step="${Math.min(focusedIndex, steps.length - 1)}"]`);
        const target = (focusedDelay && row?.querySelector('.step-delay')) ||
                       row?.querySelector('.step-remove');
        target?.focus();
    }
    renderCount();
}

// The step count against what a slot holds, kept up to date while recording.
function renderCount() {
    const count = byId('macro-count');
    const delays = steps.filter((step) => step.kind === 'delay').length;
    byId('macro-fit').hidden = delays === 0;
    if (steps.length === 0) {
        clearStatus(count);
    } else if (steps.length > MAX_STEPS) {
        showStatus(count, 'macroCountOver',
                   {count: steps.length, max: MAX_STEPS, delays}, 'error');
    } else {
        showStatus(count, 'macroCount', {count: steps.length, max: MAX_STEPS});
    }
}

// What a status said about the old steps is dropped once they change.
function refreshStepStatus() {
    const key = statusKey('macro-device-status');
    if (STEP_STATUS_KEYS.has(key) &&
        (key !== 'macroDelaysInvalid' || invalidDelays().length === 0)) {
        clearStatus('macro-device-status');
    }
}

function stepsChanged() {
    render();
    refreshStepStatus();
    if (statusKey('macro-status') === 'macroStopped') {
        clearStatus('macro-status');
    }
}

function forgetUndo() {
    removedSteps = null;
    byId('macro-undo').hidden = true;
}

function removeStep(index) {
    forgetUndo();
    steps.splice(index, 1);
    stepsChanged();
    showStatus('macro-status', 'stepRemoved', {number: index + 1});
}

function removeAllSteps() {
    if (steps.length === 0) {
        return;
    }
    const kept = steps;
    steps = [];
    stepsChanged();
    removedSteps = kept;
    byId('macro-undo').hidden = false;
    showStatus('macro-status', 'macroStepsRemoved', {count: kept.length});
}

function undoRemoveAll() {
    if (!removedSteps) {
        return;
    }
    steps = removedSteps;
    forgetUndo();
    stepsChanged();
    showStatus('macro-status', 'macroStepsRestored', {count: steps.length}, 'ok');
    byId('macro-clear-steps').focus();
}

function dropDelays() {
    forgetUndo();
    const before = steps.length;
    steps = steps.filter((step) => step.kind !== 'delay');
    stepsChanged();
    showStatus('macro-status', 'macroDelaysDropped', {count: before - steps.length}, 'ok');
}

function setAllDelays(event) {
    event.preventDefault();
    const field = byId('macro-delay-all');
    const value = field.validity.badInput ? null : delayValue(field.value);
    if (value === null) {
        field.setAttribute('aria-invalid', 'true');
        showStatus('macro-status', 'macroDelayAllInvalid', {max: MAX_DELAY_MS}, 'error');
        field.focus();
        return;
    }
    field.removeAttribute('aria-invalid');
    forgetUndo();
    for (const step of steps) {
        if (step.kind === 'delay') {
            step.ms = value;
            delete step.draft;
        }
    }
    stepsChanged();
    showStatus('macro-status', 'macroDelaysSet', {ms: value}, 'ok');
}

function showRecording(value) {
    recording = value;
    const button = byId('macro-record');
    button.setAttribute('aria-pressed', value ? 'true' : 'false');
    setText(button, value ? 'macroStop' : 'macroRecord');
    button.classList.toggle('is-recording', value);
    byId('macro-recording-help').hidden = !value;
    if (!value) {
        byId('macro-window-only').hidden = true;
    }
}

// Where the desktop's keyboards cannot be read, only keys typed into this window are recorded:
// say so, and how to record everywhere.
async function showRecordingScope() {
    let scope = 'desktop';
    try {
        scope = await api.recordingScope();
    } catch {
        // An older native side without the question records the whole desktop.
    }
    byId('macro-window-only').hidden = !recording || scope !== 'window';
}

// While recording, the keys typed are the macro: they reach the native recorder, never the page,
// so a Space or Enter cannot press the focused Stop button or anything else.
function swallowKey(event) {
    if (recording) {
        event.preventDefault();
        event.stopImmediatePropagation();
    }
}

async function toggleRecording() {
    if (!recording) {
        try {
            await api.startRecording();
            forgetUndo();
            steps = [];
            showRecording(true);
            stepsChanged();
            showStatus('macro-status', 'macroRecording', {}, 'busy');
            await showRecordingScope();
        } catch (error) {
            if (error?.kind === 'failure') {
                showStatus('macro-status', 'macroRecordUnavailable', {}, 'error');
            } else {
                showQueryError('macro-status', error);
            }
        }
    } else {
        try {
            await api.stopRecording();
            showRecording(false);
            showStatus('macro-status', 'macroStopped', {count: steps.length}, 'ok');
        } catch (error) {
            showQueryError('macro-status', error);
        }
    }
}

// The native recorder outlives the page: a recording is stopped before another page replaces
// this one. False when it could not be stopped (the status says why).
export async function stopRecordingBeforeLeaving() {
    if (!recording) {
        return true;
    }
    try {
        await api.stopRecording();
        showRecording(false);
        return true;
    } catch (error) {
        showQueryError('macro-status', error);
        return false;
    }
}

function renderDevices() {
    const select = byId('macro-device');
    const previous = select.value;
    clear(select);
    const devices = attachedDevices();
    for (const device of devices) {
        select.append(el('option', {value: device.id}, deviceLabel(device)));
    }
    if (!devices.length) {
        select.append(setText(el('option', {value: ''}), 'devicesNone'));
    }
    const wanted = devices.some((d) => d.id === previous)
        ? previous : (selectedDevice()?.id ?? devices[0]?.id ?? '');
    select.value = wanted;
    for (const id of ['macro-check', 'macro-write', 'macro-erase']) {
        byId(id).disabled = devices.length === 0;
    }
    if (!devices.length) {
        closeErase(false);
    }
}

function slotTarget() {
    const device = attachedDevices().find((d) => d.id === byId('macro-device').value);
    const address = parseHex(byId('macro-address').value);
    if (!device) {
        showStatus('macro-device-status', 'devicesNone', {}, 'error');
        return null;
    }
    if (address === null) {
        showStatus('macro-device-status', 'addressInvalid', {}, 'error');
        byId('macro-address').focus();
        return null;
    }
    return {device, address};
}

async function checkSlot() {
    const target = slotTarget();
    if (!target) {
        return;
    }
    try {
        const empty = await api.isMacroSlotEmpty(target.device, target.address, SLOT_SIZE);
        showStatus('macro-device-status', empty ? 'slotEmpty' : 'slotInUse', {},
                   empty ? 'ok' : '');
    } catch (error) {
        showQueryError('macro-device-status', error);
    }
}

async function writeMacro(event) {
    event.preventDefault();
    const target = slotTarget();
    if (!target) {
        return;
    }
    if (steps.length === 0) {
        showStatus('macro-device-status', 'macroNothing', {}, 'error');
        return;
    }
    const invalid = invalidDelays();
    if (invalid.length) {
        showStatus('macro-device-status', 'macroDelaysInvalid', {count: invalid.length}, 'error');
        byId('macro-steps').querySelector('.step-delay[aria-invalid="true"]')?.focus();
        return;
    }
    if (steps.length > MAX_STEPS) {
        showStatus('macro-device-status', 'macroTooLong', {max: MAX_STEPS}, 'error');
        return;
    }
    const bytes = encodeMacro(steps);
    showStatus('macro-device-status', 'writing', {}, 'busy');
    try {
        const result = await api.writeMacro(target.device, target.address, bytes);
        if (result.written) {
            showStatus('macro-device-status', 'macroWritten',
                       {address: hexAddress(target.address)}, 'ok');
        } else {
            showStatus('macro-device-status', 'slotTaken', {address: result.takenAt}, 'error');
        }
    } catch (error) {
        showQueryError('macro-device-status', error);
    }
}

// Clearing a slot loses the macro in it for good: the page asks first.
let eraseTarget = null;

function askErase() {
    const target = slotTarget();
    if (!target) {
        return;
    }
    eraseTarget = target;
    setText(byId('erase-question'), 'macroEraseConfirm',
            {address: hexAddress(target.address), device: deviceLabel(target.device)});
    byId('erase-confirm').hidden = false;
    byId('erase-no').focus();
}

function closeErase(refocus = true) {
    eraseTarget = null;
    byId('erase-confirm').hidden = true;
    if (refocus) {
        byId('macro-erase').focus();
    }
}

async function eraseSlot() {
    const target = eraseTarget;
    closeErase();
    if (!target) {
        return;
    }
    try {
        await api.clearMacroSlot(target.device, target.address, SLOT_SIZE);
        showStatus('macro-device-status', 'slotCleared', {address: hexAddress(target.address)},
                   'ok');
    } catch (error) {
        showQueryError('macro-device-status', error);
    }
}

export function setUpMacros() {
    for (const type of ['keydown', 'keypress', 'keyup']) {
        window.addEventListener(type, swallowKey, true);
    }
    byId('macro-record').addEventListener('click', toggleRecording);
    byId('macro-clear-steps').addEventListener('click', removeAllSteps);
    byId('macro-undo').addEventListener('click', undoRemoveAll);
    byId('macro-drop-delays').addEventListener('click', dropDelays);
    byId('macro-fit').addEventListener('submit', setAllDelays);
    byId('macro-check').addEventListener('click', checkSlot);
    byId('macro-form').addEventListener('submit', writeMacro);
    byId('macro-erase').addEventListener('click', askErase);
    byId('erase-yes').addEventListener('click', eraseSlot);
    byId('erase-no').addEventListener('click', () => closeErase());
    byId('erase-confirm').addEventListener('keydown', (event) => {
        if (event.key === 'Escape') {
            closeErase();
        }
    });
    byId('macro-device').addEventListener('change', () => closeErase(false));
    byId('macro-address').addEventListener('input', () => closeErase(false));
    api.onMacroStep((step) => {
        steps.push(step);
        stepsChanged();
    });
    onDevicesChanged(renderDevices);
    renderDevices();
    render();
    document.addEventListener('languagechange', () => {
        render();
        renderDevices();
    });
}
