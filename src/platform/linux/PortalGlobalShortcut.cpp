#include "platform/linux/PortalGlobalShortcut.h"

#include "platform/linux/PortalRequest.h"
#include "platform/linux/PortalShortcutEntry.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDebug>
#include <QRandomGenerator>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
constexpr int kCallTimeoutMs = 5000;

// The portal's names for the keys that are no letter or digit.
QString triggerKeyName(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return QString(QChar(key)).toLower();
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return QString(QChar(key));
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    }
    switch (key) {
        case Qt::Key_Space:
            return QStringLiteral("space");
        case Qt::Key_Return:
            return QStringLiteral("Return");
        case Qt::Key_Enter:
            return QStringLiteral("KP_Enter");
        case Qt::Key_Tab:
            return QStringLiteral("Tab");
        case Qt::Key_Escape:
            return QStringLiteral("Escape");
        case Qt::Key_Backspace:
            return QStringLiteral("BackSpace");
        case Qt::Key_Insert:
            return QStringLiteral("Insert");
        case Qt::Key_Delete:
            return QStringLiteral("Delete");
        case Qt::Key_Home:
            return QStringLiteral("Home");
        case Qt::Key_End:
            return QStringLiteral("End");
        case Qt::Key_PageUp:
            return QStringLiteral("Page_Up");
        case Qt::Key_PageDown:
            return QStringLiteral("Page_Down");
        case Qt::Key_Left:
            return QStringLiteral("Left");
        case Qt::Key_Right:
            return QStringLiteral("Right");
        case Qt::Key_Up:
            return QStringLiteral("Up");
        case Qt::Key_Down:
            return QStringLiteral("Down");
        case Qt::Key_Print:
            return QStringLiteral("Print");
        case Qt::Key_Pause:
            return QStringLiteral("Pause");
        case Qt::Key_Minus:
            return QStringLiteral("minus");
        case Qt::Key_Equal:
            return QStringLiteral("equal");
        case Qt::Key_Comma:
            return QStringLiteral("comma");
        case Qt::Key_Period:
            return QStringLiteral("period");
        case Qt::Key_Slash:
            return QStringLiteral("slash");
        case Qt::Key_Semicolon:
            return QStringLiteral("semicolon");
        case Qt::Key_Apostrophe:
            return QStringLiteral("apostrophe");
        case Qt::Key_BracketLeft:
            return QStringLiteral("bracketleft");
        case Qt::Key_BracketRight:
            return QStringLiteral("bracketright");
        case Qt::Key_Backslash:
            return QStringLiteral("backslash");
        case Qt::Key_QuoteLeft:
            return QStringLiteral("grave");
        default:
            return QString();
    }
}

}  // namespace

PortalGlobalShortcut::PortalGlobalShortcut(const QDBusConnection& bus, QObject* parent,
                                           int answerWaitMs)
    : GlobalShortcut(parent), m_bus(bus), m_answerWaitMs(answerWaitMs) {
    registerPortalShortcutTypes();
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
                  SLOT(onActivated(QDBusMessage)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ShortcutsChanged"), this,
                  SLOT(onShortcutsChanged(QDBusMessage)));
}

PortalGlobalShortcut::~PortalGlobalShortcut() {
    closeSession();
}

QString PortalGlobalShortcut::triggerFor(const QKeySequence& sequence) {
    if (sequence.count() != 1) {
        return QString();
    }
    const QKeyCombination combination = sequence[0];
    const QString key = triggerKeyName(combination.key());
    if (key.isEmpty()) {
        return QString();
    }
    QStringList parts;
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    if (modifiers & Qt::ControlModifier) {
        parts << QStringLiteral("CTRL");
    }
    if (modifiers & Qt::AltModifier) {
        parts << QStringLiteral("ALT");
    }
    if (modifiers & Qt::ShiftModifier) {
        parts << QStringLiteral("SHIFT");
    }
    if (modifiers & Qt::MetaModifier) {
        parts << QStringLiteral("LOGO");
    }
    parts << key;
    return parts.join(QLatin1Char('+'));
}

bool PortalGlobalShortcut::grabForDesktop(const QKeySequence& sequence) {
    if (m_busy) {
        // A request is open and its answer awaited; a second one would cross it.
        qWarning() << "hot key change while the portal has not answered the last one";
        m_sequence = sequence;
        return false;
    }
    if (m_bound && !m_session.isEmpty() && sequence == m_boundSequence) {
        m_sequence = sequence;
        m_muted = false;
        return true;
    }
    m_sequence = sequence;
    closeSession();
    const QString trigger = triggerFor(sequence);
    if (trigger.isEmpty()) {
        return false;
    }
    QString why;
    if (!portalOffersShortcuts(&why)) {
        qInfo() << "no global hot keys:" << why;
        return false;
    }
    m_busy = true;
    const bool bound = openSession() && bind(trigger);
    m_busy = false;
    return bound;
}

void PortalGlobalShortcut::releaseAndRemember(const QKeySequence& sequence) {
    if (m_bound && sequence == m_boundSequence) {
        m_sequence = sequence;
        m_muted = true;
        return;
    }
    m_sequence = sequence;
    closeSession();
}

bool PortalGlobalShortcut::portalOffersShortcuts(QString* why) const {
    if (!m_bus.isConnected()) {
        *why = QStringLiteral("no session bus");
        return false;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kInterface << QStringLiteral("version");
    const QDBusMessage reply = m_bus.call(get, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        *why = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
        return false;
    }
    return true;
}

bool PortalGlobalShortcut::openSession() {
    const QString token = nextToken();
    PortalRequest request(m_bus, kService, token, nullptr);
    QDBusMessage create = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                         QStringLiteral("CreateSession"));
    create << QVariantMap{{QStringLiteral("handle_token"), token},
                          {QStringLiteral("session_handle_token"), nextToken()}};
    const QDBusMessage reply = m_bus.call(create, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qWarning() << "portal session not created:" << reply.errorMessage();
        return false;
    }
    request.follow(reply.arguments().constFirst().value<QDBusObjectPath>().path());
    const std::optional<PortalRequest::Answer> answer = request.wait(m_answerWaitMs);
    if (!answer || answer->response != 0) {
        qWarning() << "portal session refused or not answered";
        return false;
    }
    const QVariant handle = answer->results.value(QStringLiteral("session_handle"));
    m_session = handle.canConvert<QDBusObjectPath>() && handle.userType() != QMetaType::QString
                    ? handle.value<QDBusObjectPath>().path()
                    : handle.toString();
    return !m_session.isEmpty();
}

bool PortalGlobalShortcut::bind(const QString& trigger) {
    const QString token = nextToken();
    auto* request = new PortalRequest(m_bus, kService, token, this);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                       QStringLiteral("BindShortcuts"));
    const QString text = description().isEmpty() ? id() : description();
    const PortalShortcutList shortcuts{
        {id(),
         {{QStringLiteral("description"), text}, {QStringLiteral("preferred_trigger"), trigger}}}};
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariant::fromValue(shortcuts)
         << QString() << QVariantMap{{QStringLiteral("handle_token"), token}};
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qWarning() << "portal did not take the hot key:" << reply.errorMessage();
        delete request;
        return false;
    }
    request->follow(reply.arguments().constFirst().value<QDBusObjectPath>().path());
    const std::optional<PortalRequest::Answer> answer = request->wait(m_answerWaitMs);
    if (answer) {
        delete request;
        applyBindAnswer(answer->response, answer->results);
        return holdsKey();
    }
    // The desktop is still asking the user; the answer is told when it comes.
    m_pendingBind = request;
    connect(request, &PortalRequest::answered, this,
            [this, request](uint response, const QVariantMap& results) {
                request->deleteLater();
                applyBindAnswer(response, results);
                reportRegistration(holdsKey());
            });
    return false;
}

void PortalGlobalShortcut::applyBindAnswer(uint response, const QVariantMap& results) {
    m_bound = false;
    if (response == 0) {
        const PortalShortcutList bound =
            portalShortcutsFrom(results.value(QStringLiteral("shortcuts")));
        for (const PortalShortcutEntry& entry : bound) {
            m_bound = m_bound || entry.id == id();
        }
    }
    if (m_bound) {
        m_boundSequence = m_sequence;
    } else {
        qInfo() << "hot key" << id() << "not bound, portal response" << response;
    }
}

void PortalGlobalShortcut::closeSession() {
    delete m_pendingBind.data();
    m_bound = false;
    m_muted = false;
    m_boundSequence = QKeySequence();
    if (m_session.isEmpty()) {
        return;
    }
    const QDBusMessage close = QDBusMessage::createMethodCall(
        kService, m_session, QStringLiteral("org.freedesktop.portal.Session"),
        QStringLiteral("Close"));
    // Nothing to do if it fails: the portal ends the session anyway when this program leaves.
    m_bus.call(close, QDBus::NoBlock);
    m_session.clear();
}

QString PortalGlobalShortcut::nextToken() {
    return QStringLiteral("zelk%1_%2")
        .arg(QRandomGenerator::global()->generate())
        .arg(++m_tokenCount);
}

void PortalGlobalShortcut::onActivated(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 2 || m_session.isEmpty() || m_muted) {
        return;
    }
    const QString session = arguments.at(0).value<QDBusObjectPath>().path();
    if (session == m_session && arguments.at(1).toString() == id()) {
        emit activated();
    }
}

void PortalGlobalShortcut::onShortcutsChanged(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 2 || m_session.isEmpty() ||
        arguments.at(0).value<QDBusObjectPath>().path() != m_session) {
        return;
    }
    bool listed = false;
    for (const PortalShortcutEntry& entry : portalShortcutsFrom(arguments.at(1))) {
        listed = listed || entry.id == id();
    }
    if (listed == m_bound) {
        return;
    }
    m_bound = listed;
    m_boundSequence = listed ? m_sequence : QKeySequence();
    reportRegistration(holdsKey());
}
