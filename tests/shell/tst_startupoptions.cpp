// The command line as the client reads it before the application object exists, and the desktop
// entry's actions, which must name options the client knows.

#include "shell/InstanceProtocol.h"
#include "shell/StartupOptions.h"

#include <QFile>
#include <QMap>
#include <QtTest>
#include <vector>

namespace {

// Builds a real argv as main would get it: the program name first, then each argument in local
// 8-bit encoding. argv points into the byte arrays held by bytes, so bytes must stay unchanged
// until parse returns.
StartupOptions parsed(const QStringList& arguments) {
    QList<QByteArray> bytes{QByteArrayLiteral("zelk")};
    for (const QString& argument : arguments) {
        bytes << argument.toLocal8Bit();
    }
    std::vector<char*> argv;
    for (QByteArray& argument : bytes) {
        argv.push_back(argument.data());
    }
    // argv[argc] is null as in a real main, and the count passed leaves it out.
    argv.push_back(nullptr);
    return StartupOptions::parse(int(bytes.size()), argv.data());
}

}  // namespace

class StartupOptionsTest : public QObject {
    Q_OBJECT

private slots:
    void instanceAction_data();
    void instanceAction();
    void actionsTravelAsCommandsTheInstanceKnows_data();
    void actionsTravelAsCommandsTheInstanceKnows();
    void desktopEntryActionsRunKnownOptions();
};

void StartupOptionsTest::instanceAction_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("action");

    // When no exact action option is given, the action falls back to "show".
    QTest::newRow("plain start shows the window") << QStringList() << "show";
    QTest::newRow("autostart is still a plain start") << QStringList{"-autostart"} << "show";
    QTest::newRow("toggle the popup") << QStringList{"--toggle-popup"} << "toggle-popup";
    QTest::newRow("test tool") << QStringList{"--test-tool"} << "test-tool";
    // When two action options appear, the later one wins.
    QTest::newRow("the last action counts")
        << QStringList{"--test-tool", "--toggle-popup"} << "toggle-popup";
    QTest::newRow("beside the log level")
        << QStringList{"--log-severity=error", "--test-tool"} << "test-tool";
    // Only the exact double-dash spelling counts, so both "--toggle-popup=1" and "-toggle-popup"
    // fall back to "show".
    QTest::newRow("a near miss is no action") << QStringList{"--toggle-popup=1"} << "show";
    QTest::newRow("single dash is no action") << QStringList{"-toggle-popup"} << "show";
}

void StartupOptionsTest::instanceAction() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, action);
    QCOMPARE(parsed(arguments).instanceAction, action);
}

void StartupOptionsTest::actionsTravelAsCommandsTheInstanceKnows_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("show") << "show" << QByteArray("CMD:show;");
    QTest::newRow("toggle-popup") << "toggle-popup" << QByteArray("CMD:toggle-popup;");
    QTest::newRow("test-tool") << "test-tool" << QByteArray("CMD:test-tool;");
}

void StartupOptionsTest::actionsTravelAsCommandsTheInstanceKnows() {
    QFETCH(QString, action);
    QFETCH(QByteArray, command);
    // Each action must be accepted by the protocol, encoded as "CMD:<action>;" and decoded back to
    // the same name.
    QVERIFY(InstanceProtocol::isKnownAction(action));
    QCOMPARE(InstanceProtocol::actionCommand(action), command);
    // What the running instance reads back from the channel.
    QByteArray buffer = command;
    // The test expects the trailing ';' to close the single command, so the whole buffer comes
    // back as exactly one piece.
    const QStringList pieces = InstanceProtocol::takeCompletePieces(&buffer);
    QCOMPARE(pieces.size(), 1);
    QCOMPARE(InstanceProtocol::commandName(pieces.first()), std::optional<QString>(action));
}

void StartupOptionsTest::desktopEntryActionsRunKnownOptions() {
    // DESKTOP_ENTRY_PATH is a macro supplied by the build.
    QFile file(QStringLiteral(DESKTOP_ENTRY_PATH));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    // group name -> key -> value
    QMap<QString, QMap<QString, QString>> groups;
    QString group;
    // A minimal desktop-entry reader. A "[Group]" line sets the current group, and a "key=value"
    // line is filed under it, split at the first '='. Lines with no '=' or a leading '=' are
    // skipped, and keys that come before any header go under the empty group name.
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
        } else if (const qsizetype equals = line.indexOf(QLatin1Char('=')); equals > 0) {
            groups[group].insert(line.left(equals), line.mid(equals + 1));
        }
    }

    // Actions is a ';'-separated list whose trailing ';' leaves an empty part, which is dropped;
    // for example "toggle-popup;test-tool;" gives two names, and their order must match.
    const QStringList actions = groups.value(QStringLiteral("Desktop Entry"))
                                    .value(QStringLiteral("Actions"))
                                    .split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QCOMPARE(actions, (QStringList{"toggle-popup", "test-tool"}));
    for (const QString& action : actions) {
        const QMap<QString, QString> keys =
            groups.value(QStringLiteral("Desktop Action ") + action);
        QVERIFY2(!keys.value(QStringLiteral("Name")).isEmpty(), qPrintable(action));
        QStringList command =
            keys.value(QStringLiteral("Exec")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QVERIFY2(!command.isEmpty(), qPrintable(action));
        // The program name is taken off because parsed supplies its own.
        QCOMPARE(command.takeFirst(), QStringLiteral("zelk"));
        // The action runs the option of the same name, which the client takes for that action.
        QCOMPARE(parsed(command).instanceAction, action);
    }
}

// Runs the tests without creating a GUI application object.
QTEST_GUILESS_MAIN(StartupOptionsTest)
#include "tst_startupoptions.moc"
