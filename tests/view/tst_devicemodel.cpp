// The device model of view/js/device-model.js, run in the client's own page with the shipped
// keyboard description: key map entries that name a macro slot, the bytes of a slot, and a
// backup read back into the writes that restore it.
#include "BuiltClientAppDir.h"
#include "ClientTestMacros.h"
#include "RunningClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// Helpers over the module `dm` and the checked keyboard model `model`.
const char kHelpers[] = R"(
(function (dm, model) {
    const blank = () => Object.fromEntries(model.regions.map((r) => [r.key, Array(r.size).fill(0)]));
    const hex = (bytes) => bytes.map((b) => b.toString(16).padStart(2, '0')).join('');
    const fromHex = (text) => (text.match(/../g) ?? []).map((h) => parseInt(h, 16));
    return {
        // The first key's action read from a key map entry, and the entry Apply writes for it.
        firstKey(entry) {
            const bytes = blank();
            bytes['keyMap#1'].splice(0, 2, ...fromHex(entry));
            const {values, unreadable} = dm.decodeAll(model, bytes);
            if (unreadable.includes('keyMap#1')) {
                return 'unreadable';
            }
            const action = values['keyMap#1'][0];
            const written = dm.encodeRegion(model, 'keyMap#1', values, null).slice(0, 2);
            return JSON.stringify(action) + ' ' + hex(written);
        },
        // The steps a slot holds, as text; "none" when the bytes are no macro.
        slot(text) {
            const bytes = fromHex(text);
            const steps = dm.decodeMacroSlot(model, [...bytes, ...Array(256 - bytes.length).fill(0)]);
            return steps === null ? 'none' : steps.map((s) => s.kind === 'delay'
                ? 'wait ' + s.ms : `${s.kind} ${s.scan}${s.extended ? 'e' : ''}`).join(', ');
        },
        // The steps encoded into a slot and decoded again; "too long" when they do not fit.
        roundTrip(count) {
            const steps = Array.from({length: count}, (_, i) => i % 3 === 2
                ? {kind: 'delay', ms: 300 * i} : {kind: i % 3 ? 'release' : 'press', scan: 30 + i,
                                                  extended: i % 2 === 0});
            const bytes = dm.encodeMacroSlot(model, steps);
            if (bytes === null) {
                return 'too long';
            }
            return bytes.length === 256 &&
                   JSON.stringify(dm.decodeMacroSlot(model, bytes)) === JSON.stringify(steps)
                ? 'same' : 'differs';
        },
        // A backup of bytes that differ in every region, read back: the regions written, in
        // order, and whether each gets its own bytes.
        backup() {
            const bytes = blank();
            model.regions.forEach((r, n) => bytes[r.key] = bytes[r.key].map((_, i) => (n + i) % 256));
            const text = JSON.stringify(dm.backupDocument(model, {name: 'K1'}, bytes));
            const {writes, fault} = dm.readBackup(model, text);
            if (fault) {
                return 'fault ' + fault.key;
            }
            const intact = writes.every(({region, bytes: b}) => hex(b) === hex(bytes[region.key]));
            return (intact ? 'intact ' : 'changed ') + writes.map((w) => w.region.key).join(' ');
        },
    };
}))";

}  // namespace

// Runs each helper of kHelpers in the page of one client started for the whole test case; every
// check compares the text a helper returns with the expected text.
class DeviceModelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void keyMapEntryNamesAMacroSlot_data();
    void keyMapEntryNamesAMacroSlot();
    void slotBytesAreReadAsSteps_data();
    void slotBytesAreReadAsSteps();
    void stepsFitASlotOrAreRefused_data();
    void stepsFitASlotOrAreRefused();
    void backupRestoresEveryWritableRegion();

private:
    // The helper's answer for the argument (a number or a text), or the error it raised.
    QString call(const char* name, const QJsonValue& argument = QJsonValue());

    // Started in initTestCase and kept for every test function and data row; call dereferences it
    // without checking.
    std::unique_ptr<RunningClient> m_client;
};

QString DeviceModelTest::call(const char* name, const QJsonValue& argument) {
    // The argument goes into a one-element JSON array that the expression spreads into the helper
    // call, e.g. call("roundTrip", 63) runs helpers.roundTrip(...[63]); without an argument the
    // helper gets null, which backup ignores.
    const QString json =
        QString::fromUtf8(QJsonDocument(QJsonArray{argument}).toJson(QJsonDocument::Compact));
    // An async function expression: it imports the device model module and the KRV-K1 description,
    // checks the description into a model, builds the helpers over both and stringifies the
    // answer; any thrown error becomes "error: ..." so a failing helper shows up as a mismatch in
    // QCOMPARE's message.
    const QString expression =
        QStringLiteral(
            "(async () => { try {"
            " const dm = await import('./js/device-model.js');"
            " const description = (await import('./devices/KRV-K1.js')).default;"
            " const helpers = (%1)(dm, dm.checkedModel(description, 'KRV-K1').model);"
            " return String(helpers.%2(...%3));"
            " } catch (error) { return 'error: ' + error; } })()")
            .arg(QString::fromLatin1(kHelpers), QLatin1String(name), json);
    // Both branches of the expression yield a string, either from String() or from the error text.
    return m_client->page().evaluate(expression).toString();
}

void DeviceModelTest::initTestCase() {
    // One client serves every row of every test function, so all helper calls share its page.
    m_client = std::make_unique<RunningClient>(builtClientAppDir());
    START_CLIENT(*m_client);
}

void DeviceModelTest::keyMapEntryNamesAMacroSlot_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("read");
    // The entry's second byte is the slot: fe01 reads as slot 1 and fe10 as slot 16, the last;
    // fe00 and fe11 fall outside 1 to 16 and make the whole keyMap#1 region unreadable. Each
    // readable row also checks that encodeRegion writes the same two bytes back.
    QTest::newRow("first slot") << "fe01"
                                << R"({"kind":"macro","slot":1} fe01)";
    QTest::newRow("last slot") << "fe10"
                               << R"({"kind":"macro","slot":16} fe10)";
    QTest::newRow("slot 0 is no slot") << "fe00"
                                       << "unreadable";
    QTest::newRow("beyond the device's slots") << "fe11"
                                               << "unreadable";
    // A plain key entry keeps decoding as a key action next to the macro entries.
    QTest::newRow("a key still reads as before") << "0705"
                                                 << R"({"kind":"key","usage":5} 0705)";
}

void DeviceModelTest::keyMapEntryNamesAMacroSlot() {
    QFETCH(QString, entry);
    QFETCH(QString, read);
    QCOMPARE(call("firstKey", entry), read);
}

void DeviceModelTest::slotBytesAreReadAsSteps_data() {
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<QString>("steps");
    // The helper pads the text with zeros to 256 bytes; an all-zero slot decodes to no steps, so
    // it prints an empty text, not none.
    QTest::newRow("empty slot") << ""
                                << "";
    QTest::newRow("press, delay, release") << "03011e0000032c010002480100"
                                           << "press 30, wait 300, release 72e";
    // none appears only when decodeMacroSlot returns null, as it does here for a count too large
    // and for an unknown step kind.
    QTest::newRow("count above what a slot holds") << "40011e0000"
                                                   << "none";
    QTest::newRow("unknown step kind") << "02011e0000091e0000"
                                       << "none";
}

void DeviceModelTest::slotBytesAreReadAsSteps() {
    QFETCH(QString, bytes);
    QFETCH(QString, steps);
    QCOMPARE(call("slot", bytes), steps);
}

void DeviceModelTest::stepsFitASlotOrAreRefused_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("result");
    // roundTrip builds steps cycling press, release, delay with growing scan codes and delays; 63
    // steps still encode into exactly 256 bytes and decode unchanged, while 64 make
    // encodeMacroSlot return null and the helper report too long.
    QTest::newRow("one step") << 1 << "same";
    QTest::newRow("a full slot") << 63 << "same";
    QTest::newRow("one step too many") << 64 << "too long";
}

void DeviceModelTest::stepsFitASlotOrAreRefused() {
    QFETCH(int, count);
    QFETCH(QString, result);
    // count reaches the helper as a JSON number through call's one-element array.
    QCOMPARE(call("roundTrip", count), result);
}

void DeviceModelTest::backupRestoresEveryWritableRegion() {
    const QString result = call("backup");
    // The macro slots are written first, macro#1 then macro#2; the first word is intact only when
    // every write carries the region's own bytes, and mid(1) drops that word to leave the region
    // keys.
    QVERIFY2(result.startsWith(QLatin1String("intact macro#1 macro#2 ")), qPrintable(result));
    const QStringList regions = result.split(QLatin1Char(' ')).mid(1);
    // Exactly 16 macro slots, the range the key map entries accept.
    QCOMPARE(regions.filter(QLatin1String("macro#")).size(), 16);
    for (const char* region : {"keyMap#1", "keyMap#2", "keyMap#3", "activeProfile", "pollingRate",
                               "lightingColour", "lightingEffect", "keyColours"}) {
        QVERIFY2(regions.contains(QLatin1String(region)), region);
    }
    // The model name is read only.
    QVERIFY(!regions.contains(QStringLiteral("model")));
}

QTEST_MAIN(DeviceModelTest)
#include "tst_devicemodel.moc"
