// Which on-device profile each attached device is to be in while bound programs run. Pure
// decisions only: the page reads and writes the devices elsewhere (mode-profile-switch.js).
//
// The running modes are kept oldest first. A device follows the most recently started running
// mode that names a profile it has; when the program of that mode ends, the mode started before
// it takes over again; when none is left, the device gets back the profile it had before the
// first switch.

// The largest profile number a device description may name.
export const MAX_DEVICE_PROFILE = 16;

// A stored profile number ("2") as a number, or null for none ("", "0", "x", "2.5", "17").
export function parseDeviceProfile(text) {
    const value = String(text ?? '').trim();
    if (!/^[0-9]+$/.test(value)) {
        return null;
    }
    const n = Number(value);
    return n >= 1 && n <= MAX_DEVICE_PROFILE ? n : null;
}

// The running modes, oldest first, after the program of mode `index` started or ended. A mode
// reported running again moves to the end: its program is the most recently started one.
export function runningAfter(order, index, isRunning) {
    const rest = order.filter((item) => item !== index);
    return isRunning ? [...rest, index] : rest;
}

// The profile a device with `count` profiles is to show while the modes of `order` run:
// profileOf(modeIndex) gives the number a mode names (or null); null when no running mode names
// one the device has.
export function wantedProfile(order, profileOf, count) {
    for (let i = order.length - 1; i >= 0; i--) {
        const profile = profileOf(order[i]);
        if (Number.isInteger(profile) && profile >= 1 && profile <= count) {
            return profile;
        }
    }
    return null;
}

// One device's next step: `current` is the profile it shows now, `original` the one it had before
// the first switch (null while it is not switched). {write: profile to write or null, original:
// what to remember from now on}.
export function nextStep({wanted, current, original}) {
    if (wanted !== null) {
        return {write: wanted === current ? null : wanted, original: original ?? current};
    }
    if (original !== null && original !== undefined) {
        return {write: original === current ? null : original, original: null};
    }
    return {write: null, original: null};
}
