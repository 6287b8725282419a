// The attached devices and the one chosen on the Devices page, read again whenever a device is
// plugged in or out. Every view that shows devices reads them here and hears of changes here.

import * as api from './api.js';

let devices = [];
let loaded = false;
let loadError = null;
let selectedId = null;
const listeners = [];

export function attachedDevices() {
    return devices;
}

// {loaded, error}: whether the list was read yet, and why the last reading failed.
export function deviceListState() {
    return {loaded, error: loadError};
}

export function selectedDevice() {
    return devices.find((device) => device.id === selectedId) ?? null;
}

export function selectDevice(hardwareId) {
    selectedId = hardwareId;
}

export function deviceLabel(device) {
    return device.name || device.deviceId || device.id;
}

// fn({devices, selectionReplaced, previous}) after each reading of the list. selectionReplaced
// says the chosen device is no longer listed and another (or none) took its place; previous is
// the device chosen before, or null.
export function onDevicesChanged(fn) {
    listeners.push(fn);
}

export async function loadDevices() {
    const previous = selectedDevice();
    try {
        devices = await api.listDevices();
        loadError = null;
    } catch (error) {
        devices = [];
        loadError = error;
    }
    loaded = true;
    const selectionReplaced = !devices.some((device) => device.id === selectedId);
    if (selectionReplaced) {
        selectedId = devices.length ? devices[0].id : null;
    }
    for (const fn of listeners) {
        fn({devices, selectionReplaced, previous});
    }
}

export function followDevices() {
    api.onDeviceListChanged(() => loadDevices());
}
