// The page's whole wire protocol: every command the page sends to the native side, with the
// names of its members, how each reply is read, and the events the page registers. The other
// modules call the named functions here; bridge.js only carries the texts.

import {query, send, dialogQuery, registerEvents as registerBridgeEvents, onEvent, hasBridge,
        QueryError} from './bridge.js';
import {hexAddress} from './dom.js';

export {hasBridge, QueryError};

// --- events -------------------------------------------------------------------------------

const EVENT_NAMES = ['devicesChanged', 'macroItem', 'currentPropChanged', 'navStateChanged',
                     'onDeviceData', 'onProcessChanged'];

export function registerEvents() {
    return registerBridgeEvents(EVENT_NAMES);
}

// Every event with its raw arguments and name, for the page's event log.
export function onAnyEvent(fn) {
    for (const name of EVENT_NAMES) {
        onEvent(name, fn);
    }
}

// A device was plugged in or out: the list is to be read again.
export function onDeviceListChanged(fn) {
    onEvent('devicesChanged', () => fn());
}

// Data the chosen device sends, as hexadecimal text.
export function onDeviceData(fn) {
    onEvent('onDeviceData', ([hex]) => fn(String(hex ?? '')));
}

// The window's history changed: fn(canGoBack, canGoForward).
export function onNavigationChanged(fn) {
    onEvent('navStateChanged', ([back, forward]) => fn(Boolean(back), Boolean(forward)));
}

// A mode's program started or ended: fn(modeIndex as text, running).
export function onProcessChanged(fn) {
    onEvent('onProcessChanged', ([index, isRunning]) => fn(String(index), Boolean(isRunning)));
}

// One recorded step: ["2", ms] is a delay, ["0", "1"|"0", scan code, "1" when extended] a key
// going down or up; anything else is no step.
function stepFromItem(args) {
    const [kind, a, b, c] = args.map(String);
    if (kind === '2') {
        return {kind: 'delay', ms: Number(a) || 0};
    }
    if (kind === '0') {
        return {kind: a === '1' ? 'press' : 'release', scan: Number(b) || 0, extended: c === '1'};
    }
    return null;
}

// fn({kind: 'delay', ms} | {kind: 'press'|'release', scan, extended}) for each recorded step.
export function onMacroStep(fn) {
    onEvent('macroItem', (args) => {
        const step = stepFromItem(args);
        if (step) {
            fn(step);
        }
    });
}

// --- values as they go over the wire ------------------------------------------------------

// "0x0a,0xff" <-> [10, 255]
function parseByteList(text) {
    if (!text) {
        return [];
    }
    return String(text).split(',').map((item) => parseInt(item, 16) & 0xff);
}

function byteList(bytes) {
    return bytes.map((b) => '0x' + (b & 0xff).toString(16).padStart(2, '0')).join(',');
}

// --- devices ------------------------------------------------------------------------------

// A device as the page knows it: {id, path, deviceId, name, kind, version, serial}; id and path
// name it in the device commands.
function readDevice(entry) {
    return {id: entry.HardwareID, path: entry.DevicePath, deviceId: entry.DeviceID,
            name: entry.productName, kind: entry.productType, version: entry.Version,
            serial: entry.SN};
}

// The attached devices.
export async function listDevices() {
    const list = JSON.parse(await query({funcname: 'getDevicesList'}));
    return Array.isArray(list)
        ? list.filter((entry) => entry && typeof entry === 'object').map(readDevice) : [];
}

function deviceQuery(device, funcname, members) {
    return query({funcname, HardwareID: device.id, DevicePath: device.path, ...members});
}

// The property's bytes.
export async function readDeviceProperty(device, id, size) {
    return parseByteList(await deviceQuery(device, 'readDevicesProp',
                                           {PARAMSIZE: size, PARAMID: id}));
}

export async function writeDeviceProperty(device, id, bytes) {
    await deviceQuery(device, 'writeDevicesProp',
                      {PARAMSIZE: bytes.length, PARAMID: id, PARAMDATA: byteList(bytes)});
}

export async function readDeviceMemory(device, address, length) {
    return parseByteList(await deviceQuery(device, 'readByAddr',
        {PARAMSIZE: length, PARAMADDRESS: hexAddress(address)}));
}

export async function writeDeviceMemory(device, address, bytes) {
    await deviceQuery(device, 'writeByAddr', {PARAMSIZE: bytes.length,
                                              PARAMADDRESS: hexAddress(address),
                                              PARAMDATA: byteList(bytes)});
}

// A region of a device description: {property, size} or {address, size}.
export function readDeviceRegion(device, region) {
    return region.property !== undefined
        ? readDeviceProperty(device, region.property, region.size)
        : readDeviceMemory(device, region.address, region.size);
}

// Writes the whole region at once.
export function writeDeviceRegion(device, region, bytes) {
    return region.property !== undefined ? writeDeviceProperty(device, region.property, bytes)
                                         : writeDeviceMemory(device, region.address, bytes);
}

// True when the slot of `size` bytes at `address` holds no macro.
export async function isMacroSlotEmpty(device, address, size) {
    const reply = await deviceQuery(device, 'isPropEmpty',
                                    {PARAMSIZE: size, PARAMADDRESS: hexAddress(address)});
    return reply === 'true';
}

// {written: true}, or {written: false, takenAt} when the slot already holds a macro (the native
// side then answers with the address of what is in the way).
export async function writeMacro(device, address, bytes) {
    const reply = await deviceQuery(device, 'writeMacroByAddr', {
        PARAMSIZE: bytes.length, PARAMADDRESS: hexAddress(address), PARAMDATA: byteList(bytes)});
    return reply === 'true' ? {written: true} : {written: false, takenAt: reply};
}

// Sends the device a notification (an on-device profile switch, for a device whose description
// asks for one).
export async function notifyDevice(device, type, data) {
    await query({funcname: 'notifyDevice', HardwareID: device.id, NotifyType: String(type),
                 NotifyData: String(data)});
}

export async function clearMacroSlot(device, address, size) {
    await deviceQuery(device, 'cleanMacroByAddr',
                      {PARAMSIZE: size, PARAMADDRESS: hexAddress(address)});
}

// --- macro recording ----------------------------------------------------------------------

export async function startRecording() {
    await query({funcname: 'startRecord'});
}

export async function stopRecording() {
    await query({funcname: 'stopRecord'});
}

// Which keys the running recording sees: 'desktop' (typed in any program) or 'window' (typed
// into this client's window only, where the desktop's keyboards cannot be read).
export async function recordingScope() {
    return String(await query({funcname: 'recordScope'}));
}

// --- profiles -----------------------------------------------------------------------------

// The XML of the nodes at xpath in the profile file.
export function queryProfile(filePath, xpath) {
    return query({funcname: 'queryProfile', filePath, xpath});
}

export async function setProfileAttribute(filePath, xpath, attribute, value) {
    await query({funcname: 'modifyProfile', filePath, xpath, attribute, attributeValue: value});
}

// How many child nodes the first node at xpath has.
export async function countProfileNodes(filePath, xpath) {
    return Number(await query({funcname: 'nodeCounterProfile', filePath, xpath}));
}

// Appends a `nodeName` element with the given attributes ({name: value}) to each node at xpath.
// Names and values are sent as ';'-separated lists: neither may hold a ';', and an attribute
// whose value is empty is left out.
export async function addProfileNode(filePath, xpath, nodeName, attributes) {
    const entries = Object.entries(attributes).filter(([, value]) => value !== '');
    await query({funcname: 'modifyAddProfile', filePath, xpath, addNodeName: nodeName,
                 attribute: entries.map(([name]) => name).join(';'),
                 attributeValue: entries.map(([, value]) => value).join(';')});
}

export async function removeProfileNodes(filePath, xpath) {
    await query({funcname: 'modifyRemoveProfile', filePath, xpath});
}

// Replaces the children of each node at xpath with the nodes of the XML text.
export async function replaceProfileChildren(filePath, xpath, xmlText) {
    await query({funcname: 'modifyProfileEx', filePath, xpath, subTreeString: xmlText});
}

// Writes the edited profiles to disk.
export async function saveProfiles() {
    await query({funcname: 'savexml'});
}

// Has the native side watch the programs the saved profile binds.
export async function watchBindings() {
    await query({funcname: 'confChanged'});
}

export async function exportProfile(filePath, xpath, destination) {
    await query({funcname: 'saveXmlAs', srcFilePath: filePath, desFilePath: destination, xpath});
}

// Replaces the nodes at xpath of filePath with those of the exchange file `source`.
export async function importProfile(source, filePath, xpath) {
    await query({funcname: 'modifyReplaceProfileEx', srcFilePath: source, desFilePath: filePath,
                 srcXpath: xpath, desXpath: xpath});
}

// Replaces the first node at xpath of filePath with a copy of the first node at sourceXpath of
// sourcePath. A source node that is not there removes the node it would replace: check first.
export async function replaceProfileNode(sourcePath, sourceXpath, filePath, xpath) {
    await query({funcname: 'modifyReplaceProfile', srcFilePath: sourcePath, desFilePath: filePath,
                 srcXpath: sourceXpath, desXpath: xpath});
}

export async function resetProfile(defaultsPath, filePath) {
    await query({funcname: 'resetProfile', srcFilePath: defaultsPath, desFilePath: filePath});
}

// --- file dialogs -------------------------------------------------------------------------
// Each resolves with the chosen path; a cancelled dialog rejects with kind 'cancelled'.

export function chooseProgram() {
    return dialogQuery({funcname: 'openFileDialogExe'});
}

export function chooseExportPath() {
    return dialogQuery({funcname: 'saveFileDialog'});
}

export function chooseImportPath() {
    return dialogQuery({funcname: 'openFileDialog'});
}

// --- settings -----------------------------------------------------------------------------

// The settings of conf.xml as an object of texts, or null when the reply is not the one-object
// list the native side sends.
export async function getConf() {
    const parsed = JSON.parse(await query({funcname: 'getConf'}));
    return Array.isArray(parsed) && parsed[0] && typeof parsed[0] === 'object' ? parsed[0] : null;
}

// The failure to show when getConf() gave null.
export function unreadableConfError() {
    return new QueryError('failure', 'getConf');
}

// Resolves with the reply text (for a hot key, see hotkeyRegistered).
export function setConf(key, value) {
    return query({funcname: 'setConf', confKey: key, confValue: value});
}

// A hot key's setting ("Ctrl+Alt+K,\u0001") -> {keys, registered}; registered is null when the
// value carries no flag.
export function readHotkey(value) {
    const text = String(value ?? '');
    if (text.length >= 2 && text.charAt(text.length - 2) === ',') {
        const flag = text.charCodeAt(text.length - 1);
        if (flag === 0 || flag === 1) {
            return {keys: text.slice(0, -2), registered: flag === 1};
        }
    }
    return {keys: text, registered: null};
}

// setConf's reply for a hot key is one character, \u0001 when the key could be taken; null when
// the reply says nothing about it.
export function hotkeyRegistered(reply) {
    return reply.length === 1 ? reply.charCodeAt(0) === 1 : null;
}

export async function suspendHotKeys(suspend) {
    await query({funcname: 'suspendHotKeys', suspend: suspend ? 'true' : 'false'});
}

export async function setMouseSpeed(value) {
    await query({funcname: 'modifyMouseSpeed', speednum: String(value)});
}

export async function setScrollLines(value) {
    await query({funcname: 'modifyMouseScrollLines', linenum: String(value)});
}

export async function setDoubleClickPosition(value) {
    await query({funcname: 'modifyMouseDoubleClick', position: String(value)});
}

export async function checkUpdate() {
    await query({funcname: 'checkUpdate'});
}

export async function openUrl(url) {
    await query({funcname: 'openUrl', url});
}

// --- the window ---------------------------------------------------------------------------

// The native side knows the window commands by their exact text.
function windowCommand(name) {
    return `{"funcname":"${name}"}`;
}

// Neither is ever answered.
export function maximiseWindow() {
    return send(windowCommand('maxsizeWindow'));
}

export function restoreWindow() {
    return send(windowCommand('restoreWindow'));
}

export async function minimiseWindow() {
    await query(windowCommand('minisizeWindow'));
}

// Resolves once the window system has the pointer; rejects where it cannot move the window.
export async function dragWindow(timeoutMs) {
    await query(windowCommand('dragWindow'), {timeoutMs});
}

// Moves the window by (dx, dy) and gives it the outer size width x height.
export async function moveWindow(dx, dy, width, height, timeoutMs) {
    await query(`moveWindow ${dx},${dy},${width},${height}`, {timeoutMs});
}

// Shows another of the client's own pages (a path below the application directory, such as
// "/view/help.html") in the window. Never answered: the page that asked is replaced.
export function loadPage(path) {
    return send(JSON.stringify({funcname: 'loadurl', url: path}));
}

// Back and forward in the window's history; the page that asks is replaced, so the answer is
// not waited for.
export function goBack() {
    return send(JSON.stringify({funcname: 'goback'}));
}

export function goForward() {
    return send(JSON.stringify({funcname: 'goforward'}));
}

// Hides the window or ends the program, as the "closeFunc" setting says. True when the window
// was minimised instead of hidden, because the desktop shows no tray icon to bring it back from.
export async function closeApp() {
    // Asked first: once the window is hidden or the program ends, no answer may come.
    const trayShown = (await query({funcname: 'trayIconShown'})) === 'true';
    await query(windowCommand('closeApp'));
    return !trayShown;
}
