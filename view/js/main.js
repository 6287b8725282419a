// Starts the page: events first (the native side may push them at any time), then the
// settings (which give the language), the devices and the modes.

import {hasBridge, registerEvents} from './api.js';
import {followDevices, loadDevices} from './device-store.js';
import {applyTranslations, setLanguage} from './i18n.js';
import {setUpTitlebar} from './titlebar.js';
import {setUpPageNavigation} from './page-navigation.js';
import {readyToLeave, setUpLeaveGuard} from './leave-guard.js';
import {setUpTabs, selectTab} from './tabs.js';
import {setUpEvents, setConnection} from './events.js';
import {setUpDevices} from './devices.js';
import {setUpModes, loadModes, commitBindings} from './modes.js';
import {setUpMacros} from './macros.js';
import {setUpProfiles} from './profiles.js';
import {setUpSettings, loadSettings} from './settings.js';
import {byId} from './dom.js';

// Keys that move the focus about; typing into a field does not count as finding one's way.
const NAVIGATION_KEYS = new Set(['Tab', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home',
                                 'End', 'PageUp', 'PageDown', 'F6']);

// The focus ring is for finding one's way with the keyboard; after a click style.css leaves it
// out, even on the text fields and lists the browser would still ring.
function followInputModality() {
    const root = document.documentElement;
    document.addEventListener('pointerdown', () => { root.dataset.modality = 'pointer'; }, true);
    document.addEventListener('keydown', (event) => {
        if (NAVIGATION_KEYS.has(event.key)) {
            root.dataset.modality = 'keyboard';
        }
    }, true);
}

async function start() {
    followInputModality();
    registerEvents();
    applyTranslations(document);
    setUpTitlebar();
    setUpLeaveGuard();
    setUpPageNavigation(readyToLeave);
    setUpTabs();
    setUpEvents();
    followDevices();
    setUpDevices();
    setUpModes();
    setUpMacros();
    setUpProfiles({commitModes: commitBindings, reloadModes: loadModes});
    setUpSettings();
    const wanted = /^#(devices|modes|macros|profiles|settings|events)$/.exec(location.hash);
    if (wanted) {
        selectTab(byId('tab-' + wanted[1]), false);
    }
    if (!hasBridge()) {
        setConnection('bridge unavailable', 'error');
        return;
    }
    setConnection('Waiting for the client…');
    // A refusal still shows that the client answers; only silence means it is not there.
    const settings = loadSettings().then(
        async (conf) => {
            setConnection('Client is up', 'ok');
            await setLanguage(conf?.language ?? '');
        },
        (error) => setConnection(error.kind === 'failure' ? 'Client is up' : 'No answer',
                                 error.kind === 'failure' ? 'ok' : 'error'));
    await Promise.allSettled([settings, loadDevices(), loadModes()]);
}

start();
