#include "commands/CommandDispatcher.h"
#include "commands/CommandTable.h"
#include "commands/SettingsCommands.h"
#include "commands/SettingsHost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using Settings = QMap<QString, QString>;

namespace {

// Records what the settings commands asked of the program.
class FakeSettingsHost : public SettingsHost {
public:
    QMap<QString, QString> values;
    QStringList registeredHotKeys;
    QStringList actions;

    QMap<QString, QString> clientValues() const override { return values; }
    bool hotKeyRegistered(const QString& key) const override {
        return registeredHotKeys.contains(key);
    }
    void hideWindow() override { actions << QStringLiteral("hide"); }
    void closeApplication() override { actions << QStringLiteral("close"); }
};

}  // namespace

// The settings commands through the command table, against a stand-in for the program.
class SettingsCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void getConfWithoutSettingsFails();
    void getConfReportsEverySettingWithHotKeyFlags_data();
    void getConfReportsEverySettingWithHotKeyFlags();
    void closeAppFollowsCloseFunc_data();
    void closeAppFollowsCloseFunc();

private:
    FakeSettingsHost m_host;
    std::unique_ptr<SettingsCommands> m_commands;
    std::unique_ptr<CommandDispatcher> m_dispatcher;
};

void SettingsCommandsTest::init() {
    m_host = FakeSettingsHost();
    m_commands = std::make_unique<SettingsCommands>(m_host);
    m_dispatcher = std::make_unique<CommandDispatcher>();
    registerCommandTable(*m_dispatcher, *m_commands);
}

void SettingsCommandsTest::getConfWithoutSettingsFails() {
    const CommandReply reply = m_dispatcher->dispatchRequest(R"({"funcname":"getConf"})");
    QCOMPARE(reply.kind, CommandReply::Kind::Failure);
    QCOMPARE(reply.text, QStringLiteral("cant find conf.xml"));
}

void SettingsCommandsTest::getConfReportsEverySettingWithHotKeyFlags_data() {
    QTest::addColumn<QStringList>("registered");
    QTest::addColumn<QString>("showConf");
    QTest::addColumn<QString>("testTool");

    QTest::newRow("no hot key") << QStringList() << QStringLiteral("Ctrl+F9,") + QChar(0)
                                << QStringLiteral("Ctrl+F10,") + QChar(0);
    QTest::newRow("showConf registered")
        << QStringList{"showConf"} << QStringLiteral("Ctrl+F9,") + QChar(1)
        << QStringLiteral("Ctrl+F10,") + QChar(0);
    QTest::newRow("both registered")
        << QStringList{"showConf", "testTool"} << QStringLiteral("Ctrl+F9,") + QChar(1)
        << QStringLiteral("Ctrl+F10,") + QChar(1);
}

void SettingsCommandsTest::getConfReportsEverySettingWithHotKeyFlags() {
    QFETCH(QStringList, registered);
    QFETCH(QString, showConf);
    QFETCH(QString, testTool);

    m_host.values = {{"showConf", "Ctrl+F9"}, {"testTool", "Ctrl+F10"}, {"language", "en"}};
    m_host.registeredHotKeys = registered;
    const CommandReply reply = m_dispatcher->dispatchRequest(R"({"funcname":"getConf"})");
    QCOMPARE(reply.kind, CommandReply::Kind::Success);
    const QJsonArray array = QJsonDocument::fromJson(reply.text.toUtf8()).array();
    QCOMPARE(array.size(), 1);
    const QJsonObject settings = array.first().toObject();
    QCOMPARE(settings.size(), 3);
    QCOMPARE(settings.value("showConf").toString(), showConf);
    QCOMPARE(settings.value("testTool").toString(), testTool);
    QCOMPARE(settings.value("language").toString(), QStringLiteral("en"));
}

void SettingsCommandsTest::closeAppFollowsCloseFunc_data() {
    QTest::addColumn<Settings>("values");
    QTest::addColumn<QStringList>("actions");

    QTest::newRow("closeapp ends the program")
        << Settings{{"closeFunc", "closeapp"}} << QStringList{"close"};
    QTest::newRow("anything else hides the window")
        << Settings{{"closeFunc", "minimize"}} << QStringList{"hide"};
    QTest::newRow("an empty value hides the window")
        << Settings{{"closeFunc", ""}} << QStringList{"hide"};
    QTest::newRow("no closeFunc does nothing") << Settings{{"language", "en"}} << QStringList();
}

void SettingsCommandsTest::closeAppFollowsCloseFunc() {
    QFETCH(Settings, values);
    QFETCH(QStringList, actions);

    m_host.values = values;
    const CommandReply reply = m_dispatcher->dispatchRequest(R"({"funcname":"closeApp"})");
    QCOMPARE(reply.kind, CommandReply::Kind::Success);
    QCOMPARE(reply.text, QStringLiteral("modify conf sucess"));
    QCOMPARE(m_host.actions, actions);
}

QTEST_GUILESS_MAIN(SettingsCommandsTest)
#include "tst_settingscommands.moc"
