// The device descriptions the page knows, by the DeviceID a device reports: the file beside this
// one that describes it. The value exported below is JSON.
export default {
    "KRV-K1": "KRV-K1.js",
    "KRV-M1": "KRV-M1.js"
};
