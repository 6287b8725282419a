// Back and Forward in the title bar, enabled as the window's history allows, and the Help button
// that shows the help page in the window.

import * as api from './api.js';
import {byId} from './dom.js';

export const HELP_PAGE = '/view/help.html';

function showNavigationState(canGoBack, canGoForward) {
    byId('btn-back').disabled = !canGoBack;
    byId('btn-forward').disabled = !canGoForward;
}

// Call after registerEvents(). Both buttons stay disabled until the client says where the
// window is in its history. readyToLeave() resolves false to keep the page.
export function setUpPageNavigation(readyToLeave = async () => true) {
    const leaveBy = (go) => async () => {
        if (await readyToLeave()) {
            go();
        }
    };
    showNavigationState(false, false);
    api.onNavigationChanged(showNavigationState);
    byId('btn-back').addEventListener('click', leaveBy(api.goBack));
    byId('btn-forward').addEventListener('click', leaveBy(api.goForward));
    byId('btn-help')?.addEventListener('click', leaveBy(() => api.loadPage(HELP_PAGE)));
}
