// The attached devices (live on "devicesChanged"), and per device its properties and a
// memory editor over the read and write commands.

import {query, onEvent} from './bridge.js';
import {byId, el, clear, setStatus, showError, parseHex, hexAddress, parseByteList, byteList}
    from './dom.js';
import {t} from './i18n.js';

// Property ids looked for when the properties are read; others can be read by id.
const PROPERTY_IDS = Array.from({length: 16}, (_, i) => i + 1);
const PROPERTY_READ_SIZE = 8;
const BYTES_PER_ROW = 16;

let devices = [];
let loaded = false;
let loadError = null;
let selectedId = null; // HardwareID
const listeners = [];

export function attachedDevices() {
    return devices;
}

export function selectedDevice() {
    return devices.find((device) => device.HardwareID === selectedId) ?? null;
}

export function onDevicesChanged(fn) {
    listeners.push(fn);
}

export function deviceRequest(device, funcname, members) {
    return {funcname, HardwareID: device.HardwareID, DevicePath: device.DevicePath, ...members};
}

export function deviceLabel(device) {
    return device.productName || device.DeviceID || device.HardwareID;
}

export async function loadDevices() {
    try {
        const text = await query({funcname: 'getDevicesList'});
        const list = JSON.parse(text);
        devices = Array.isArray(list) ? list : [];
        loadError = null;
    } catch (error) {
        devices = [];
        loadError = error;
    }
    loaded = true;
    if (!devices.some((device) => device.HardwareID === selectedId)) {
        selectedId = devices.length ? devices[0].HardwareID : null;
        showDetail();
    }
    renderList();
    listeners.forEach((fn) => fn(devices));
}

function renderList() {
    const list = byId('device-list');
    const note = byId('devices-note');
    clear(list);
    if (loadError) {
        showError(note, loadError);
        note.hidden = false;
    } else if (!loaded) {
        setStatus(note, t('devicesLoading'));
        note.hidden = false;
    } else if (devices.length === 0) {
        setStatus(note, t('devicesNone'));
        note.hidden = false;
    } else {
        note.hidden = true;
    }
    for (const device of devices) {
        const selected = device.HardwareID === selectedId;
        const facts = el('dl', {class: 'device-facts'},
            el('dt', {}, t('firmware')), el('dd', {class: 'device-version'}, device.Version || '—'),
            el('dt', {}, t('serial')), el('dd', {class: 'device-serial'}, device.SN || '—'),
            el('dt', {}, t('deviceId')), el('dd', {}, device.DeviceID || '—'));
        const button = el('button', {
            type: 'button', class: 'device-card', 'aria-pressed': selected ? 'true' : 'false',
            'data-hardware-id': device.HardwareID,
            onclick: () => {
                selectedId = device.HardwareID;
                renderList();
                showDetail();
            },
        }, el('span', {class: 'device-name'}, deviceLabel(device)),
        el('span', {class: 'device-kind'}, device.productType || ''), facts);
        list.append(el('li', {}, button));
    }
}

function showDetail() {
    const device = selectedDevice();
    byId('device-detail').hidden = !device;
    clear(byId('props-rows'));
    clear(byId('mem-grid-wrap'));
    setStatus('props-status', '');
    setStatus('mem-status', '');
    byId('mem-write').disabled = true;
    byId('device-data').textContent = '—';
    memory = null;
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

function withoutTrailingZeros(bytes) {
    let end = bytes.length;
    while (end > 1 && bytes[end - 1] === 0) {
        end--;
    }
    return bytes.slice(0, end);
}

function propertyRow(device, id, bytes) {
    const input = el('input', {type: 'text', class: 'hex-input', spellcheck: 'false',
                               value: hexText(bytes),
                               'aria-label': t('propValueOf', {id})});
    const status = el('span', {class: 'field-status', 'aria-live': 'polite'});
    const write = el('button', {type: 'button', onclick: async () => {
        const data = parseHexText(input.value);
        if (!data) {
            setStatus(status, t('hexInvalid'), 'error');
            input.focus();
            return;
        }
        setStatus(status, t('writing'), 'busy');
        try {
            await query(deviceRequest(device, 'writeDevicesProp',
                {PARAMSIZE: data.length, PARAMID: id, PARAMDATA: byteList(data)}));
            setStatus(status, t('written'), 'ok');
        } catch (error) {
            showError(status, error);
        }
    }}, t('write'));
    return el('tr', {'data-prop-id': String(id)}, el('th', {scope: 'row'}, String(id)),
              el('td', {}, input), el('td', {}, write, ' ', status));
}

async function readProperty(device, id, size) {
    const text = await query(deviceRequest(device, 'readDevicesProp',
                                           {PARAMSIZE: size, PARAMID: id}));
    return parseByteList(text);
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
    setStatus('props-status', t('reading'), 'busy');
    clear(rows);
    let found = 0;
    let lastError = null;
    for (const id of PROPERTY_IDS) {
        try {
            const bytes = await readProperty(device, id, PROPERTY_READ_SIZE);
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
        showError('props-status', lastError);
    } else if (lastError && lastError.kind !== 'failure') {
        showError('props-status', lastError);
    } else {
        setStatus('props-status', t('propsFound', {count: found}), 'ok');
    }
}

async function readCustomProperty(event) {
    event.preventDefault();
    const device = selectedDevice();
    const id = Number(byId('prop-custom-id').value);
    const size = Number(byId('prop-custom-size').value);
    if (!device || !Number.isInteger(id) || !Number.isInteger(size) || size < 1) {
        return;
    }
    try {
        const bytes = await readProperty(device, id, size);
        const rows = byId('props-rows');
        const row = propertyRow(device, id, bytes);
        const existing = rows.querySelector(`tr[data-prop-id="${id}"]`);
        if (existing) {
            existing.replaceWith(row);
        } else {
            rows.append(row);
        }
        setStatus('props-status', t('propRead', {id}), 'ok');
    } catch (error) {
        showError('props-status', error);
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
    const header = el('tr', {}, el('th', {scope: 'col'}, t('memOffset')));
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
        setStatus('mem-status', t('addressInvalid'), 'error');
        byId('mem-address').focus();
        return;
    }
    if (!Number.isInteger(length) || length < 1 || length > 2048) {
        setStatus('mem-status', t('lengthInvalid'), 'error');
        byId('mem-length').focus();
        return;
    }
    setStatus('mem-status', t('reading'), 'busy');
    try {
        const text = await query(deviceRequest(device, 'readByAddr',
            {PARAMSIZE: length, PARAMADDRESS: hexAddress(address)}));
        const bytes = parseByteList(text);
        memory = {device, address, bytes, original: bytes.slice()};
        renderMemory();
        setStatus('mem-status', t('memShown', {count: bytes.length, address: hexAddress(address)}),
                  'ok');
    } catch (error) {
        memory = null;
        clear(byId('mem-grid-wrap'));
        showError('mem-status', error);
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
    setStatus('mem-status', t('writing'), 'busy');
    try {
        await query(deviceRequest(memory.device, 'writeByAddr', {
            PARAMSIZE: data.length, PARAMADDRESS: hexAddress(memory.address + first),
            PARAMDATA: byteList(data)}));
        memory.original = memory.bytes.slice();
        for (const cell of memoryCells()) {
            cell.classList.remove('is-changed');
        }
        setStatus('mem-status', t('memWritten', {count: data.length,
                                                 address: hexAddress(memory.address + first)}),
                  'ok');
    } catch (error) {
        showError('mem-status', error);
    }
    updateWriteButton();
}

export function setUpDevices() {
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
    onEvent('devicesChanged', () => loadDevices());
    onEvent('onDeviceData', ([hex]) => {
        byId('device-data').textContent = String(hex ?? '');
    });
    document.addEventListener('languagechange', () => {
        renderList();
        if (memory) {
            renderMemory();
        }
    });
}
