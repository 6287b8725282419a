/*
 * Drives the settings commands as JSON requests through a CommandDispatcher that
 * registerCommandTable has bound to SettingsCommands. Fake host, autostart entry, mouse settings
 * and keyboard recorder stand in for the program and the desktop. Each test sends a request built
 * by request() and checks the reply's kind and text together with what the fakes recorded: stored
 * values, the rewritten conf text, save counts and the host's action list. init() rebuilds all
 * fakes, the recorder, the commands and the dispatcher before each test row, so no state leaks
 * from one row to the next.
 */
#include "FakeSettingsHost.h"
#include "automation/MacroRecorder.h"
#include "commands/CommandDispatcher.h"
#include "commands/CommandTable.h"
#include "commands/SettingsCommands.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using Settings = QMap<QString, QString>;

namespace {

// Starting conf.xml text; setConf must rewrite one attribute in it and keep the rest, including
// the conf element, and the failure rows compare against it unchanged.
const QString kConf = QStringLiteral(
    "<?xml version=\"1.0\"?>\n<root>\n\t<client autoStart=\"false\" showConf=\"\" testTool=\"\" "
    "closeFunc=\"closeapp\" language=\"en\" />\n\t<conf name=\"KRV-K1\" />\n</root>\n");

// Builds the compact JSON text of a request: the members become object fields and funcname is
// inserted last, so a member named funcname would be overwritten; for example request("goback")
// gives {"funcname":"goback"}.
QString request(const QString& funcname, const QVariantMap& members = {}) {
    QJsonObject object = QJsonObject::fromVariantMap(members);
    object.insert(QStringLiteral("funcname"), funcname);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

}  // namespace

// The settings commands through the command table, against stand-ins for the program and the
// desktop.
class SettingsCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void getConfWithoutSettingsFails();
    void getConfReportsEverySettingWithHotKeyFlags_data();
    void getConfReportsEverySettingWithHotKeyFlags();
    void setConf_data();
    void setConf();
    void setConfWithAnUnparsableFileKeepsTheValueInMemoryOnly();
    void closeAppFollowsCloseFunc_data();
    void closeAppFollowsCloseFunc();
    void commandsThatActAndAnswerAtOnce_data();
    void commandsThatActAndAnswerAtOnce();
    void mouseSettings_data();
    void mouseSettings();
    void mouseSettingTheDesktopRefusesFails();
    void fileDialogs_data();
    void fileDialogs();
    void recordingStartsAndStopsAndAlwaysAnswers_data();
    void recordingStartsAndStopsAndAlwaysAnswers();
    void suspendHotKeys_data();
    void suspendHotKeys();

private:
    // Every test goes through the dispatcher, so the command table's routing by funcname is
    // exercised along with the command itself.
    CommandReply send(const QString& funcname, const QVariantMap& members = {}) {
        return m_dispatcher->dispatchRequest(request(funcname, members));
    }

    FakeSettingsHost m_host;
    FakeAutostartEntry m_autostart;
    FakeMouseSettings m_mouse;
    FakeKeyboardRecorder m_keyboard;
    // Each macro item the recorder reports, kept as its four strings in call order; it stays empty
    // when nothing is recorded.
    QList<QStringList> m_items;
    // Held by pointer so init can rebuild them per row; declared after the fakes, so they are
    // destroyed first, dispatcher before commands before recorder, while the fakes they were built
    // from still exist.
    std::unique_ptr<MacroRecorder> m_recorder;
    std::unique_ptr<SettingsCommands> m_commands;
    std::unique_ptr<CommandDispatcher> m_dispatcher;
};

void SettingsCommandsTest::init() {
    // Fresh fakes per row; values and conf agree with kConf, and only Ctrl+Alt+K counts as a free
    // hot key sequence, which the setConf rows rely on.
    m_host = FakeSettingsHost();
    m_host.values = {{"autoStart", "false"},    {"showConf", ""},   {"testTool", ""},
                     {"closeFunc", "closeapp"}, {"language", "en"}, {"MacAddress", "aa"}};
    m_host.conf = kConf;
    m_host.freeHotKeySequences = {QStringLiteral("Ctrl+Alt+K")};
    m_autostart = FakeAutostartEntry();
    m_mouse = FakeMouseSettings();
    // The commands are dropped before the recorder they were built from, and the keyboard fake is
    // stopped and made watchable again, so a recording left by an earlier row does not carry over.
    m_commands.reset();
    m_recorder.reset();
    m_keyboard.stop();
    m_keyboard.watchable = true;
    m_items.clear();
    // The callback appends each reported item to m_items, which the recording tests count.
    m_recorder = std::make_unique<MacroRecorder>(
        m_keyboard, [this](const QString& a, const QString& b, const QString& c, const QString& d) {
            m_items << QStringList{a, b, c, d};
        });
    m_commands = std::make_unique<SettingsCommands>(
        m_host, [this] { return m_host.window(); }, m_host, m_autostart, m_mouse, *m_recorder);
    m_dispatcher = std::make_unique<CommandDispatcher>();
    registerCommandTable(*m_dispatcher, *m_commands);
}

void SettingsCommandsTest::getConfWithoutSettingsFails() {
    m_host.values.clear();
    // With no settings at all, getConf fails with this exact text rather than answering an empty
    // object.
    const CommandReply reply = send("getConf");
    QCOMPARE(reply.kind, CommandReply::Kind::Failure);
    QCOMPARE(reply.text, QStringLiteral("cant find conf.xml"));
}

void SettingsCommandsTest::getConfReportsEverySettingWithHotKeyFlags_data() {
    QTest::addColumn<QStringList>("registered");
    QTest::addColumn<QString>("showConf");
    QTest::addColumn<QString>("testTool");

    // Each expected value is the hot key, a comma, then a single character: 0 when the key is not
    // registered with the host and 1 when it is. Only showConf and testTool get this suffix;
    // language comes back as stored.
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
    const CommandReply reply = send("getConf");
    QCOMPARE(reply.kind, CommandReply::Kind::Success);
    // One object, its members in key order, the flag written as the escape of its character.
    const QString start = QStringLiteral("[{\"language\":\"en\",\"showConf\":\"Ctrl+F9,\\u000");
    QVERIFY2(reply.text.startsWith(start), qPrintable(reply.text));
    // Parsed back, the escape becomes the control character again, so the comparisons below check
    // the flag itself.
    const QJsonArray array = QJsonDocument::fromJson(reply.text.toUtf8()).array();
    QCOMPARE(array.size(), 1);
    const QJsonObject settings = array.first().toObject();
    // Only the three stored settings appear; nothing else is added to the reply object.
    QCOMPARE(settings.size(), 3);
    QCOMPARE(settings.value("showConf").toString(), showConf);
    QCOMPARE(settings.value("testTool").toString(), testTool);
    QCOMPARE(settings.value("language").toString(), QStringLiteral("en"));
}

void SettingsCommandsTest::setConf_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("reply");  // "!" + text for a failure
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("autostart");
    QTest::addColumn<QStringList>("actions");

    QTest::newRow("known key") << "language"
                               << "de-DE"
                               << "modify conf sucess" << true << false << QStringList();
    // An unknown key fails, saves nothing and leaves both the values and the conf text as they
    // were.
    QTest::newRow("unknown key") << "colour"
                                 << "red"
                                 << "!can't find conf name" << false << false << QStringList();
    // Only the exact lower-case value true turns the autostart entry on; TRUE is still stored and
    // saved but leaves the entry off.
    QTest::newRow("autostart on") << "autoStart"
                                  << "true"
                                  << "modify conf sucess" << true << true << QStringList();
    QTest::newRow("autostart, other case is off")
        << "autoStart"
        << "TRUE"
        << "modify conf sucess" << true << false << QStringList();
    // Hot key rows answer with one character instead of text: 1 when the sequence is in the host's
    // free list (Ctrl+Alt+K from init) and 0 otherwise. Either way the value is stored, saved once
    // and a hot key action is recorded.
    QTest::newRow("hot key free") << "showConf"
                                  << "Ctrl+Alt+K" << QString(QChar(1)) << true << false
                                  << QStringList{"hot key showConf=Ctrl+Alt+K"};
    QTest::newRow("hot key taken") << "testTool"
                                   << "Ctrl+Alt+T" << QString(QChar(0)) << true << false
                                   << QStringList{"hot key testTool=Ctrl+Alt+T"};
}

void SettingsCommandsTest::setConf() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, reply);
    QFETCH(bool, saved);
    QFETCH(bool, autostart);
    QFETCH(QStringList, actions);

    const CommandReply answer = send("setConf", {{"confKey", key}, {"confValue", value}});
    // A leading ! marks a failure row; the rest of the string is the expected text.
    if (reply.startsWith('!')) {
        QCOMPARE(answer.kind, CommandReply::Kind::Failure);
        QCOMPARE(answer.text, reply.mid(1));
        QCOMPARE(m_host.conf, kConf);
        QVERIFY(!m_host.values.contains(key));
    } else {
        QCOMPARE(answer.kind, CommandReply::Kind::Success);
        QCOMPARE(answer.text, reply);
        QCOMPARE(m_host.values.value(key), value);
        // The new value must show up as the key's attribute in the rewritten conf text, e.g.
        // language="de-DE".
        QVERIFY2(m_host.conf.contains(QStringLiteral("%1=\"%2\"").arg(key, value)),
                 qPrintable(m_host.conf));
        // The rest of the file stays.
        QVERIFY(m_host.conf.contains(QStringLiteral("<conf name=\"KRV-K1\"")));
    }
    QCOMPARE(m_host.saves, saved ? 1 : 0);
    QCOMPARE(m_autostart.enabled, autostart);
    // The executable path is checked on both autoStart rows, including the one where the entry
    // stays off.
    if (key == QLatin1String("autoStart")) {
        QCOMPARE(m_autostart.executable, QStringLiteral("/opt/zelk/zelk"));
    }
    QCOMPARE(m_host.actions, actions);
}

// A conf text that cannot be parsed as XML still updates the value in memory, but nothing is saved
// and the request gets no answer at all (Kind::None).
void SettingsCommandsTest::setConfWithAnUnparsableFileKeepsTheValueInMemoryOnly() {
    m_host.conf = QStringLiteral("<root><client language=\"en\"");
    const CommandReply answer = send("setConf", {{"confKey", "language"}, {"confValue", "ja"}});
    QCOMPARE(answer.kind, CommandReply::Kind::None);
    QCOMPARE(m_host.values.value("language"), QStringLiteral("ja"));
    QCOMPARE(m_host.saves, 0);

    // A conf.xml that cannot be written is a failure, not a kept setting.
    init();
    m_host.saveSucceeds = false;
    const CommandReply unsaved = send("setConf", {{"confKey", "language"}, {"confValue", "ja"}});
    QCOMPARE(unsaved.kind, CommandReply::Kind::Failure);
    QCOMPARE(unsaved.text, QStringLiteral("can't write conf.xml"));
    // One save was attempted, and its failure became the reply.
    QCOMPARE(m_host.saves, 1);

    // An unwritable autostart folder changes nothing and is not reported.
    init();
    m_autostart.writable = false;
    const CommandReply autostart =
        send("setConf", {{"confKey", "autoStart"}, {"confValue", "true"}});
    QCOMPARE(autostart.kind, CommandReply::Kind::Success);
    QVERIFY(!m_autostart.enabled);
}

void SettingsCommandsTest::closeAppFollowsCloseFunc_data() {
    QTest::addColumn<Settings>("values");
    QTest::addColumn<bool>("trayShown");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("reply");

    // Every closeApp row expects the same answer text, so the reply does not reveal which action
    // ran.
    const QString kept = QStringLiteral("modify conf sucess");
    // Only the exact value closeapp closes; any other value, empty included, hides, and with no
    // closeFunc key no action is taken. Whether the tray is shown changes neither the action nor
    // the answer.
    QTest::newRow("closeapp ends the program")
        << Settings{{"closeFunc", "closeapp"}} << true << QStringList{"close"} << kept;
    QTest::newRow("anything else hides the window")
        << Settings{{"closeFunc", "minimize"}} << true << QStringList{"hide"} << kept;
    QTest::newRow("an empty value hides the window")
        << Settings{{"closeFunc", ""}} << true << QStringList{"hide"} << kept;
    QTest::newRow("no tray shown: the window is minimised, the answer stays")
        << Settings{{"closeFunc", "minimize"}} << false << QStringList{"hide"} << kept;
    QTest::newRow("no tray shown does not keep closeapp from ending the program")
        << Settings{{"closeFunc", "closeapp"}} << false << QStringList{"close"} << kept;
    QTest::newRow("no closeFunc does nothing")
        << Settings{{"language", "en"}} << true << QStringList() << kept;
}

void SettingsCommandsTest::closeAppFollowsCloseFunc() {
    QFETCH(Settings, values);
    QFETCH(bool, trayShown);
    QFETCH(QStringList, actions);
    QFETCH(QString, reply);

    m_host.values = values;
    m_host.trayShown = trayShown;
    const CommandReply answer = send("closeApp");
    QCOMPARE(answer.kind, CommandReply::Kind::Success);
    QCOMPARE(answer.text, reply);
    QCOMPARE(m_host.actions, actions);
    // The page learns from trayIconShown why the window went to the task bar.
    const CommandReply tray = send("trayIconShown");
    QCOMPARE(tray.kind, CommandReply::Kind::Success);
    QCOMPARE(tray.text, trayShown ? QStringLiteral("true") : QStringLiteral("false"));
}

void SettingsCommandsTest::commandsThatActAndAnswerAtOnce_data() {
    QTest::addColumn<QString>("funcname");
    QTest::addColumn<QVariantMap>("members");
    QTest::addColumn<bool>("window");
    QTest::addColumn<QString>("reply");  // empty: no answer
    QTest::addColumn<QStringList>("actions");

    QTest::newRow("checkUpdate") << "checkUpdate" << QVariantMap() << true << "checkUpdate success"
                                 << QStringList{"manual update check"};
    QTest::newRow("goback") << "goback" << QVariantMap() << true << "goback" << QStringList{"back"};
    QTest::newRow("goforward") << "goforward" << QVariantMap() << true << "goforward"
                               << QStringList{"forward"};
    // loadurl acts, since the host records the load, but the dispatcher returns Kind::None.
    QTest::newRow("loadurl is never answered")
        << "loadurl" << QVariantMap{{"url", "/view/other.html"}} << true << ""
        << QStringList{"load /view/other.html"};
    QTest::newRow("confChanged with a window that runs the process monitor")
        << "confChanged" << QVariantMap() << true << "confChanged"
        << QStringList{"restart monitor"};
    // Without a window, confChanged neither answers nor acts, goback still answers but nothing
    // moves, and checkUpdate behaves as it does with a window.
    QTest::newRow("confChanged without a window")
        << "confChanged" << QVariantMap() << false << "" << QStringList();
    QTest::newRow("goback without a window")
        << "goback" << QVariantMap() << false << "goback" << QStringList();
    QTest::newRow("checkUpdate without a window")
        << "checkUpdate" << QVariantMap() << false << "checkUpdate success"
        << QStringList{"manual update check"};
}

void SettingsCommandsTest::commandsThatActAndAnswerAtOnce() {
    QFETCH(QString, funcname);
    QFETCH(QVariantMap, members);
    QFETCH(bool, window);
    QFETCH(QString, reply);
    QFETCH(QStringList, actions);

    m_host.hasWindow = window;
    const CommandReply answer = send(funcname, members);
    if (reply.isEmpty()) {
        QCOMPARE(answer.kind, CommandReply::Kind::None);
    } else {
        QCOMPARE(answer.kind, CommandReply::Kind::Success);
        QCOMPARE(answer.text, reply);
    }
    QCOMPARE(m_host.actions, actions);

    // openUrl is checked after every row, with or without a window; the space in the URL reaches
    // the host percent-encoded as %20, and the single entry shows the earlier command opened
    // nothing.
    const CommandReply opened = send("openUrl", {{"url", "https://example.com/a b"}});
    QCOMPARE(opened.text, QStringLiteral("open successed"));
    QCOMPARE(m_host.openedUrls, QList<QUrl>{QUrl("https://example.com/a%20b")});
}

void SettingsCommandsTest::mouseSettings_data() {
    QTest::addColumn<QString>("funcname");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<int>("result");  // speed, lines or interval afterwards

    // Speed is accepted from 1 to 20; 0, 21 or a non-number fail and leave the speed at 10, the
    // fake's value before the call.
    QTest::newRow("slowest speed") << "modifyMouseSpeed"
                                   << "speednum"
                                   << "1" << true << 1;
    QTest::newRow("default speed") << "modifyMouseSpeed"
                                   << "speednum"
                                   << "10" << true << 10;
    QTest::newRow("fastest speed") << "modifyMouseSpeed"
                                   << "speednum"
                                   << "20" << true << 20;
    QTest::newRow("speed 0") << "modifyMouseSpeed"
                             << "speednum"
                             << "0" << false << 10;
    QTest::newRow("speed 21") << "modifyMouseSpeed"
                              << "speednum"
                              << "21" << false << 10;
    QTest::newRow("speed not a number") << "modifyMouseSpeed"
                                        << "speednum"
                                        << "fast" << false << 10;
    // Scroll lines accept 0 and up; -1 fails and leaves the lines at 3.
    QTest::newRow("no scrolling") << "modifyMouseScrollLines"
                                  << "linenum"
                                  << "0" << true << 0;
    QTest::newRow("five lines") << "modifyMouseScrollLines"
                                << "linenum"
                                << "5" << true << 5;
    QTest::newRow("negative lines") << "modifyMouseScrollLines"
                                    << "linenum"
                                    << "-1" << false << 3;
    // Double-click positions 0 to 11 set an interval that falls as the position rises, and these
    // rows fit 970 − 70 × position, e.g. 5 gives 970 − 350 = 620. Positions 12 and -1 fail and
    // leave it at 400.
    QTest::newRow("double click 0") << "modifyMouseDoubleClick"
                                    << "position"
                                    << "0" << true << 970;
    QTest::newRow("double click 5") << "modifyMouseDoubleClick"
                                    << "position"
                                    << "5" << true << 620;
    QTest::newRow("double click 11") << "modifyMouseDoubleClick"
                                     << "position"
                                     << "11" << true << 200;
    QTest::newRow("double click 12") << "modifyMouseDoubleClick"
                                     << "position"
                                     << "12" << false << 400;
    QTest::newRow("double click -1") << "modifyMouseDoubleClick"
                                     << "position"
                                     << "-1" << false << 400;
}

void SettingsCommandsTest::mouseSettings() {
    QFETCH(QString, funcname);
    QFETCH(QString, member);
    QFETCH(QString, value);
    QFETCH(bool, applied);
    QFETCH(int, result);

    const CommandReply reply = send(funcname, {{member, value}});
    QCOMPARE(reply.kind, applied ? CommandReply::Kind::Success : CommandReply::Kind::Failure);
    // The reply text is the funcname followed by success or failed, matching the reply kind.
    QCOMPARE(reply.text,
             funcname + (applied ? QStringLiteral(" success") : QStringLiteral(" failed")));
    // Reads back the one setting the command targets; currentSpeed is only dereferenced on speed
    // rows, since the conditional evaluates just the chosen branch.
    const int now = funcname == QLatin1String("modifyMouseSpeed")         ? *m_mouse.currentSpeed
                    : funcname == QLatin1String("modifyMouseScrollLines") ? m_mouse.lines
                                                                          : m_mouse.interval;
    QCOMPARE(now, result);
}

void SettingsCommandsTest::mouseSettingTheDesktopRefusesFails() {
    // With the desktop refusing every change, the value 3, which is in range for each command,
    // still fails.
    m_mouse.accepts = false;
    for (const auto& [funcname, member] :
         {std::pair{"modifyMouseSpeed", "speednum"}, std::pair{"modifyMouseScrollLines", "linenum"},
          std::pair{"modifyMouseDoubleClick", "position"}}) {
        const CommandReply reply = send(funcname, {{member, "3"}});
        QCOMPARE(reply.kind, CommandReply::Kind::Failure);
        QCOMPARE(reply.text, QString::fromLatin1(funcname) + QStringLiteral(" failed"));
    }
}

void SettingsCommandsTest::fileDialogs_data() {
    QTest::addColumn<QString>("funcname");
    QTest::addColumn<int>("choice");
    // The choice column is the FileChoice value the host must be asked for, compared as the number
    // in the recorded action text.
    QTest::newRow("save exchange file") << "saveFileDialog" << int(FileChoice::SaveExchangeFile);
    QTest::newRow("open exchange file") << "openFileDialog" << int(FileChoice::OpenExchangeFile);
    QTest::newRow("open program") << "openFileDialogExe" << int(FileChoice::OpenProgram);
}

void SettingsCommandsTest::fileDialogs() {
    QFETCH(QString, funcname);
    QFETCH(int, choice);

    m_host.chosenFile = QStringLiteral("/home/user/Documents/mine.pfd");
    // The chosen path is answered verbatim as the reply text.
    CommandReply reply = send(funcname);
    QCOMPARE(reply.kind, CommandReply::Kind::Success);
    QCOMPARE(reply.text, *m_host.chosenFile);
    QCOMPARE(m_host.actions, QStringList{QStringLiteral("choose %1").arg(choice)});

    // A cancelled dialog is never answered.
    m_host.chosenFile.reset();
    reply = send(funcname);
    QCOMPARE(reply.kind, CommandReply::Kind::None);
}

void SettingsCommandsTest::recordingStartsAndStopsAndAlwaysAnswers_data() {
    QTest::addColumn<bool>("watchable");
    QTest::addColumn<KeyboardRecorder::Reach>("reach");
    QTest::addColumn<QString>("scope");
    // Reach decides the recordScope answer: WholeDesktop gives desktop and OwnWindows gives
    // window. The unwatchable row still answers desktop, so the answer follows runsWith even when
    // recording failed.
    QTest::newRow("a keyboard that can be watched")
        << true << KeyboardRecorder::Reach::WholeDesktop << "desktop";
    QTest::newRow("only the client's own windows")
        << true << KeyboardRecorder::Reach::OwnWindows << "window";
    // Nothing can be recorded: the page is told so, never that a recording runs.
    QTest::newRow("nothing to record from")
        << false << KeyboardRecorder::Reach::WholeDesktop << "desktop";
}

void SettingsCommandsTest::recordingStartsAndStopsAndAlwaysAnswers() {
    QFETCH(bool, watchable);
    QFETCH(KeyboardRecorder::Reach, reach);
    QFETCH(QString, scope);
    m_keyboard.watchable = watchable;
    m_keyboard.runsWith = reach;

    const CommandReply started = send("startRecord");
    QCOMPARE(started.kind, watchable ? CommandReply::Kind::Success : CommandReply::Kind::Failure);
    QCOMPARE(started.text, watchable ? QStringLiteral("startRecord success!")
                                     : QStringLiteral("startRecord failed"));
    QCOMPARE(m_recorder->isRecording(), watchable);
    const CommandReply scopeReply = send("recordScope");
    QCOMPARE(scopeReply.kind, CommandReply::Kind::Success);
    QCOMPARE(scopeReply.text, scope);
    // A key press (code 30, down) reaches the item callback only while a recording runs: one item
    // when started, none otherwise.
    m_keyboard.press(30, true);
    QCOMPARE(m_items.size(), watchable ? 1 : 0);

    // stopRecord answers success even when startRecord failed and nothing ran.
    const CommandReply stopped = send("stopRecord");
    QCOMPARE(stopped.kind, CommandReply::Kind::Success);
    QCOMPARE(stopped.text, QStringLiteral("stopRecord success"));
    QVERIFY(!m_recorder->isRecording());
    const int before = m_items.size();
    // After stopping, a key release adds no item.
    m_keyboard.press(30, false);
    QCOMPARE(m_items.size(), before);
}

void SettingsCommandsTest::suspendHotKeys_data() {
    QTest::addColumn<QString>("suspend");
    QTest::addColumn<bool>("window");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QStringList>("actions");
    // Only the exact strings true and false are accepted. Without a window nothing holds the hot
    // keys, so even a valid value fails, and failures record no action.
    QTest::newRow("suspend") << "true" << true << true << QStringList{"suspend hot keys"};
    QTest::newRow("resume") << "false" << true << true << QStringList{"resume hot keys"};
    QTest::newRow("no window holds them") << "true" << false << false << QStringList();
    QTest::newRow("neither true nor false") << "yes" << true << false << QStringList();
    QTest::newRow("missing") << "" << true << false << QStringList();
}

void SettingsCommandsTest::suspendHotKeys() {
    QFETCH(QString, suspend);
    QFETCH(bool, window);
    QFETCH(bool, succeeds);
    QFETCH(QStringList, actions);
    m_host.hasWindow = window;
    const CommandReply reply = send("suspendHotKeys", {{"suspend", suspend}});
    QCOMPARE(reply.kind, succeeds ? CommandReply::Kind::Success : CommandReply::Kind::Failure);
    QCOMPARE(reply.text, succeeds ? QStringLiteral("suspendHotKeys success")
                                  : QStringLiteral("suspendHotKeys failed"));
    QCOMPARE(m_host.actions, actions);
}

QTEST_GUILESS_MAIN(SettingsCommandsTest)
#include "tst_settingscommands.moc"
