// Before another page replaces this one: what exists only in this page (recorded macro steps,
// edits not yet written to a device) is lost, so the person is asked first, and a running
// recording is stopped.

import {byId} from './dom.js';
import {unsavedEdits} from './devices.js';
import {macroSteps, stopRecordingBeforeLeaving} from './macros.js';

let answer = null; // resolves the open question

function close(leave) {
    byId('leave-confirm').hidden = true;
    const settle = answer;
    answer = null;
    settle?.(leave);
}

function ask() {
    close(false);
    byId('leave-confirm').hidden = false;
    byId('leave-no').focus();
    return new Promise((resolve) => {
        answer = resolve;
    });
}

// True when the page may be left.
export async function readyToLeave() {
    if ((unsavedEdits() || macroSteps().length > 0) && !(await ask())) {
        return false;
    }
    return stopRecordingBeforeLeaving();
}

export function setUpLeaveGuard() {
    byId('leave-yes').addEventListener('click', () => close(true));
    byId('leave-no').addEventListener('click', () => close(false));
    byId('leave-confirm').addEventListener('keydown', (event) => {
        if (event.key === 'Escape') {
            close(false);
        }
    });
}
