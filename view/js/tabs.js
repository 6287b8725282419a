// The section tabs down the side: one Tab stop, arrow keys move between sections.

import {byId} from './dom.js';

function tabs() {
    return Array.from(document.querySelectorAll('#tabs [role="tab"]'));
}

export function selectTab(tab, focus = true) {
    for (const other of tabs()) {
        const selected = other === tab;
        other.setAttribute('aria-selected', selected ? 'true' : 'false');
        other.tabIndex = selected ? 0 : -1;
        byId(other.getAttribute('aria-controls')).hidden = !selected;
    }
    if (focus) {
        tab.focus();
    }
    document.dispatchEvent(new CustomEvent('tabchange', {detail: tab.id}));
}

// The width below which style.css lays the tabs out in a row.
const ROW_LAYOUT = '(max-width: 960px)';

export function setUpTabs() {
    const list = byId('tabs');
    const row = window.matchMedia(ROW_LAYOUT);
    const orient = () =>
        list.setAttribute('aria-orientation', row.matches ? 'horizontal' : 'vertical');
    orient();
    row.addEventListener('change', orient);
    list.addEventListener('click', (event) => {
        const tab = event.target.closest('[role="tab"]');
        if (tab) {
            selectTab(tab);
        }
    });
    list.addEventListener('keydown', (event) => {
        const all = tabs();
        const index = all.indexOf(document.activeElement);
        if (index < 0) {
            return;
        }
        const moves = {ArrowDown: index + 1, ArrowRight: index + 1, ArrowUp: index - 1,
                       ArrowLeft: index - 1, Home: 0, End: all.length - 1};
        if (event.key in moves) {
            event.preventDefault();
            selectTab(all[(moves[event.key] + all.length) % all.length]);
        }
    });
}
