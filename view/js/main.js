// Starts the page: events first (the native side may push them at any time), then the
// settings (which give the language), the devices and the modes.

import {hasBridge, registerEvents} from './bridge.js';
import {applyTranslations, setLanguage} from './i18n.js';
import {setUpTitlebar} from './titlebar.js';
import {setUpTabs, selectTab} from './tabs.js';
import {setUpEvents, setConnection} from './events.js';
import {setUpDevices, loadDevices} from './devices.js';
import {setUpModes, loadModes} from './modes.js';
import {setUpMacros} from './macros.js';
import {setUpProfiles} from './profiles.js';
import {setUpSettings, loadSettings} from './settings.js';
import {byId} from './dom.js';

async function start() {
    registerEvents();
    applyTranslations(document);
    setUpTitlebar();
    setUpTabs();
    setUpEvents();
    setUpDevices();
    setUpModes();
    setUpMacros();
    setUpProfiles();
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
