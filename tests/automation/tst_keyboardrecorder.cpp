#include "XTestKeys.h"
#include "automation/MacroRecorder.h"
#include "platform/KeyboardRecorder.h"

#include <linux/input-event-codes.h>
#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {

bool xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

bool xdotoolKey(const QString& key) {
    return xdotool({QStringLiteral("key"), key});
}

QString press(int scanCode, bool extended = false) {
    return QStringLiteral("0 1 %1 %2").arg(scanCode).arg(extended ? 1 : 0);
}

QString release(int scanCode, bool extended = false) {
    return QStringLiteral("0 0 %1 %2").arg(scanCode).arg(extended ? 1 : 0);
}

bool isDelay(const QString& item) {
    static const QRegularExpression delay(QStringLiteral("^2 \\d+ 0 0$"));
    return delay.match(item).hasMatch();
}

// The recorded items with every delay step written as "delay", for comparing sequences whose
// timing the test does not control.
QStringList withoutTimes(const QStringList& items) {
    QStringList steps;
    for (const QString& item : items) {
        steps << (isDelay(item) ? QStringLiteral("delay") : item);
    }
    return steps;
}

}  // namespace

// The real recorder on the test's X server; keys come from other X clients (xdotool, XTEST).
class KeyboardRecorderTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void oneKeyGivesPressDelayRelease();
    void theCtrlKeysDifferOnlyInTheExtendedFlag_data();
    void theCtrlKeysDifferOnlyInTheExtendedFlag();
    void aHeldKeyIsPressedOnce();
    void typedKeysStillReachTheFocusedWindow();
    void nothingIsRecordedAfterStop();
    void startingTwiceGivesOneEventPerKey();
    void stoppingWhenNotRecordingDoesNothing();
    void aStopFromAKeyReceiverEndsTheRecording();

private:
    // Waits until a second, independent recorder has seen the key go up: the X server has then
    // handled the keystroke and sent it to every recording.
    bool witnessRelease(const QString& key, int linuxKeyCode);

    QLineEdit m_edit;
    XTestKeys m_xtest;
    std::unique_ptr<KeyboardRecorder> m_keyboard;
    std::unique_ptr<MacroRecorder> m_recorder;
    QStringList m_items;
};

void KeyboardRecorderTest::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(m_xtest.isReady());
    m_edit.show();
    m_edit.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_edit));
    QTRY_VERIFY(m_edit.hasFocus());
}

void KeyboardRecorderTest::init() {
    m_items.clear();
    m_edit.clear();
    m_keyboard = KeyboardRecorder::create();
    m_recorder = std::make_unique<MacroRecorder>(
        *m_keyboard,
        [this](const QString& a, const QString& b, const QString& c, const QString& d) {
            m_items << QStringList{a, b, c, d}.join(' ');
        });
}

void KeyboardRecorderTest::cleanup() {
    m_recorder.reset();
    m_keyboard.reset();
}

bool KeyboardRecorderTest::witnessRelease(const QString& key, int linuxKeyCode) {
    const std::unique_ptr<KeyboardRecorder> witness = KeyboardRecorder::create();
    QString error;
    if (!witness->start(&error)) {
        qWarning() << "witness:" << error;
        return false;
    }
    QSignalSpy keys(witness.get(), &KeyboardRecorder::key);
    if (!xdotoolKey(key)) {
        return false;
    }
    const QList<QVariant> released{linuxKeyCode, false};
    while (!keys.contains(released)) {
        if (!keys.wait(5000)) {
            return false;
        }
    }
    return true;
}

void KeyboardRecorderTest::oneKeyGivesPressDelayRelease() {
    QVERIFY(m_recorder->startRecording());
    QVERIFY(m_recorder->isRecording());
    QVERIFY(xdotoolKey(QStringLiteral("a")));
    QTRY_COMPARE(m_items.size(), 3);
    QCOMPARE(withoutTimes(m_items), (QStringList{press(30), "delay", release(30)}));
}

void KeyboardRecorderTest::theCtrlKeysDifferOnlyInTheExtendedFlag_data() {
    QTest::addColumn<QByteArray>("keysym");
    QTest::addColumn<bool>("extended");
    QTest::newRow("left Ctrl") << QByteArray("Control_L") << false;
    QTest::newRow("right Ctrl") << QByteArray("Control_R") << true;
}

// Typed through XTEST directly: xdotool presses left Ctrl along with a right Ctrl it types.
void KeyboardRecorderTest::theCtrlKeysDifferOnlyInTheExtendedFlag() {
    QFETCH(QByteArray, keysym);
    QFETCH(bool, extended);
    QVERIFY(m_recorder->startRecording());
    QVERIFY(m_xtest.tap(keysym.constData()));
    QTRY_COMPARE(m_items.size(), 3);
    QCOMPARE(withoutTimes(m_items),
             (QStringList{press(29, extended), "delay", release(29, extended)}));
}

void KeyboardRecorderTest::aHeldKeyIsPressedOnce() {
    QVERIFY(m_recorder->startRecording());
    QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("a")}));
    QTRY_COMPARE(m_items.size(), 1);
    // A second press without a release is what the server reports while a key auto-repeats.
    QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("a")}));
    QVERIFY(xdotool({QStringLiteral("keyup"), QStringLiteral("a")}));
    QTRY_VERIFY(m_items.contains(release(30)));
    QCOMPARE(withoutTimes(m_items), (QStringList{press(30), "delay", release(30)}));
}

void KeyboardRecorderTest::typedKeysStillReachTheFocusedWindow() {
    QVERIFY(m_recorder->startRecording());
    QVERIFY(xdotoolKey(QStringLiteral("h")));
    QVERIFY(xdotoolKey(QStringLiteral("i")));
    QTRY_COMPARE(m_edit.text(), QStringLiteral("hi"));
    QTRY_COMPARE(m_items.size(), 7);
    QCOMPARE(withoutTimes(m_items), (QStringList{press(35), "delay", release(35), "delay",
                                                 press(23), "delay", release(23)}));
}

void KeyboardRecorderTest::nothingIsRecordedAfterStop() {
    QVERIFY(m_recorder->startRecording());
    m_recorder->stopRecording();
    QVERIFY(!m_recorder->isRecording());
    QVERIFY(witnessRelease(QStringLiteral("b"), KEY_B));
    QTRY_COMPARE(m_edit.text(), QStringLiteral("b"));
    QCoreApplication::processEvents();
    QCOMPARE(m_items, QStringList{});
}

void KeyboardRecorderTest::startingTwiceGivesOneEventPerKey() {
    QVERIFY(m_recorder->startRecording());
    QVERIFY(m_recorder->startRecording());
    QVERIFY(m_recorder->isRecording());
    QVERIFY(xdotoolKey(QStringLiteral("a")));
    QVERIFY(witnessRelease(QStringLiteral("z"), KEY_Z));
    QTRY_VERIFY(m_items.contains(release(44)));
    QCoreApplication::processEvents();
    QCOMPARE(withoutTimes(m_items), (QStringList{press(30), "delay", release(30), "delay",
                                                 press(44), "delay", release(44)}));
}

void KeyboardRecorderTest::stoppingWhenNotRecordingDoesNothing() {
    m_recorder->stopRecording();
    m_recorder->stopRecording();
    QVERIFY(!m_recorder->isRecording());
    QVERIFY(m_recorder->startRecording());
    QVERIFY(xdotoolKey(QStringLiteral("c")));
    QTRY_COMPARE(m_items.size(), 3);
    QCOMPARE(withoutTimes(m_items), (QStringList{press(46), "delay", release(46)}));
}

// The press and the release usually arrive together; the release must not follow the stop.
void KeyboardRecorderTest::aStopFromAKeyReceiverEndsTheRecording() {
    QString error;
    QVERIFY2(m_keyboard->start(&error), qPrintable(error));
    QList<QPair<int, bool>> keys;
    const QObject receiver;
    connect(m_keyboard.get(), &KeyboardRecorder::key, &receiver, [&](int code, bool pressed) {
        keys << qMakePair(code, pressed);
        m_keyboard->stop();
    });
    QVERIFY(witnessRelease(QStringLiteral("a"), KEY_A));
    QCoreApplication::processEvents();
    QVERIFY(!m_keyboard->isRecording());
    QCOMPARE(keys, (QList<QPair<int, bool>>{{KEY_A, true}}));
}

QTEST_MAIN(KeyboardRecorderTest)

#include "tst_keyboardrecorder.moc"
