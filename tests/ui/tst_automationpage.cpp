// Mode binding and macro recording end to end: the real client in a private application directory
// under the test's own X server, its page driven over the DevTools protocol. Bound programs are
// private copies of sleep(1) started by the test; keys are typed with xdotool.
#include "BuiltClientAppDir.h"
#include "ClientTestMacros.h"
#include "RunningClient.h"
#include "TestEnvironment.h"
#include "ToolRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtTest>
#include <memory>
#include <utility>

// Xlib last: its macros (None, Bool, KeyPress, ...) would break the Qt headers.
#include <X11/Xlib.h>

namespace {

// The key code of the key that types this keysym on the test's X server; empty when it has none.
QString keycodeOf(const char* keysymName) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return {};
    }
    const KeyCode keycode = XKeysymToKeycode(display, XStringToKeysym(keysymName));
    XCloseDisplay(display);
    return keycode == 0 ? QString() : QString::number(keycode);
}

}  // namespace

#include "UndefX11Macros.h"

namespace {

// The monitor looks at the running programs every 3 s: a change shows within two looks.
constexpr int kProcessEventTimeoutMs = 10000;
constexpr int kKeyEventTimeoutMs = 10000;
constexpr int kToolTimeoutMs = 20000;
const QString kMainWindowTitle = QStringLiteral("^Korvanite Gaming Keyboard 1\\.0$");
const QString kTypedField = QStringLiteral("document.getElementById('typed-keys')");

QString bindingsFile(const ClientAppDir& dir) {
    return dir.path() + QStringLiteral("/view/xml/configuration.xml");
}

struct Mode {
    QString index;
    QString bindingProcess;
};

// The page's mode settings binding each mode to its program, with elements around them that the
// page keeps in the same file: a mode of another section naming a program is no binding.
QByteArray bindingsXml(const QList<Mode>& modes, const QString& otherSectionProgram = {}) {
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\"?>\n<conf>\n\t<modeSetting current=\"1\">\n\t\t<modes>\n");
    for (const Mode& mode : modes) {
        xml +=
            QStringLiteral("\t\t\t<mode index=\"%1\" name=\"Mode %1\" bindingProcess=\"%2\" />\n")
                .arg(mode.index.toHtmlEscaped(), mode.bindingProcess.toHtmlEscaped());
    }
    xml += QStringLiteral("\t\t\t<mode index=\"8\" name=\"Unbound\" bindingProcess=\"\" />\n");
    xml += QStringLiteral("\t\t</modes>\n\t</modeSetting>\n");
    if (!otherSectionProgram.isEmpty()) {
        xml += QStringLiteral(
                   "\t<lightSetting>\n\t\t<mode index=\"9\" bindingProcess=\"%1\" />\n"
                   "\t</lightSetting>\n")
                   .arg(otherSectionProgram.toHtmlEscaped());
    }
    xml += QStringLiteral("</conf>\n");
    return xml.toUtf8();
}

bool writeBindings(const ClientAppDir& dir, const QByteArray& xml) {
    const QString path = bindingsFile(dir);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(xml) == xml.size() && file.commit();
}

// A private copy of sleep(1), so that no other process runs the same file, and the one instance
// of it the test runs; the instance is killed with the object.
class BoundProgram {
public:
    explicit BoundProgram(const QString& path) {
        const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        if (sleep.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()) ||
            !QFile::copy(sleep, path) ||
            !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            return;
        }
        // The path the system reports for the running program: every link resolved.
        m_path = QFileInfo(path).canonicalFilePath();
    }
    ~BoundProgram() { stop(); }

    BoundProgram(const BoundProgram&) = delete;
    BoundProgram& operator=(const BoundProgram&) = delete;

    QString path() const { return m_path; }

    // True once the new process runs the copy.
    bool start() {
        m_process.start(m_path, {QStringLiteral("30")});
        return m_process.waitForStarted(kToolTimeoutMs);
    }
    // True once the process has been reaped, so that it is gone from /proc.
    bool stop() {
        if (m_process.state() == QProcess::NotRunning) {
            return true;
        }
        m_process.kill();
        return m_process.waitForFinished(kToolTimeoutMs);
    }

private:
    QString m_path;
    QProcess m_process;
};

// The data of every event of that name the page received, from the event with index `from` on.
QStringList eventsNamed(RunningClient& client, const QString& name, int from = 0) {
    const QString prefix = name + QLatin1Char(' ');
    QStringList data;
    for (const QString& event : client.events(from)) {
        if (event.startsWith(prefix)) {
            data.append(event.mid(prefix.size()));
        }
    }
    return data;
}

QStringList processChanges(RunningClient& client) {
    return eventsNamed(client, QStringLiteral("onProcessChanged"));
}

QString processChanged(const QString& index, bool running) {
    return QStringLiteral("[\"%1\",%2]").arg(index, running ? "true" : "false");
}

// The "macroItem" events from `from` on, each as the page received its four strings.
QStringList macroItems(RunningClient& client, int from) {
    return eventsNamed(client, QStringLiteral("macroItem"), from);
}

QString press(int scanCode, bool extended = false) {
    return QStringLiteral("[\"0\",\"1\",\"%1\",\"%2\"]").arg(scanCode).arg(extended ? 1 : 0);
}

QString release(int scanCode, bool extended = false) {
    return QStringLiteral("[\"0\",\"0\",\"%1\",\"%2\"]").arg(scanCode).arg(extended ? 1 : 0);
}

const QRegularExpression& delayStep() {
    static const QRegularExpression delay(QStringLiteral("^\\[\"2\",\"(\\d+)\",\"0\",\"0\"\\]$"));
    return delay;
}

// The items with every delay step written as "delay", for comparing sequences whose timing the
// test does not control.
QString withoutTimes(const QStringList& items) {
    QStringList steps;
    for (const QString& item : items) {
        steps << (delayStep().match(item).hasMatch() ? QStringLiteral("delay") : item);
    }
    return steps.join(QLatin1Char(' '));
}

QString steps(const QStringList& items) {
    return items.join(QLatin1Char(' '));
}

// The milliseconds of a delay step; -1 for any other item.
qint64 delayOf(const QString& item) {
    const QRegularExpressionMatch match = delayStep().match(item);
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

}  // namespace

#define XDOTOOL(...)                                                                \
    do {                                                                            \
        const ToolResult xdotoolResult = xdotool(QStringList{__VA_ARGS__});         \
        QVERIFY2(xdotoolResult.exitCode == 0, qPrintable(describe(xdotoolResult))); \
    } while (false)

class AutomationPageTest : public QObject {
    Q_OBJECT

private slots:
    void cleanupTestCase();
    void cleanup();

    void boundProgramIsReportedUnderItsLastMode();
    void confChangedWatchesOnlyTheNewBindings();

    void keyIsRecordedAsPressDelayRelease_data();
    void keyIsRecordedAsPressDelayRelease();
    void heldKeyIsRecordedOnce();
    void laterKeysAreTimedAndStopRecordEndsRecording();

private:
    // The shared client of the recording cases, started on first use with a text field of the
    // page focused on the X display; the field is emptied for every case.
    bool prepareRecordingClient(QString* error);
    QString typedText();
    // Starts a recording: the page's answer, and in *from the index of the page's next event.
    QJsonObject startRecord(int* from);

    std::unique_ptr<RunningClient> m_recording;
    // The client a process case started for itself; kept until cleanup() for its output.
    std::unique_ptr<RunningClient> m_caseClient;
};

void AutomationPageTest::cleanupTestCase() {
    m_recording.reset();
}

void AutomationPageTest::cleanup() {
    if (QTest::currentTestFailed()) {
        for (RunningClient* client : {m_caseClient.get(), m_recording.get()}) {
            if (client) {
                qWarning().noquote() << "client output:\n" << client->output().right(4000);
            }
        }
    }
    m_caseClient.reset();
    if (m_recording) {
        m_recording->ask({{"funcname", "stopRecord"}});
    }
}

// --- mode binding ---------------------------------------------------------------------------

void AutomationPageTest::boundProgramIsReportedUnderItsLastMode() {
    m_caseClient = std::make_unique<RunningClient>(builtClientAppDir());
    RunningClient& client = *m_caseClient;
    QVERIFY2(client.dir().isValid(), qPrintable(client.dir().errorString()));
    BoundProgram game(client.dir().rootPath() + QStringLiteral("/game one/sleepy"));
    QVERIFY(!game.path().isEmpty());
    const QString otherCase = QFileInfo(game.path()).absolutePath() + QStringLiteral("/Sleepy");
    QVERIFY(writeBindings(client.dir(), bindingsXml({{"1", game.path()},
                                                     {"2", otherCase},
                                                     {"3", game.path()},
                                                     {"4", game.path().toUpper()}},
                                                    game.path())));
    START_CLIENT(client);

    QVERIFY(game.start());
    QTRY_COMPARE_WITH_TIMEOUT(processChanges(client), QStringList{processChanged("3", true)},
                              kProcessEventTimeoutMs);
    QVERIFY(game.stop());
    // Every binding that changed is reported by the same look at the programs, so the stop,
    // seen by a later look, comes after anything the start could have caused.
    QTRY_COMPARE_WITH_TIMEOUT(processChanges(client).size(), 2, kProcessEventTimeoutMs);
    QCOMPARE(processChanges(client),
             (QStringList{processChanged("3", true), processChanged("3", false)}));
}

void AutomationPageTest::confChangedWatchesOnlyTheNewBindings() {
    m_caseClient = std::make_unique<RunningClient>(builtClientAppDir());
    RunningClient& client = *m_caseClient;
    QVERIFY2(client.dir().isValid(), qPrintable(client.dir().errorString()));
    BoundProgram oldGame(client.dir().rootPath() + QStringLiteral("/old game/sleepy"));
    BoundProgram newGame(client.dir().rootPath() + QStringLiteral("/new game/sleepy"));
    QVERIFY(!oldGame.path().isEmpty() && !newGame.path().isEmpty());
    QVERIFY(writeBindings(client.dir(), bindingsXml({{"1", oldGame.path()}})));
    START_CLIENT(client);

    QVERIFY(writeBindings(client.dir(), bindingsXml({{"2", newGame.path()}})));
    COMPARE_RECORD(client.ask({{"funcname", "confChanged"}}), successRecord("confChanged"));
    QVERIFY(oldGame.start());
    QVERIFY(newGame.start());
    QTRY_COMPARE_WITH_TIMEOUT(processChanges(client), QStringList{processChanged("2", true)},
                              kProcessEventTimeoutMs);
    QVERIFY(newGame.stop());
    // The new monitor looks 3 s and 6 s after the restart. A monitor still watching the old
    // binding would have looked within 3 s of the old program's start, before the second look.
    QTRY_COMPARE_WITH_TIMEOUT(processChanges(client).size(), 2, kProcessEventTimeoutMs);
    QCOMPARE(processChanges(client),
             (QStringList{processChanged("2", true), processChanged("2", false)}));
}

// --- macro recording ------------------------------------------------------------------------

bool AutomationPageTest::prepareRecordingClient(QString* error) {
    if (!m_recording) {
        auto client = std::make_unique<RunningClient>(builtClientAppDir());
        if (!client->dir().isValid()) {
            *error = client->dir().errorString();
            return false;
        }
        if (!client->start(error)) {
            return false;
        }
        const ToolResult focused = xdotool({"search", "--sync", "--onlyvisible", "--name",
                                            kMainWindowTitle, "windowfocus", "--sync"});
        if (focused.exitCode != 0) {
            *error = QStringLiteral("cannot focus the client's window: ") + describe(focused);
            return false;
        }
        m_recording = std::move(client);
    }
    const QString script = QStringLiteral(R"JS((function () {
    let field = %1;
    if (!field) {
        field = document.createElement('input');
        field.id = 'typed-keys';
        document.body.prepend(field);
    }
    field.value = '';
    field.focus();
    return true;
})())JS")
                               .arg(kTypedField);
    if (m_recording->page().evaluate(script) != QJsonValue(true) ||
        !m_recording->page().waitFor(
            QStringLiteral("document.hasFocus() && document.activeElement === %1").arg(kTypedField),
            kKeyEventTimeoutMs)) {
        *error = QStringLiteral("the page's text field has no keyboard focus: %1")
                     .arg(m_recording->page().lastError());
        return false;
    }
    return true;
}

QString AutomationPageTest::typedText() {
    return m_recording->page().evaluate(kTypedField + QStringLiteral(".value")).toString();
}

QJsonObject AutomationPageTest::startRecord(int* from) {
    *from = m_recording->eventCount();
    return m_recording->ask({{"funcname", "startRecord"}});
}

void AutomationPageTest::keyIsRecordedAsPressDelayRelease_data() {
    QTest::addColumn<QByteArray>("keysym");
    QTest::addColumn<int>("scanCode");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<QString>("text");

    QTest::newRow("A") << QByteArray("a") << 30 << false << "a";
    QTest::newRow("left Ctrl") << QByteArray("Control_L") << 29 << false << "";
    QTest::newRow("right Ctrl, extended") << QByteArray("Control_R") << 29 << true << "";
}

void AutomationPageTest::keyIsRecordedAsPressDelayRelease() {
    QFETCH(QByteArray, keysym);
    QFETCH(int, scanCode);
    QFETCH(bool, extended);
    QFETCH(QString, text);

    QString error;
    QVERIFY2(prepareRecordingClient(&error), qPrintable(error));
    // Given a keysym, xdotool presses the keys of the modifiers it belongs to as well (Control_L
    // along with Control_R); given a key code it presses that key alone.
    const QString keycode = keycodeOf(keysym.constData());
    QVERIFY2(!keycode.isEmpty(), keysym.constData());
    int from = 0;
    COMPARE_RECORD(startRecord(&from), successRecord("startRecord success!"));

    XDOTOOL("key", keycode);
    QTRY_VERIFY_WITH_TIMEOUT(macroItems(*m_recording, from).size() >= 3, kKeyEventTimeoutMs);
    // The first press after the start has no delay before it; the release has one.
    QCOMPARE(withoutTimes(macroItems(*m_recording, from)),
             steps({press(scanCode, extended), "delay", release(scanCode, extended)}));
    QTRY_COMPARE_WITH_TIMEOUT(typedText(), text, kKeyEventTimeoutMs);
}

void AutomationPageTest::heldKeyIsRecordedOnce() {
    QString error;
    QVERIFY2(prepareRecordingClient(&error), qPrintable(error));
    int from = 0;
    COMPARE_RECORD(startRecord(&from), successRecord("startRecord success!"));

    XDOTOOL("keydown", "b");
    auto releaseKey = qScopeGuard([] { xdotool({"keyup", "b"}); });
    QTRY_COMPARE_WITH_TIMEOUT(macroItems(*m_recording, from), QStringList{press(48)},
                              kKeyEventTimeoutMs);
    QElapsedTimer held;
    held.start();
    // The server repeats the held key: the page shows it typed again and again.
    QTRY_VERIFY_WITH_TIMEOUT(typedText().startsWith("bbb"), kKeyEventTimeoutMs);
    const qint64 heldAtLeastMs = held.elapsed();
    releaseKey.dismiss();
    XDOTOOL("keyup", "b");

    QTRY_VERIFY_WITH_TIMEOUT(macroItems(*m_recording, from).size() >= 3, kKeyEventTimeoutMs);
    const QStringList items = macroItems(*m_recording, from);
    QCOMPARE(withoutTimes(items), steps({press(48), "delay", release(48)}));
    // The client saw the press before the test did and the release after the test sent it.
    QVERIFY2(delayOf(items.at(1)) >= heldAtLeastMs,
             qPrintable(QStringLiteral("%1 recorded, held for at least %2 ms")
                            .arg(items.at(1))
                            .arg(heldAtLeastMs)));
}

void AutomationPageTest::laterKeysAreTimedAndStopRecordEndsRecording() {
    QString error;
    QVERIFY2(prepareRecordingClient(&error), qPrintable(error));
    int from = 0;
    COMPARE_RECORD(startRecord(&from), successRecord("startRecord success!"));

    XDOTOOL("key", "a");
    XDOTOOL("key", "s");
    QTRY_VERIFY_WITH_TIMEOUT(macroItems(*m_recording, from).size() >= 7, kKeyEventTimeoutMs);
    QCOMPARE(withoutTimes(macroItems(*m_recording, from)),
             steps({press(30), "delay", release(30), "delay", press(31), "delay", release(31)}));
    QTRY_COMPARE_WITH_TIMEOUT(typedText(), QStringLiteral("as"), kKeyEventTimeoutMs);

    COMPARE_RECORD(m_recording->ask({{"funcname", "stopRecord"}}),
                   successRecord("stopRecord success"));
    const int stopped = m_recording->eventCount();
    XDOTOOL("key", "c");
    QTRY_COMPARE_WITH_TIMEOUT(typedText(), QStringLiteral("asc"), kKeyEventTimeoutMs);
    // A key recorded in a new recording comes after anything the one typed before could have
    // caused; the new recording's first press has no delay before it.
    int restarted = 0;
    COMPARE_RECORD(startRecord(&restarted), successRecord("startRecord success!"));
    XDOTOOL("key", "d");
    QTRY_VERIFY_WITH_TIMEOUT(macroItems(*m_recording, stopped).size() >= 3, kKeyEventTimeoutMs);
    QCOMPARE(withoutTimes(macroItems(*m_recording, stopped)),
             steps({press(32), "delay", release(32)}));
    QTRY_COMPARE_WITH_TIMEOUT(typedText(), QStringLiteral("ascd"), kKeyEventTimeoutMs);
}

ZELK_GUI_TEST_MAIN(AutomationPageTest)
#include "tst_automationpage.moc"
