/*
 * Asks the update service whether a newer version exists and acts on its JSON reply. doCheckUpdate
 * sends a GET with the device and version fields through an HttpRequestWorker owned by the check.
 * The worker's finished signal reaches handle_doCheckUpdate, which has evaluateReply decide, tell
 * the presenter and emit signals, then writes the reply text to the web log. The manual flag of
 * the latest request decides whether an up-to-date answer is shown.
 */
#include "update/check/UpdateCheck.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>

#include "base/WebLog.h"
#include "update/net/HttpRequestParams.h"
#include "update/net/HttpRequestWorker.h"

UpdateCheck::UpdateCheck(std::unique_ptr<UpdatePresenter> presenter, QObject* parent)
    : QObject(parent), m_presenter(std::move(presenter)) {}

UpdateCheck::~UpdateCheck() {
    // The check may go away inside the worker's own signal emission: take the worker out of the
    // children so that it outlives that emission.
    if (worker) {
        worker->setParent(nullptr);
        worker->deleteLater();
    }
}

QString UpdateCheck::endpoint() {
    // The environment variable overrides the built-in URL, and an empty result stops the check
    // with a log record.
    if (qEnvironmentVariableIsSet("ZELK_UPDATE_URL"))
        return qEnvironmentVariable("ZELK_UPDATE_URL");
    return QStringLiteral(ZELK_UPDATE_URL);
}

void UpdateCheck::doCheckUpdate(const QString& deviceid, const QString& fwversion,
                                const QString& version, bool manual) {
    this->manual = manual;
    const QString url = endpoint();
    if (url.isEmpty()) {
        writeLog(QStringLiteral("Error: no update service configured"));
        return;
    }
    HttpRequestParams params(url, QStringLiteral("GET"));
    params.variables.insert(QStringLiteral("deviceid"), deviceid);
    params.variables.insert(QStringLiteral("fwversion"), fwversion);
    params.variables.insert(QStringLiteral("noencrypt"), QStringLiteral("1"));
    params.variables.insert(QStringLiteral("test"), QStringLiteral("1"));
    params.variables.insert(QStringLiteral("version"), version);

    // An earlier request is abandoned: its worker is deleted later and the new one takes its
    // place.
    if (worker)
        worker->deleteLater();
    worker = new HttpRequestWorker(this);
    connect(worker, &HttpRequestWorker::on_execution_finished, this,
            &UpdateCheck::handle_doCheckUpdate);
    worker->execute(&params);
}

void UpdateCheck::handle_doCheckUpdate(HttpRequestWorker* worker) {
    // The presenter may run a nested event loop; the check can be destroyed meanwhile.
    QPointer<UpdateCheck> self(this);
    const QString logText = evaluateReply(worker);
    if (self)
        writeLog(logText);
}

QString UpdateCheck::evaluateReply(HttpRequestWorker* worker) {
    // A transport error is logged as "Error: " followed by the worker's error text and any body,
    // without parsing.
    if (worker->errorType != 0)
        return QStringLiteral("Error: ") + worker->errorText + QString::fromUtf8(worker->response);

    const QString logText = QString::fromUtf8(worker->response);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(worker->response, &parseError);
    // Bodies that are not JSON, documents that are not objects and replies without "code" are only
    // logged.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return logText;
    const QJsonObject reply = document.object();
    if (!reply.contains(QLatin1String("code")))
        return logText;
    const QJsonValue code = reply.value(QLatin1String("code"));
    // A code that is not a number counts as 0, the update-offered path.
    const double codeValue = code.isDouble() ? code.toDouble() : 0.0;
    // Only code 1 on a manual check shows the up-to-date notice. Other nonzero codes are just
    // logged.
    if (codeValue != 0.0) {
        if (codeValue == 1.0 && manual && m_presenter)
            m_presenter->showUpToDate();
        return logText;
    }

    if (!reply.contains(QLatin1String("ret")))
        return logText;
    // A "ret" that is not an object reads as empty, so type and deployment are empty and no update
    // is offered.
    const QJsonObject ret = reply.value(QLatin1String("ret")).toObject();
    QPointer<UpdateCheck> self(this);
    // Emitted for every code-0 reply with "ret", before type and deployment are looked at.
    emit FindNewVersion();
    if (!self)
        return logText;
    const QString type = ret.value(QLatin1String("type")).toString();
    const QString deploymentText = ret.value(QLatin1String("deployment")).toString();
    if (deploymentText.isEmpty())
        return logText;
    // Empty parts are kept, so "a,,b" gives three items with an empty one in the middle.
    const QStringList deployment =
        deploymentText.split(QLatin1Char(','), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (type == QLatin1String("0") && m_presenter)
        m_presenter->offerUpdate(ret, deployment, [self] {
            if (self)
                self->on_needupdate();
        });
    return logText;
}

void UpdateCheck::on_needupdate() {
    emit closeApp();
}

void UpdateCheck::writeLog(const QString& text) {
    WebLog::write(WebLog::Info, QString::fromLatin1(logSource), logLine, text);
}
