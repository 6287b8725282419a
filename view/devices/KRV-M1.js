// The KRV-M1 mouse: its buttons and where each of its settings lives. The format is described in
// README.md beside this file; the value exported below is JSON.
export default {
    "format": 1,
    "version": 1,
    "deviceId": "KRV-M1",
    "kind": "mouse",
    "layout": {
        "buttons": [
            {"name": "left", "usage": 1},
            {"name": "right", "usage": 2},
            {"name": "middle", "usage": 3},
            {"name": "back", "usage": 4},
            {"name": "forward", "usage": 5}
        ]
    },
    "profiles": {"count": 3, "active": "activeProfile"},
    "regions": {
        "activeProfile": {"property": 1, "size": 1, "name": "profile"},
        "resolution": {"property": 2, "size": 2, "name": "dpi"},
        "lightingColour": {"property": 3, "size": 4, "name": "lighting"},
        "model": {"property": 16, "size": 6, "name": "model", "readOnly": true},
        "settings": {"address": 4096, "size": 16, "name": "settings", "blankIsDefault": true},
        "dpiStages": {"address": 4352, "size": 12, "name": "dpi", "blankIsDefault": true},
        "buttonMap": {"address": 8192, "size": 10, "name": "buttonMap", "perProfile": 256,
                      "blankIsDefault": true}
    },
    "settings": {
        "activeProfile": {"region": "activeProfile", "offset": 0, "type": "number", "size": 1,
                          "min": 1, "max": 3, "step": 1, "default": 1},
        "resolution": {"region": "resolution", "offset": 0, "type": "number", "size": 2,
                       "byteOrder": "little", "min": 100, "max": 16000, "step": 50,
                       "default": 800, "follows": "dpiStages"},
        "colour": {"region": "lightingColour", "offset": 0, "type": "colour", "default": "#0080ff"},
        "brightness": {"region": "lightingColour", "offset": 3, "type": "number", "size": 1,
                       "scale": 2.55, "min": 0, "max": 100, "step": 1, "default": 50},
        "model": {"region": "model", "offset": 0, "type": "text", "size": 6, "default": "KRV-M1"},
        "pollingRate": {"region": "settings", "offset": 0, "type": "choice", "size": 2,
                        "byteOrder": "little", "choices": [125, 250, 500, 1000],
                        "default": 1000},
        "effect": {"region": "settings", "offset": 2, "type": "choice", "size": 1,
                   "choices": [{"value": "static", "code": 0}, {"value": "breathing", "code": 1},
                               {"value": "wave", "code": 2}, {"value": "off", "code": 3}],
                   "default": "static"},
        "dpiStages": {"region": "dpiStages", "offset": 0, "type": "dpiStages", "maxStages": 5,
                      "byteOrder": "little", "min": 100, "max": 16000, "step": 50,
                      "default": {"stages": [400, 800, 1600, 3200], "active": 2}},
        "buttonMap": {"region": "buttonMap", "offset": 0, "type": "keyMap", "default": "layout"}
    },
    "macros": {"address": 32768, "slots": 16, "slotSize": 256, "stepsPerSlot": 63}
};
