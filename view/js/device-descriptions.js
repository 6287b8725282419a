// The device descriptions under ../devices/, loaded once each and checked: a device's model, or
// the fault that keeps its description from being used (never an exception, so that one broken
// file does not stop the page for other devices).

import {checkedModel} from './device-model.js';

const INDEX_FILE = 'index.js';
const FILE_NAME = /^[A-Za-z0-9][A-Za-z0-9._-]*\.js$/;

function loadFault(error) {
    return {key: 'descFaultLoad', params: {reason: String(error?.message ?? error)}};
}

let index = null;
const loaded = new Map(); // DeviceID -> Promise of {model} | {fault} | {none: true}

async function loadIndex() {
    if (!index) {
        index = import(`../devices/${INDEX_FILE}`).then((module) => module.default);
    }
    try {
        return {table: await index};
    } catch (error) {
        index = null;
        return {fault: loadFault(error)};
    }
}

async function load(deviceId) {
    const {table, fault} = await loadIndex();
    if (fault) {
        return {file: INDEX_FILE, fault};
    }
    const file = table && Object.prototype.hasOwnProperty.call(table, deviceId)
        ? table[deviceId] : undefined;
    if (file === undefined) {
        return {none: true};
    }
    if (typeof file !== 'string' || !FILE_NAME.test(file)) {
        return {file: INDEX_FILE, fault: {key: 'descFaultInvalid', params: {field: deviceId}}};
    }
    let description;
    try {
        description = (await import(`../devices/${file}`)).default;
    } catch (error) {
        return {file, fault: loadFault(error)};
    }
    return {file, ...checkedModel(description, deviceId)};
}

// {model, file} for a described device, {fault, file} for a description that cannot be used,
// {none: true} for a device no description names.
export function descriptionOf(deviceId) {
    const id = String(deviceId ?? '');
    if (!loaded.has(id)) {
        loaded.set(id, load(id));
    }
    return loaded.get(id);
}
