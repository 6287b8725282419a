// Status texts: the page-wide notice line under the title bar, and the status line of each
// control. Texts come from the language tables by key, so a language switch redraws them.

import {byId, setStatus} from './dom.js';
import {setText} from './i18n.js';

let timer = null;

export function notice(text, kind = '') {
    const element = byId('notice');
    delete element.dataset.i18n;
    delete element.dataset.i18nParams;
    element.textContent = text;
    element.dataset.kind = kind;
    element.hidden = false;
    clearTimeout(timer);
    if (kind !== 'error' && kind !== 'unavailable') {
        timer = setTimeout(() => { element.hidden = true; }, 8000);
    }
}

// The notice with the message for key; it follows a language switch.
export function showNotice(key, params = {}, kind = '') {
    notice('', kind);
    setText(byId('notice'), key, params);
}

// Status lines of controls: the same helpers as dom.js, under the names the views use.
export {setStatusKey as showStatus, showError as showQueryError} from './dom.js';

// An empty status keeps no key, or a language switch would bring the old text back.
export function clearStatus(element) {
    setStatus(element, '');
}

// The key of the status element's current text, '' when it shows none.
export function statusKey(element) {
    return (typeof element === 'string' ? byId(element) : element).dataset.i18n ?? '';
}
