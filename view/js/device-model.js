// A device description (../devices/README.md) checked and turned into the regions the page reads
// and writes, and every setting decoded from and encoded into the bytes of its region.
//
// A fault is {key, params}, a message of the language tables, so that it can be shown as it is.

// HID usage pages of a key or button action, and the tag of an action that does nothing. Two
// zero bytes leave the key or button its own function.
const PAGE_KEYBOARD = 0x07;
const PAGE_BUTTON = 0x09;
const PAGE_CONSUMER = 0x0c;
const TAG_NOTHING = 0xff;
const TAG_MACRO = 0xfe;
// A key map entry names a macro slot in one byte.
const MAX_MACRO_SLOT = 255;
// Steps of a macro slot: a count byte, then four bytes a step.
const STEP_BYTES = 4;
const STEP_PRESS = 1;
const STEP_RELEASE = 2;
const STEP_DELAY = 3;
const MAX_TRANSFER = 2048;
const MAX_PROFILES = 16;

// The media keys an action can give, as consumer-page usages.
export const MEDIA_KEYS = [
    {name: 'playPause', usage: 0xcd}, {name: 'nextTrack', usage: 0xb5},
    {name: 'previousTrack', usage: 0xb6}, {name: 'stop', usage: 0xb7},
    {name: 'mute', usage: 0xe2}, {name: 'volumeUp', usage: 0xe9},
    {name: 'volumeDown', usage: 0xea},
];

const SETTING_TYPES = new Set(['number', 'choice', 'colour', 'text', 'keyColours', 'keyMap',
                               'dpiStages']);

class DescriptionFault extends Error {
    constructor(key, field) {
        super(key);
        this.fault = {key, params: {field}};
    }
}

function isObject(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function isInt(value, min, max) {
    return Number.isInteger(value) && value >= min && value <= max;
}

function need(condition, field, key = 'descFaultInvalid') {
    if (!condition) {
        throw new DescriptionFault(key, field);
    }
}

function needInt(value, min, max, field) {
    need(value !== undefined, field, 'descFaultMissing');
    need(isInt(value, min, max), field);
}

function checkKey(key, field) {
    need(isObject(key), field);
    need(typeof key.label === 'string' && key.label.length > 0, field + '.label');
    needInt(key.usage, 1, 0xe7, field + '.usage');
    need(typeof key.x === 'number' && key.x >= 0, field + '.x');
    need(typeof key.width === 'number' && key.width > 0, field + '.width');
}

// The keys (keyboard, in row order) or buttons (mouse) whose actions a key map holds.
function checkLayout(description) {
    const layout = description.layout;
    need(isObject(layout), 'layout', 'descFaultMissing');
    const items = [];
    if (description.kind === 'keyboard') {
        need(Array.isArray(layout.rows) && layout.rows.length > 0, 'layout.rows');
        layout.rows.forEach((row, y) => {
            need(Array.isArray(row) && row.length > 0, `layout.rows[${y}]`);
            row.forEach((key, i) => {
                checkKey(key, `layout.rows[${y}][${i}]`);
                items.push({label: key.label, usage: key.usage, x: key.x, y, width: key.width});
            });
        });
    } else {
        need(Array.isArray(layout.buttons) && layout.buttons.length > 0, 'layout.buttons');
        layout.buttons.forEach((button, i) => {
            need(isObject(button) && /^[a-z][a-zA-Z]*$/.test(String(button.name)),
                 `layout.buttons[${i}].name`);
            needInt(button.usage, 1, 5, `layout.buttons[${i}].usage`);
            items.push({name: button.name, usage: button.usage});
        });
    }
    return items;
}

function checkRegion(region, name) {
    const field = 'regions.' + name;
    need(isObject(region), field);
    need((region.property === undefined) !== (region.address === undefined), field);
    if (region.property !== undefined) {
        needInt(region.property, 0, 255, field + '.property');
        need(region.perProfile === undefined, field + '.perProfile');
    } else {
        needInt(region.address, 0, 0x7fffffff, field + '.address');
    }
    needInt(region.size, 1, MAX_TRANSFER, field + '.size');
    need(/^[a-zA-Z]+$/.test(String(region.name)), field + '.name');
    if (region.perProfile !== undefined) {
        needInt(region.perProfile, region.size, 0x7fffffff, field + '.perProfile');
    }
    need(region.readOnly === undefined || typeof region.readOnly === 'boolean',
         field + '.readOnly');
    need(region.blankIsDefault === undefined || typeof region.blankIsDefault === 'boolean',
         field + '.blankIsDefault');
}

function inSteps(value, setting) {
    return typeof value === 'number' && value >= setting.min && value <= setting.max &&
           Number.isInteger((value - setting.min) / setting.step);
}

function normalisedChoices(choices, field) {
    need(Array.isArray(choices) && choices.length > 0, field);
    return choices.map((choice, i) => {
        const entry = typeof choice === 'number' ? {value: choice, code: choice} : choice;
        need(isObject(entry) && (typeof entry.value === 'number' ||
                                 /^[a-z][a-zA-Z]*$/.test(String(entry.value))),
             `${field}[${i}]`);
        needInt(entry.code, 0, 0xffffffff, `${field}[${i}].code`);
        return {value: entry.value, code: entry.code};
    });
}

// The number of bytes a setting takes in its region.
function settingSize(setting, itemCount) {
    switch (setting.type) {
    case 'colour': return 3;
    case 'keyColours': return itemCount * 3;
    case 'keyMap': return itemCount * 2;
    case 'dpiStages': return 2 + setting.maxStages * 2;
    default: return setting.size;
    }
}

function checkSetting(setting, id, description, itemCount) {
    const field = 'settings.' + id;
    need(isObject(setting), field);
    need(SETTING_TYPES.has(setting.type), field + '.type');
    const region = description.regions[setting.region];
    need(region !== undefined, field + '.region');
    needInt(setting.offset, 0, MAX_TRANSFER, field + '.offset');
    const checked = {...setting, id};
    if (['number', 'choice', 'text'].includes(setting.type)) {
        needInt(setting.size, 1, setting.type === 'text' ? 64 : 4, field + '.size');
        need(setting.size === 1 || setting.type === 'text' ||
             ['big', 'little'].includes(setting.byteOrder), field + '.byteOrder');
    }
    if (setting.type === 'number' || setting.type === 'dpiStages') {
        need(typeof setting.min === 'number' && typeof setting.max === 'number' &&
             setting.min <= setting.max, field + '.min');
        need(typeof setting.step === 'number' && setting.step > 0, field + '.step');
        need(setting.scale === undefined || (typeof setting.scale === 'number' &&
                                              setting.scale > 0), field + '.scale');
    }
    switch (setting.type) {
    case 'number':
        need(inSteps(setting.default, setting), field + '.default', 'descFaultRange');
        break;
    case 'choice':
        checked.choices = normalisedChoices(setting.choices, field + '.choices');
        need(checked.choices.some((choice) => choice.value === setting.default),
             field + '.default', 'descFaultRange');
        break;
    case 'colour':
        need(/^#[0-9a-f]{6}$/.test(String(setting.default)), field + '.default');
        break;
    case 'text':
        need(typeof setting.default === 'string', field + '.default');
        break;
    case 'keyColours':
        need(setting.default === null, field + '.default');
        break;
    case 'keyMap':
        need(setting.default === 'layout', field + '.default');
        break;
    case 'dpiStages': {
        needInt(setting.maxStages, 1, 16, field + '.maxStages');
        need(['big', 'little'].includes(setting.byteOrder), field + '.byteOrder');
        const value = setting.default;
        need(isObject(value) && Array.isArray(value.stages) && value.stages.length >= 1 &&
             value.stages.length <= setting.maxStages &&
             value.stages.every((dpi) => inSteps(dpi, setting)) &&
             isInt(value.active, 1, value.stages.length), field + '.default', 'descFaultRange');
        break;
    }
    }
    if (setting.follows !== undefined) {
        need(description.settings[setting.follows]?.type === 'dpiStages', field + '.follows');
    }
    need(setting.offset + settingSize(setting, itemCount) <= region.size, field + '.offset',
         'descFaultRange');
    return checked;
}

function checkDescription(description, deviceId) {
    need(isObject(description), 'export default');
    need(description.format === 1, 'format');
    need(description.version === undefined || isInt(description.version, 1, 0x7fffffff),
         'version');
    need(description.deviceId === deviceId, 'deviceId');
    need(['keyboard', 'mouse'].includes(description.kind), 'kind');
    const items = checkLayout(description);
    need(isObject(description.regions), 'regions', 'descFaultMissing');
    for (const [name, region] of Object.entries(description.regions)) {
        checkRegion(region, name);
    }
    need(isObject(description.settings), 'settings', 'descFaultMissing');
    const settings = {};
    for (const [id, setting] of Object.entries(description.settings)) {
        settings[id] = checkSetting(setting, id, description, items.length);
    }
    const profiles = description.profiles;
    need(isObject(profiles), 'profiles', 'descFaultMissing');
    needInt(profiles.count, 1, MAX_PROFILES, 'profiles.count');
    need(settings[profiles.active]?.type === 'number' &&
         settings[profiles.active].min === 1 && settings[profiles.active].max === profiles.count,
         'profiles.active');
    const macros = description.macros;
    need(isObject(macros), 'macros', 'descFaultMissing');
    needInt(macros.address, 0, 0x7fffffff, 'macros.address');
    needInt(macros.slots, 0, 4096, 'macros.slots');
    needInt(macros.slotSize, 1, MAX_TRANSFER, 'macros.slotSize');
    needInt(macros.stepsPerSlot, 0, Math.floor((macros.slotSize - 1) / 4), 'macros.stepsPerSlot');
    return {deviceId, kind: description.kind, version: description.version ?? 1, items, settings,
            regions: description.regions, profiles: {...profiles}, macros: {...macros}};
}

// {model} for a sound description, {fault} naming what is wrong with it.
export function checkedModel(description, deviceId) {
    try {
        return {model: buildModel(checkDescription(description, deviceId))};
    } catch (error) {
        // Anything else a strange value led to is a fault of the description as well.
        return {fault: error instanceof DescriptionFault
            ? error.fault : {key: 'descFaultInvalid', params: {field: 'export default'}}};
    }
}

// --- regions and settings of one device -----------------------------------------------------

// A region of a profile has one instance per on-device profile, "name#2" for the second.
function instances(key, region, count) {
    if (region.perProfile === undefined) {
        return [{key, base: key, profile: null, ...region}];
    }
    return Array.from({length: count}, (_, i) => ({
        ...region, key: `${key}#${i + 1}`, base: key, profile: i + 1,
        address: region.address + i * region.perProfile,
    }));
}

// One region per macro slot a key map entry can name ("macro#3"), each holding its bytes as a
// value of its own. They come first, so that Apply writes a macro before the key that plays it.
function macroSlots(macros) {
    return Array.from({length: Math.min(macros.slots, MAX_MACRO_SLOT)}, (_, i) => ({
        key: `macro#${i + 1}`, base: 'macro', profile: null, slot: i + 1, name: 'macro',
        address: macros.address + i * macros.slotSize, size: macros.slotSize,
    }));
}

function buildModel(checked) {
    const slots = macroSlots(checked.macros);
    const regions = [...slots, ...Object.entries(checked.regions)
        .flatMap(([key, region]) => instances(key, region, checked.profiles.count))];
    const settings = slots.map((slot) => ({id: 'macro', key: slot.key, regionKey: slot.key,
                                           type: 'macroSlot', offset: 0, slot: slot.slot}));
    for (const setting of Object.values(checked.settings)) {
        for (const region of regions.filter((r) => r.base === setting.region)) {
            const key = region.profile === null ? setting.id : `${setting.id}#${region.profile}`;
            settings.push({...setting, key, regionKey: region.key});
        }
    }
    return {...checked, regions, settings};
}

// The setting's key for the given profile ("keyMap#2"), or its own key when it has one value.
export function settingKey(model, id, profile) {
    return model.settings.some((setting) => setting.key === id) ? id : `${id}#${profile}`;
}

// --- bytes ------------------------------------------------------------------------------------

function readUint(bytes, offset, size, byteOrder) {
    let value = 0;
    for (let i = 0; i < size; i++) {
        const b = bytes[byteOrder === 'little' ? offset + size - 1 - i : offset + i] ?? 0;
        value = value * 256 + b;
    }
    return value;
}

function writeUint(bytes, offset, size, byteOrder, value) {
    let rest = Math.max(0, Math.round(value));
    for (let i = size - 1; i >= 0; i--) {
        bytes[byteOrder === 'little' ? offset + size - 1 - i : offset + i] = rest % 256;
        rest = Math.floor(rest / 256);
    }
}

function colourText(bytes, offset) {
    return '#' + [0, 1, 2].map((i) => (bytes[offset + i] ?? 0).toString(16).padStart(2, '0'))
        .join('');
}

function writeColour(bytes, offset, text) {
    for (let i = 0; i < 3; i++) {
        bytes[offset + i] = parseInt(text.slice(1 + 2 * i, 3 + 2 * i), 16);
    }
}

// A key or button action: {kind: 'default'} | {kind: 'key', usage} | {kind: 'media', usage} |
// {kind: 'button', usage} | {kind: 'macro', slot} | {kind: 'none'}; null for bytes that are no
// action.
function decodeAction(tag, code, slots) {
    if (tag === 0 && code === 0) {
        return {kind: 'default'};
    }
    if (tag === PAGE_KEYBOARD && isInt(code, 1, 0xe7)) {
        return {kind: 'key', usage: code};
    }
    if (tag === PAGE_CONSUMER && MEDIA_KEYS.some((media) => media.usage === code)) {
        return {kind: 'media', usage: code};
    }
    if (tag === PAGE_BUTTON && isInt(code, 1, 5)) {
        return {kind: 'button', usage: code};
    }
    if (tag === TAG_NOTHING && code === 0) {
        return {kind: 'none'};
    }
    if (tag === TAG_MACRO && isInt(code, 1, Math.min(slots, MAX_MACRO_SLOT))) {
        return {kind: 'macro', slot: code};
    }
    return null;
}

function encodeAction(action) {
    switch (action.kind) {
    case 'key': return [PAGE_KEYBOARD, action.usage];
    case 'media': return [PAGE_CONSUMER, action.usage];
    case 'button': return [PAGE_BUTTON, action.usage];
    case 'none': return [TAG_NOTHING, 0];
    case 'macro': return [TAG_MACRO, action.slot];
    default: return [0, 0];
    }
}

export function defaultValue(model, setting) {
    switch (setting.type) {
    case 'keyColours': return model.items.map(() => null);
    case 'keyMap': return model.items.map(() => ({kind: 'default'}));
    case 'dpiStages': return {stages: [...setting.default.stages], active: setting.default.active};
    case 'macroSlot': return Array(model.macros.slotSize).fill(0);
    default: return setting.default;
    }
}

// The setting's value in its region's bytes, or undefined when they hold none.
function decodeSetting(model, setting, bytes) {
    const at = setting.offset;
    switch (setting.type) {
    case 'number': {
        const raw = readUint(bytes, at, setting.size, setting.byteOrder);
        const value = setting.scale ? Math.round(raw / setting.scale) : raw;
        return inSteps(value, setting) ? value : undefined;
    }
    case 'choice': {
        const raw = readUint(bytes, at, setting.size, setting.byteOrder);
        return setting.choices.find((choice) => choice.code === raw)?.value;
    }
    case 'colour':
        return colourText(bytes, at);
    case 'text': {
        const codes = bytes.slice(at, at + setting.size);
        const end = codes.indexOf(0);
        return String.fromCharCode(...(end < 0 ? codes : codes.slice(0, end)));
    }
    case 'keyColours':
        return model.items.map((_, i) => {
            const colour = colourText(bytes, at + i * 3);
            return colour === '#000000' ? null : colour;
        });
    case 'keyMap': {
        const actions = model.items.map((_, i) => decodeAction(bytes[at + i * 2],
                                                               bytes[at + i * 2 + 1],
                                                               model.macros.slots));
        return actions.every(Boolean) ? actions : undefined;
    }
    case 'dpiStages': {
        const count = bytes[at];
        const active = bytes[at + 1];
        if (!isInt(count, 1, setting.maxStages) || !isInt(active, 1, count)) {
            return undefined;
        }
        const stages = Array.from({length: count}, (_, i) =>
            readUint(bytes, at + 2 + i * 2, 2, setting.byteOrder));
        return stages.every((dpi) => inSteps(dpi, setting)) ? {stages, active} : undefined;
    }
    case 'macroSlot':
        return Array.from({length: model.macros.slotSize}, (_, i) => bytes[i] ?? 0);
    }
    return undefined;
}

// {values, unreadable}: every setting of the read regions (bytesByRegion: region key -> bytes);
// unreadable lists the settings whose bytes held no valid value, given their default instead.
export function decodeAll(model, bytesByRegion) {
    const values = {};
    const unreadable = [];
    for (const setting of model.settings) {
        const bytes = bytesByRegion[setting.regionKey];
        const region = model.regions.find((r) => r.key === setting.regionKey);
        const blank = region.blankIsDefault && bytes.every((b) => b === 0);
        const value = blank ? undefined : decodeSetting(model, setting, bytes);
        if (value === undefined) {
            values[setting.key] = defaultValue(model, setting);
            if (!blank) {
                unreadable.push(setting.key);
            }
        } else {
            values[setting.key] = value;
        }
    }
    return {values, unreadable};
}

function encodeSetting(model, setting, value, bytes, values) {
    const at = setting.offset;
    if (setting.follows !== undefined) {
        const stages = values[setting.follows];
        value = stages ? stages.stages[stages.active - 1] : value;
    }
    switch (setting.type) {
    case 'number':
        writeUint(bytes, at, setting.size, setting.byteOrder,
                  setting.scale ? Math.round(value * setting.scale + 1e-9) : value);
        break;
    case 'choice':
        writeUint(bytes, at, setting.size, setting.byteOrder,
                  setting.choices.find((choice) => choice.value === value).code);
        break;
    case 'colour':
        writeColour(bytes, at, value);
        break;
    case 'text':
        for (let i = 0; i < setting.size; i++) {
            bytes[at + i] = i < value.length ? value.charCodeAt(i) & 0xff : 0;
        }
        break;
    case 'keyColours':
        value.forEach((colour, i) => writeColour(bytes, at + i * 3, colour ?? '#000000'));
        break;
    case 'keyMap':
        value.forEach((action, i) => bytes.splice(at + i * 2, 2, ...encodeAction(action)));
        break;
    case 'macroSlot':
        value.forEach((b, i) => { bytes[at + i] = b; });
        break;
    case 'dpiStages':
        bytes[at] = value.stages.length;
        bytes[at + 1] = value.active;
        for (let i = 0; i < setting.maxStages; i++) {
            writeUint(bytes, at + 2 + i * 2, 2, setting.byteOrder, value.stages[i] ?? 0);
        }
        break;
    }
}

// The region's bytes with the given values written over `base` (the bytes read from it, which
// keep whatever no setting describes). With `unchanged` (values as read), a setting whose value
// equals the read one keeps its bytes as they are, so that reading and applying changes nothing.
export function encodeRegion(model, regionKey, values, base, unchanged = null) {
    const region = model.regions.find((r) => r.key === regionKey);
    const bytes = Array.from({length: region.size}, (_, i) => base?.[i] ?? 0);
    for (const setting of model.settings.filter((s) => s.regionKey === regionKey)) {
        if (unchanged &&
            JSON.stringify(unchanged[setting.key]) === JSON.stringify(values[setting.key])) {
            continue;
        }
        encodeSetting(model, setting, values[setting.key], bytes, values);
    }
    return bytes;
}

// Whether the value is one the setting can hold (for values a person typed).
export function acceptsValue(setting, value) {
    if (setting.type === 'number') {
        return inSteps(value, setting);
    }
    if (setting.type === 'dpiStages') {
        return isObject(value) && value.stages.length >= 1 &&
               value.stages.length <= setting.maxStages &&
               value.stages.every((dpi) => inSteps(dpi, setting)) &&
               isInt(value.active, 1, value.stages.length);
    }
    return true;
}

// Where the active on-device profile lives: {region, notifyType, read(bytes) -> profile,
// write(bytes, profile) -> bytes}. read gives the setting's default for bytes that hold no valid
// profile; write keeps the region's other bytes. notifyType is set when the description has the
// device switched by a notification instead of a write.
export function activeProfileSlot(model) {
    const setting = model.settings.find((s) => s.key === model.profiles.active);
    const region = model.regions.find((r) => r.key === setting.regionKey);
    const notifyType = isInt(model.profiles.notify, 0, 255) ? model.profiles.notify : null;
    return {
        region, notifyType,
        read: (bytes) => {
            const value = readUint(bytes, setting.offset, setting.size, setting.byteOrder);
            return isInt(value, 1, model.profiles.count) ? value : setting.default;
        },
        write: (bytes, profile) => {
            const out = Array.from({length: region.size}, (_, i) => bytes?.[i] ?? 0);
            writeUint(out, setting.offset, setting.size, setting.byteOrder, profile);
            return out;
        },
    };
}

// --- macros -----------------------------------------------------------------------------------

// The bytes of a slot holding the steps ({kind: 'press'|'release', scan, extended} |
// {kind: 'delay', ms}), or null when they do not fit the slot.
export function encodeMacroSlot(model, steps) {
    if (steps.length > model.macros.stepsPerSlot) {
        return null;
    }
    const bytes = Array(model.macros.slotSize).fill(0);
    bytes[0] = steps.length;
    steps.forEach((step, i) => {
        const at = 1 + i * STEP_BYTES;
        if (step.kind === 'delay') {
            const ms = Math.max(0, Math.min(0xffff, Math.round(step.ms)));
            bytes.splice(at, STEP_BYTES, STEP_DELAY, ms & 0xff, ms >> 8, 0);
        } else {
            bytes.splice(at, STEP_BYTES, step.kind === 'press' ? STEP_PRESS : STEP_RELEASE,
                         step.scan & 0xff, step.extended ? 1 : 0, 0);
        }
    });
    return bytes;
}

// The steps a slot's bytes hold ([] for an empty slot), or null when they are no macro.
export function decodeMacroSlot(model, bytes) {
    const count = bytes[0] ?? 0;
    if (count > model.macros.stepsPerSlot || 1 + count * STEP_BYTES > bytes.length) {
        return null;
    }
    const steps = [];
    for (let i = 0; i < count; i++) {
        const [kind, a, b] = bytes.slice(1 + i * STEP_BYTES, 1 + (i + 1) * STEP_BYTES);
        if (kind === STEP_PRESS || kind === STEP_RELEASE) {
            steps.push({kind: kind === STEP_PRESS ? 'press' : 'release', scan: a,
                        extended: b !== 0});
        } else if (kind === STEP_DELAY) {
            steps.push({kind: 'delay', ms: a + b * 256});
        } else {
            return null;
        }
    }
    return steps;
}

// --- backups ----------------------------------------------------------------------------------

const BACKUP_KIND = 'zelk device configuration';

function hexBytes(bytes) {
    return bytes.map((b) => b.toString(16).padStart(2, '0')).join(' ');
}

// The backup of a device: its product, the description's version and every region's bytes.
export function backupDocument(model, device, bytesByRegion) {
    const regions = {};
    for (const region of model.regions) {
        regions[region.key] = hexBytes(bytesByRegion[region.key]);
    }
    return {backup: BACKUP_KIND, format: 1, deviceId: model.deviceId, name: device.name ?? '',
            descriptionVersion: model.version, regions};
}

// {writes: [{region, bytes}]} for the writable regions of a backup that fits the model, in the
// order they are written; {fault: {key, params}} saying why it cannot be restored.
export function readBackup(model, text) {
    let document;
    try {
        document = JSON.parse(text);
    } catch {
        return {fault: {key: 'backupNotJson'}};
    }
    if (!isObject(document) || document.backup !== BACKUP_KIND || document.format !== 1 ||
        typeof document.deviceId !== 'string') {
        return {fault: {key: 'backupNotABackup'}};
    }
    if (document.deviceId !== model.deviceId) {
        return {fault: {key: 'backupOtherProduct',
                        params: {product: document.deviceId, device: model.deviceId}}};
    }
    if (document.descriptionVersion !== model.version) {
        return {fault: {key: 'backupOtherVersion',
                        params: {version: String(document.descriptionVersion),
                                 current: model.version}}};
    }
    if (!isObject(document.regions)) {
        return {fault: {key: 'backupRegionMissing', params: {region: 'regions'}}};
    }
    const known = new Set(model.regions.map((region) => region.key));
    const stranger = Object.keys(document.regions).find((key) => !known.has(key));
    if (stranger !== undefined) {
        return {fault: {key: 'backupRegionUnknown', params: {region: stranger}}};
    }
    const writes = [];
    for (const region of model.regions.filter((r) => !r.readOnly)) {
        const text = document.regions[region.key];
        if (typeof text !== 'string') {
            return {fault: {key: 'backupRegionMissing', params: {region: region.key}}};
        }
        const items = text.trim().split(/\s+/).filter(Boolean);
        if (items.length !== region.size || !items.every((item) => /^[0-9a-f]{2}$/i.test(item))) {
            return {fault: {key: 'backupRegionInvalid', params: {region: region.key}}};
        }
        writes.push({region, bytes: items.map((item) => parseInt(item, 16))});
    }
    return {writes};
}
