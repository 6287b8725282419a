// Load runs driven by bench_load over the DevTools protocol. The top document and its
// same-folder frame both load this script; the frame runs its share of the queries when the
// top document asks it with postMessage, and reports back the same way.
'use strict';

const load = window.__load = {};

function ask(request) {
    return new Promise((resolve, reject) => {
        window.cefQuery({
            request: JSON.stringify(request),
            persistent: false,
            onSuccess: resolve,
            onFailure: (code, text) => reject(new Error(code + ' ' + text)),
        });
    });
}

// `total` queryProfile queries, `inFlight` at a time. Query i asks for the node
// <q f="tag" i="i % nodes"/>, so every answer names the frame and the query it belongs to.
function runQueries(total, inFlight, tag, file, nodes) {
    const stats = {tag: tag, sent: 0, answered: 0, duplicates: 0, wrong: 0, failed: 0,
                   ms: 0, finished: false};
    const seen = new Uint8Array(total);
    const pattern = /<q f="([a-z]+)" i="([0-9]+)"/;
    const started = performance.now();
    load.current = load.current || {};
    load.current[tag] = stats;
    return new Promise((resolve) => {
        const settle = (index, text, ok) => {
            if (seen[index]) {
                ++stats.duplicates;
                return;
            }
            seen[index] = 1;
            ++stats.answered;
            const match = ok ? pattern.exec(text) : null;
            if (!ok) {
                ++stats.failed;
            } else if (!match || match[1] !== tag || Number(match[2]) !== index % nodes) {
                ++stats.wrong;
            }
            if (stats.sent < total) {
                sendOne();
            } else if (stats.answered === total) {
                stats.ms = performance.now() - started;
                // A late second answer would still be counted while the other frame finishes.
                stats.finished = true;
                resolve(stats);
            }
        };
        const sendOne = () => {
            const index = stats.sent++;
            window.cefQuery({
                request: JSON.stringify({funcname: 'queryProfile', filePath: file,
                                         xpath: `/load/q[@f='${tag}'][@i='${index % nodes}']`}),
                persistent: false,
                onSuccess: (text) => settle(index, text, true),
                onFailure: () => settle(index, '', false),
            });
        };
        for (let i = 0; i < Math.min(inFlight, total); ++i) {
            sendOne();
        }
        if (total === 0) {
            stats.finished = true;
            resolve(stats);
        }
    });
}

if (window.top === window) {
    // Both frames at once; the results land in load.queries = {top, sub}.
    load.startQueries = function (topTotal, topInFlight, subTotal, subInFlight, file, nodes) {
        load.queries = {top: null, sub: null};
        const frame = document.getElementById('sub').contentWindow;
        frame.postMessage({loadRun: [subTotal, subInFlight, 'sub', file, nodes]}, '*');
        runQueries(topTotal, topInFlight, 'top', file, nodes).then((stats) => {
            load.queries.top = stats;
        });
        return true;
    };
    window.addEventListener('message', (event) => {
        if (event.data && event.data.loadStats && load.queries) {
            load.queries.sub = event.data.loadStats;
        }
    });

    // Device reports: each carries its sequence number (the 8 bytes, big-endian).
    load.events = {received: 0, outOfOrder: 0, duplicates: 0, next: 0, first: -1, last: -1};
    load.resetEvents = function (first) {
        load.events = {received: 0, outOfOrder: 0, duplicates: 0, next: first, first: first,
                       last: -1, seen: new Set()};
        return true;
    };
    window.setMessageCallback('onDeviceData', (args) => {
        const events = load.events;
        const sequence = parseInt(String(args[0]), 16);
        if (events.seen) {
            if (events.seen.has(sequence)) {
                ++events.duplicates;
            }
            events.seen.add(sequence);
        }
        if (sequence !== events.next) {
            ++events.outOfOrder;
        }
        events.next = sequence + 1;
        events.last = sequence;
        ++events.received;
        return true;
    });

    // Edits of one profile: every element gets the version number, then the file is saved.
    // load.edits.saved is the last version whose save was answered.
    load.startEdits = function (file, firstVersion, count) {
        const edits = load.edits = {saved: firstVersion - 1, failed: 0, error: '',
                                    finished: false};
        (async () => {
            for (let version = firstVersion; version < firstVersion + count; ++version) {
                try {
                    await ask({funcname: 'modifyProfile', filePath: file, xpath: '/load/q',
                               attribute: 'v', attributeValue: String(version)});
                    const answer = await ask({funcname: 'savexml'});
                    if (answer !== 'save xml success') {
                        throw new Error('savexml answered ' + answer);
                    }
                    edits.saved = version;
                } catch (error) {
                    ++edits.failed;
                    edits.error = String(error);
                    break;
                }
            }
            edits.finished = true;
        })();
        return true;
    };

    // The frame reports its figures again on request, with any answer that came late.
    load.refreshSub = function () {
        load.queries.sub = null;
        document.getElementById('sub').contentWindow.postMessage({loadReport: true}, '*');
        return true;
    };

    // Up once the client answers and the frame is there to take its share.
    const loaded = new Promise((resolve) => window.addEventListener('load', resolve));
    const answered = ask({funcname: 'getConf'}).catch(() => null);
    Promise.all([loaded, answered]).then(() => {
        document.getElementById('status').textContent = 'Client is up';
    });
} else {
    let lastStats = null;
    window.addEventListener('message', (event) => {
        if (event.source !== window.top || !event.data) {
            return;
        }
        if (event.data.loadRun) {
            runQueries(...event.data.loadRun).then((stats) => {
                lastStats = stats;
                window.top.postMessage({loadStats: stats}, '*');
            });
        } else if (event.data.loadReport && lastStats) {
            window.top.postMessage({loadStats: lastStats}, '*');
        }
    });
}
