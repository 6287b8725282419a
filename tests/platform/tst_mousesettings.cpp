/*
 * Tests mouse settings on an X11 session: a speed from 1 to 20 becomes the X server's pointer
 * acceleration, read back through a second X client, while wheel lines and double-click time are
 * checked in Qt's style hints. The server's own acceleration is saved once in initTestCase, and
 * cleanup runs after every test, clearing XDG_CURRENT_DESKTOP and setting the acceleration with
 * -1, -1. The GNOME tests, skipped unless ZELK_TEST_GNOME_SETTINGS is defined, check through the
 * gsettings tool that the GNOME keys change only when the desktop names GNOME.
 */
#include "OtherX11Client.h"
#include "platform/MouseSettings.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QtTest>

class MouseSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void speedSetsTheServersAcceleration_data();
    void speedSetsTheServersAcceleration();
    void theMiddleSpeedIsTheServersDefault();
    void speedsOutOfRangeChangeNothing_data();
    void speedsOutOfRangeChangeNothing();
    void speedReadsWhatAnotherProgramSet_data();
    void speedReadsWhatAnotherProgramSet();
    void wheelScrollLines_data();
    void wheelScrollLines();
    void doubleClickInterval_data();
    void doubleClickInterval();
    void doubleClickReachesGnomeSettingsOnlyInGnome_data();
    void doubleClickReachesGnomeSettingsOnlyInGnome();
    void speedGoesToGnomeSettingsInGnome();

private:
    OtherX11Client m_other;
    // The acceleration the server had before any test, captured in initTestCase.
    OtherX11Client::PointerControl m_serverDefault;
    // Backs XDG_CONFIG_HOME for as long as the test object lives.
    QTemporaryDir m_configHome;
};

namespace {

// Returns the gsettings output, or the error text when the tool fails, so a comparison shows why.
QString gnomeMouseSetting(const QString& key) {
    QProcess gsettings;
    gsettings.start(
        QStringLiteral("gsettings"),
        {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.peripherals.mouse"), key});
    if (!gsettings.waitForFinished() || gsettings.exitCode() != 0) {
        return QStringLiteral("gsettings failed: ") + gsettings.readAllStandardError();
    }
    return QString::fromUtf8(gsettings.readAllStandardOutput()).trimmed();
}

QString gnomeDoubleClick() {
    return gnomeMouseSetting(QStringLiteral("double-click"));
}

}  // namespace

void MouseSettingsTest::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(m_other.isConnected());
    // Saved before any test changes the pointer.
    m_serverDefault = m_other.pointerControl();
    // GSettings goes to a file of this test's own, which the gsettings tool reads as well.
    QVERIFY(m_configHome.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_configHome.path()));
    qputenv("GSETTINGS_BACKEND", "keyfile");
    qunsetenv("XDG_CURRENT_DESKTOP");
}

void MouseSettingsTest::cleanup() {
    m_other.setPointerAcceleration(-1, -1);
    qunsetenv("XDG_CURRENT_DESKTOP");
}

void MouseSettingsTest::speedSetsTheServersAcceleration_data() {
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("numerator");
    QTest::addColumn<int>("denominator");
    // Acceleration is speed / 5 in lowest terms: 7 gives 7/5, 10 gives 10/5 = 2/1, 20 gives 20/5 =
    // 4/1.
    QTest::newRow("slowest") << 1 << 1 << 5;
    QTest::newRow("below the middle") << 7 << 7 << 5;
    QTest::newRow("middle") << 10 << 2 << 1;
    QTest::newRow("above the middle") << 13 << 13 << 5;
    QTest::newRow("fastest") << 20 << 4 << 1;
}

void MouseSettingsTest::speedSetsTheServersAcceleration() {
    QFETCH(int, speed);
    QFETCH(int, numerator);
    QFETCH(int, denominator);
    auto mouse = MouseSettings::create();

    QVERIFY(mouse->setSpeed(speed));
    const OtherX11Client::PointerControl control = m_other.pointerControl();
    QCOMPARE(control.numerator, numerator);
    QCOMPARE(control.denominator, denominator);
    // The threshold stays the server's own; only the fraction changes.
    QCOMPARE(control.threshold, m_serverDefault.threshold);
    QCOMPARE(mouse->speed(), std::optional<int>(speed));
}

void MouseSettingsTest::theMiddleSpeedIsTheServersDefault() {
    auto mouse = MouseSettings::create();
    // 17 first, so setting 10 must really move the acceleration back to the saved default.
    QVERIFY(mouse->setSpeed(17));
    QVERIFY(mouse->setSpeed(10));
    const OtherX11Client::PointerControl control = m_other.pointerControl();
    QCOMPARE(control.numerator, m_serverDefault.numerator);
    QCOMPARE(control.denominator, m_serverDefault.denominator);
    QCOMPARE(control.threshold, m_serverDefault.threshold);
}

void MouseSettingsTest::speedsOutOfRangeChangeNothing_data() {
    QTest::addColumn<int>("speed");
    QTest::newRow("zero") << 0;
    QTest::newRow("one past the fastest") << 21;
    QTest::newRow("negative") << -10;
}

void MouseSettingsTest::speedsOutOfRangeChangeNothing() {
    QFETCH(int, speed);
    auto mouse = MouseSettings::create();
    // 7 sets 7/5, the value every refused speed must leave.
    QVERIFY(mouse->setSpeed(7));

    QVERIFY(!mouse->setSpeed(speed));
    const OtherX11Client::PointerControl control = m_other.pointerControl();
    QCOMPARE(control.numerator, 7);
    QCOMPARE(control.denominator, 5);
    QCOMPARE(mouse->speed(), std::optional<int>(7));
}

void MouseSettingsTest::speedReadsWhatAnotherProgramSet_data() {
    QTest::addColumn<int>("numerator");
    QTest::addColumn<int>("denominator");
    QTest::addColumn<int>("speed");
    // The rows expect speed = 5 × numerator / denominator, rounded and held within 1 to 20: 3/1
    // gives 15, 9/4 gives 11.25 and so 11, 10/1 gives 50 and so 20, 1/10 gives 0.5 and so 1.
    QTest::newRow("3/1") << 3 << 1 << 15;
    QTest::newRow("no acceleration") << 1 << 1 << 5;
    QTest::newRow("9/4, between two steps") << 9 << 4 << 11;
    QTest::newRow("faster than the scale") << 10 << 1 << 20;
    QTest::newRow("slower than the scale") << 1 << 10 << 1;
}

void MouseSettingsTest::speedReadsWhatAnotherProgramSet() {
    QFETCH(int, numerator);
    QFETCH(int, denominator);
    QFETCH(int, speed);
    m_other.setPointerAcceleration(numerator, denominator);
    // A fresh object, so the speed can only come from the server.
    QCOMPARE(MouseSettings::create()->speed(), std::optional<int>(speed));
}

void MouseSettingsTest::wheelScrollLines_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("none, which Qt cannot take") << 0 << false;
    QTest::newRow("three") << 3 << true;
    QTest::newRow("twelve") << 12 << true;
    QTest::newRow("negative") << -1 << false;
}

void MouseSettingsTest::wheelScrollLines() {
    QFETCH(int, lines);
    QFETCH(bool, accepted);
    auto mouse = MouseSettings::create();
    // 5 is the known value a refused row must leave in Qt's style hints.
    QVERIFY(mouse->setWheelScrollLines(5));

    QCOMPARE(mouse->setWheelScrollLines(lines), accepted);
    QCOMPARE(QGuiApplication::styleHints()->wheelScrollLines(), accepted ? lines : 5);
}

void MouseSettingsTest::doubleClickInterval_data() {
    QTest::addColumn<int>("milliseconds");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("shortest of the page's table") << 200 << true;
    QTest::newRow("longest of the page's table") << 970 << true;
    QTest::newRow("zero") << 0 << false;
    QTest::newRow("negative") << -70 << false;
}

void MouseSettingsTest::doubleClickInterval() {
    QFETCH(int, milliseconds);
    QFETCH(bool, accepted);
    auto mouse = MouseSettings::create();
    // 550 is the value a refused interval must leave.
    QVERIFY(mouse->setDoubleClickInterval(550));

    QCOMPARE(mouse->setDoubleClickInterval(milliseconds), accepted);
    QCOMPARE(QGuiApplication::styleHints()->mouseDoubleClickInterval(),
             accepted ? milliseconds : 550);
}

void MouseSettingsTest::doubleClickReachesGnomeSettingsOnlyInGnome_data() {
    QTest::addColumn<QByteArray>("desktop");
    QTest::addColumn<int>("milliseconds");
    QTest::addColumn<bool>("reachesGnome");
    QTest::newRow("GNOME") << QByteArray("GNOME") << 830 << true;
    QTest::newRow("GNOME flavour") << QByteArray("ubuntu:GNOME") << 690 << true;
    QTest::newRow("another desktop") << QByteArray("KDE") << 270 << false;
    QTest::newRow("no desktop named") << QByteArray() << 340 << false;
}

void MouseSettingsTest::doubleClickReachesGnomeSettingsOnlyInGnome() {
#ifndef ZELK_TEST_GNOME_SETTINGS
    // Skipped before any data is fetched when the macro is not defined.
    QSKIP("built without GIO");
#endif
    QFETCH(QByteArray, desktop);
    QFETCH(int, milliseconds);
    QFETCH(bool, reachesGnome);
    if (!desktop.isEmpty()) {
        qputenv("XDG_CURRENT_DESKTOP", desktop);
    }
    const QString before = gnomeDoubleClick();
    // Stops early when gsettings itself cannot run, rather than comparing error text.
    QVERIFY2(!before.startsWith(QStringLiteral("gsettings failed")), qPrintable(before));

    QVERIFY(MouseSettings::create()->setDoubleClickInterval(milliseconds));
    QCOMPARE(QGuiApplication::styleHints()->mouseDoubleClickInterval(), milliseconds);
    // Qt's interval follows on every desktop; the GNOME key changes only in the GNOME rows.
    QCOMPARE(gnomeDoubleClick(), reachesGnome ? QString::number(milliseconds) : before);
}

// GNOME's settings daemon applies its own speed over the X server's, so in GNOME the speed goes
// there.
void MouseSettingsTest::speedGoesToGnomeSettingsInGnome() {
#ifndef ZELK_TEST_GNOME_SETTINGS
    QSKIP("built without GIO");
#endif
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    auto mouse = MouseSettings::create();
    QVERIFY(mouse->setSpeed(15));
    // 15 is (15 − 10) / 10 = 0.5 on GNOME's scale; the refused 0 must leave it there.
    QCOMPARE(gnomeMouseSetting(QStringLiteral("speed")), QStringLiteral("0.5"));
    QCOMPARE(mouse->speed(), std::optional<int>(15));
    QVERIFY(!mouse->setSpeed(0));
    QCOMPARE(gnomeMouseSetting(QStringLiteral("speed")), QStringLiteral("0.5"));
}

QTEST_MAIN(MouseSettingsTest)
#include "tst_mousesettings.moc"
