// The show/hide hot key on Wayland end to end: the real client under a headless weston, on a
// session bus of the test's own where the real xdg-desktop-portal has the test backend behind
// its GlobalShortcuts. The key binds through the portal, and the portal's Activated toggles the
// popup.
#include "BuiltClientAppDir.h"
#include "ClientAppDir.h"
#include "ClientTestMacros.h"
#include "PagePerson.h"
#include "RunningClient.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "portal/TestPortalBus.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

namespace {

constexpr int kPopupMs = 30000;

// The shipped conf.xml with the two hot keys set.
QByteArray confWithHotKeys(const QString& showConf, const QString& testTool) {
    // Loads the shipped conf.xml and, for each of the two names, sets the value of that attribute
    // on the <client> element. A name with no such attribute leaves the text unchanged. For
    // example, showConf "Ctrl+Alt+H" replaces whatever value the file held, and an empty testTool
    // clears that value to "".
    QString text = QString::fromUtf8(readFile(QStringLiteral(DEFAULT_CONF_PATH)));
    for (const auto& [name, value] : {std::pair{QStringLiteral("showConf"), showConf},
                                      {QStringLiteral("testTool"), testTool}}) {
        const QRegularExpression attribute(
            QStringLiteral("(<client\\b[^>]*\\s%1=\")[^\"]*(\")").arg(name));
        text.replace(attribute, QStringLiteral("\\1%1\\2").arg(value));
    }
    return text.toUtf8();
}

// The character after the comma in a reported setting is the registration flag: code 1 when the
// binding took, code 0 when it did not.
QString flag(bool registered) {
    return QString(QChar(registered ? 1 : 0));
}

// getConf answers with a "text" that is itself a JSON array, and its first object maps each
// setting to "sequence,flag". For example, it gives "Ctrl+Alt+H," followed by the code-1
// character.
QString reportedSetting(RunningClient& client, const QString& key) {
    const QJsonObject conf = client.ask({{"funcname", "getConf"}});
    return QJsonDocument::fromJson(conf.value("text").toString().toUtf8())
        .array()
        .at(0)
        .toObject()
        .value(key)
        .toString();
}

// The pages the client's engine shows: the main window's, and the popup's while it is open; -1
// when the engine's DevTools list cannot be read.
int openPages(RunningClient& client) {
    // Counts the popup through the engine's DevTools target list. When the popup is open there is
    // one more target of type "page" than when it is shut.
    QNetworkAccessManager network;
    // Bypasses any proxy from the environment, so the request to the loopback DevTools port goes
    // straight to the engine.
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(client.dir().devtoolsPort())));
    // The transfer timeout makes a request that never gets an answer finish with an error after
    // ten seconds, so the local loop below cannot wait forever.
    request.setTransferTimeout(10000);
    QNetworkReply* reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Blocks until the reply finishes, which makes the check synchronous and lets
    // QTRY_COMPARE_WITH_TIMEOUT poll it.
    loop.exec();
    // deleteLater only takes effect once control returns to an event loop, so the reply can still
    // be read below.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        return -1;
    }
    int pages = 0;
    for (const QJsonValue& target : QJsonDocument::fromJson(reply->readAll()).array()) {
        pages += target.toObject().value("type").toString() == QLatin1String("page") ? 1 : 0;
    }
    return pages;
}

}  // namespace

class PortalHotKeyTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void theShowKeyBindsThroughThePortalAtStart();
    void activationFromThePortalTogglesThePopup();
    void aNewKeyFromThePageRebinds();
    void aDismissedKeyIsReportedNotRegistered();
    void thePageTellsTheCommandToBindInTheDesktop();

private:
    // Owns the private session bus and its portal. It is reset after the client, so the client
    // never runs without its bus.
    std::unique_ptr<TestPortalBus> m_bus;
    std::unique_ptr<RunningClient> m_client;
};

// Order matters: the bus must be up before its address goes into the environment, and the
// environment must be set before the client starts, because the client inherits it.
void PortalHotKeyTest::initTestCase() {
    QVERIFY2(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"), "runs under with-weston");
    m_bus = std::make_unique<TestPortalBus>(TestPortalBus::Portal::WithShortcuts);
    QVERIFY2(m_bus->start(), qPrintable(m_bus->error()));
    // The client takes its environment from this process.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8());
    ClientAppDir::Options options;
    // Only the show key is set at start, so the start-up binding can be checked on its own. The
    // test-tool key starts empty.
    options.confXml = confWithHotKeys(QStringLiteral("Ctrl+Alt+H"), QString());
    m_client = std::make_unique<RunningClient>(builtClientAppDir(options));
    START_CLIENT(*m_client);
}

void PortalHotKeyTest::cleanup() {
    if (m_client && QTest::currentTestFailed()) {
        qWarning().noquote() << "client output:\n" << m_client->output().right(4000);
    }
}

// The client goes down first, while the bus it talks to still exists.
void PortalHotKeyTest::cleanupTestCase() {
    m_client.reset();
    m_bus.reset();
}

// The portal side names the trigger in its own spelling, "CTRL+ALT+h", while the setting keeps the
// form the user gave, "Ctrl+Alt+H".
void PortalHotKeyTest::theShowKeyBindsThroughThePortalAtStart() {
    QVERIFY(m_bus->control(QStringLiteral("BoundTriggers"))
                .toStringList()
                .contains(QStringLiteral("CTRL+ALT+h")));
    QCOMPARE(reportedSetting(*m_client, QStringLiteral("showConf")),
             QStringLiteral("Ctrl+Alt+H,") + flag(true));
}

// Each Activate toggles the popup, so one activation adds a page and a second removes it again.
// The count read first is the baseline.
void PortalHotKeyTest::activationFromThePortalTogglesThePopup() {
    const int pages = openPages(*m_client);
    QVERIFY(pages >= 1);
    QVERIFY(m_bus->control(QStringLiteral("Activate"), {QStringLiteral("showConf")}).toBool());
    QTRY_COMPARE_WITH_TIMEOUT(openPages(*m_client), pages + 1, kPopupMs);
    QVERIFY(m_bus->control(QStringLiteral("Activate"), {QStringLiteral("showConf")}).toBool());
    QTRY_COMPARE_WITH_TIMEOUT(openPages(*m_client), pages, kPopupMs);
}

void PortalHotKeyTest::aNewKeyFromThePageRebinds() {
    const QJsonObject reply = m_client->ask(
        {{"funcname", "setConf"}, {"confKey", "showConf"}, {"confValue", "Ctrl+Alt+J"}});
    // The reply is the flag alone, as in a setConf from the page.
    COMPARE_RECORD(reply, successRecord(flag(true)));
    // The newest binding is the last entry, so a rebind is expected to append the new trigger.
    QCOMPARE(m_bus->control(QStringLiteral("BoundTriggers")).toStringList().last(),
             QStringLiteral("CTRL+ALT+j"));
    // The new binding answers.
    const int pages = openPages(*m_client);
    QVERIFY(m_bus->control(QStringLiteral("Activate"), {QStringLiteral("showConf")}).toBool());
    QTRY_COMPARE_WITH_TIMEOUT(openPages(*m_client), pages + 1, kPopupMs);
    QVERIFY(m_bus->control(QStringLiteral("Activate"), {QStringLiteral("showConf")}).toBool());
    QTRY_COMPARE_WITH_TIMEOUT(openPages(*m_client), pages, kPopupMs);
}

// From here on, the test portal turns down every bind request, and this answer stays in place for
// the later tests. The key is still kept, but it is reported with flag 0.
void PortalHotKeyTest::aDismissedKeyIsReportedNotRegistered() {
    QVERIFY(m_bus->control(QStringLiteral("SetBindAnswer"), {QStringLiteral("dismiss")}).isValid());
    const QJsonObject reply = m_client->ask(
        {{"funcname", "setConf"}, {"confKey", "testTool"}, {"confValue", "Ctrl+Alt+T"}});
    COMPARE_RECORD(reply, successRecord(flag(false)));
    QCOMPARE(reportedSetting(*m_client, QStringLiteral("testTool")),
             QStringLiteral("Ctrl+Alt+T,") + flag(false));
}

void PortalHotKeyTest::thePageTellsTheCommandToBindInTheDesktop() {
    // Sets the dismiss answer again so that this test does not depend on the one before it.
    QVERIFY(m_bus->control(QStringLiteral("SetBindAnswer"), {QStringLiteral("dismiss")}).isValid());
    // A fresh page, so the settings it shows are the client's now.
    m_client->page().evaluate(QStringLiteral("window.beforeReload = true; location.reload()"));
    // The reload clears window.beforeReload, so its absence, together with readyState complete,
    // marks the fresh document.
    Person p(m_client->page(), Person::Scroll::Nearest);
    QVERIFY2(m_client->page().waitFor("!window.beforeReload && document.readyState === 'complete'",
                                      kPopupMs),
             qPrintable(m_client->page().lastError()));
    // The status and desktop fields checked below are on the settings tab.
    QVERIFY2(p.click("#tab-settings"), qPrintable(m_client->page().lastError()));
    // The key the portal bound: no word of the desktop's settings.
    QVERIFY2(p.waitForText("#set-showConf-status", "^Registered$"),
             qPrintable(p.text("#set-showConf-status") + m_client->page().lastError()));
    // For a key the portal bound, the hint about binding the command in the desktop stays hidden.
    QCOMPARE(m_client->page().evaluate("document.getElementById('set-showConf-desktop').hidden"),
             QJsonValue(true));

    // Ctrl+Alt+U in the test-tool field; the portal's user turns it down.
    QVERIFY(p.click("#set-testTool"));
    // Types U into the focused test-tool field. The comment above gives the chord as Ctrl+Alt+U.
    QVERIFY(p.press(Key{"u", "KeyU", 85, 3}));
    QVERIFY2(p.waitForText("#set-testTool-status", "^Not registered"),
             qPrintable(p.text("#set-testTool-status")));
    // For a key the portal turned down, the desktop hint is shown, and it carries the command line
    // that runs the test tool.
    QCOMPARE(m_client->page().evaluate("document.getElementById('set-testTool-desktop').hidden"),
             QJsonValue(false));
    QVERIFY2(p.text("#set-testTool-desktop").contains(QStringLiteral("zelk --test-tool")),
             qPrintable(p.text("#set-testTool-desktop")));
}

ZELK_GUI_TEST_MAIN(PortalHotKeyTest)
#include "tst_portalhotkey.moc"
