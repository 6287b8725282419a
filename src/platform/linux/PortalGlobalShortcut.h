#pragma once

#include "platform/GlobalShortcut.h"

#include <QDBusConnection>
#include <QPointer>
#include <QString>

class PortalRequest;
class QDBusMessage;

// A key bound for the whole desktop by the desktop portal's GlobalShortcuts interface, the only
// way a Wayland program gets one. Each object holds its own portal session with its one key;
// a new key closes the session and binds in a new one. The portal answers through request
// objects: setShortcut() waits a few seconds for the answer, and an answer that comes later
// (a desktop that asks the user first) arrives as registrationChanged().
class PortalGlobalShortcut final : public GlobalShortcut {
    Q_OBJECT
public:
    // How long setShortcut() waits for each of the portal's answers.
    static constexpr int kAnswerWaitMs = 5000;

    PortalGlobalShortcut(const QDBusConnection& bus, QObject* parent,
                         int answerWaitMs = kAnswerWaitMs);
    ~PortalGlobalShortcut() override;

    QKeySequence shortcut() const override { return m_sequence; }

    // The sequence in the portal's trigger syntax ("CTRL+ALT+h"); empty when it has no single
    // key to name.
    static QString triggerFor(const QKeySequence& sequence);

private slots:
    void onActivated(const QDBusMessage& message);
    void onShortcutsChanged(const QDBusMessage& message);

private:
    bool grabForDesktop(const QKeySequence& sequence) override;
    void releaseAndRemember(const QKeySequence& sequence) override;
    bool holdsKey() const override { return m_bound && !m_muted; }

    // Whether the portal is there and offers GlobalShortcuts; why not otherwise.
    bool portalOffersShortcuts(QString* why) const;
    bool openSession();
    bool bind(const QString& trigger);
    void applyBindAnswer(uint response, const QVariantMap& results);
    void closeSession();
    QString nextToken();

    QDBusConnection m_bus;
    int m_answerWaitMs;
    QKeySequence m_sequence;
    // The session's key, once the portal has bound it.
    QKeySequence m_boundSequence;
    QString m_session;
    QPointer<PortalRequest> m_pendingBind;
    bool m_bound = false;
    // Suspended: the binding stays (a new one may ask the user again), its activations are
    // ignored.
    bool m_muted = false;
    bool m_busy = false;
    quint32 m_tokenCount = 0;
};
