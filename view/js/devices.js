// The attached devices as device-store.js keeps them, and per device its properties and a
// memory editor over the read and write commands.

import * as api from './api.js';
import {attachedDevices, deviceListState, selectedDevice, selectDevice, deviceLabel,
        onDevicesChanged} from './device-store.js';
import {byId, el, clear, parseHex, hexAddress} from './dom.js';
import {setText, t} from './i18n.js';
import {showNotice, showStatus, clearStatus, showQueryError} from './notice.js';
import {hasStagedChanges, setUpDeviceSettings, showDeviceSettings} from './device-settings.js';

// The kinds of device the product data names, shown in the page's language.
const KIND_KEYS = {keyboard: 'kindKeyboard', mouse: 'kindMouse'};

// Property ids looked for when the properties are read; others can be read by id.
const PROPERTY_IDS = Array.from({length: 16}, (_, i) => i + 1);
const PROPERTY_READ_SIZE = 8;
const BYTES_PER_ROW = 16;

// Edits of the shown device that were not written to it yet.
export function unsavedEdits() {
    const memoryChanged = Boolean(memory && dirtyRange() !== null);
    const propertiesChanged = Array.from(byId('props-rows').querySelectorAll('input.hex-input'))
        .some((input) => normalisedHex(input.value) !== input.dataset.read);
    return memoryChanged || propertiesChanged || hasStagedChanges();
}

function listChanged({selectionReplaced, previous}) {
    if (selectionReplaced) {
        // Unplugged (or no longer listed) with edits not yet written: they go with it, say so.
        if (previous !== null && !deviceListState().error && unsavedEdits()) {
            showNotice('deviceGoneEditsLost', {name: deviceLabel(previous)}, 'error');
        }
        showDetail();
    }
    renderList();
}

function renderList() {
    const list = byId('device-list');
    const note = byId('devices-note');
    const {loaded, error: loadError} = deviceListState();
    const devices = attachedDevices();
    const selectedId = selectedDevice()?.id ?? null;
    clear(list);
    if (loadError) {
        showQueryError(note, loadError);
        note.hidden = false;
    } else if (!loaded) {
        showStatus(note, 'devicesLoading');
        note.hidden = false;
    } else if (devices.length === 0) {
        showStatus(note, 'devicesNone');
        note.hidden = false;
    } else {
        note.hidden = true;
    }
    for (const device of devices) {
        const selected = device.id === selectedId;
        const facts = el('dl', {class: 'device-facts'},
            setText(el('dt'), 'firmware'),
            el('dd', {class: 'device-version'}, device.version || '—'),
            setText(el('dt'), 'serial'),
            el('dd', {class: 'device-serial'}, device.serial || '—'),
            setText(el('dt'), 'deviceId'), el('dd', {}, device.deviceId || '—'));
        const kind = el('span', {class: 'device-kind'});
        const kindKey = KIND_KEYS[String(device.kind ?? '').toLowerCase()];
        if (kindKey) {
            setText(kind, kindKey);
        } else {
            kind.textContent = device.kind || '';
        }
        const button = el('button', {
            type: 'button', class: 'device-card', 'aria-pressed': selected ? 'true' : 'false',
            'data-hardware-id': device.id,
            onclick: () => {
                selectDevice(device.id);
                renderList();
                showDetail();
            },
        }, el('span', {class: 'device-name'}, deviceLabel(device)),
        kind, facts);
        list.append(el('li', {}, button));
    }
}

function showDetail() {
    const device = selectedDevice();
    byId('device-detail').hidden = !device;
    clear(byId('props-rows'));
    clear(byId('mem-grid-wrap'));
    clearStatus('props-status');
    clearStatus('prop-custom-status');
    clearStatus('mem-status');
    byId('mem-write').disabled = true;
    byId('device-data').textContent = '—';
    memory = null;
    showDeviceSettings(device);
    if (device) {
        readProperties();
    }
}

// --- properties ---------------------------------------------------------------------------

function hexText(bytes) {
    return bytes.map((b) => b.toString(16).padStart(2, '0')).join(' ');
}

function parseHexText(text) {
    const items = String(text).trim().split(/[\s,:]+/).filter(Boolean);
    if (items.length === 0 || items.length > 64 ||
        !items.every((item) => /^(0x)?[0-9a-f]{1,2}$/i.test(item))) {
        return null;
    }
    return items.map((item) => parseInt(item, 16));
}

// The value as the page shows it after a read, for telling an edited field from an untouched one.
function normalisedHex(text) {
    const bytes = parseHexText(text);
    return bytes ? hexText(bytes) : String(text);
}

function withoutTrailingZeros(bytes) {
    let end = bytes.length;
    while (end > 1 && bytes[end - 1] === 0) {
        end--;
    }
    return bytes.slice(0, end);
}

function propertyRow(device, id, bytes) {
    const input = el('input', {type: 'text', class: 'hex-input', spellcheck: 'false',
                               value: hexText(bytes), 'data-read': hexText(bytes),
                               'aria-label': t('propValueOf', {id})});
    const status = el('span', {class: 'field-status prop-status', 'aria-live': 'polite'});
    const write = el('button', {type: 'button', class: 'prop-write', onclick: async () => {
        const data = parseHexText(input.value);
        if (!data) {
            showStatus(status, 'hexInvalid', {}, 'error');
            input.focus();
            return;
        }
        showStatus(status, 'writing', {}, 'busy');
        try {
            await api.writeDeviceProperty(device, id, data);
            input.dataset.read = hexText(data);
            showStatus(status, 'written', {}, 'ok');
        } catch (error) {
            showQueryError(status, error);
        }
    }});
    setText(write, 'write');
    return el('tr', {'data-prop-id': String(id)}, el('th', {scope: 'row'}, String(id)),
              el('td', {}, input), el('td', {class: 'prop-actions'}, write, status));
}

// Only the newest scan fills the table.
let propertyScan = 0;

async function readProperties() {
    const device = selectedDevice();
    if (!device) {
        return;
    }
    const scan = ++propertyScan;
    const rows = byId('props-rows');
    showStatus('props-status', 'reading', {}, 'busy');
    clear(rows);
    let found = 0;
    let lastError = null;
    for (const id of PROPERTY_IDS) {
        try {
            const bytes = await api.readDeviceProperty(device, id, PROPERTY_READ_SIZE);
            if (scan !== propertyScan || selectedDevice() !== device) {
                return;
            }
            rows.append(propertyRow(device, id, withoutTrailingZeros(bytes)));
            found++;
        } catch (error) {
            if (scan !== propertyScan) {
                return;
            }
            // A device refuses ids it does not have; an unanswered read stops the scan.
            lastError = error;
            if (error.kind !== 'failure') {
                break;
            }
        }
    }
    if (found === 0 && lastError) {
        showQueryError('props-status', lastError);
    } else if (lastError && lastError.kind !== 'failure') {
        showQueryError('props-status', lastError);
    } else {
        showStatus('props-status', 'propsFound', {count: found}, 'ok');
    }
}

async function readCustomProperty(event) {
    event.preventDefault();
    const device = selectedDevice();
    const id = Number(byId('prop-custom-id').value);
    const size = Number(byId('prop-custom-size').value);
    if (!device) {
        return;
    }
    // The form's own status: the scan's count above stays as it was.
    if (!Number.isInteger(id) || id < 0 || id > 255 || !Number.isInteger(size) || size < 1 ||
        size > 64) {
        showStatus('prop-custom-status', 'propCustomInvalid', {}, 'error');
        return;
    }
    showStatus('prop-custom-status', 'reading', {}, 'busy');
    try {
        const bytes = await api.readDeviceProperty(device, id, size);
        const rows = byId('props-rows');
        const row = propertyRow(device, id, bytes);
        const existing = rows.querySelector(`tr[data-prop-id="${id}"]`);
        if (existing) {
            existing.replaceWith(row);
        } else {
            rows.append(row);
        }
        showStatus('prop-custom-status', 'propRead', {id}, 'ok');
    } catch (error) {
        showQueryError('prop-custom-status', error);
    }
}

// --- memory -------------------------------------------------------------------------------

let memory = null; // {device, address, bytes, original}

function memoryCells() {
    return Array.from(byId('mem-grid-wrap').querySelectorAll('input.mem-cell'));
}

function focusCell(index) {
    const cells = memoryCells();
    if (!cells.length) {
        return;
    }
    const target = cells[Math.max(0, Math.min(cells.length - 1, index))];
    cells.forEach((cell) => { cell.tabIndex = -1; });
    target.tabIndex = 0;
    target.focus();
    target.select();
}

function dirtyRange() {
    let first = -1;
    let last = -1;
    memory.bytes.forEach((value, i) => {
        if (value !== memory.original[i]) {
            if (first < 0) {
                first = i;
            }
            last = i;
        }
    });
    return first < 0 ? null : [first, last];
}

function updateWriteButton() {
    byId('mem-write').disabled = !memory || dirtyRange() === null;
}

function renderMemory() {
    const wrap = byId('mem-grid-wrap');
    clear(wrap);
    const header = el('tr', {}, setText(el('th', {scope: 'col'}), 'memOffset'));
    for (let column = 0; column < BYTES_PER_ROW; column++) {
        header.append(el('th', {scope: 'col'}, column.toString(16).toUpperCase()));
    }
    const body = el('tbody');
    for (let row = 0; row * BYTES_PER_ROW < memory.bytes.length; row++) {
        const address = memory.address + row * BYTES_PER_ROW;
        const tr = el('tr', {}, el('th', {scope: 'row'}, hexAddress(address)));
        for (let column = 0; column < BYTES_PER_ROW; column++) {
            const index = row * BYTES_PER_ROW + column;
            if (index >= memory.bytes.length) {
                break;
            }
            const cell = el('input', {
                type: 'text', class: 'mem-cell', maxlength: '2', spellcheck: 'false',
                tabindex: index === 0 ? '0' : '-1', 'data-index': String(index),
                value: memory.bytes[index].toString(16).padStart(2, '0'),
                'aria-label': t('memByteAt', {address: hexAddress(memory.address + index)}),
            });
            tr.append(el('td', {role: 'gridcell'}, cell));
        }
        body.append(tr);
    }
    const table = el('table', {class: 'mem-grid', role: 'grid', 'aria-label': t('memTitle')},
                     el('thead', {}, header), body);
    wrap.append(table);
}

function onCellInput(event) {
    const cell = event.target;
    if (!cell.classList.contains('mem-cell')) {
        return;
    }
    const index = Number(cell.dataset.index);
    const text = cell.value.trim();
    if (/^[0-9a-f]{1,2}$/i.test(text)) {
        memory.bytes[index] = parseInt(text, 16);
        cell.classList.toggle('is-changed', memory.bytes[index] !== memory.original[index]);
        cell.removeAttribute('aria-invalid');
        updateWriteButton();
        if (text.length === 2) {
            focusCell(index + 1);
        }
    } else {
        cell.setAttribute('aria-invalid', 'true');
    }
}

function onCellBlur(event) {
    const cell = event.target;
    if (!cell.classList?.contains('mem-cell') || !memory) {
        return;
    }
    const index = Number(cell.dataset.index);
    cell.value = memory.bytes[index].toString(16).padStart(2, '0');
    cell.removeAttribute('aria-invalid');
}

function onCellKey(event) {
    const cell = event.target;
    if (!cell.classList.contains('mem-cell')) {
        return;
    }
    const index = Number(cell.dataset.index);
    const moves = {ArrowLeft: -1, ArrowRight: 1, ArrowUp: -BYTES_PER_ROW,
                   ArrowDown: BYTES_PER_ROW};
    if (event.key in moves) {
        event.preventDefault();
        focusCell(index + moves[event.key]);
    } else if (event.key === 'Home') {
        event.preventDefault();
        focusCell(index - (index % BYTES_PER_ROW));
    } else if (event.key === 'End') {
        event.preventDefault();
        focusCell(index - (index % BYTES_PER_ROW) + BYTES_PER_ROW - 1);
    }
}

async function readMemory(event) {
    event?.preventDefault();
    const device = selectedDevice();
    const address = parseHex(byId('mem-address').value);
    const length = Number(byId('mem-length').value);
    if (!device) {
        return;
    }
    if (address === null) {
        showStatus('mem-status', 'addressInvalid', {}, 'error');
        byId('mem-address').focus();
        return;
    }
    if (!Number.isInteger(length) || length < 1 || length > 2048) {
        showStatus('mem-status', 'lengthInvalid', {}, 'error');
        byId('mem-length').focus();
        return;
    }
    showStatus('mem-status', 'reading', {}, 'busy');
    try {
        const bytes = await api.readDeviceMemory(device, address, length);
        memory = {device, address, bytes, original: bytes.slice()};
        renderMemory();
        showStatus('mem-status', 'memShown', {count: bytes.length, address: hexAddress(address)},
                   'ok');
    } catch (error) {
        memory = null;
        clear(byId('mem-grid-wrap'));
        showQueryError('mem-status', error);
    }
    updateWriteButton();
}

async function writeMemory() {
    const range = memory && dirtyRange();
    if (!range) {
        return;
    }
    const [first, last] = range;
    const data = memory.bytes.slice(first, last + 1);
    showStatus('mem-status', 'writing', {}, 'busy');
    try {
        await api.writeDeviceMemory(memory.device, memory.address + first, data);
        memory.original = memory.bytes.slice();
        for (const cell of memoryCells()) {
            cell.classList.remove('is-changed');
        }
        showStatus('mem-status', 'memWritten',
                   {count: data.length, address: hexAddress(memory.address + first)}, 'ok');
    } catch (error) {
        showQueryError('mem-status', error);
    }
    updateWriteButton();
}

export function setUpDevices() {
    setUpDeviceSettings();
    byId('props-refresh').addEventListener('click', readProperties);
    byId('prop-custom').addEventListener('submit', readCustomProperty);
    byId('mem-form').addEventListener('submit', readMemory);
    byId('mem-write').addEventListener('click', writeMemory);
    const grid = byId('mem-grid-wrap');
    grid.addEventListener('input', onCellInput);
    grid.addEventListener('keydown', onCellKey);
    grid.addEventListener('focusout', onCellBlur);
    // Typing replaces the byte instead of adding to it.
    grid.addEventListener('focusin', (event) => {
        if (event.target.classList.contains('mem-cell')) {
            event.target.select();
        }
    });
    onDevicesChanged(listChanged);
    api.onDeviceData((hex) => {
        byId('device-data').textContent = hex;
    });
    document.addEventListener('languagechange', () => {
        renderList();
        for (const row of byId('props-rows').querySelectorAll('tr[data-prop-id]')) {
            row.querySelector('input.hex-input')
                ?.setAttribute('aria-label', t('propValueOf', {id: row.dataset.propId}));
        }
        if (memory) {
            renderMemory();
        }
    });
}
