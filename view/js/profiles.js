// Export and import of the mode settings as a profile file (.pfd), and reset to the defaults.

import {query, dialogQuery} from './bridge.js';
import {byId} from './dom.js';
import {showStatus, showQueryError} from './notice.js';
import {MODES_FILE, MODES_DEFAULT_FILE, MODES_XPATH} from './profiles-paths.js';
import {loadModes, bindingsChanged} from './modes.js';

async function choosePath(funcname) {
    showStatus('profiles-status', 'dialogWaiting', {}, 'busy');
    try {
        return await dialogQuery({funcname});
    } catch (error) {
        if (error.kind === 'cancelled') {
            showStatus('profiles-status', 'dialogCancelled');
        } else {
            showQueryError('profiles-status', error);
        }
        return null;
    }
}

// Written to disk and watched by the native side at once.
async function commit() {
    await query({funcname: 'savexml'});
    bindingsChanged();
    await query({funcname: 'confChanged'});
    bindingsChanged();
}

async function exportProfile() {
    const path = await choosePath('saveFileDialog');
    if (!path) {
        return;
    }
    try {
        await query({funcname: 'saveXmlAs', srcFilePath: MODES_FILE, desFilePath: path,
                     xpath: MODES_XPATH});
        showStatus('profiles-status', 'profileExported', {path}, 'ok');
    } catch (error) {
        showQueryError('profiles-status', error);
    }
}

// An import replaces every mode and binding: the page asks first.
function askImport() {
    closeReset(false);
    byId('import-confirm').hidden = false;
    byId('import-no').focus();
}

function closeImport(refocus = true) {
    byId('import-confirm').hidden = true;
    if (refocus) {
        byId('profile-import').focus();
    }
}

async function importProfile() {
    closeImport();
    const path = await choosePath('openFileDialog');
    if (!path) {
        return;
    }
    try {
        await query({funcname: 'modifyReplaceProfileEx', srcFilePath: path,
                     desFilePath: MODES_FILE, srcXpath: MODES_XPATH, desXpath: MODES_XPATH});
        await commit();
        showStatus('profiles-status', 'profileImported', {path}, 'ok');
    } catch (error) {
        showQueryError('profiles-status', error);
    }
    await loadModes();
}

function askReset() {
    closeImport(false);
    byId('reset-confirm').hidden = false;
    byId('reset-no').focus();
}

function closeReset(refocus = true) {
    byId('reset-confirm').hidden = true;
    if (refocus) {
        byId('profile-reset').focus();
    }
}

async function resetProfile() {
    closeReset();
    try {
        await query({funcname: 'resetProfile', srcFilePath: MODES_DEFAULT_FILE,
                     desFilePath: MODES_FILE});
        await commit();
        showStatus('profiles-status', 'profileResetDone', {}, 'ok');
    } catch (error) {
        showQueryError('profiles-status', error);
    }
    await loadModes();
}

export function setUpProfiles() {
    byId('profile-export').addEventListener('click', exportProfile);
    byId('profile-import').addEventListener('click', askImport);
    byId('import-yes').addEventListener('click', importProfile);
    byId('import-no').addEventListener('click', () => closeImport());
    byId('import-confirm').addEventListener('keydown', (event) => {
        if (event.key === 'Escape') {
            closeImport();
        }
    });
    byId('profile-reset').addEventListener('click', askReset);
    byId('reset-yes').addEventListener('click', resetProfile);
    byId('reset-no').addEventListener('click', closeReset);
    byId('reset-confirm').addEventListener('keydown', (event) => {
        if (event.key === 'Escape') {
            closeReset();
        }
    });
}
