// The decisions of view/js/mode-switcher.js, run in a JavaScript engine: which on-device profile
// a device shows as bound programs start and end, and what it gets back when none runs.
#include <QJSEngine>
#include <QJSValue>
#include <QtTest>

namespace {

// Plays the events against one simulated device: "+1" the program of mode 1 started, "-1" it
// ended. Gives the profile the device shows after each event, space-separated.
const char kPlay[] = R"(
(function (sw, events, profiles, count, initial) {
    const profileOf = (index) => profiles.hasOwnProperty(index) ? profiles[index] : null;
    let order = [];
    let current = initial;
    let original = null;
    const shown = [];
    for (const event of events.split(' ')) {
        order = sw.runningAfter(order, event.slice(1), event[0] === '+');
        const step = sw.nextStep({wanted: sw.wantedProfile(order, profileOf, count), current,
                                  original});
        original = step.original;
        if (step.write !== null) {
            current = step.write;
        }
        shown.push(current);
    }
    return shown.join(' ');
}))";

}  // namespace

// The module is imported once for all rows. Each call of kPlay starts with its own order, current
// and original, so no state carries over from one row to the next.
class ModeSwitcherTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void deviceFollowsTheLastStartedMode_data();
    void deviceFollowsTheLastStartedMode();
    void storedProfileIsRead_data();
    void storedProfileIsRead();
    void deviceSwitchedByHandIsGivenItsOriginalBack();

private:
    // Declared first, so it is destroyed last, after m_module and m_play that belong to it.
    QJSEngine m_engine;
    QJSValue m_module;
    QJSValue m_play;
};

void ModeSwitcherTest::initTestCase() {
    // importModule returns an error value instead of throwing when the file cannot be loaded or
    // parsed.
    m_module = m_engine.importModule(QStringLiteral(VIEW_DIR "/js/mode-switcher.js"));
    QVERIFY2(!m_module.isError(), qPrintable(m_module.toString()));
    // The parenthesized function expression evaluates to the function itself, ready to be called.
    m_play = m_engine.evaluate(QString::fromLatin1(kPlay));
    QVERIFY2(m_play.isCallable(), qPrintable(m_play.toString()));
}

void ModeSwitcherTest::deviceFollowsTheLastStartedMode_data() {
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("profiles");  // mode=profile,...
    QTest::addColumn<int>("count");         // profiles the device has
    QTest::addColumn<int>("initial");
    QTest::addColumn<QString>("shown");

    QTest::newRow("one program") << "+1 -1"
                                 << "1=2" << 3 << 1 << "2 1";
    QTest::newRow("original is not the first profile") << "+1 -1"
                                                       << "1=2" << 3 << 3 << "2 3";
    // Trace: +1 gives mode 1's 2, +2 gives 3, -2 hands back to mode 1's 2, and -1 restores the
    // original 1.
    QTest::newRow("last started wins, then the one before") << "+1 +2 -2 -1"
                                                            << "1=2,2=3" << 3 << 1 << "2 3 2 1";
    QTest::newRow("first started ends first") << "+1 +2 -1 -2"
                                              << "1=2,2=3" << 3 << 1 << "2 3 3 1";
    // With the initial 2: +1→2, +2→3, +3→1, -2 keeps 1 since mode 3 is still last, -3→2 for mode
    // 1, -1→2 as the original.
    QTest::newRow("three programs, the middle one ends")
        << "+1 +2 +3 -2 -3 -1"
        << "1=2,2=3,3=1" << 3 << 2 << "2 3 1 1 2 2";
    QTest::newRow("mode already in the profile") << "+1 -1"
                                                 << "1=2" << 3 << 2 << "2 2";
    QTest::newRow("mode without a profile leaves the device") << "+1 -1"
                                                              << "" << 3 << 2 << "2 2";
    QTest::newRow("mode without a profile does not hide the one before")
        << "+1 +2 -2 -1"
        << "1=3" << 3 << 1 << "3 3 3 1";
    // Mode 2's profile 5 exceeds the device's 3 profiles, so mode 1's 2 stays in effect
    // throughout.
    QTest::newRow("profile the device lacks is skipped") << "+1 +2 -2 -1"
                                                         << "1=2,2=5" << 3 << 1 << "2 2 2 1";
    QTest::newRow("running again moves to the end") << "+1 +2 +1 -1 -2"
                                                    << "1=2,2=3" << 3 << 1 << "2 3 2 3 1";
    // The end of mode 4, never started, changes nothing, so the device keeps its initial 1.
    QTest::newRow("end of a program never reported started") << "-4 +1 -1"
                                                             << "1=2" << 3 << 1 << "1 2 1";
}

void ModeSwitcherTest::deviceFollowsTheLastStartedMode() {
    QFETCH(QString, events);
    QFETCH(QString, profiles);
    QFETCH(int, count);
    QFETCH(int, initial);
    QFETCH(QString, shown);
    // Keys stay strings such as "1" while values become numbers; an empty profiles column leaves
    // the object empty, so every mode has null.
    QJSValue table = m_engine.newObject();
    for (const QString& pair : profiles.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        table.setProperty(pair.section(QLatin1Char('='), 0, 0),
                          pair.section(QLatin1Char('='), 1).toInt());
    }
    // The arguments follow kPlay's parameters: module, events, profiles, count, initial.
    const QJSValue result = m_play.call({m_module, events, table, count, initial});
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
    QCOMPARE(result.toString(), shown);
}

// Only whole decimal numbers from 1 to 16, spaces around allowed, are read as a profile;
// everything else becomes null.
void ModeSwitcherTest::storedProfileIsRead_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("read");
    QTest::newRow("number") << "2"
                            << "2";
    QTest::newRow("spaces around") << " 3 "
                                   << "3";
    QTest::newRow("highest") << "16"
                             << "16";
    QTest::newRow("empty: none") << ""
                                 << "null";
    QTest::newRow("zero") << "0"
                          << "null";
    QTest::newRow("above the highest") << "17"
                                       << "null";
    QTest::newRow("fraction") << "2.5"
                              << "null";
    QTest::newRow("negative") << "-1"
                              << "null";
    QTest::newRow("hexadecimal") << "0x2"
                                 << "null";
    QTest::newRow("text") << "Game"
                          << "null";
}

void ModeSwitcherTest::storedProfileIsRead() {
    QFETCH(QString, stored);
    QFETCH(QString, read);
    const QJSValue result = m_module.property("parseDeviceProfile").call({stored});
    // Null is turned into the text "null" so that one string column covers both outcomes.
    QCOMPARE(result.isNull() ? QStringLiteral("null") : result.toString(), read);
}

// A device someone switched by hand while a mode ran still gets back what it had before the
// mode, and a device that is already back is not written again.
void ModeSwitcherTest::deviceSwitchedByHandIsGivenItsOriginalBack() {
    const QJSValue nextStep = m_module.property("nextStep");
    // No mode wants a profile, the device shows 3 and had 1 before: nextStep writes 1 and clears
    // original.
    const QJSValue step =
        m_engine.evaluate(QStringLiteral("({wanted: null, current: 3, original: 1})"));
    const QJSValue back = nextStep.call({step});
    QCOMPARE(back.property("write").toInt(), 1);
    QVERIFY(back.property("original").isNull());
    // When the device already shows its original, nothing is written and original is still
    // cleared.
    const QJSValue already = nextStep.call(
        {m_engine.evaluate(QStringLiteral("({wanted: null, current: 1, original: 1})"))});
    QVERIFY(already.property("write").isNull());
    QVERIFY(already.property("original").isNull());
}

QTEST_GUILESS_MAIN(ModeSwitcherTest)
#include "tst_modeswitcher.moc"
