#include "platform/linux/PortalRequest.h"

#include <QEventLoop>
#include <QTimer>

namespace {
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
}  // namespace

PortalRequest::PortalRequest(const QDBusConnection& bus, const QString& service,
                             const QString& token, QObject* parent)
    : QObject(parent), m_bus(bus), m_service(service) {
    listen(requestPath(bus, token));
}

QString PortalRequest::requestPath(const QDBusConnection& bus, const QString& token) {
    // ":1.42" becomes "1_42".
    QString sender = bus.baseService();
    if (sender.startsWith(QLatin1Char(':'))) {
        sender.remove(0, 1);
    }
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

void PortalRequest::follow(const QString& path) {
    if (path.isEmpty() || path == m_path) {
        return;
    }
    stopListening();
    listen(path);
}

std::optional<PortalRequest::Answer> PortalRequest::wait(int timeoutMs) {
    if (m_answer) {
        return m_answer;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &PortalRequest::answered, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // Clicks and keys wait: the user cannot start another change while this one is open.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return m_answer;
}

void PortalRequest::onResponse(uint response, const QVariantMap& results) {
    if (m_answer) {
        return;
    }
    m_answer = Answer{response, results};
    stopListening();
    emit answered(response, results);
}

void PortalRequest::listen(const QString& path) {
    m_path = path;
    m_bus.connect(m_service, m_path, kRequestInterface, QStringLiteral("Response"), this,
                  SLOT(onResponse(uint, QVariantMap)));
}

void PortalRequest::stopListening() {
    m_bus.disconnect(m_service, m_path, kRequestInterface, QStringLiteral("Response"), this,
                     SLOT(onResponse(uint, QVariantMap)));
}
