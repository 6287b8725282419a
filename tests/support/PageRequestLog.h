#pragma once

// A script for DevTools' Runtime.evaluate that makes the page record each request it sends
// through window.cefQuery (window commands included) in window.__requests, as
// {request, state: 'pending' | 'success' | 'failure', text (on failure)}. Evaluating it again
// changes nothing; it answers true.
inline constexpr char kPageRequestLog[] = R"JS(
(function () {
    if (window.__requests) {
        return true;
    }
    const log = window.__requests = [];
    const query = window.cefQuery;
    window.cefQuery = function (options) {
        const entry = {request: options.request, state: 'pending'};
        log.push(entry);
        return query(Object.assign({}, options, {
            onSuccess: function (text) { entry.state = 'success'; options.onSuccess(text); },
            onFailure: function (code, text) {
                entry.state = 'failure';
                entry.text = text;
                options.onFailure(code, text);
            }
        }));
    };
    return true;
})()
)JS";
