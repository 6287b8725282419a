// The chosen device's settings, drawn from its description: read from the device, changed on the
// page (staged and marked until applied), written one region at a time by Apply, read again by
// Revert, and set back to the description's defaults on request.

import * as api from './api.js';
import {descriptionOf} from './device-descriptions.js';
import {decodeAll, defaultValue, encodeRegion, acceptsValue, settingKey, MEDIA_KEYS}
    from './device-model.js';
import {deviceLabel} from './device-store.js';
import {byId, el, clear, errorMessage} from './dom.js';
import {setText, t} from './i18n.js';
import {keyboardPicture, focusKey} from './keyboard-picture.js';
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

async function readAll(device, model) {
    const bytes = {};
    for (const region of model.regions) {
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
    for (const id of ['ds-apply', 'ds-revert', 'ds-defaults']) {
        byId(id).disabled = busy || (id !== 'ds-defaults' && !hasStagedChanges());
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
        const writable = (s) => !shown.model.regions.find((r) => r.key === s.regionKey).readOnly;
        for (const s of shown.model.settings.filter(writable)) {
            shown.staged[s.key] = defaultValue(shown.model, s);
        }
        refreshFollowers();
        render();
        apply('dsDefaultsWritten', true);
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
    case 'none': return t('actionNone');
    default: return t('actionDefault');
    }
}

function actionValue(action) {
    return action.kind === 'default' || action.kind === 'none' ? action.kind
                                                               : `${action.kind}:${action.usage}`;
}

function actionFromValue(value) {
    const [kind, usage] = value.split(':');
    return usage === undefined ? {kind} : {kind, usage: Number(usage)};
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
    return select(id, groups, actionValue(action), (value) => onchange(actionFromValue(value)));
}

function setAction(mapKey, index, action) {
    const map = structuredClone(shown.staged[mapKey]);
    map[index] = action;
    stage(mapKey, map);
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
        (value) => setAction(mapKey, index, value)));
    action.classList.toggle('is-changed', !same(map[index], readMap?.[index]));
    panel.append(action);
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
                                     (value) => setAction(mapKey, index, value));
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
    document.addEventListener('languagechange', () => render());
}
