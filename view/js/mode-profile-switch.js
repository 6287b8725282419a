// Switches the attached devices to the on-device profile of the running bound mode, and back to
// the profile they had when the mode's program ends (the decisions are in mode-switcher.js).
// Every change of the running modes, of the modes' profiles or of the attached devices brings
// the devices in line again, one pass at a time.

import * as api from './api.js';
import {attachedDevices, deviceLabel, onDevicesChanged} from './device-store.js';
import {descriptionOf} from './device-descriptions.js';
import {activeProfileSlot} from './device-model.js';
import {runningAfter, wantedProfile, nextStep} from './mode-switcher.js';

let order = []; // running mode indexes, oldest first
const originals = new Map(); // HardwareID -> the profile the device had before the first switch
let profileOf = () => null;
let report = () => {};
let queue = Promise.resolve();

async function switchDevice(device, slot, bytes, profile) {
    if (slot.notifyType !== null) {
        await api.notifyDevice(device, slot.notifyType, profile);
    } else {
        await api.writeDeviceRegion(device, slot.region, slot.write(bytes, profile));
    }
}

async function alignDevice(device) {
    const {model} = await descriptionOf(device.deviceId);
    if (!model) {
        return;
    }
    const wanted = wantedProfile(order, profileOf, model.profiles.count);
    const original = originals.get(device.id) ?? null;
    if (wanted === null && original === null) {
        return;
    }
    const slot = activeProfileSlot(model);
    try {
        const bytes = await api.readDeviceRegion(device, slot.region);
        const step = nextStep({wanted, current: slot.read(bytes), original});
        if (step.original === null) {
            originals.delete(device.id);
        } else {
            originals.set(device.id, step.original);
        }
        if (step.write !== null) {
            await switchDevice(device, slot, bytes, step.write);
            report({device: deviceLabel(device), profile: step.write, restored: wanted === null});
        }
    } catch (error) {
        report({device: deviceLabel(device), error});
    }
}

async function alignDevices() {
    const devices = attachedDevices();
    for (const id of Array.from(originals.keys())) {
        if (!devices.some((device) => device.id === id)) {
            originals.delete(id); // unplugged: what it had before is no longer known
        }
    }
    for (const device of devices) {
        await alignDevice(device);
    }
}

// Runs one pass after those already asked for; resolves when it is done.
function align() {
    queue = queue.then(alignDevices, alignDevices);
    return queue;
}

// A mode's program started or ended.
export function modeProcessChanged(index, isRunning) {
    order = runningAfter(order, index, isRunning);
    return align();
}

// The native side watches a fresh set of bindings: no mode counts as running until it says so.
export function modeBindingsReset() {
    order = [];
    return align();
}

// lookup(modeIndex) -> the profile number the mode names, or null; called when modes change.
export function setModeProfiles(lookup) {
    profileOf = lookup;
    return align();
}

// onSwitch({device, profile, restored} | {device, error}) after each switch or failed switch.
export function setUpProfileSwitching(onSwitch) {
    report = onSwitch;
    onDevicesChanged(() => align());
}
