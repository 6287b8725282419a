/*
 * Routes info messages of the "zelk.update" category into WebLog, with their source file and line,
 * and passes every other message on to the handler installed before.
 */
#include "shell/UpdateRecordRouting.h"

#include <QByteArray>
#include <QMessageLogContext>
#include <QString>
#include <atomic>
#include <cstring>

#include "browser/WebLog.h"

namespace {

std::atomic<QtMessageHandler> nextHandler{nullptr};

void routeMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (context.category && std::strcmp(context.category, "zelk.update") == 0 &&
        type == QtInfoMsg) {
        WebLog::write(WebLog::Info, QString::fromLatin1(context.file ? context.file : ""),
                      context.line, text);
        return;
    }
    if (const QtMessageHandler next = nextHandler.load()) {
        next(type, context, text);
    }
}

}  // namespace

void routeUpdateRecordsToWebLog() {
    const QtMessageHandler previous = qInstallMessageHandler(routeMessage);
    // On a repeated call the previous handler is routeMessage itself, and keeping it would make
    // every forwarded message recurse forever.
    if (previous != routeMessage) {
        nextHandler = previous;
    }
}
