// The help page: the same title bar as the main page, its texts in the language the settings
// name.

import {getConf, hasBridge, registerEvents} from './api.js';
import {applyTranslations, setLanguage} from './i18n.js';
import {setUpTitlebar} from './titlebar.js';
import {setUpPageNavigation} from './page-navigation.js';

async function start() {
    registerEvents();
    applyTranslations(document);
    setUpTitlebar();
    setUpPageNavigation();
    if (!hasBridge()) {
        return;
    }
    try {
        await setLanguage((await getConf())?.language ?? '');
    } catch (error) {
        // Unreadable settings: the page stays in English.
        console.error('help page settings', error);
    }
}

start();
