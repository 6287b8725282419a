#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>

// One request to the desktop portal: the call returns at once with a request object, and the
// outcome comes later as that object's Response signal. The object listens from before the call
// is made, so an answer that arrives quickly is not missed.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    struct Answer {
        // 0 done, 1 dismissed by the user, 2 ended otherwise.
        uint response = 2;
        QVariantMap results;
    };

    PortalRequest(const QDBusConnection& bus, const QString& service, const QString& token,
                  QObject* parent);

    // The object path the portal gives the request named by token for this connection.
    static QString requestPath(const QDBusConnection& bus, const QString& token);

    // The portal named another request object than the one expected (portals before 0.9).
    void follow(const QString& path);
    // Handles events until the answer has come or timeoutMs have passed.
    std::optional<Answer> wait(int timeoutMs);

signals:
    void answered(uint response, const QVariantMap& results);

private slots:
    void onResponse(uint response, const QVariantMap& results);

private:
    void listen(const QString& path);
    void stopListening();

    QDBusConnection m_bus;
    QString m_service;
    QString m_path;
    std::optional<Answer> m_answer;
};
