// The chosen device's settings, drawn from its description: read from the device, changed on the
// page (staged and marked until applied), written one region at a time by Apply, read again by
// Revert, and set back to the description's defaults on request.

import * as api from './api.js';
import {descriptionOf} from './device-descriptions.js';
import {decodeAll, defaultValue, encodeRegion, acceptsValue, settingKey, MEDIA_KEYS,
        encodeMacroSlot, decodeMacroSlot, backupDocument, readBackup} from './device-model.js';
import {deviceLabel} from './device-store.js';
import {byId, el, clear, errorMessage} from './dom.js';
import {setText, t} from './i18n.js';
import {keyboardPicture, focusKey} from './keyboard-picture.js';
import {keyName} from './keys.js';
import {macroSteps} from './macros.js';
import {showStatus, clearStatus} from './notice.js';

// What the section shows: null, or {device, model, bytes (region key -> bytes read), read (the
// values read; null for a value the device did not hold), staged (the values on the page),
// chosenKey, painting}.
let shown = null;
// Only the newest reading fills the section.
let generation = 0;

const REFUSED_KEYS = {keyboard: 'refusedKeyboard', mouse: 'refusedMouse'};
const READ_FAILED_KEYS = {keyboard: 'readFailedKeyboard', mouse: 'readFailedMouse'};

function same(a, b) {
    return JSON.stringify(a) === JSON.stringify(b);
}

function setting(key) {
    return shown.model.settings.find((s) => s.key === key);
}

function changedKeys() {
    return shown.model.settings.filter((s) => !same(shown.read[s.key], shown.staged[s.key]))
        .map((s) => s.key);
}

// Edits of the shown device that were not applied yet.
export function hasStagedChanges() {
    return Boolean(shown && changedKeys().length > 0);
}

function activeProfile() {
    return shown.staged[shown.model.profiles.active];
}

function profileSetting(id) {
    return settingKey(shown.model, id, activeProfile());
}

// A value that follows another (the resolution the mouse runs at follows its active stage).
function refreshFollowers() {
    for (const follower of shown.model.settings.filter((s) => s.follows !== undefined)) {
        const stages = shown.staged[follower.follows];
        if (stages) {
            shown.staged[follower.key] = stages.stages[stages.active - 1];
        }
    }
}

function stage(key, value) {
    if (!acceptsValue(setting(key), value)) {
        return false;
    }
    shown.staged[key] = value;
    refreshFollowers();
    render();
    return true;
}

// --- reading ----------------------------------------------------------------------------------

// The most bytes one read of memory takes.
const MAX_READ = 2048;

async function readAll(device, model) {
    const bytes = {};
    // The macro slots lie side by side: read in as few blocks as a read allows.
    const slots = model.regions.filter((region) => region.slot !== undefined);
    for (let first = 0; first < slots.length;) {
        const start = slots[first].address;
        let last = first;
        while (last + 1 < slots.length &&
               slots[last + 1].address === slots[last].address + slots[last].size &&
               slots[last + 1].address + slots[last + 1].size - start <= MAX_READ) {
            last++;
        }
        const block = await api.readDeviceMemory(
            device, start, slots[last].address + slots[last].size - start);
        for (let i = first; i <= last; i++) {
            const at = slots[i].address - start;
            bytes[slots[i].key] = block.slice(at, at + slots[i].size);
        }
        first = last + 1;
    }
    for (const region of model.regions.filter((r) => r.slot === undefined)) {
        bytes[region.key] = await api.readDeviceRegion(device, region);
    }
    return bytes;
}

function take(device, model, bytes) {
    const {values, unreadable} = decodeAll(model, bytes);
    const read = structuredClone(values);
    for (const key of unreadable) {
        read[key] = null;
    }
    shown = {device, model, bytes, read, staged: values,
             chosenKey: shown?.device === device ? shown.chosenKey : 0,
             painting: shown?.device === device ? shown.painting : false,
             paintColour: shown?.device === device ? shown.paintColour
                                                   : values.colour ?? '#ffffff'};
    // A follower that disagrees with what it follows is shown as a change, set right by Apply.
    refreshFollowers();
    return unreadable.length;
}

async function readDevice(device, model) {
    const mine = ++generation;
    showStatus('ds-status', 'reading', {}, 'busy');
    try {
        const bytes = await readAll(device, model);
        if (mine !== generation) {
            return;
        }
        const unreadable = take(device, model, bytes);
        render();
        if (unreadable > 0) {
            showStatus('ds-status', 'dsUnreadable', {count: unreadable}, 'error');
        } else {
            clearStatus('ds-status');
        }
    } catch (error) {
        if (mine !== generation) {
            return;
        }
        shown = null;
        clear(byId('ds-controls'));
        byId('ds-toolbar').hidden = true;
        showStatus('ds-status', READ_FAILED_KEYS[model.kind], {reason: errorMessage(error)},
                   'error');
    }
}

// Shows the device's settings, or hides the section for a device without a description.
export async function showDeviceSettings(device) {
    const mine = ++generation;
    shown = null;
    const section = byId('device-settings');
    clear(byId('ds-controls'));
    clearStatus('ds-status');
    byId('ds-toolbar').hidden = true;
    byId('ds-defaults-confirm').hidden = true;
    byId('ds-restore-confirm').hidden = true;
    pendingRestore = null;
    section.hidden = true;
    if (!device) {
        return;
    }
    const description = await descriptionOf(device.deviceId);
    if (mine !== generation || description.none) {
        return;
    }
    section.hidden = false;
    if (description.fault) {
        showStatus('ds-status', 'descRefused', {file: description.file, fault: description.fault},
                   'error');
        return;
    }
    await readDevice(device, description.model);
}

// --- writing ----------------------------------------------------------------------------------

// The regions whose bytes the staged values change, with those bytes; `all` encodes every
// value, also those that were not changed (a blank region then gets its defaults written out).
function pendingWrites(all) {
    return shown.model.regions.filter((region) => !region.readOnly).map((region) => ({
        region, bytes: encodeRegion(shown.model, region.key, shown.staged,
                                    shown.bytes[region.key], all ? null : shown.read),
    })).filter(({region, bytes}) => !same(bytes, shown.bytes[region.key]));
}

async function apply(doneKey = 'dsApplied', all = false) {
    if (!shown) {
        return;
    }
    const {device, model} = shown;
    const mine = generation;
    // What is written; a change made while the writes go on stays a change.
    const written = structuredClone(shown.staged);
    showStatus('ds-status', 'writing', {}, 'busy');
    setBusy(true);
    for (const {region, bytes} of pendingWrites(all)) {
        try {
            await api.writeDeviceRegion(device, region, bytes);
        } catch {
            if (mine === generation) {
                setBusy(false);
                showStatus('ds-status', REFUSED_KEYS[model.kind],
                           {what: {key: `what_${region.name}`}}, 'error');
            }
            return;
        }
        if (mine !== generation) {
            return;
        }
        shown.bytes[region.key] = bytes;
        for (const s of model.settings.filter((s) => s.regionKey === region.key)) {
            shown.read[s.key] = structuredClone(written[s.key]);
        }
    }
    setBusy(false);
    render();
    showStatus('ds-status', doneKey, {}, 'ok');
}

function setBusy(busy) {
    for (const id of ['ds-apply', 'ds-revert', 'ds-defaults', 'ds-backup', 'ds-restore']) {
        byId(id).disabled = busy || (['ds-apply', 'ds-revert'].includes(id) &&
                                     !hasStagedChanges());
    }
}

async function revert() {
    if (shown) {
        const {device, model} = shown;
        await readDevice(device, model);
        if (shown?.device === device) {
            showStatus('ds-status', 'dsReverted', {}, 'ok');
        }
    }
}

function askDefaults() {
    if (!shown) {
        return;
    }
    setText(byId('ds-defaults-question'), 'dsDefaultsConfirm', {name: deviceLabel(shown.device)});
    byId('ds-defaults-confirm').hidden = false;
    byId('ds-defaults-no').focus();
}

function closeDefaults(restore) {
    byId('ds-defaults-confirm').hidden = true;
    byId('ds-defaults').focus();
    if (restore && shown) {
        // Macros are no settings of their own: the defaults leave the slots as they are.
        const writable = (s) => s.type !== 'macroSlot' &&
                                !shown.model.regions.find((r) => r.key === s.regionKey).readOnly;
        for (const s of shown.model.settings.filter(writable)) {
            shown.staged[s.key] = defaultValue(shown.model, s);
        }
        forgetUnusedMacros();
        refreshFollowers();
        render();
        apply('dsDefaultsWritten', true);
    }
}

// --- backup and restore ---------------------------------------------------------------------

// A backup file larger than this is no backup of a described device.
const MAX_BACKUP_BYTES = 1024 * 1024;

function backupFileName(model) {
    const day = new Date().toISOString().slice(0, 10);
    return `${model.deviceId}-${day}.json`.replace(/[^A-Za-z0-9._-]/g, '_');
}

// Reads every region from the device and offers the document as a download: the client asks
// where it goes.
async function backUp() {
    if (!shown) {
        return;
    }
    const {device, model} = shown;
    const mine = generation;
    showStatus('ds-status', 'reading', {}, 'busy');
    let bytes;
    try {
        bytes = await readAll(device, model);
    } catch (error) {
        if (mine === generation) {
            showStatus('ds-status', READ_FAILED_KEYS[model.kind], {reason: errorMessage(error)},
                       'error');
        }
        return;
    }
    if (mine !== generation) {
        return;
    }
    const text = JSON.stringify(backupDocument(model, device, bytes), null, 1) + '\n';
    const link = el('a', {href: 'data:application/json;charset=utf-8,' + encodeURIComponent(text),
                          download: backupFileName(model), hidden: true});
    document.body.append(link);
    link.click();
    link.remove();
    showStatus('ds-status', 'dsBackupOffered', {name: deviceLabel(device)}, 'ok');
}

// What Restore is about to write, while the page asks.
let pendingRestore = null;

function chooseBackup() {
    if (!shown) {
        return;
    }
    const input = byId('ds-restore-file');
    // The same file chosen again is a change as well.
    input.value = '';
    input.click();
}

async function backupChosen() {
    const file = byId('ds-restore-file').files?.[0];
    if (!file || !shown) {
        return;
    }
    const {device, model} = shown;
    const mine = generation;
    let result;
    if (file.size > MAX_BACKUP_BYTES) {
        result = {fault: {key: 'backupNotABackup'}};
    } else {
        try {
            result = readBackup(model, await file.text());
        } catch {
            result = {fault: {key: 'backupUnreadable'}};
        }
    }
    if (mine !== generation) {
        return;
    }
    if (result.fault) {
        showStatus('ds-status', 'dsRestoreRefused', {file: file.name, fault: result.fault},
                   'error');
        return;
    }
    pendingRestore = {device, model, writes: result.writes, file: file.name};
    setText(byId('ds-restore-question'), 'dsRestoreConfirm',
            {file: file.name, name: deviceLabel(device)});
    byId('ds-restore-confirm').hidden = false;
    byId('ds-restore-no').focus();
}

async function closeRestore(restore) {
    const pending = pendingRestore;
    pendingRestore = null;
    byId('ds-restore-confirm').hidden = true;
    byId('ds-restore').focus();
    if (!restore || !pending || shown?.device !== pending.device) {
        return;
    }
    const {device, model, writes, file} = pending;
    const mine = generation;
    showStatus('ds-status', 'writing', {}, 'busy');
    setBusy(true);
    let refused = null;
    for (const {region, bytes} of writes) {
        try {
            await api.writeDeviceRegion(device, region, bytes);
        } catch {
            refused = region;
            break;
        }
        if (mine !== generation) {
            return;
        }
    }
    if (mine !== generation) {
        return;
    }
    // What the device holds now, whatever part of the backup it took. A refusal is said even
    // when that reading fails as well (a device unplugged half way).
    const reading = generation + 1;
    await readDevice(device, model);
    if (generation !== reading) {
        return;
    }
    if (refused) {
        showStatus('ds-status', 'dsRestorePartly',
                   {refused: {key: REFUSED_KEYS[model.kind],
                              params: {what: {key: `what_${refused.name}`}}}}, 'error');
    } else {
        showStatus('ds-status', 'dsRestored', {file}, 'ok');
    }
}

// --- controls -------------------------------------------------------------------------------

function row(key, labelKey, control, params = {}) {
    const wrap = el('div', {class: 'setting ds-setting', 'data-setting': key},
                    setText(el('label', {for: control.id}), labelKey, params), control);
    wrap.classList.toggle('is-changed', !same(shown.read[key], shown.staged[key]));
    return wrap;
}

function select(id, options, value, onchange) {
    const control = el('select', {id, onchange: (event) => onchange(event.target.value)});
    for (const option of options) {
        if (option.group) {
            const group = el('optgroup', {label: t(option.group)});
            group.append(...option.options.map((o) => el('option', {value: o.value}, o.text)));
            control.append(group);
        } else {
            control.append(el('option', {value: option.value}, option.text));
        }
    }
    control.value = value;
    return control;
}

function generalControls() {
    const {model, staged} = shown;
    const controls = el('fieldset', {class: 'panel ds-group'},
                        setText(el('legend'), 'dsGeneral'));
    if (setting('model')) {
        controls.append(el('div', {class: 'setting'}, setText(el('span'), 'dsModel'),
                           el('output', {id: 'ds-model'}, staged.model)));
    }
    const polling = setting('pollingRate');
    if (polling) {
        controls.append(row('pollingRate', 'dsPollingRate', select('ds-pollingRate',
            polling.choices.map((c) => ({value: String(c.value), text: t('dsHz', {hz: c.value})})),
            String(staged.pollingRate), (value) => stage('pollingRate', Number(value)))));
    }
    const profiles = Array.from({length: model.profiles.count}, (_, i) => i + 1);
    controls.append(row(model.profiles.active, 'dsProfile', select('ds-activeProfile',
        profiles.map((n) => ({value: String(n), text: t('dsProfileN', {n})})),
        String(activeProfile()), (value) => stage(model.profiles.active, Number(value)))));
    return controls;
}

function lightingControls() {
    const {staged} = shown;
    const controls = el('fieldset', {class: 'panel ds-group'},
                        setText(el('legend'), 'dsLighting'));
    if (setting('colour')) {
        controls.append(row('colour', 'dsColour', el('input', {
            type: 'color', id: 'ds-colour', value: staged.colour,
            onchange: (event) => stage('colour', event.target.value)})));
    }
    const brightness = setting('brightness');
    if (brightness) {
        const output = el('output', {id: 'ds-brightness-value', for: 'ds-brightness'},
                          t('dsPercent', {value: staged.brightness}));
        const input = el('input', {type: 'range', id: 'ds-brightness',
                                   min: String(brightness.min), max: String(brightness.max),
                                   step: String(brightness.step),
                                   value: String(staged.brightness),
                                   onchange: (event) => stage('brightness',
                                                              Number(event.target.value))});
        input.addEventListener('input', () => {
            output.textContent = t('dsPercent', {value: input.value});
        });
        const wrap = row('brightness', 'dsBrightness', input);
        wrap.append(output);
        controls.append(wrap);
    }
    const effect = setting('effect');
    if (effect) {
        controls.append(row('effect', 'dsEffect', select('ds-effect',
            effect.choices.map((c) => ({value: c.value, text: t('effect_' + c.value)})),
            staged.effect, (value) => stage('effect', value))));
    }
    return controls;
}

// --- key and button actions -------------------------------------------------------------------

// The keys a mouse button can give: letters and digits.
function plainKeys() {
    const letters = Array.from({length: 26}, (_, i) => ({label: String.fromCharCode(65 + i),
                                                         usage: 0x04 + i}));
    const digits = Array.from({length: 10}, (_, i) => ({label: String((i + 1) % 10),
                                                        usage: 0x1e + i}));
    return [...letters, ...digits];
}

function keyChoices() {
    if (shown.model.kind !== 'keyboard') {
        return plainKeys();
    }
    const seen = new Set();
    return shown.model.items.filter((item) => !seen.has(item.usage) && seen.add(item.usage));
}

function buttonName(usage) {
    const button = shown.model.kind === 'mouse'
        ? shown.model.items.find((item) => item.usage === usage) : null;
    return button ? t('button_' + button.name) : t('dsButtonN', {n: usage});
}

function actionText(action) {
    switch (action.kind) {
    case 'key': {
        const key = keyChoices().find((item) => item.usage === action.usage);
        return key ? t('actionKey', {key: key.label}) : t('actionKey', {key: action.usage});
    }
    case 'media': {
        const media = MEDIA_KEYS.find((m) => m.usage === action.usage);
        return t('media_' + media.name);
    }
    case 'button': return buttonName(action.usage);
    case 'macro': return t('actionMacro', {n: action.slot});
    case 'none': return t('actionNone');
    default: return t('actionDefault');
    }
}

function actionValue(action) {
    if (action.kind === 'macro') {
        return `macro:${action.slot}`;
    }
    return action.kind === 'default' || action.kind === 'none' ? action.kind
                                                               : `${action.kind}:${action.usage}`;
}

function actionFromValue(value) {
    const [kind, code] = value.split(':');
    if (kind === 'macro') {
        return {kind, slot: Number(code)};
    }
    return code === undefined ? {kind} : {kind, usage: Number(code)};
}

// --- macros on keys -------------------------------------------------------------------------

function slotSettings() {
    return shown.model.settings.filter((s) => s.type === 'macroSlot');
}

function slotSetting(slot) {
    return slotSettings().find((s) => s.slot === slot);
}

// The slots a key map of any profile points at, as staged.
function usedSlots() {
    const used = new Set();
    for (const map of shown.model.settings.filter((s) => s.type === 'keyMap')) {
        for (const action of shown.staged[map.key]) {
            if (action.kind === 'macro') {
                used.add(action.slot);
            }
        }
    }
    return used;
}

const isBlank = (bytes) => Array.isArray(bytes) && bytes.every((b) => b === 0);

// A slot is free when it holds nothing on the device nor on the page and no key points at it.
function freeSlot() {
    const used = usedSlots();
    return slotSettings().find((s) => !used.has(s.slot) && isBlank(shown.staged[s.key]) &&
                                      isBlank(shown.read[s.key]))?.slot ?? null;
}

// A macro put into a slot on the page that no key plays any longer is not written.
function forgetUnusedMacros() {
    const used = usedSlots();
    for (const s of slotSettings()) {
        if (!used.has(s.slot) && !same(shown.staged[s.key], shown.read[s.key])) {
            shown.staged[s.key] = structuredClone(shown.read[s.key]);
        }
    }
}

// The slot that is to hold the recording of the Macros page: one holding the same steps
// already, else a free one, which gets them. Null, with the reason shown, when there is none.
function placeRecording() {
    const steps = macroSteps();
    const model = shown.model;
    if (steps.length === 0) {
        showStatus('ds-status', 'dsMacroNothing', {}, 'error');
        return null;
    }
    const unfinished = steps.filter((step) => step.kind === 'delay' && step.draft !== undefined);
    if (unfinished.length > 0) {
        showStatus('ds-status', 'dsMacroDelaysInvalid', {count: unfinished.length}, 'error');
        return null;
    }
    const bytes = encodeMacroSlot(model, steps);
    if (!bytes) {
        showStatus('ds-status', 'dsMacroTooLong', {max: model.macros.stepsPerSlot}, 'error');
        return null;
    }
    const holding = slotSettings().find((s) => same(shown.staged[s.key], bytes));
    if (holding) {
        return holding.slot;
    }
    const slot = freeSlot();
    if (slot === null) {
        showStatus('ds-status', 'dsMacroNoSlot', {count: slotSettings().length}, 'error');
        return null;
    }
    shown.staged[slotSetting(slot).key] = bytes;
    return slot;
}

function stepText(step) {
    if (step.kind === 'delay') {
        return t('dsMacroDelay', {ms: step.ms});
    }
    return t(step.kind === 'press' ? 'dsMacroPress' : 'dsMacroRelease',
             {key: keyName(step.scan, step.extended)});
}

// What the slot holds, in words: one line a step.
function macroContents(slot) {
    const bytes = shown.staged[slotSetting(slot).key];
    const steps = decodeMacroSlot(shown.model, bytes);
    const wrap = el('div', {class: 'ds-macro', id: 'ds-macro'});
    if (steps === null) {
        wrap.append(setText(el('p', {class: 'field-status is-error'}), 'dsMacroUnreadable',
                            {n: slot}));
    } else if (steps.length === 0) {
        wrap.append(setText(el('p', {class: 'muted'}), 'dsMacroEmpty', {n: slot}));
    } else {
        wrap.append(setText(el('p'), 'dsMacroHolds', {n: slot, count: steps.length}),
                    el('ol', {id: 'ds-macro-steps', class: 'ds-macro-steps'},
                       ...steps.map((step) => el('li', {'data-kind': step.kind},
                                                 stepText(step)))));
    }
    return wrap;
}

function actionSelect(id, action, onchange) {
    const groups = [
        {value: 'default', text: t('actionDefault')},
        {value: 'none', text: t('actionNone')},
        {group: 'actionGroupKeys', options: keyChoices().map((key) => ({
            value: `key:${key.usage}`, text: t('actionKey', {key: key.label})}))},
        {group: 'actionGroupMedia', options: MEDIA_KEYS.map((media) => ({
            value: `media:${media.usage}`, text: t('media_' + media.name)}))},
    ];
    if (shown.model.kind === 'mouse') {
        groups.push({group: 'actionGroupButtons', options: shown.model.items.map((button) => ({
            value: `button:${button.usage}`, text: t('button_' + button.name)}))});
    }
    if (slotSettings().length > 0) {
        const held = slotSettings().map((s) => ({slot: s.slot,
                                                 steps: decodeMacroSlot(shown.model,
                                                                        shown.staged[s.key])}))
            .filter(({slot, steps}) => (steps && steps.length > 0) ||
                                       (action.kind === 'macro' && action.slot === slot));
        groups.push({group: 'actionGroupMacros', options: [
            {value: 'macro:new', text: t('actionMacroRecording', {count: macroSteps().length})},
            ...held.map(({slot, steps}) => ({
                value: `macro:${slot}`,
                text: t('actionMacroHeld', {n: slot, count: steps?.length ?? 0})})),
        ]});
    }
    return select(id, groups, actionValue(action), onchange);
}

function setAction(mapKey, index, action) {
    const map = structuredClone(shown.staged[mapKey]);
    map[index] = action;
    shown.staged[mapKey] = map;
    forgetUnusedMacros();
    stage(mapKey, map);
}

// An action chosen in a list: "macro:new" puts the recording into a slot first.
function chooseAction(mapKey, index, value) {
    if (value === 'macro:new') {
        const slot = placeRecording();
        if (slot === null) {
            render();
            return;
        }
        setAction(mapKey, index, {kind: 'macro', slot});
        return;
    }
    setAction(mapKey, index, actionFromValue(value));
}

// --- keyboard -------------------------------------------------------------------------------

function paintKey(index) {
    const colours = structuredClone(shown.staged.keyColours);
    colours[index] = shown.paintColour;
    stage('keyColours', colours);
}

function chooseKey(index, activated) {
    shown.chosenKey = index;
    const own = shown.staged.keyColours?.[index];
    if (activated && shown.painting && setting('keyColours')) {
        paintKey(index);
    } else {
        if (own && !shown.painting) {
            shown.paintColour = own;
        }
        render();
    }
    focusKey(byId('ds-controls').querySelector('.keyboard-picture'), index);
}

function keyControls() {
    const mapKey = profileSetting('keyMap');
    const map = shown.staged[mapKey];
    const readMap = shown.read[mapKey];
    const colours = shown.staged.keyColours;
    const readColours = shown.read.keyColours;
    const items = shown.model.items;
    const index = shown.chosenKey;
    const controls = el('fieldset', {class: 'panel ds-group ds-keys'},
                        setText(el('legend'), 'dsKeys', {n: activeProfile()}),
                        setText(el('p', {class: 'muted'}), 'dsKeysHelp'));
    controls.classList.toggle('is-changed', !same(map, readMap) ||
                                            (colours && !same(colours, readColours)));
    const picture = keyboardPicture(items, {
        chosen: index,
        describe: (i) => t('dsKeyName', {key: items[i].label, action: actionText(map[i])}),
        colour: (i) => colours?.[i] ?? null,
        changed: (i) => !same(map[i], readMap?.[i]) ||
                        (colours ? !same(colours[i], readColours?.[i]) : false),
        onChoose: chooseKey,
    });
    controls.append(el('div', {class: 'keyboard-wrap'}, picture));
    const panel = el('div', {class: 'ds-key-panel'},
                     setText(el('p', {id: 'ds-key-chosen', class: 'ds-key-chosen'}),
                             'dsKeyChosen', {key: items[index].label}));
    const action = row(mapKey, 'dsAction', actionSelect('ds-key-action', map[index],
        (value) => chooseAction(mapKey, index, value)));
    action.classList.toggle('is-changed', !same(map[index], readMap?.[index]));
    panel.append(action);
    if (map[index].kind === 'macro') {
        panel.append(macroContents(map[index].slot));
    }
    if (colours) {
        const keepColour = (event) => { shown.paintColour = event.target.value; };
        const colour = el('input', {type: 'color', id: 'ds-key-colour', value: shown.paintColour,
                                    oninput: keepColour, onchange: keepColour});
        const give = setText(el('button', {type: 'button', id: 'ds-key-colour-set',
                                           onclick: () => paintKey(index)}), 'dsKeyColourSet');
        const follow = setText(el('button', {type: 'button', id: 'ds-key-colour-clear',
                                             disabled: colours[index] === null,
                                             onclick: () => {
                                                 const next = structuredClone(colours);
                                                 next[index] = null;
                                                 stage('keyColours', next);
                                             }}), 'dsKeyColourClear');
        const paint = setText(el('button', {type: 'button', id: 'ds-paint',
                                            'aria-pressed': shown.painting ? 'true' : 'false',
                                            onclick: () => {
                                                shown.painting = !shown.painting;
                                                render();
                                            }}), 'dsPaint');
        const wrap = row('keyColours', 'dsKeyColour', colour);
        wrap.classList.toggle('is-changed', !same(colours[index], readColours?.[index]));
        wrap.append(give, follow, paint);
        panel.append(wrap);
    }
    controls.append(panel);
    return controls;
}

// --- mouse ----------------------------------------------------------------------------------

function buttonControls() {
    const mapKey = profileSetting('buttonMap');
    const map = shown.staged[mapKey];
    const controls = el('fieldset', {class: 'panel ds-group ds-buttons'},
                        setText(el('legend'), 'dsButtons', {n: activeProfile()}));
    shown.model.items.forEach((button, index) => {
        const control = actionSelect(`ds-button-${index}`, map[index],
                                     (value) => chooseAction(mapKey, index, value));
        const wrap = el('div', {class: 'setting ds-setting', 'data-setting': mapKey},
                        el('label', {for: control.id}, t('button_' + button.name)), control);
        wrap.classList.toggle('is-changed', !same(map[index], shown.read[mapKey]?.[index]));
        controls.append(wrap);
    });
    return controls;
}

function dpiControls() {
    const dpi = setting('dpiStages');
    const value = shown.staged.dpiStages;
    const controls = el('fieldset', {class: 'panel ds-group ds-dpi', 'data-setting': 'dpiStages'},
                        setText(el('legend'), 'dsDpi'));
    controls.classList.toggle('is-changed', !same(value, shown.read.dpiStages));
    const list = el('ol', {class: 'ds-dpi-stages'});
    value.stages.forEach((stageDpi, i) => {
        const n = i + 1;
        const active = el('input', {type: 'radio', name: 'ds-dpi-active', id: `ds-dpi-active-${n}`,
                                    checked: value.active === n,
                                    onchange: () => stage('dpiStages', {...value, active: n})});
        const input = el('input', {type: 'number', id: `ds-dpi-${n}`, class: 'ds-dpi-value',
                                   min: String(dpi.min), max: String(dpi.max),
                                   step: String(dpi.step), value: String(stageDpi),
                                   'aria-label': t('dsDpiValue', {n})});
        input.addEventListener('change', () => {
            const stages = [...value.stages];
            stages[i] = Number(input.value);
            if (!input.validity.badInput && stage('dpiStages', {...value, stages})) {
                return;
            }
            // The field goes back to the stage's value, so that it never shows what Apply would
            // not write.
            render();
            showStatus('ds-status', 'dsDpiInvalid', {min: dpi.min, max: dpi.max, step: dpi.step},
                       'error');
        });
        const remove = el('button', {type: 'button', class: 'ds-dpi-remove',
                                     id: `ds-dpi-remove-${n}`,
                                     disabled: value.stages.length <= 1,
                                     'aria-label': t('dsDpiRemove', {n}),
                                     title: t('dsDpiRemove', {n}),
                                     onclick: () => {
                                         const stages = value.stages.filter((_, j) => j !== i);
                                         const next = value.active > n ||
                                                      value.active > stages.length
                                             ? value.active - 1 : value.active;
                                         stage('dpiStages', {stages, active: Math.max(1, next)});
                                     }}, '✕');
        list.append(el('li', {'data-stage': String(n)},
                       el('label', {class: 'check'}, active,
                          setText(el('span'), 'dsDpiStage', {n})),
                       input, setText(el('span', {class: 'muted'}), 'dsDpiUnit'), remove));
    });
    const add = setText(el('button', {type: 'button', id: 'ds-dpi-add',
                                      disabled: value.stages.length >= dpi.maxStages,
                                      onclick: () => {
                                          const last = value.stages[value.stages.length - 1];
                                          const next = Math.min(dpi.max, last * 2);
                                          stage('dpiStages', {...value,
                                                              stages: [...value.stages, next]});
                                      }}), 'dsDpiAdd');
    controls.append(list, add);
    return controls;
}

// --- drawing --------------------------------------------------------------------------------

function render() {
    const container = byId('ds-controls');
    const focusedId = document.activeElement?.id;
    clear(container);
    if (!shown) {
        return;
    }
    container.append(generalControls(), lightingControls());
    if (shown.model.kind === 'keyboard') {
        container.append(keyControls());
    } else {
        container.append(dpiControls(), buttonControls());
    }
    byId('ds-toolbar').hidden = false;
    const count = changedKeys().length;
    if (count > 0) {
        showStatus('ds-changes', 'dsChanges', {count}, 'busy');
    } else {
        clearStatus('ds-changes');
    }
    byId('ds-apply').disabled = count === 0;
    byId('ds-revert').disabled = count === 0;
    byId('ds-defaults').disabled = false;
    byId('ds-backup').disabled = false;
    byId('ds-restore').disabled = false;
    if (focusedId && container.contains(byId(focusedId))) {
        byId(focusedId).focus();
    }
}

export function setUpDeviceSettings() {
    byId('ds-apply').addEventListener('click', () => apply());
    byId('ds-revert').addEventListener('click', revert);
    byId('ds-defaults').addEventListener('click', askDefaults);
    byId('ds-defaults-yes').addEventListener('click', () => closeDefaults(true));
    byId('ds-defaults-no').addEventListener('click', () => closeDefaults(false));
    byId('ds-backup').addEventListener('click', backUp);
    byId('ds-restore').addEventListener('click', chooseBackup);
    byId('ds-restore-file').addEventListener('change', backupChosen);
    byId('ds-restore-yes').addEventListener('click', () => closeRestore(true));
    byId('ds-restore-no').addEventListener('click', () => closeRestore(false));
    document.addEventListener('languagechange', () => render());
}
