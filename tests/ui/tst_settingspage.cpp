// The settings and system commands end to end: the real client in a private application directory
// under the test's own X server, its pages driven over the DevTools protocol, hot keys pressed and
// dialogs answered with xdotool, and the X server's state read back over a connection of the
// test's own.
#include "BuiltClientAppDir.h"
#include "ClientAppDir.h"
#include "ClientConf.h"
#include "ClientTestMacros.h"
#include "DesktopProgram.h"
#include "DevToolsClient.h"
#include "ModeRequests.h"
#include "RunningClient.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "ToolRun.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>

// Xlib last: its macros (None, Bool, Status, KeyPress, ...) would break the Qt headers.
#include <X11/Xlib.h>

namespace {

// Another client of the test's X server: stands for another program holding a hot key, and reads
// the server's pointer control.
class OtherXClient {
public:
    // Tests the settings and system commands against a real client running on the test's X
    // display, with the files and the X server state checked afterwards. A single shared client is
    // started in initTestCase and used by most cases. Cases that need a different conf.xml or
    // environment start a client of their own in m_caseClient, and it is kept until cleanup() so
    // its output can still be printed. OtherXClient is a separate connection to the same server:
    // it holds Ctrl+Alt+G for the whole run, so that key is always taken, and it reads back the
    // tray selection and the pointer acceleration. Page targets are counted through the DevTools
    // /json list, windows and keys are handled by xdotool, and the popup is reached by attaching a
    // DevToolsClient to the right target.
    struct PointerControl {
        // The values XGetPointerControl fills in: the acceleration as numerator/denominator, and
        // the threshold.
        int numerator = 0;
        int denominator = 0;
        int threshold = 0;
    };

    // XOpenDisplay(nullptr) uses the DISPLAY variable and returns null when there is no server to
    // connect to; isOpen() reports that.
    OtherXClient() : m_display(XOpenDisplay(nullptr)) {}
    ~OtherXClient() {
        if (m_display) {
            XCloseDisplay(m_display);
        }
    }
    // Copying is disabled because each copy would close the same display in its destructor.
    OtherXClient(const OtherXClient&) = delete;
    OtherXClient& operator=(const OtherXClient&) = delete;

    bool isOpen() const { return m_display != nullptr; }

    // Grabs Ctrl+Alt+<keysymName> on the root window; whether the server granted it.
    bool grabCtrlAlt(const char* keysymName) {
        // XKeysymToKeycode returns 0 when the current keyboard mapping has no key for the keysym.
        const KeyCode keycode = XKeysymToKeycode(m_display, XStringToKeysym(keysymName));
        // Alt's modifier bit is looked up from the server's modifier map rather than assumed,
        // because the mapping decides which ModN bit Alt_L holds.
        const unsigned altMask = modifierMaskOf(XStringToKeysym("Alt_L"));
        if (keycode == 0 || altMask == 0) {
            return false;
        }
        // XGrabKey reports a refusal asynchronously. The error handler is swapped in, and XSync
        // forces the round trip, so any error (for example, another client already holding this
        // combination) is in s_lastError before the handler is restored.
        s_lastError = 0;
        XErrorHandler previous = XSetErrorHandler(&OtherXClient::recordError);
        XGrabKey(m_display, keycode, ControlMask | altMask, DefaultRootWindow(m_display), False,
                 GrabModeAsync, GrabModeAsync);
        XSync(m_display, False);
        XSetErrorHandler(previous);
        return s_lastError == 0;
    }

    // Whether a notification area (a tray host) holds the screen's tray selection.
    bool trayHostRunning() {
        // The selection name is per screen; on screen 0 it is _NET_SYSTEM_TRAY_S0.
        const QByteArray selection =
            "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(m_display));
        // The selection has no owner (None) when no tray host is running.
        return XGetSelectionOwner(m_display,
                                  XInternAtom(m_display, selection.constData(), False)) != None;
    }

    PointerControl pointerControl() {
        PointerControl control;
        XGetPointerControl(m_display, &control.numerator, &control.denominator, &control.threshold);
        return control;
    }

private:
    // Must be a plain static function to serve as an Xlib error handler, which is why the error
    // code is kept in a static. The return value is ignored by Xlib.
    static int recordError(Display*, XErrorEvent* event) {
        s_lastError = event->error_code;
        return 0;
    }

    // Searches the eight modifier rows (Shift, Lock, Control, Mod1 to Mod5) for the keycode and
    // returns the bit of the row where it is found. Alt_L in the Mod1 row, index 3, gives 1 << 3 =
    // 8. A keycode of 0 skips the search and the result is 0.
    unsigned modifierMaskOf(KeySym keysym) {
        const KeyCode keycode = XKeysymToKeycode(m_display, keysym);
        XModifierKeymap* map = XGetModifierMapping(m_display);
        unsigned mask = 0;
        for (int modifier = 0; modifier < 8 && keycode != 0; ++modifier) {
            for (int i = 0; i < map->max_keypermod; ++i) {
                if (map->modifiermap[modifier * map->max_keypermod + i] == keycode) {
                    mask = 1u << modifier;
                }
            }
        }
        // The map belongs to the caller and must be freed with XFreeModifiermap.
        XFreeModifiermap(map);
        return mask;
    }

    // Written by recordError during the XSync in grabCtrlAlt, and reset to 0 before each grab.
    static inline int s_lastError = 0;
    Display* m_display;
};

}  // namespace

#include "UndefX11Macros.h"

namespace {

// Relative to the client's application directory.
const QString kConf = QStringLiteral("Resources/profiles/conf.xml");
// Anchored, with the dots escaped, because xdotool treats --name as a regular expression.
const QString kMainWindowTitle = QStringLiteral("^Korvanite Gaming Keyboard 1\\.0$");
// Held by the test's own X client for the whole run.
const QString kTakenHotKey = QStringLiteral("Ctrl+Alt+G");
// The popup's hot key, pressed with xdotool.
const QString kPopupHotKey = QStringLiteral("Ctrl+Alt+P");
// Limits for a process to end and for a window or page target to appear or disappear.
constexpr int kProcessTimeoutMs = 20000;
constexpr int kWindowTimeoutMs = 20000;

// The fixture conf.xml, written the way the client writes it (so a rewrite changes only what it
// must), with attributes of root/client replaced.
QByteArray settingsConf(const QMap<QString, QString>& attributes = {}) {
    // QFINDTESTDATA locates the fixture next to the test; confWith then replaces only the given
    // attributes.
    return confWith(readFile(QFINDTESTDATA("fixtures/settings/conf.xml")), attributes);
}

std::unique_ptr<ClientAppDir> appDir(const QByteArray& conf) {
    ClientAppDir::Options options;
    options.confXml = conf;
    return builtClientAppDir(options);
}

// The one-character flag of a hot key: code 1 registered, code 0 not.
QString flag(bool registered) {
    return QString(QChar(registered ? 1 : 0));
}

// Whether a mapped window's name matches the pattern.
bool visibleWindowNamed(const QString& pattern) {
    // xdotool search exits with 0 only when at least one window matches.
    return xdotool({"search", "--onlyvisible", "--name", pattern}).exitCode == 0;
}

// The same for the windows of one process only: several clients show the same title.
bool visibleWindowOf(qint64 pid, const QString& pattern) {
    // --all makes xdotool require both the pid and the name to match, not either one.
    return xdotool({"search", "--all", "--onlyvisible", "--pid", QString::number(pid), "--name",
                    pattern})
               .exitCode == 0;
}

// The process running this executable file (each private application directory has its own).
qint64 processRunning(const QString& executable) {
    // Compares the canonical path with the target of each /proc/<pid>/exe link. The first match is
    // returned, and 0 means no process is running the file.
    const QString target = QFileInfo(executable).canonicalFilePath();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (isPid && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == target) {
            return pid;
        }
    }
    return 0;
}

// The page targets the client's DevTools endpoint lists now.
QList<QJsonObject> pageTargets(int port) {
    QNetworkAccessManager network;
    // No proxy, so a proxy set in the environment cannot intercept this loopback request.
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/json").arg(port)));
    // After 5 seconds the reply finishes with an error, so the loop below cannot wait forever. The
    // body is then empty and parses to no targets.
    request.setTransferTimeout(5000);
    QNetworkReply* reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop only starts when the reply has not already finished.
    if (!reply->isFinished()) {
        loop.exec();
    }
    QList<QJsonObject> pages;
    // Text that does not parse gives an empty array, so the result is an empty list. Targets whose
    // type is not page are skipped.
    for (const QJsonValue& target : QJsonDocument::fromJson(reply->readAll()).array()) {
        if (target.toObject().value("type").toString() == QLatin1String("page")) {
            pages.append(target.toObject());
        }
    }
    reply->deleteLater();
    return pages;
}

QStringList pageUrls(int port) {
    QStringList urls;
    for (const QJsonObject& target : pageTargets(port)) {
        urls.append(target.value("url").toString());
    }
    return urls;
}

// The popup loads the same address as the main window, so a count of 2 for the main page URL means
// the popup is open.
int pagesShowing(int port, const QString& url) {
    return static_cast<int>(pageUrls(port).count(url));
}

// One query from a page that has no recording helpers (the popup's, or a page loaded anew):
// the record once it is answered, {"state": "no answer: ..."} when it is not.
QJsonObject askPageText(DevToolsClient& page, const QString& request) {
    // Wraps cefQuery in a Promise that resolves on both success and failure, so evaluate always
    // gets a record to return. The request is inserted as a JavaScript string literal by jsString.
    const QString script = QStringLiteral(R"JS(new Promise(function (resolve) {
    window.cefQuery({
        request: %1,
        persistent: false,
        onSuccess: function (text) { resolve({state: 'success', text: text}); },
        onFailure: function (code, text) { resolve({state: 'failure', code: code, text: text}); }
    });
}))JS")
                               .arg(jsString(request));
    const QJsonValue record = page.evaluate(script, 15000);
    // Any result that is not an object, such as a timeout, becomes a state string that carries the
    // DevTools error, so the comparisons that follow fail with a readable reason.
    return record.isObject() ? record.toObject()
                             : QJsonObject{{"state", "no answer: " + page.lastError()}};
}

QJsonObject askPage(DevToolsClient& page, const QJsonObject& request) {
    return askPageText(page, compactJson(request));
}

QJsonArray innerSize(DevToolsClient& page) {
    return page.evaluate(QStringLiteral("[window.innerWidth, window.innerHeight]")).toArray();
}

// The members of the one object of a "getConf" answer in the order the text gives them. The
// object is flat and its values are strings, so its string tokens alternate key and value.
QList<QPair<QString, QString>> membersInOrder(const QString& json) {
    static const QRegularExpression stringToken(QStringLiteral("\"(?:[^\"\\\\]|\\\\.)*\""));
    QStringList tokens;
    for (auto it = stringToken.globalMatch(json); it.hasNext();) {
        const QByteArray literal = "[" + it.next().captured(0).toUtf8() + "]";
        tokens.append(QJsonDocument::fromJson(literal).array().at(0).toString());
    }
    QList<QPair<QString, QString>> members;
    // Pairs the tokens in order: {"a":"1","b":"2"} gives a,1,b,2 and so (a,1),(b,2). An odd
    // trailing token is dropped.
    for (int i = 0; i + 1 < tokens.size(); i += 2) {
        members.append({tokens.at(i), tokens.at(i + 1)});
    }
    return members;
}

QJsonObject setConf(const QString& key, const QString& value) {
    return {{"funcname", "setConf"}, {"confKey", key}, {"confValue", value}};
}

// For example, a numerator of 7 and a denominator of 5 give "7/5".
QString pointerControlText(const OtherXClient::PointerControl& control) {
    return QStringLiteral("%1/%2").arg(control.numerator).arg(control.denominator);
}

// What a setConf row expects of the autostart entry: left as it was, written, or removed.
enum class Autostart { Untouched, Present, Absent };

}  // namespace

// Needed so that QTest columns and QFETCH can carry the enum.
Q_DECLARE_METATYPE(Autostart)

class SettingsPageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void getConfReportsEverySetting_data();
    void getConfReportsEverySetting();
    void setConfRewritesConfXml_data();
    void setConfRewritesConfXml();
    void setConfAnswersTheHotKeyFlag_data();
    void setConfAnswersTheHotKeyFlag();
    void hotKeyTogglesThePopup();
    void popupPageHasItsOwnQueriesAndWindow();
    void mouseSpeedIsThePointerAcceleration_data();
    void mouseSpeedIsThePointerAcceleration();
    void mouseSettingReplies_data();
    void mouseSettingReplies();
    void saveFileDialogAnswersTheTypedPath();
    void cancelledOpenFileDialogIsNeverAnswered();
    void loadurlLoadsOnlyApplicationPages();
    void closeAppFollowsCloseFunc_data();
    void closeAppFollowsCloseFunc();
    void openUrlHandsTheAddressToTheDesktop();

private:
    // Valid from initTestCase until cleanupTestCase.
    RunningClient& main() { return *m_main; }
    QString mainPageUrl() { return fileUrl(main().dir().pagePath()); }
    bool setPopupHotKey();
    bool pressPopupHotKey(QString* error);

    OtherXClient m_otherProgram;
    std::unique_ptr<RunningClient> m_main;
    // The client a case started for itself; kept until cleanup() for its output.
    std::unique_ptr<RunningClient> m_caseClient;
};

// The other program grabs Ctrl+Alt+G before the client starts, so every request for that key finds
// it taken.
void SettingsPageTest::initTestCase() {
    QVERIFY2(m_otherProgram.isOpen(), "no X display");
    QVERIFY(m_otherProgram.grabCtrlAlt("g"));

    m_main = std::make_unique<RunningClient>(appDir(settingsConf()));
    START_CLIENT(main());
}

void SettingsPageTest::cleanupTestCase() {
    m_main.reset();
}

void SettingsPageTest::init() {
    // A client left over from the previous case is ended first. If the shared client has ended,
    // every later case would fail, so this check says so at once.
    m_caseClient.reset();
    QVERIFY2(main().isRunning(), qPrintable("the shared client has ended:\n" + main().output()));
}

void SettingsPageTest::cleanup() {
    // Only on failure is the tail of each client's output printed, at most 4000 characters each.
    if (QTest::currentTestFailed()) {
        qWarning().noquote() << "shared client output:\n" << main().output().right(4000);
        if (m_caseClient) {
            qWarning().noquote() << "case client output:\n" << m_caseClient->output().right(4000);
        }
    }
    m_caseClient.reset();
}

// --- getConf ----------------------------------------------------------------------------------

void SettingsPageTest::getConfReportsEverySetting_data() {
    QTest::addColumn<QString>("showConf");
    QTest::addColumn<QString>("testTool");
    QTest::addColumn<bool>("showConfRegistered");
    QTest::addColumn<bool>("testToolRegistered");

    // With empty hot keys the value is just the comma and flag 0.
    QTest::newRow("a free and a taken hot key") << "Ctrl+Alt+K" << kTakenHotKey << true << false;
    QTest::newRow("two free hot keys") << "Ctrl+Alt+K"
                                       << "Ctrl+Alt+J" << true << true;
    QTest::newRow("no hot keys") << ""
                                 << "" << false << false;
}

void SettingsPageTest::getConfReportsEverySetting() {
    QFETCH(QString, showConf);
    QFETCH(QString, testTool);
    QFETCH(bool, showConfRegistered);
    QFETCH(bool, testToolRegistered);
    const QMap<QString, QString> attributes = {{"showConf", showConf},
                                               {"testTool", testTool},
                                               {"language", "fr"},
                                               {"clientSize", "1024,768"}};
    // The conf differs per row, so this case needs a client of its own rather than the shared one.
    m_caseClient = std::make_unique<RunningClient>(appDir(settingsConf(attributes)));
    RunningClient& client = *m_caseClient;
    START_CLIENT(client);

    const QJsonObject reply = client.ask({{"funcname", "getConf"}});
    QCOMPARE(reply.value("state").toString(), QStringLiteral("success"));
    const QString text = reply.value("text").toString();
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // The answer is a JSON array holding exactly one object.
    QVERIFY2(
        document.isArray() && document.array().size() == 1 && document.array().at(0).isObject(),
        qPrintable(text));
    // The flag is a control character, so the text carries its escape.
    QVERIFY2(text.contains(QStringLiteral("\"showConf\":\"%1,\\u000%2\"")
                               .arg(showConf)
                               .arg(showConfRegistered ? 1 : 0)),
             qPrintable(text));

    // Keeps the order the text gives, which parsing into a QJsonObject would lose.
    const QList<QPair<QString, QString>> members = membersInOrder(text);
    QStringList keys;
    for (const auto& member : members) {
        keys.append(member.first);
    }
    QStringList sortedKeys = keys;
    std::sort(sortedKeys.begin(), sortedKeys.end());
    // The keys must already be sorted. QString compares UTF-16 code units, so IpAddress and
    // MacAddress come before autoStart.
    QCOMPARE(keys, sortedKeys);

    QMap<QString, QString> expected = {{"autoStart", "false"},
                                       {"showConf", showConf + ',' + flag(showConfRegistered)},
                                       {"testTool", testTool + ',' + flag(testToolRegistered)},
                                       {"closeFunc", "closeapp"},
                                       {"language", "fr"},
                                       {"clientSize", "1024,768"},
                                       {"version", "1.0.0"}};
    QMap<QString, QString> actual;
    for (const auto& member : members) {
        actual.insert(member.first, member.second);
    }
    // Computed at start-up, whatever the machine's network looks like.
    QVERIFY2(actual.contains("MacAddress") && actual.contains("IpAddress"), qPrintable(text));
    // These two values depend on the machine, so only their presence is checked; the actual values
    // are copied into the expectation.
    expected.insert("MacAddress", actual.value("MacAddress"));
    expected.insert("IpAddress", actual.value("IpAddress"));
    QCOMPARE(actual, expected);
    // The QMap above collapses repeated keys, so comparing the counts catches a key that is
    // reported twice.
    QCOMPARE(keys.size(), expected.size());
}

// --- setConf ----------------------------------------------------------------------------------

void SettingsPageTest::setConfRewritesConfXml_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<bool>("confChanges");
    QTest::addColumn<bool>("entryBefore");
    QTest::addColumn<Autostart>("autostart");

    // The success text the client answers for setConf.
    const QJsonObject done = successRecord("modify conf sucess");
    QTest::newRow("a known key changes its attribute")
        << "language"
        << "de" << done << true << false << Autostart::Untouched;
    QTest::newRow("a value with characters beyond ASCII")
        << "language"
        << "中文" << done << true << false << Autostart::Untouched;
    QTest::newRow("an unknown key changes nothing")
        << "noSuchSetting"
        << "x" << failureRecord("can't find conf name") << false << false << Autostart::Untouched;
    // deviceId is an attribute in the fixture, but only the settings attributes count, so this key
    // is refused.
    QTest::newRow("a key of another element is no setting")
        << "deviceId"
        << "KRV-X" << failureRecord("can't find conf name") << false << false
        << Autostart::Untouched;
    QTest::newRow("autoStart true writes the autostart entry")
        << "autoStart"
        << "true" << done << true << false << Autostart::Present;
    QTest::newRow("autoStart false removes the autostart entry")
        << "autoStart"
        << "false" << done << true << true << Autostart::Absent;
    // Only the exact value true writes the entry; any other value, TRUE included, removes it.
    QTest::newRow("autoStart other than true removes the entry")
        << "autoStart"
        << "TRUE" << done << true << true << Autostart::Absent;
}

void SettingsPageTest::setConfRewritesConfXml() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QJsonObject, reply);
    QFETCH(bool, confChanges);
    QFETCH(bool, entryBefore);
    QFETCH(Autostart, autostart);

    const QString confPath = main().dir().path() + '/' + kConf;
    // The client looks for autostart entries under this directory, taken from the private
    // directory's environment, so the user's own configuration is never touched.
    const QString configHome = main().dir().environment().value("XDG_CONFIG_HOME");
    QVERIFY(QDir::isAbsolutePath(configHome));
    const QString entry = configHome + QStringLiteral("/autostart/pravoni.desktop");
    // Each row starts with no entry, or with an old entry when entryBefore is set, so both the
    // write and the removal are seen.
    QFile::remove(entry);
    if (entryBefore) {
        QVERIFY(QDir().mkpath(QFileInfo(entry).path()));
        QVERIFY(writeFile(entry, "[Desktop Entry]\nType=Application\nExec=/old/zelk\n"));
    }
    const QByteArray before = readFile(confPath);
    // The fixture's layout; confWith relies on it when building the expected bytes.
    QVERIFY(before.startsWith("<?xml version=\"1.0\"?>\n<root>\n\t<client "));

    COMPARE_RECORD(main().ask(setConf(key, value)), reply);
    // After a change, the file must equal the old bytes with only that one attribute replaced;
    // when nothing changes, the bytes must be identical.
    QCOMPARE(readFile(confPath), confChanges ? confWith(before, {{key, value}}) : before);

    switch (autostart) {
        case Autostart::Untouched:
            QCOMPARE(QFileInfo::exists(entry), entryBefore);
            break;
        case Autostart::Absent:
            QVERIFY(!QFileInfo::exists(entry));
            break;
        case Autostart::Present: {
            // The Exec line must quote the canonical path of the client's executable and add
            // -autostart.
            const QString executable = QFileInfo(main().dir().executable()).canonicalFilePath();
            const QStringList lines = QString::fromUtf8(readFile(entry)).split('\n');
            QVERIFY2(lines.contains(QStringLiteral("Exec=\"%1\" -autostart").arg(executable)),
                     qPrintable(lines.join('\n')));
            QVERIFY(lines.contains(QStringLiteral("[Desktop Entry]")));
            break;
        }
    }
}

void SettingsPageTest::setConfAnswersTheHotKeyFlag_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<bool>("registered");

    // For setConf on a hot key, the answer text is only the flag: 1 when the key was registered, 0
    // when not.
    QTest::newRow("a free key") << "showConf" << kPopupHotKey << true;
    QTest::newRow("a key another program holds") << "showConf" << kTakenHotKey << false;
    QTest::newRow("no key") << "showConf"
                            << "" << false;
    // Two chords, or a modifier with no key, cannot be registered, so the flag is 0.
    QTest::newRow("two chords") << "showConf"
                                << "Ctrl+Alt+P, Ctrl+Alt+Q" << false;
    QTest::newRow("a modifier alone") << "showConf"
                                      << "Ctrl+Alt" << false;
    QTest::newRow("testTool, a free key") << "testTool"
                                          << "Ctrl+Alt+T" << true;
    QTest::newRow("testTool, a key another program holds") << "testTool" << kTakenHotKey << false;
}

void SettingsPageTest::setConfAnswersTheHotKeyFlag() {
    QFETCH(QString, key);
    QFETCH(QString, sequence);
    QFETCH(bool, registered);

    COMPARE_RECORD(main().ask(setConf(key, sequence)), successRecord(flag(registered)));
    const QJsonObject conf = main().ask({{"funcname", "getConf"}});
    const QJsonObject settings =
        QJsonDocument::fromJson(conf.value("text").toString().toUtf8()).array().at(0).toObject();
    // getConf reports the sequence followed by the flag.
    QCOMPARE(settings.value(key).toString(), sequence + ',' + flag(registered));
    // conf.xml keeps only the sequence, without the flag.
    QVERIFY(readFile(main().dir().path() + '/' + kConf)
                .contains(QStringLiteral(" %1=\"%2\"").arg(key, sequence).toUtf8()));
}

// --- the popup ----------------------------------------------------------------------------------

bool SettingsPageTest::setPopupHotKey() {
    // True only when the answer is success with flag 1, so that later key presses can open the
    // popup.
    return compactJson(main().ask(setConf("showConf", kPopupHotKey))) ==
           compactJson(successRecord(flag(true)));
}

bool SettingsPageTest::pressPopupHotKey(QString* error) {
    // The error text is set whatever the outcome, for use in the failure message.
    const ToolResult result = xdotool({"key", "ctrl+alt+p"});
    *error = describe(result);
    return result.exitCode == 0;
}

void SettingsPageTest::hotKeyTogglesThePopup() {
    const int port = main().dir().devtoolsPort();
    QVERIFY(setPopupHotKey());
    // Only the main window shows the page before the key is pressed.
    QCOMPARE(pagesShowing(port, mainPageUrl()), 1);

    QString error;
    QVERIFY2(pressPopupHotKey(&error), qPrintable(error));
    // The first press opens the popup, and the second press below closes it again.
    QTRY_COMPARE_WITH_TIMEOUT(pagesShowing(port, mainPageUrl()), 2, kWindowTimeoutMs);

    QVERIFY2(pressPopupHotKey(&error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(pagesShowing(port, mainPageUrl()), 1, kWindowTimeoutMs);
    // The main page is answered again once the popup has gone.
    QCOMPARE(main().ask({{"funcname", "getConf"}}).value("state").toString(),
             QStringLiteral("success"));

    // Once another program holds the key the client asks for, the old key no longer opens it:
    // the grab was given up, so the press reaches the focused window instead.
    COMPARE_RECORD(main().ask(setConf("showConf", kTakenHotKey)), successRecord(flag(false)));
    // Pressing the old key again, now that it is no longer registered.
    QVERIFY2(pressPopupHotKey(&error), qPrintable(error));
    // A query answered after the press: the client has seen whatever the press caused.
    QCOMPARE(main().ask({{"funcname", "getConf"}}).value("state").toString(),
             QStringLiteral("success"));
    // The popup did not open, so there is still only one target with the main page's address.
    QCOMPARE(pagesShowing(port, mainPageUrl()), 1);
}

void SettingsPageTest::popupPageHasItsOwnQueriesAndWindow() {
    const int port = main().dir().devtoolsPort();
    QVERIFY(setPopupHotKey());
    QString error;
    QVERIFY2(pressPopupHotKey(&error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(pagesShowing(port, mainPageUrl()), 2, kWindowTimeoutMs);

    // Both targets show the same address; the popup's is the one without the recording helpers.
    DevToolsClient popup;
    bool attached = false;
    // Tries the first and then the second target that has the main page's address. The matched
    // counter lets the predicate accept the skip-th match, and a target is kept only if it lacks
    // window.__e2e.
    for (int skip = 0; skip < 2 && !attached; ++skip) {
        int matched = 0;
        const QString url = mainPageUrl();
        if (popup.connectToPage(
                port, [&](const QString& seen) { return seen == url && matched++ == skip; },
                kWindowTimeoutMs)) {
            attached = popup.evaluate("window.__e2e === undefined") == QJsonValue(true);
            if (!attached) {
                popup.disconnectFromPage();
            }
        }
    }
    QVERIFY2(attached, qPrintable(popup.lastError()));
    // Waits until the popup's page reports that the client is up, before sending it queries.
    QVERIFY2(popup.waitFor("document.getElementById('status').textContent === 'Client is up'",
                           kWindowTimeoutMs),
             qPrintable(popup.lastError()));
    // The popup and the main window each have their own size: 1000 by 670 and 1200 by 760.
    QTRY_COMPARE_WITH_TIMEOUT(innerSize(popup), (QJsonArray{1000, 670}), kWindowTimeoutMs);
    const QJsonArray mainSize = innerSize(main().page());
    QCOMPARE(mainSize, (QJsonArray{1200, 760}));

    const QJsonObject conf = askPage(popup, {{"funcname", "getConf"}});
    QCOMPARE(conf.value("state").toString(), QStringLiteral("success"));
    QVERIFY2(conf.value("text").toString().contains("\"showConf\":\"Ctrl+Alt+P,\\u0001\""),
             qPrintable(compactJson(conf)));
    // The main page is still answered while the popup is open.
    QCOMPARE(main().ask({{"funcname", "getConf"}}).value("state").toString(),
             QStringLiteral("success"));

    // The text request moveWindow 0,0,900,600 leaves the popup with an inner size of 900 by 600,
    // while the main window keeps its size.
    COMPARE_RECORD(askPageText(popup, "moveWindow 0,0,900,600"), successRecord(""));
    QTRY_COMPARE_WITH_TIMEOUT(innerSize(popup), (QJsonArray{900, 600}), kWindowTimeoutMs);
    QCOMPARE(innerSize(main().page()), mainSize);

    // Detaches first; the next press then closes the popup, and the count returns to one.
    popup.disconnectFromPage();
    QVERIFY2(pressPopupHotKey(&error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(pagesShowing(port, mainPageUrl()), 1, kWindowTimeoutMs);
}

// --- mouse settings ---------------------------------------------------------------------------

void SettingsPageTest::mouseSpeedIsThePointerAcceleration_data() {
    QTest::addColumn<QString>("speed");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QString>("acceleration");

    // Acceleration speed/5: the middle speed 10 is the X server's default 2/1.
    QTest::newRow("5") << "5" << true << "1/1";
    QTest::newRow("10 is the default") << "10" << true << "2/1";
    QTest::newRow("1, the slowest") << "1" << true << "1/5";
    QTest::newRow("20, the fastest") << "20" << true << "4/1";
    QTest::newRow("0 is refused") << "0" << false << "";
    QTest::newRow("21 is refused") << "21" << false << "";
    QTest::newRow("-5 is refused") << "-5" << false << "";
    QTest::newRow("no number is refused") << "fast" << false << "";
}

void SettingsPageTest::mouseSpeedIsThePointerAcceleration() {
    QFETCH(QString, speed);
    QFETCH(bool, applied);
    QFETCH(QString, acceleration);

    // A speed of its own before each row, so an unchanged setting is told from the default.
    COMPARE_RECORD(main().ask({{"funcname", "modifyMouseSpeed"}, {"speednum", "7"}}),
                   successRecord("modifyMouseSpeed success"));
    // Speed 7 gives 7/5, which differs from every row's result and from the default.
    QCOMPARE(pointerControlText(m_otherProgram.pointerControl()), QStringLiteral("7/5"));
    // Kept so that a refused row can show that nothing changed.
    const OtherXClient::PointerControl before = m_otherProgram.pointerControl();

    const QJsonObject reply = main().ask({{"funcname", "modifyMouseSpeed"}, {"speednum", speed}});
    if (applied) {
        COMPARE_RECORD(reply, successRecord("modifyMouseSpeed success"));
        QCOMPARE(pointerControlText(m_otherProgram.pointerControl()), acceleration);
    } else {
        COMPARE_RECORD(reply, failureRecord("modifyMouseSpeed failed"));
        QCOMPARE(pointerControlText(m_otherProgram.pointerControl()), pointerControlText(before));
    }
    // The threshold stays the server's own.
    QCOMPARE(m_otherProgram.pointerControl().threshold, before.threshold);

    // Restores speed 10, the server's default of 2/1, for the cases that follow.
    COMPARE_RECORD(main().ask({{"funcname", "modifyMouseSpeed"}, {"speednum", "10"}}),
                   successRecord("modifyMouseSpeed success"));
}

void SettingsPageTest::mouseSettingReplies_data() {
    QTest::addColumn<QString>("funcname");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("applied");

    QTest::newRow("double click, position 0") << "modifyMouseDoubleClick"
                                              << "position"
                                              << "0" << true;
    // Positions 0 to 11 are accepted; 12 and -1 are refused.
    QTest::newRow("double click, position 11") << "modifyMouseDoubleClick"
                                               << "position"
                                               << "11" << true;
    QTest::newRow("double click, position 12") << "modifyMouseDoubleClick"
                                               << "position"
                                               << "12" << false;
    QTest::newRow("double click, position -1") << "modifyMouseDoubleClick"
                                               << "position"
                                               << "-1" << false;
    QTest::newRow("scroll lines 3") << "modifyMouseScrollLines"
                                    << "linenum"
                                    << "3" << true;
    QTest::newRow("scroll lines -1") << "modifyMouseScrollLines"
                                     << "linenum"
                                     << "-1" << false;
}

void SettingsPageTest::mouseSettingReplies() {
    QFETCH(QString, funcname);
    QFETCH(QString, member);
    QFETCH(QString, value);
    QFETCH(bool, applied);

    const QJsonObject reply = main().ask({{"funcname", funcname}, {member, value}});
    // The answer text is built from the command's name plus success or failed.
    COMPARE_RECORD(reply, applied ? successRecord(funcname + " success")
                                  : failureRecord(funcname + " failed"));
}

// --- file dialogs -----------------------------------------------------------------------------

void SettingsPageTest::saveFileDialogAnswersTheTypedPath() {
    // An empty folder: nothing for the dialog's completer to offer while the name is typed.
    const QString folder = main().dir().rootPath() + QStringLiteral("/exports");
    // The folder is created empty, so the dialog's completer has nothing to offer while the path
    // is typed.
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/settings-export.pfd");

    // send returns the query's index without waiting, because the answer only comes once the
    // dialog closes. A negative index means sending failed.
    const int query = main().send({{"funcname", "saveFileDialog"}});
    QVERIFY2(query >= 0, qPrintable(main().page().lastError()));
    // --sync waits until the dialog is visible, then gives it the focus, so the typing goes into
    // it.
    const ToolResult found = xdotool({"search", "--sync", "--onlyvisible", "--name",
                                      "^SaveFileDialog$", "windowfocus", "--sync"});
    QVERIFY2(found.exitCode == 0, qPrintable(describe(found)));
    // Types the whole path, pausing 20 ms between keys.
    const ToolResult typed = xdotool({"type", "--delay", "20", path});
    QVERIFY2(typed.exitCode == 0, qPrintable(describe(typed)));
    const ToolResult entered = xdotool({"key", "Return"});
    QVERIFY2(entered.exitCode == 0, qPrintable(describe(entered)));

    // The answer is the path that was typed.
    COMPARE_RECORD(main().answer(query), successRecord(path));
    QTRY_VERIFY_WITH_TIMEOUT(!visibleWindowNamed("^SaveFileDialog$"), kWindowTimeoutMs);
    // Choosing writes nothing; the export command does.
    QVERIFY(!QFileInfo::exists(path));
}

void SettingsPageTest::cancelledOpenFileDialogIsNeverAnswered() {
    // The dialog is cancelled with Escape; its query must stay unanswered.
    const int cancelled = main().send({{"funcname", "openFileDialog"}});
    QVERIFY2(cancelled >= 0, qPrintable(main().page().lastError()));
    const ToolResult found = xdotool({"search", "--sync", "--onlyvisible", "--name",
                                      "^OpenFileDialog$", "windowfocus", "--sync"});
    QVERIFY2(found.exitCode == 0, qPrintable(describe(found)));
    const ToolResult escaped = xdotool({"key", "Escape"});
    QVERIFY2(escaped.exitCode == 0, qPrintable(describe(escaped)));
    QTRY_VERIFY_WITH_TIMEOUT(!visibleWindowNamed("^OpenFileDialog$"), kWindowTimeoutMs);

    // Queries are handled in order: once this one is answered, the dialog's has ended.
    const int later = main().send({{"funcname", "getConf"}});
    // Indexes increase with each send, so this query came after the cancelled one.
    QVERIFY(later > cancelled);
    QCOMPARE(main().answer(later).value("state").toString(), QStringLiteral("success"));
    // Still pending after a later query was answered, so the cancelled dialog was never answered.
    COMPARE_RECORD(main().record(cancelled), (QJsonObject{{"state", "pending"}}));
}

// --- pages, closing, addresses -----------------------------------------------------------------

void SettingsPageTest::loadurlLoadsOnlyApplicationPages() {
    // A client of its own, because its page is replaced; with showConf empty it asks for no hot
    // key.
    m_caseClient = std::make_unique<RunningClient>(appDir(settingsConf({{"showConf", ""}})));
    RunningClient& client = *m_caseClient;
    START_CLIENT(client);
    const int port = client.dir().devtoolsPort();
    const QString pageUrl = fileUrl(client.dir().pagePath());
    // A page outside the view directory, which the refused request below tries to reach.
    const QString outside = client.dir().rootPath() + QStringLiteral("/somewhere.html");
    QVERIFY(writeFile(outside, "<!DOCTYPE html><title>outside</title><p>outside</p>\n"));

    // A path that climbs out of the view directory is refused: it is never answered, and the page
    // stays where it was.
    const int refused =
        client.send({{"funcname", "loadurl"}, {"url", "/view/../../somewhere.html"}});
    QVERIFY2(refused >= 0, qPrintable(client.page().lastError()));
    const int later = client.send({{"funcname", "getConf"}});
    QCOMPARE(client.answer(later).value("state").toString(), QStringLiteral("success"));
    COMPARE_RECORD(client.record(refused), (QJsonObject{{"state", "pending"}}));
    QCOMPARE(client.page().evaluate("location.href").toString(), pageUrl);
    // No second target was opened for the outside page.
    QCOMPARE(pageUrls(port), QStringList{pageUrl});

    // The page goes away with its query; the new one is answered like the first.
    QVERIFY(client.send({{"funcname", "loadurl"}, {"url", "/view/index.html?again=1"}}) >= 0);
    // The new address is the same page with the query string added.
    const QString again = pageUrl + QStringLiteral("?again=1");
    QTRY_COMPARE_WITH_TIMEOUT(pageUrls(port), QStringList{again}, kWindowTimeoutMs);
    // Waits for the reloaded page, not the old one, to report that the client is up.
    QVERIFY2(client.page().waitFor("location.search === '?again=1' && "
                                   "document.getElementById('status').textContent === "
                                   "'Client is up'",
                                   kWindowTimeoutMs),
             qPrintable(client.page().lastError()));
    // The reloaded page lacks the recording helpers, so askPage queries it directly.
    QCOMPARE(askPage(client.page(), {{"funcname", "getConf"}}).value("state").toString(),
             QStringLiteral("success"));
}

void SettingsPageTest::closeAppFollowsCloseFunc_data() {
    QTest::addColumn<QString>("closeFunc");
    QTest::addColumn<bool>("trayHost");
    QTest::addColumn<bool>("ends");

    QTest::newRow("closeapp ends the program") << "closeapp" << true << true;
    QTest::newRow("hide keeps it running in the tray") << "hide" << true << false;
    // CloseApp differs from closeapp only in case, and it does not end the program.
    QTest::newRow("the value is told exactly") << "CloseApp" << true << false;
    QTest::newRow("without a tray the window is minimised") << "hide" << false << false;
    QTest::newRow("without a tray closeapp still ends the program") << "closeapp" << false << true;
}

void SettingsPageTest::closeAppFollowsCloseFunc() {
    QFETCH(QString, closeFunc);
    QFETCH(bool, trayHost);
    QFETCH(bool, ends);
    DesktopProgram tray(QStringLiteral("trayer"), {});
    if (trayHost) {
        QVERIFY2(tray.start(), "trayer could not be started (scripts/setup installs it)");
        // Tray rows wait until a tray host owns the selection; the other rows wait until any tray
        // host from an earlier row has gone.
        QTRY_VERIFY_WITH_TIMEOUT(m_otherProgram.trayHostRunning(), 20000);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!m_otherProgram.trayHostRunning(), 20000);
    }
    // The popup key is left empty, and closeFunc comes from the row.
    m_caseClient = std::make_unique<RunningClient>(
        appDir(settingsConf({{"showConf", ""}, {"closeFunc", closeFunc}})));
    RunningClient& client = *m_caseClient;
    START_CLIENT(client);
    const QString modes = client.dir().path() + '/' + kModesFile;
    // The pid of this case's client, needed because xdotool must tell its window apart from the
    // shared client's, which has the same title.
    const qint64 pid = processRunning(client.dir().executable());
    QVERIFY(pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(visibleWindowOf(pid, kMainWindowTitle), kWindowTimeoutMs);

    // A pending edit, so that every row can check that it is written however the window is closed.
    COMPARE_RECORD(client.ask(renameFirstMode(QStringLiteral("Unsaved"))),
                   successRecord("modifyProfile success!"));
    QVERIFY(!readFile(modes).contains("Unsaved"));

    if (ends) {
        // The program may end before the answer reaches the page, and on a busy machine even
        // before DevTools returns the request's index: that it ends is what shows the request
        // arrived.
        client.send({{"funcname", "closeApp"}});
        // Exit code 0 is required.
        QCOMPARE(client.waitForExit(kProcessTimeoutMs), 0);
    } else if (!trayHost) {
        // Hidden, the window could not be brought back: it is minimised (there is no window
        // manager here to take it off the screen), and the close button says why.
        COMPARE_RECORD(client.ask({{"funcname", "closeApp"}}), successRecord("modify conf sucess"));
        // There is no tray, so the client reports that its tray icon is not shown.
        COMPARE_RECORD(client.ask({{"funcname", "trayIconShown"}}), successRecord("false"));
        QVERIFY(client.isRunning());
        QVERIFY(visibleWindowOf(pid, kMainWindowTitle));
        // Clicking the page's close button must reveal a notice that mentions the task bar.
        client.page().evaluate(QStringLiteral("document.getElementById('btn-close').click()"));
        QVERIFY(client.page().waitFor(
            QStringLiteral("!document.getElementById('notice').hidden && "
                           "document.getElementById('notice').textContent.includes('task bar')")));
    } else {
        // closeApp answers with the same success text as setConf.
        COMPARE_RECORD(client.ask({{"funcname", "closeApp"}}), successRecord("modify conf sucess"));
        // The window is hidden, while the process keeps running and answering queries.
        QTRY_VERIFY_WITH_TIMEOUT(!visibleWindowOf(pid, kMainWindowTitle), kWindowTimeoutMs);
        QVERIFY(client.isRunning());
        QCOMPARE(client.ask({{"funcname", "getConf"}}).value("state").toString(),
                 QStringLiteral("success"));
    }
    // Either way the pending profile edit is on disk.
    QVERIFY2(readFile(modes).contains("name=\"Unsaved\""), qPrintable(client.output()));
}

void SettingsPageTest::openUrlHandsTheAddressToTheDesktop() {
    // A desktop whose default handler writes down what it was given.
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    const QString handler = bin.filePath(QStringLiteral("xdg-open"));
    const QString received = bin.filePath(QStringLiteral("received"));
    QVERIFY(writeFile(handler, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1.part'\n"
                                              "mv '%1.part' '%1'\n")
                                   .arg(received)
                                   .toUtf8()));
    // The script must be executable to be found on PATH.
    QVERIFY(QFile::setPermissions(handler, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // The client's environment is the test's own when its directory is made.
    const QByteArray path = qgetenv("PATH");
    // Prepended only while the directory is made, then restored right away, so the test process's
    // own PATH is unaffected.
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    m_caseClient = std::make_unique<RunningClient>(appDir(settingsConf({{"showConf", ""}})));
    qputenv("PATH", path);
    RunningClient& client = *m_caseClient;
    START_CLIENT(client);

    // An address with a path and a query string, which must reach the handler unchanged.
    const QString address = QStringLiteral("http://127.0.0.1:9/settings?page=1");
    COMPARE_RECORD(client.ask({{"funcname", "openUrl"}, {"url", address}}),
                   successRecord("open successed"));
    // The handler receives exactly one argument, the address, written on a line of its own.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(received), (address + '\n').toUtf8(), kWindowTimeoutMs);
}

ZELK_GUI_TEST_MAIN(SettingsPageTest)
#include "tst_settingspage.moc"
