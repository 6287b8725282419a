// The KRV-K1 keyboard: its keys and where each of its settings lives. The format is described
// in README.md beside this file; the value exported below is JSON.
export default {
    "format": 1,
    "version": 1,
    "deviceId": "KRV-K1",
    "kind": "keyboard",
    "layout": {
        "rows": [
            [
                {"label": "Esc", "usage": 41, "x": 0, "width": 1},
                {"label": "F1", "usage": 58, "x": 1.5, "width": 1},
                {"label": "F2", "usage": 59, "x": 2.5, "width": 1},
                {"label": "F3", "usage": 60, "x": 3.5, "width": 1},
                {"label": "F4", "usage": 61, "x": 4.5, "width": 1},
                {"label": "F5", "usage": 62, "x": 6.0, "width": 1},
                {"label": "F6", "usage": 63, "x": 7.0, "width": 1},
                {"label": "F7", "usage": 64, "x": 8.0, "width": 1},
                {"label": "F8", "usage": 65, "x": 9.0, "width": 1},
                {"label": "F9", "usage": 66, "x": 10.5, "width": 1},
                {"label": "F10", "usage": 67, "x": 11.5, "width": 1},
                {"label": "F11", "usage": 68, "x": 12.5, "width": 1},
                {"label": "F12", "usage": 69, "x": 13.5, "width": 1}
            ],
            [
                {"label": "`", "usage": 53, "x": 0, "width": 1},
                {"label": "1", "usage": 30, "x": 1, "width": 1},
                {"label": "2", "usage": 31, "x": 2, "width": 1},
                {"label": "3", "usage": 32, "x": 3, "width": 1},
                {"label": "4", "usage": 33, "x": 4, "width": 1},
                {"label": "5", "usage": 34, "x": 5, "width": 1},
                {"label": "6", "usage": 35, "x": 6, "width": 1},
                {"label": "7", "usage": 36, "x": 7, "width": 1},
                {"label": "8", "usage": 37, "x": 8, "width": 1},
                {"label": "9", "usage": 38, "x": 9, "width": 1},
                {"label": "0", "usage": 39, "x": 10, "width": 1},
                {"label": "-", "usage": 45, "x": 11, "width": 1},
                {"label": "=", "usage": 46, "x": 12, "width": 1},
                {"label": "Backspace", "usage": 42, "x": 13, "width": 2}
            ],
            [
                {"label": "Tab", "usage": 43, "x": 0, "width": 1.5},
                {"label": "Q", "usage": 20, "x": 1.5, "width": 1},
                {"label": "W", "usage": 26, "x": 2.5, "width": 1},
                {"label": "E", "usage": 8, "x": 3.5, "width": 1},
                {"label": "R", "usage": 21, "x": 4.5, "width": 1},
                {"label": "T", "usage": 23, "x": 5.5, "width": 1},
                {"label": "Y", "usage": 28, "x": 6.5, "width": 1},
                {"label": "U", "usage": 24, "x": 7.5, "width": 1},
                {"label": "I", "usage": 12, "x": 8.5, "width": 1},
                {"label": "O", "usage": 18, "x": 9.5, "width": 1},
                {"label": "P", "usage": 19, "x": 10.5, "width": 1},
                {"label": "[", "usage": 47, "x": 11.5, "width": 1},
                {"label": "]", "usage": 48, "x": 12.5, "width": 1},
                {"label": "\\", "usage": 49, "x": 13.5, "width": 1.5}
            ],
            [
                {"label": "Caps Lock", "usage": 57, "x": 0, "width": 1.75},
                {"label": "A", "usage": 4, "x": 1.75, "width": 1},
                {"label": "S", "usage": 22, "x": 2.75, "width": 1},
                {"label": "D", "usage": 7, "x": 3.75, "width": 1},
                {"label": "F", "usage": 9, "x": 4.75, "width": 1},
                {"label": "G", "usage": 10, "x": 5.75, "width": 1},
                {"label": "H", "usage": 11, "x": 6.75, "width": 1},
                {"label": "J", "usage": 13, "x": 7.75, "width": 1},
                {"label": "K", "usage": 14, "x": 8.75, "width": 1},
                {"label": "L", "usage": 15, "x": 9.75, "width": 1},
                {"label": ";", "usage": 51, "x": 10.75, "width": 1},
                {"label": "'", "usage": 52, "x": 11.75, "width": 1},
                {"label": "Enter", "usage": 40, "x": 12.75, "width": 2.25}
            ],
            [
                {"label": "Shift", "usage": 225, "x": 0, "width": 2.25},
                {"label": "Z", "usage": 29, "x": 2.25, "width": 1},
                {"label": "X", "usage": 27, "x": 3.25, "width": 1},
                {"label": "C", "usage": 6, "x": 4.25, "width": 1},
                {"label": "V", "usage": 25, "x": 5.25, "width": 1},
                {"label": "B", "usage": 5, "x": 6.25, "width": 1},
                {"label": "N", "usage": 17, "x": 7.25, "width": 1},
                {"label": "M", "usage": 16, "x": 8.25, "width": 1},
                {"label": ",", "usage": 54, "x": 9.25, "width": 1},
                {"label": ".", "usage": 55, "x": 10.25, "width": 1},
                {"label": "/", "usage": 56, "x": 11.25, "width": 1},
                {"label": "Shift", "usage": 229, "x": 12.25, "width": 2.75}
            ],
            [
                {"label": "Ctrl", "usage": 224, "x": 0, "width": 1.25},
                {"label": "Super", "usage": 227, "x": 1.25, "width": 1.25},
                {"label": "Alt", "usage": 226, "x": 2.5, "width": 1.25},
                {"label": "Space", "usage": 44, "x": 3.75, "width": 6.25},
                {"label": "Alt", "usage": 230, "x": 10.0, "width": 1.25},
                {"label": "Super", "usage": 231, "x": 11.25, "width": 1.25},
                {"label": "Menu", "usage": 101, "x": 12.5, "width": 1.25},
                {"label": "Ctrl", "usage": 228, "x": 13.75, "width": 1.25}
            ]
        ]
    },
    "profiles": {"count": 3, "active": "activeProfile"},
    "regions": {
        "activeProfile": {"property": 1, "size": 1, "name": "profile"},
        "pollingRate": {"property": 2, "size": 2, "name": "pollingRate"},
        "lightingColour": {"property": 3, "size": 4, "name": "lighting"},
        "model": {"property": 16, "size": 6, "name": "model", "readOnly": true},
        "lightingEffect": {"address": 4096, "size": 16, "name": "lighting", "blankIsDefault": true},
        "keyColours": {"address": 4352, "size": 222, "name": "keyColours", "blankIsDefault": true},
        "keyMap": {"address": 8192, "size": 148, "name": "keyMap", "perProfile": 256,
                   "blankIsDefault": true}
    },
    "settings": {
        "activeProfile": {"region": "activeProfile", "offset": 0, "type": "number", "size": 1,
                          "min": 1, "max": 3, "step": 1, "default": 1},
        "pollingRate": {"region": "pollingRate", "offset": 0, "type": "choice", "size": 2,
                        "byteOrder": "big", "choices": [125, 250, 500, 1000], "default": 1000},
        "colour": {"region": "lightingColour", "offset": 0, "type": "colour", "default": "#ff0000"},
        "brightness": {"region": "lightingColour", "offset": 3, "type": "number", "size": 1,
                       "scale": 2.55, "min": 0, "max": 100, "step": 1, "default": 50},
        "model": {"region": "model", "offset": 0, "type": "text", "size": 6, "default": "KRV-K1"},
        "effect": {"region": "lightingEffect", "offset": 0, "type": "choice", "size": 1,
                   "choices": [{"value": "static", "code": 0}, {"value": "breathing", "code": 1},
                               {"value": "wave", "code": 2}, {"value": "off", "code": 3}],
                   "default": "static"},
        "keyColours": {"region": "keyColours", "offset": 0, "type": "keyColours",
                       "default": null},
        "keyMap": {"region": "keyMap", "offset": 0, "type": "keyMap", "default": "layout"}
    },
    "macros": {"address": 32768, "slots": 16, "slotSize": 256, "stepsPerSlot": 63}
};
