// Export and import of the mode settings as a profile file (.pfd), and reset to the defaults.

import * as api from './api.js';
import {byId} from './dom.js';
import {showStatus, showQueryError} from './notice.js';
import {MODES_FILE, MODES_DEFAULT_FILE, MODES_XPATH} from './profiles-paths.js';

// From the modes view (see setUpProfiles): commit() writes the mode file and has its bindings
// watched, reload() shows the file's modes again.
let modes = null;

async function choosePath(dialog) {
    showStatus('profiles-status', 'dialogWaiting', {}, 'busy');
    try {
        return await dialog();
    } catch (error) {
        if (error.kind === 'cancelled') {
            showStatus('profiles-status', 'dialogCancelled');
        } else {
            showQueryError('profiles-status', error);
        }
        return null;
    }
}

async function exportProfile() {
    const path = await choosePath(api.chooseExportPath);
    if (!path) {
        return;
    }
    try {
        await api.exportProfile(MODES_FILE, MODES_XPATH, path);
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
    const path = await choosePath(api.chooseImportPath);
    if (!path) {
        return;
    }
    try {
        await api.importProfile(path, MODES_FILE, MODES_XPATH);
        await modes.commit();
        showStatus('profiles-status', 'profileImported', {path}, 'ok');
    } catch (error) {
        showQueryError('profiles-status', error);
    }
    await modes.reload();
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
        await api.resetProfile(MODES_DEFAULT_FILE, MODES_FILE);
        await modes.commit();
        showStatus('profiles-status', 'profileResetDone', {}, 'ok');
    } catch (error) {
        showQueryError('profiles-status', error);
    }
    await modes.reload();
}

// An imported or reset mode file is written and watched at once, the way the modes view does it.
export function setUpProfiles({commitModes, reloadModes}) {
    modes = {commit: commitModes, reload: reloadModes};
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
