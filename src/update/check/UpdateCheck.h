#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "update/check/UpdatePresenter.h"

class HttpRequestWorker;

// One question to the update service for the attached device: sends exactly one request and, on
// an offer, hands it to the presenter. Lives on the GUI thread; a modal presenter keeps
// handle_doCheckUpdate busy until its dialog closes.
class UpdateCheck : public QObject {
    Q_OBJECT
public:
    // The source tag and line of the one web.log record a reply evaluation writes.
    static constexpr const char* logSource = "updatesystem";
    static constexpr int logLine = 112;

    // presenter may be null: then nothing is shown.
    explicit UpdateCheck(std::unique_ptr<UpdatePresenter> presenter, QObject* parent = nullptr);
    ~UpdateCheck() override;

    // The upgrade endpoint: the environment variable ZELK_UPDATE_URL when set, else the build
    // setting of the same name. Empty means there is no update service.
    static QString endpoint();

    // Sends the request; an empty endpoint sends nothing and only writes the log record.
    void doCheckUpdate(const QString& deviceid, const QString& fwversion, const QString& version,
                       bool manual);

signals:
    void cantFindNewVersion();
    void FindNewVersion();
    void closeApp();

public slots:
    void handle_doCheckUpdate(HttpRequestWorker* worker);
    void on_needupdate();

private:
    // Acts on the reply and returns the text of its log record.
    QString evaluateReply(HttpRequestWorker* worker);
    void writeLog(const QString& text);

    HttpRequestWorker* worker = nullptr;
    std::unique_ptr<UpdatePresenter> m_presenter;
    bool manual = false;
};
