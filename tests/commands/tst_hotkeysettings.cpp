// The hot-key settings end to end: the real client in a private application directory under the
// test's own X server, its page driven over the DevTools protocol, and another X client standing
// for the program the user types into. A key that types is never taken from that program.
#include "BuiltClientAppDir.h"
#include "ClientAppDir.h"
#include "ClientTestMacros.h"
#include "OtherX11Client.h"
#include "RunningClient.h"
#include "TestEnvironment.h"
#include "TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

namespace {

const QString kConf = QStringLiteral("Resources/profiles/conf.xml");
constexpr int kKeyTimeoutMs = 10000;

// The shipped conf.xml with one attribute of <client> replaced.
QByteArray confWith(const QString& name, const QString& value) {
    QString text = QString::fromUtf8(readFile(QStringLiteral(DEFAULT_CONF_PATH)));
    const QRegularExpression attribute(QStringLiteral("(<client\\b[^>]*\\s%1=\")[^\"]*(\")")
                                           .arg(QRegularExpression::escape(name)));
    text.replace(attribute, QStringLiteral("\\1%1\\2").arg(value));
    return text.toUtf8();
}

std::unique_ptr<RunningClient> clientWith(const QByteArray& conf) {
    ClientAppDir::Options options;
    options.confXml = conf;
    return std::make_unique<RunningClient>(builtClientAppDir(options));
}

// The one-character flag of a hot key: code 1 registered, code 0 not.
QString flag(bool registered) {
    return QString(QChar(registered ? 1 : 0));
}

QJsonObject setConf(const QString& key, const QString& value) {
    return {{"funcname", "setConf"}, {"confKey", key}, {"confValue", value}};
}

// The value getConf reports for a setting.
QString reportedSetting(RunningClient& client, const QString& key) {
    const QJsonObject conf = client.ask({{"funcname", "getConf"}});
    return QJsonDocument::fromJson(conf.value("text").toString().toUtf8())
        .array()
        .at(0)
        .toObject()
        .value(key)
        .toString();
}

bool xdotoolKey(const QString& keys) {
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}) == 0;
}

// What the focused program sees of the typed key, then of a marker key typed after it.
QStringList pressesSeenBy(OtherX11Client& program, const QString& typed) {
    if (!xdotoolKey(typed) || !xdotoolKey(QStringLiteral("z"))) {
        return {QStringLiteral("<xdotool failed>")};
    }
    QStringList pressed;
    for (const std::string& key : program.keysPressedUntil("z", kKeyTimeoutMs)) {
        pressed << QString::fromStdString(key);
    }
    return pressed;
}

}  // namespace

#define COMPARE_RECORD(actual, expected) QCOMPARE(compactJson(actual), compactJson(expected))

class HotKeySettingsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void setConfRegistersOnlyKeysThatTypeNothing_data();
    void setConfRegistersOnlyKeysThatTypeNothing();
    void aKeyThatTypesInConfXmlIsNotTakenAtStart();

private:
    std::unique_ptr<RunningClient> m_client;
    std::unique_ptr<RunningClient> m_caseClient;
};

void HotKeySettingsTest::initTestCase() {
    m_client = clientWith(confWith(QStringLiteral("testTool"), QString()));
    START_CLIENT(*m_client);
}

void HotKeySettingsTest::cleanup() {
    if (QTest::currentTestFailed()) {
        qWarning().noquote() << "client output:\n" << m_client->output().right(4000);
        if (m_caseClient) {
            qWarning().noquote() << "case client output:\n" << m_caseClient->output().right(4000);
        }
    }
    m_caseClient.reset();
}

void HotKeySettingsTest::setConfRegistersOnlyKeysThatTypeNothing_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<QString>("typed");  // as xdotool names it; empty: not typed
    QTest::addColumn<QStringList>("seen");

    QTest::newRow("testTool, a letter") << "testTool"
                                        << "A" << false << "a" << QStringList{"a", "z"};
    QTest::newRow("showConf, a letter") << "showConf"
                                        << "A" << false << "a" << QStringList{"a", "z"};
    QTest::newRow("testTool, Shift+letter")
        << "testTool"
        << "Shift+A" << false << "shift+a" << QStringList{"Shift_L", "a", "z"};
    QTest::newRow("testTool, a digit") << "testTool"
                                       << "1" << false << "1" << QStringList{"1", "z"};
    QTest::newRow("testTool, Space") << "testTool"
                                     << "Space" << false << "space" << QStringList{"space", "z"};
    // The keys a hot key may be: the client takes them, so the program sees only the modifiers
    // and the marker.
    QTest::newRow("testTool, Ctrl+Alt+letter")
        << "testTool"
        << "Ctrl+Alt+T" << true << "ctrl+alt+t" << QStringList{"Control_L", "Alt_L", "z"};
    QTest::newRow("testTool, a function key") << "testTool"
                                              << "F9" << true << "F9" << QStringList{"z"};
}

void HotKeySettingsTest::setConfRegistersOnlyKeysThatTypeNothing() {
    QFETCH(QString, key);
    QFETCH(QString, sequence);
    QFETCH(bool, registered);
    QFETCH(QString, typed);
    QFETCH(QStringList, seen);
    RunningClient& client = *m_client;

    // The reply to the page is the flag alone: one character of code 0 when not registered.
    COMPARE_RECORD(client.ask(setConf(key, sequence)), successRecord(flag(registered)));
    QCOMPARE(reportedSetting(client, key), sequence + QLatin1Char(',') + flag(registered));
    // Kept as asked, registered or not.
    QVERIFY(readFile(client.dir().path() + QLatin1Char('/') + kConf)
                .contains(QStringLiteral(" %1=\"%2\"").arg(key, sequence).toUtf8()));

    OtherX11Client program;
    QVERIFY(program.takeKeyboardFocus());
    QCOMPARE(pressesSeenBy(program, typed), seen);

    // Cleared again, so the next row starts with the key free.
    COMPARE_RECORD(client.ask(setConf(key, QString())), successRecord(flag(false)));
}

void HotKeySettingsTest::aKeyThatTypesInConfXmlIsNotTakenAtStart() {
    m_caseClient = clientWith(confWith(QStringLiteral("testTool"), QStringLiteral("A")));
    START_CLIENT(*m_caseClient);
    QCOMPARE(reportedSetting(*m_caseClient, QStringLiteral("testTool")),
             QStringLiteral("A,") + flag(false));

    OtherX11Client program;
    QVERIFY(program.takeKeyboardFocus());
    QCOMPARE(pressesSeenBy(program, QStringLiteral("a")), (QStringList{"a", "z"}));
}

ZELK_GUI_TEST_MAIN(HotKeySettingsTest)
#include "tst_hotkeysettings.moc"
