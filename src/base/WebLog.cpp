/*
 * Writes web.log records through Qt's message system. write() turns a severity into a Qt message
 * type, checks the level and the lcWebLog category, and hands the message to qt_message_output.
 * The handler that open() installs writes each such message under a mutex as one formatted line,
 * flushed at once, and passes messages of every other category to the handler it replaced. close()
 * drops the file and hands messages back.
 */
#include "base/WebLog.h"

#include <QFile>
#include <QMessageLogContext>
#include <QMutex>
#include <QMutexLocker>
#include <atomic>
#include <cstring>
#include <memory>

#include "base/LogCategories.h"

namespace {

// The installed message handler's state: the one piece of process-wide state of the log, as Qt
// keeps a single message handler per process.
struct HandlerState {
    QMutex mutex;
    std::unique_ptr<QFile> file;
    std::atomic<int> minimum{WebLog::Info};
    std::atomic<bool> isOpen{false};
    std::atomic<QtMessageHandler> previous{nullptr};
};

HandlerState& handlerState() {
    // Never destroyed: Qt may still pass messages to the handler while static objects go away at
    // exit.
    static HandlerState* const state = new HandlerState;
    return *state;
}

const char* severityName(int severity) {
    switch (severity) {
        case WebLog::Verbose:
            return "VERBOSE1";
        case WebLog::Info:
            return "INFO";
        case WebLog::Warning:
            return "WARNING";
        case WebLog::Error:
            return "ERROR";
        default:
            return "FATAL";
    }
}

QtMsgType messageType(int severity) {
    // Verbose and anything below it travel as debug messages.
    if (severity <= WebLog::Verbose) {
        return QtDebugMsg;
    }
    if (severity == WebLog::Info) {
        return QtInfoMsg;
    }
    // Errors and above travel as critical messages: a fatal Qt message would end the program.
    return severity == WebLog::Warning ? QtWarningMsg : QtCriticalMsg;
}

int severityOf(QtMsgType type) {
    switch (type) {
        case QtDebugMsg:
            return WebLog::Verbose;
        case QtInfoMsg:
            return WebLog::Info;
        case QtWarningMsg:
            return WebLog::Warning;
        default:
            // Critical and fatal messages both come back as Error, so a Fatal record is written
            // labelled ERROR.
            return WebLog::Error;
    }
}

bool levelAdmits(int minimum, int severity) {
    // A Disabled minimum admits nothing, whatever the severity.
    return severity >= minimum && minimum != WebLog::Disabled;
}

void writeRecord(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    HandlerState& state = handlerState();
    const int severity = severityOf(type);
    if (!levelAdmits(state.minimum, severity)) {
        return;
    }
    // The line is formatted before the lock is taken, so the mutex is held only for the write.
    const QByteArray record =
        WebLog::formatLine(QDateTime::currentDateTime(), severity,
                           QString::fromUtf8(context.file ? context.file : ""), context.line, text)
            .toUtf8();
    QMutexLocker lock(&state.mutex);
    // There is no file after a failed open or after close, so the record is dropped.
    if (state.file) {
        state.file->write(record);
        state.file->flush();
    }
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Categories are compared by name, because the context carries only the category's name
    // string.
    if (context.category && std::strcmp(context.category, lcWebLog().categoryName()) == 0) {
        writeRecord(type, context, text);
        return;
    }
    if (const QtMessageHandler next = handlerState().previous.load()) {
        next(type, context, text);
    }
}

}  // namespace

bool WebLog::open(const QString& path, int minSeverity) {
    HandlerState& state = handlerState();
    QMutexLocker lock(&state.mutex);
    const QtMessageHandler previous = qInstallMessageHandler(handleMessage);
    // Opening again while our handler is installed returns that same handler; storing it as
    // previous would make handleMessage pass messages to itself without end.
    if (previous != handleMessage) {
        state.previous = previous;
    }
    state.minimum = minSeverity;
    // The flag is cleared while the file is replaced, so admits() says no until the new file is
    // open; a failed open leaves it cleared with the handler still installed.
    state.isOpen = false;
    state.file = std::make_unique<QFile>(path);
    if (!state.file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        state.file.reset();
        return false;
    }
    state.isOpen = true;
    return true;
}

void WebLog::close() {
    HandlerState& state = handlerState();
    QMutexLocker lock(&state.mutex);
    state.isOpen = false;
    state.file.reset();
    // Hand the messages back, unless another handler has been installed over ours since.
    const QtMessageHandler current = qInstallMessageHandler(state.previous.load());
    // Another handler had been installed over ours, so it is put back and stays in charge.
    if (current != handleMessage) {
        qInstallMessageHandler(current);
    }
}

int WebLog::minSeverity() {
    return handlerState().minimum;
}

bool WebLog::admits(int severity) {
    const HandlerState& state = handlerState();
    return state.isOpen && levelAdmits(state.minimum, severity);
}

QString WebLog::path() {
    HandlerState& state = handlerState();
    QMutexLocker lock(&state.mutex);
    return state.file ? state.file->fileName() : QString();
}

void WebLog::write(int severity, const QString& source, int line, const QString& text) {
    const QtMsgType type = messageType(severity);
    if (!admits(severity) || !lcWebLog().isEnabled(type)) {
        return;
    }
    // The context keeps only a pointer to the source name, so sourceTag must live until the
    // message has been delivered.
    const QByteArray sourceTag = source.toUtf8();
    const QMessageLogContext context(sourceTag.constData(), line, nullptr,
                                     lcWebLog().categoryName());
    qt_message_output(type, context, text);
}

QString WebLog::formatLine(const QDateTime& when, int severity, const QString& source, int line,
                           const QString& text) {
    // A line reads "[MMdd/HHmmss.zzz:WARNING:page.js(42)] text", with the time filling the
    // pattern's fields and one record per line.
    return QStringLiteral("[%1:%2:%3(%4)] %5\n")
        .arg(when.toString(QStringLiteral("MMdd/HHmmss.zzz")),
             QString::fromLatin1(severityName(severity)), source, QString::number(line), text);
}

int WebLog::parseSeverity(const QString& text, int defaultSeverity) {
    const QString name = text.trimmed().toLower();
    if (name == QLatin1String("verbose")) {
        return Verbose;
    }
    if (name == QLatin1String("info")) {
        return Info;
    }
    if (name == QLatin1String("warning")) {
        return Warning;
    }
    if (name == QLatin1String("error")) {
        return Error;
    }
    if (name == QLatin1String("fatal")) {
        return Fatal;
    }
    if (name == QLatin1String("disable")) {
        return Disabled;
    }
    bool ok = false;
    const int number = name.toInt(&ok);
    // Names are matched trimmed and in any case; a number such as " 2" is taken as it stands, and
    // anything else gives defaultSeverity.
    return ok ? number : defaultSeverity;
}
