#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include "update/net/HttpRequestParams.h"

class QNetworkAccessManager;
class QNetworkReply;

// Sends one HTTP request at a time and emits on_execution_finished once per request, on success
// and on failure; receivers then read response, errorType and errorText. No time-out, no retry,
// no cancel. Lives on the thread that created it.
class HttpRequestWorker : public QObject {
    Q_OBJECT
public:
    explicit HttpRequestWorker(QObject* parent = nullptr);
    ~HttpRequestWorker() override;

    // Builds the request from params (writing back the layout, the query and missing file names)
    // and sends it; returns at once. Clears the results of the previous request.
    void execute(HttpRequestParams* params);

    // One Content-Disposition parameter: name="value", plus name*=utf-8''… when the value is
    // empty or holds bytes that cannot stand in the quoted form (controls, non-ASCII, slashes).
    static QString encodeHeaderParameter(const QString& name, const QString& value);

    QByteArray response;  // body of the last successful reply
    int errorType = 0;    // QNetworkReply::NetworkError of the last reply; 0 on success
    QString errorText;    // error description of the last failed reply

signals:
    void on_execution_finished(HttpRequestWorker* worker);

private slots:
    void on_manager_finished(QNetworkReply* reply);

private:
    QNetworkAccessManager* manager;
};
