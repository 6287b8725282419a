#include "RunningClient.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// A sanitized client starts several times slower, more so on a busy machine.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kStartTimeoutMs = 120000;
#else
// start() gives this full timeout to each of its three waits (process start, page attach, page
// ready), so a start can take up to three times it.
constexpr int kStartTimeoutMs = 30000;
#endif
constexpr int kStopTimeoutMs = 5000;
constexpr int kOutputKept = 64 * 1024;

// Installed into the page once it is up: a record per query, and a copy of every entry the
// page's own setMessageCallback functions add to its event log (the log keeps only the last 50).
const char kPageHelpers[] = R"JS(
(function () {
    if (window.__e2e) {
        return true;
    }
    const e2e = window.__e2e = {queries: [], events: []};
    e2e.send = function (request) {
        const index = e2e.queries.length;
        e2e.queries.push({state: 'pending'});
        window.cefQuery({
            request: request,
            persistent: false,
            onSuccess: function (text) { e2e.queries[index] = {state: 'success', text: text}; },
            onFailure: function (code, text) {
                e2e.queries[index] = {state: 'failure', code: code, text: text};
            }
        });
        return index;
    };
    new MutationObserver(function (mutations) {
        mutations.forEach(function (mutation) {
            mutation.addedNodes.forEach(function (node) {
                const name = node.querySelector && node.querySelector('.event-name');
                const data = node.querySelector && node.querySelector('code');
                if (name && data) {
                    e2e.events.push({name: name.textContent, data: data.textContent});
                }
            });
        });
    }).observe(document.getElementById('events'), {childList: true});
    return true;
})()
)JS";

}  // namespace

QString compactJson(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString jsString(const QString& text) {
    // Wrapping the text in a one-element JSON array and cutting off the first and last byte leaves
    // a quoted, escaped JSON string, which is also a valid JavaScript string literal: a"b becomes
    // ["a\"b"], then "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QJsonObject successRecord(const QString& text) {
    return {{"state", "success"}, {"text", text}};
}

QJsonObject failureRecord(const QString& text) {
    return {{"state", "failure"}, {"code", 0}, {"text", text}};
}

RunningClient::RunningClient(std::unique_ptr<ClientAppDir> dir) : m_dir(std::move(dir)) {
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Reading on every readyRead gathers output as it comes rather than only at stop, since
    // QProcess also emits readyRead during its waitFor calls.
    QObject::connect(&m_process, &QProcess::readyRead, &m_process, [this] { keepOutput(); });
}

RunningClient::~RunningClient() {
    stop();
}

bool RunningClient::start(QString* error) {
    m_process.setProcessEnvironment(m_dir->environment());
    m_process.setWorkingDirectory(m_dir->rootPath());
    m_process.start(m_dir->executable(), {});
    if (!m_process.waitForStarted(kStartTimeoutMs)) {
        *error =
            QStringLiteral("cannot start %1: %2").arg(m_dir->executable(), m_process.errorString());
        return false;
    }
    const bool attached = m_page.connectToPage(
        m_dir->devtoolsPort(),
        [](const QString& url) {
            return url.startsWith(QLatin1String("file://")) &&
                   url.endsWith(QLatin1String("/view/index.html"));
        },
        kStartTimeoutMs);
    const bool up =
        attached && m_page.waitFor(QStringLiteral("typeof window.cefQuery === 'function' && "
                                                  "document.getElementById('status')."
                                                  "textContent === 'Client is up'"),
                                   kStartTimeoutMs);
    // The helper script returns true both when it installs itself and when window.__e2e already
    // exists. An exception or any other value counts as not ready, and the error then carries the
    // page's last error and the program's output so far.
    if (!up || m_page.evaluate(QString::fromUtf8(kPageHelpers)) != QJsonValue(true)) {
        *error = QStringLiteral("page not ready: %1\n%2").arg(m_page.lastError(), output());
        return false;
    }
    return true;
}

void RunningClient::stop() {
    if (!isRunning()) {
        return;
    }
    m_page.disconnectFromPage();
    m_process.terminate();
    // A process that has not ended within kStopTimeoutMs of SIGTERM is killed and waited for
    // again.
    if (!m_process.waitForFinished(kStopTimeoutMs)) {
        m_process.kill();
        m_process.waitForFinished(kStopTimeoutMs);
    }
    keepOutput();
}

int RunningClient::waitForExit(int timeoutMs) {
    // A process that has already ended goes straight to its exit status; a timeout, or an end by
    // crash or signal, gives -1.
    if (isRunning() && !m_process.waitForFinished(timeoutMs)) {
        return -1;
    }
    keepOutput();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QString RunningClient::output() {
    keepOutput();
    return QString::fromLocal8Bit(m_output);
}

int RunningClient::send(const QJsonObject& request) {
    return sendText(compactJson(request));
}

int RunningClient::sendText(const QString& request) {
    const QJsonValue index =
        m_page.evaluate(QStringLiteral("window.__e2e.send(%1)").arg(jsString(request)));
    // Anything but a number, such as an error or a missing window.__e2e, gives -1.
    return index.isDouble() ? index.toInt() : -1;
}

QJsonObject RunningClient::record(int index) {
    return m_page.evaluate(QStringLiteral("window.__e2e.queries[%1]").arg(index)).toObject();
}

QJsonObject RunningClient::answer(int index) {
    // The wait's result is not checked and the record is read either way, so an unanswered query
    // comes back with state "pending".
    m_page.waitFor(QStringLiteral("window.__e2e.queries[%1].state !== 'pending'").arg(index));
    return record(index);
}

QJsonObject RunningClient::ask(const QJsonObject& request) {
    const int index = send(request);
    // An unsent query yields a state of "not sent: " plus the page's last error, which never
    // equals successRecord or failureRecord, so a failed comparison shows why.
    return index < 0 ? QJsonObject{{"state", "not sent: " + m_page.lastError()}} : answer(index);
}

QStringList RunningClient::events(int from) {
    // slice(from) keeps the entries from that index on: with five events, from = 3 returns the
    // fourth and fifth, and a from past the end returns an empty list.
    const QJsonArray list =
        m_page
            .evaluate(
                QStringLiteral("window.__e2e.events.slice(%1).map(e => e.name + ' ' + e.data)")
                    .arg(from))
            .toArray();
    QStringList events;
    for (const QJsonValue& event : list) {
        events.append(event.toString());
    }
    return events;
}

int RunningClient::eventCount() {
    return m_page.evaluate("window.__e2e.events.length").toInt(-1);
}

void RunningClient::keepOutput() {
    m_output.append(m_process.readAll());
    // Keeps only the newest kOutputKept (65536) bytes: at 70000 bytes the first 4464 are dropped.
    if (m_output.size() > kOutputKept) {
        m_output.remove(0, m_output.size() - kOutputKept);
    }
}
