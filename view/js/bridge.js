// The page's link to the native side, used by api.js alone: queries with a time-out, and one
// registration per event name that fans out to every listener (the native side keeps only the
// first registration).

export const DEFAULT_TIMEOUT_MS = 5000;
// File dialogs stay open as long as the person needs; a cancelled one is never answered.
export const DIALOG_TIMEOUT_MS = 10 * 60 * 1000;

export class QueryError extends Error {
    constructor(kind, message, code) {
        super(message);
        this.kind = kind; // 'timeout' | 'failure' | 'unavailable'
        this.code = code;
    }
}

export function hasBridge() {
    return typeof window.cefQuery === 'function';
}

// Sends one request (an object, or a text sent as it stands). Resolves with the success text;
// rejects with a QueryError. `handle.cancel()` gives up a pending query.
export function query(request, options = {}) {
    const timeoutMs = options.timeoutMs ?? DEFAULT_TIMEOUT_MS;
    const text = typeof request === 'string' ? request : JSON.stringify(request);
    let id = null;
    let timer = null;
    let settle = null;
    const promise = new Promise((resolve, reject) => {
        if (!hasBridge()) {
            reject(new QueryError('unavailable', 'bridge unavailable'));
            return;
        }
        let done = false;
        settle = (fn, value) => {
            if (done) {
                return;
            }
            done = true;
            clearTimeout(timer);
            fn(value);
        };
        try {
            id = window.cefQuery({
                request: text,
                persistent: false,
                onSuccess: (reply) => settle(resolve, String(reply)),
                onFailure: (code, message) =>
                    settle(reject, new QueryError('failure', String(message), code)),
            });
        } catch (error) {
            settle(reject, new QueryError('unavailable', String(error)));
            return;
        }
        if (timeoutMs > 0) {
            timer = setTimeout(() => {
                cancel(id);
                settle(reject, new QueryError('timeout', 'no answer'));
            }, timeoutMs);
        }
        options.onCancelHandle?.(() => {
            cancel(id);
            settle(reject, new QueryError('timeout', 'cancelled'));
        });
    });
    return promise;
}

// Requests that are never answered (window commands): sent and forgotten.
export function send(text) {
    if (!hasBridge()) {
        return false;
    }
    try {
        const id = window.cefQuery({request: text, persistent: false,
                                    onSuccess: () => {}, onFailure: () => {}});
        // Give the router's bookkeeping back later; the native side drops the query anyway.
        setTimeout(() => cancel(id), 60000);
        return true;
    } catch (error) {
        return false;
    }
}

function cancel(id) {
    if (id !== null && id !== undefined && typeof window.cefQueryCancel === 'function') {
        try {
            window.cefQueryCancel(id);
        } catch (error) {
            // Already gone.
        }
    }
}

const listeners = new Map();

// Registers each of `names` once; listeners added later still receive them.
export function registerEvents(names) {
    if (typeof window.setMessageCallback !== 'function') {
        return false;
    }
    for (const name of names) {
        try {
            window.setMessageCallback(name, (args) => {
                for (const fn of listeners.get(name) ?? []) {
                    try {
                        fn(Array.isArray(args) ? args : [], name);
                    } catch (error) {
                        console.error(error);
                    }
                }
                return true;
            });
        } catch (error) {
            // The rest of the page still works.
        }
    }
    return true;
}

export function onEvent(name, fn) {
    if (!listeners.has(name)) {
        listeners.set(name, []);
    }
    listeners.get(name).push(fn);
}

// A file dialog's query: answered with the chosen path, never answered when the person
// cancels. The page sees the dialog close when its document gets the focus back; a query still
// unanswered shortly after that was cancelled. A new dialog query gives up the one before.
let pendingDialog = null;

export function dialogQuery(request) {
    pendingDialog?.();
    let cancelHandle = null;
    let lostFocus = false;
    let timer = null;
    const look = () => {
        if (!document.hasFocus()) {
            lostFocus = true;
            clearTimeout(timer);
            timer = null;
        } else if (lostFocus && timer === null) {
            timer = setTimeout(() => cancelHandle?.(), 1500);
        }
    };
    // The events come when the page had the focus; the regular look covers the other cases.
    const poll = setInterval(look, 250);
    window.addEventListener('blur', look);
    window.addEventListener('focus', look);
    const promise = query(request, {timeoutMs: DIALOG_TIMEOUT_MS,
                                    onCancelHandle: (fn) => { cancelHandle = fn; }});
    const mine = () => cancelHandle?.();
    pendingDialog = mine;
    const cleanUp = () => {
        clearInterval(poll);
        window.removeEventListener('blur', look);
        window.removeEventListener('focus', look);
        clearTimeout(timer);
        if (pendingDialog === mine) {
            pendingDialog = null;
        }
    };
    promise.then(cleanUp, cleanUp);
    return promise.catch((error) => {
        if (error.kind === 'timeout') {
            error.kind = 'cancelled';
        }
        throw error;
    });
}
