// The keyboard drawn from its description's layout: one button per key, placed by its position
// and width. One key is chosen at a time; the arrow keys move the choice as the keys lie (up and
// down to the nearest key of the next row).

import {el} from './dom.js';
import {t} from './i18n.js';

const KEY_UNIT_EM = 3.2;

// items: the layout's keys {label, x, y, width}. describe(index) gives a key's accessible name,
// colour(index) its own colour or null; onChoose(index, activated) is called when a key is
// chosen (activated: by a click, Enter or Space rather than an arrow key).
export function keyboardPicture(items, {chosen, describe, colour, changed, onChoose}) {
    const rows = Math.max(...items.map((item) => item.y)) + 1;
    const width = Math.max(...items.map((item) => item.x + item.width));
    const picture = el('div', {class: 'keyboard-picture', role: 'group',
                               'aria-label': t('dsKeyboardPicture'),
                               style: `width: ${width * KEY_UNIT_EM}em; ` +
                                      `height: ${rows * KEY_UNIT_EM}em`});
    const buttons = items.map((item, index) => {
        const button = el('button', {
            type: 'button', class: 'ds-key', 'data-index': String(index),
            tabindex: index === chosen ? '0' : '-1',
            'aria-pressed': index === chosen ? 'true' : 'false',
            'aria-label': describe(index),
            style: `left: ${item.x * KEY_UNIT_EM}em; top: ${item.y * KEY_UNIT_EM}em; ` +
                   `width: ${item.width * KEY_UNIT_EM - 0.3}em`,
        }, el('span', {class: 'ds-key-label', 'aria-hidden': 'true'}, item.label));
        const own = colour(index);
        if (own) {
            button.style.setProperty('--key-colour', own);
            button.classList.add('has-colour');
        }
        button.classList.toggle('is-changed', changed(index));
        return button;
    });
    picture.append(...buttons);

    function centre(item) {
        return item.x + item.width / 2;
    }

    function neighbour(index, key) {
        const item = items[index];
        if (key === 'ArrowLeft' || key === 'ArrowRight') {
            const next = index + (key === 'ArrowLeft' ? -1 : 1);
            return items[next]?.y === item.y ? next : index;
        }
        if (key === 'Home' || key === 'End') {
            const row = items.map((other, i) => [other, i]).filter(([other]) => other.y === item.y);
            return key === 'Home' ? row[0][1] : row[row.length - 1][1];
        }
        const y = item.y + (key === 'ArrowUp' ? -1 : 1);
        let best = index;
        let distance = Infinity;
        items.forEach((other, i) => {
            const d = Math.abs(centre(other) - centre(item));
            if (other.y === y && d < distance) {
                best = i;
                distance = d;
            }
        });
        return best;
    }

    picture.addEventListener('click', (event) => {
        const button = event.target.closest('.ds-key');
        if (button) {
            onChoose(Number(button.dataset.index), true);
        }
    });
    picture.addEventListener('keydown', (event) => {
        const button = event.target.closest('.ds-key');
        if (!button || !['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home',
                         'End'].includes(event.key)) {
            return;
        }
        event.preventDefault();
        const next = neighbour(Number(button.dataset.index), event.key);
        onChoose(next, false);
    });
    return picture;
}

// Moves the focus to the key, as after a redraw of the picture.
export function focusKey(picture, index) {
    picture.querySelector(`.ds-key[data-index="${index}"]`)?.focus();
}
