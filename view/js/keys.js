// Names of PC keyboard keys by their set-1 scan code and extended flag, as macro steps carry
// them.

const BASIC = {
    1: 'Esc', 2: '1', 3: '2', 4: '3', 5: '4', 6: '5', 7: '6', 8: '7', 9: '8', 10: '9', 11: '0',
    12: '-', 13: '=', 14: 'Backspace', 15: 'Tab', 16: 'Q', 17: 'W', 18: 'E', 19: 'R', 20: 'T',
    21: 'Y', 22: 'U', 23: 'I', 24: 'O', 25: 'P', 26: '[', 27: ']', 28: 'Enter', 29: 'Left Ctrl',
    30: 'A', 31: 'S', 32: 'D', 33: 'F', 34: 'G', 35: 'H', 36: 'J', 37: 'K', 38: 'L', 39: ';',
    40: "'", 41: '`', 42: 'Left Shift', 43: '\\', 44: 'Z', 45: 'X', 46: 'C', 47: 'V', 48: 'B',
    49: 'N', 50: 'M', 51: ',', 52: '.', 53: '/', 54: 'Right Shift', 55: 'Num *', 56: 'Left Alt',
    57: 'Space', 58: 'Caps Lock', 59: 'F1', 60: 'F2', 61: 'F3', 62: 'F4', 63: 'F5', 64: 'F6',
    65: 'F7', 66: 'F8', 67: 'F9', 68: 'F10', 69: 'Num Lock', 70: 'Scroll Lock', 71: 'Num 7',
    72: 'Num 8', 73: 'Num 9', 74: 'Num -', 75: 'Num 4', 76: 'Num 5', 77: 'Num 6', 78: 'Num +',
    79: 'Num 1', 80: 'Num 2', 81: 'Num 3', 82: 'Num 0', 83: 'Num .', 86: '\\ (102nd key)',
    87: 'F11', 88: 'F12', 100: 'F13', 101: 'F14', 102: 'F15', 103: 'F16', 104: 'F17', 105: 'F18',
    106: 'F19', 107: 'F20', 108: 'F21', 109: 'F22', 110: 'F23', 118: 'F24',
};

const EXTENDED = {
    28: 'Num Enter', 29: 'Right Ctrl', 53: 'Num /', 55: 'Print Screen', 56: 'Right Alt',
    69: 'Pause', 71: 'Home', 72: 'Up', 73: 'Page Up', 75: 'Left', 77: 'Right', 79: 'End',
    80: 'Down', 81: 'Page Down', 82: 'Insert', 83: 'Delete', 91: 'Left Win', 92: 'Right Win',
    93: 'Menu', 16: 'Previous track', 25: 'Next track', 32: 'Mute', 34: 'Play/Pause',
    36: 'Stop', 46: 'Volume down', 48: 'Volume up',
};

export function keyName(scanCode, extended) {
    const code = Number(scanCode);
    const name = extended ? EXTENDED[code] : BASIC[code];
    if (name) {
        return name;
    }
    return (extended ? 'E0 ' : '') + 'Scan ' + code.toString(16).padStart(2, '0').toUpperCase();
}

// Qt's text form of the key in a KeyboardEvent, for hot keys; null for a modifier alone or a
// key Qt has no name for here.
const QT_NAMED = {
    Space: 'Space', Enter: 'Return', NumpadEnter: 'Enter', Escape: 'Esc', Backspace: 'Backspace',
    Tab: 'Tab', Insert: 'Ins', Delete: 'Del', Home: 'Home', End: 'End', PageUp: 'PgUp',
    PageDown: 'PgDown', ArrowLeft: 'Left', ArrowRight: 'Right', ArrowUp: 'Up',
    ArrowDown: 'Down', Pause: 'Pause', PrintScreen: 'Print', Minus: '-', Equal: '=',
    BracketLeft: '[', BracketRight: ']', Semicolon: ';', Quote: "'", Backquote: '`',
    Backslash: '\\', Comma: ',', Period: '.', Slash: '/',
};

export function qtKeyName(code) {
    let match = /^Key([A-Z])$/.exec(code);
    if (match) {
        return match[1];
    }
    match = /^(?:Digit|Numpad)([0-9])$/.exec(code);
    if (match) {
        return match[1];
    }
    match = /^F([0-9]{1,2})$/.exec(code);
    if (match) {
        return 'F' + match[1];
    }
    return QT_NAMED[code] ?? null;
}

export function qtKeySequence(event) {
    const key = qtKeyName(event.code);
    if (!key) {
        return null;
    }
    const parts = [];
    if (event.ctrlKey) {
        parts.push('Ctrl');
    }
    if (event.altKey) {
        parts.push('Alt');
    }
    if (event.shiftKey) {
        parts.push('Shift');
    }
    if (event.metaKey) {
        parts.push('Meta');
    }
    parts.push(key);
    return parts.join('+');
}
