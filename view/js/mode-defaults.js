// The modes the client ships with (the file the Profiles page resets to), by index: a mode of
// the mode file whose index the shipped file has can be given its shipped settings again.

import * as api from './api.js';
import {MODES_FILE, MODES_DEFAULT_FILE} from './profiles-paths.js';

const MODE_XPATH = '/conf/modeSetting/modes/mode';

export function shippedModeXpath(index) {
    return `${MODE_XPATH}[@index='${index}']`;
}

// index -> name of each shipped mode; empty when the shipped file cannot be read.
export async function loadShippedModes() {
    let text;
    try {
        text = await api.queryProfile(MODES_DEFAULT_FILE, MODE_XPATH);
    } catch (error) {
        return new Map();
    }
    const parsed = new DOMParser().parseFromString(`<list>${text}</list>`, 'application/xml');
    if (parsed.querySelector('parsererror')) {
        return new Map();
    }
    return new Map(Array.from(parsed.documentElement.children)
        .filter((node) => node.tagName === 'mode' && node.hasAttribute('index'))
        .map((node) => [node.getAttribute('index'), node.getAttribute('name') ?? '']));
}

// Replaces the mode `index` of the mode file, in memory, with the shipped mode of that index
// (the caller saves). False, with nothing changed, when the shipped file has no such mode: the
// replacement would only remove the mode.
export async function restoreShippedMode(index) {
    const xpath = shippedModeXpath(index);
    if (!(await api.queryProfile(MODES_DEFAULT_FILE, xpath)).trim()) {
        return false;
    }
    await api.replaceProfileNode(MODES_DEFAULT_FILE, xpath, MODES_FILE, xpath);
    return true;
}
