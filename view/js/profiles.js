// Export and import of the mode settings as a profile file (.pfd), and reset to the defaults.

import {query, dialogQuery} from './bridge.js';
import {byId, setStatus, showError} from './dom.js';
import {t} from './i18n.js';
import {MODES_FILE, MODES_DEFAULT_FILE, MODES_XPATH} from './profiles-paths.js';
import {loadModes} from './modes.js';

async function choosePath(funcname) {
    setStatus('profiles-status', t('dialogWaiting'), 'busy');
    try {
        return await dialogQuery({funcname});
    } catch (error) {
        if (error.kind === 'cancelled') {
            setStatus('profiles-status', t('dialogCancelled'));
        } else {
            showError('profiles-status', error);
        }
        return null;
    }
}

// Written to disk and watched by the native side at once.
async function commit() {
    await query({funcname: 'savexml'});
    await query({funcname: 'confChanged'});
}

async function exportProfile() {
    const path = await choosePath('saveFileDialog');
    if (!path) {
        return;
    }
    try {
        await query({funcname: 'saveXmlAs', srcFilePath: MODES_FILE, desFilePath: path,
                     xpath: MODES_XPATH});
        setStatus('profiles-status', t('profileExported', {path}), 'ok');
    } catch (error) {
        showError('profiles-status', error);
    }
}

async function importProfile() {
    const path = await choosePath('openFileDialog');
    if (!path) {
        return;
    }
    try {
        await query({funcname: 'modifyReplaceProfileEx', srcFilePath: path,
                     desFilePath: MODES_FILE, srcXpath: MODES_XPATH, desXpath: MODES_XPATH});
        await commit();
        setStatus('profiles-status', t('profileImported', {path}), 'ok');
    } catch (error) {
        showError('profiles-status', error);
    }
    await loadModes();
}

function askReset() {
    byId('reset-confirm').hidden = false;
    byId('reset-no').focus();
}

function closeReset() {
    byId('reset-confirm').hidden = true;
    byId('profile-reset').focus();
}

async function resetProfile() {
    closeReset();
    try {
        await query({funcname: 'resetProfile', srcFilePath: MODES_DEFAULT_FILE,
                     desFilePath: MODES_FILE});
        await commit();
        setStatus('profiles-status', t('profileResetDone'), 'ok');
    } catch (error) {
        showError('profiles-status', error);
    }
    await loadModes();
}

export function setUpProfiles() {
    byId('profile-export').addEventListener('click', exportProfile);
    byId('profile-import').addEventListener('click', importProfile);
    byId('profile-reset').addEventListener('click', askReset);
    byId('reset-yes').addEventListener('click', resetProfile);
    byId('reset-no').addEventListener('click', closeReset);
    byId('reset-confirm').addEventListener('keydown', (event) => {
        if (event.key === 'Escape') {
            closeReset();
        }
    });
}
