// The page-wide notice line under the title bar.

import {byId} from './dom.js';

let timer = null;

export function notice(text, kind = '') {
    const element = byId('notice');
    element.textContent = text;
    element.dataset.kind = kind;
    element.hidden = false;
    clearTimeout(timer);
    if (kind !== 'error' && kind !== 'unavailable') {
        timer = setTimeout(() => { element.hidden = true; }, 8000);
    }
}
