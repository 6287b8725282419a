// Giving one mode its shipped settings again from the Modes page, through the real client and
// the shipped page: the page asks first, replaces that mode alone in the mode file and shows the
// list again; a mode the client does not ship cannot be restored.
#include "BuiltClientAppDir.h"
#include "ClientAppDir.h"
#include "ClientTestMacros.h"
#include "ModesFile.h"
#include "PagePerson.h"
#include "RunningClient.h"
#include "TestFiles.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

using Mode = ModeEntry;

// Every mode file built here gets 2 as the second argument to modesFile, and every restore row
// below expects current=2 afterwards, so a restore must leave that value as it was.
QByteArray changedModesFile(const QList<Mode>& modes) {
    return modesFile(modes, 2);
}

// The modes of a mode file (modesIn), then "current=N" of modeSetting.
QStringList modesAndCurrentIn(const QByteArray& xml) {
    const QStringList modes = modesIn(xml);
    // When modesIn returns only its single "<unreadable>" entry, nothing is appended, so the
    // comparison fails on a one-item list instead of a misleading current value.
    if (modes == QStringList{QStringLiteral("<unreadable>")}) {
        return modes;
    }
    return modes + QStringList{QStringLiteral("current=") + currentModeIn(xml)};
}

// The index is a string and goes straight into the attribute selector: "3" gives #modes-rows
// tr[data-mode-index='3'].
QString row(const QString& index) {
    return QStringLiteral("#modes-rows tr[data-mode-index='%1']").arg(index);
}

// Every mode the person changed: renamed, bound, given a device profile.
const QList<Mode> kChangedModes = {{"Shooter", "/opt/games/shooter", "2", "1"},
                                   {"Office", "/usr/bin/office", "1", "2"},
                                   {"Films", "/opt/player", "", "3"},
                                   {"Streaming", "/opt/obs", "3", "4"}};

}  // namespace

// Each test starts its own client on a fresh copy of the built app directory, writing the mode
// file before the client starts.
class ModeDefaultsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test function and each data row, so the next startWith never meets a client
    // that is still running.
    void cleanup() { m_client.reset(); }

    void restoringAModeChangesThatModeAlone_data();
    void restoringAModeChangesThatModeAlone();
    void modeWithoutShippedSettingsCannotBeRestored_data();
    void modeWithoutShippedSettingsCannotBeRestored();
    void restoringIsRefusedWhenTheShippedNameIsTaken();

private:
    Person person() { return Person(m_client->page()); }
    // This is the same relative path that startWith writes, read back here through the running
    // client's directory.
    QString modesPath() const {
        return m_client->dir().path() + QStringLiteral("/view/xml/configuration.xml");
    }
    // Starts the client with the mode file and, unless null, the shipped modes replaced.
    void startWith(const QByteArray& modes, const QByteArray& shipped = QByteArray());
    // The client fills the table when it starts, so waiting for the exact row count confirms the
    // written file was read before anything is clicked.
    bool modesShown(int count) {
        return m_client->page().waitFor(
            QStringLiteral("document.querySelectorAll('#modes-rows tr').length === %1").arg(count));
    }

    std::unique_ptr<RunningClient> m_client;
};

// A QVERIFY that fails here only returns from this helper, which is why every caller checks
// QTest::currentTestFailed() before using m_client.
void ModeDefaultsTest::startWith(const QByteArray& modes, const QByteArray& shipped) {
    auto dir = builtClientAppDir();
    QVERIFY2(dir->isValid(), qPrintable(dir->errorString()));
    QVERIFY(writeFile(dir->path() + QStringLiteral("/view/xml/configuration.xml"), modes));
    // A null array keeps the shipped file that came with the build; an empty but non-null one
    // deletes it; any other content replaces it.
    if (!shipped.isNull()) {
        const QString defaults =
            dir->path() + QStringLiteral("/view/xml/configuration.default.xml");
        QVERIFY(shipped.isEmpty() ? QFile::remove(defaults) : writeFile(defaults, shipped));
    }
    // The directory is moved into the client, which owns it from here on.
    m_client = std::make_unique<RunningClient>(std::move(dir));
    START_CLIENT(*m_client);
}

void ModeDefaultsTest::restoringAModeChangesThatModeAlone_data() {
    QTest::addColumn<QString>("index");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("status");
    // Each row gives the row index, the whole expected mode file afterwards, and an anchored
    // pattern for the status line. Only the restored mode changes, to an empty program and "-" in
    // its last field, while Films keeps its own empty last field.
    QTest::newRow("first mode, renamed")
        << "1"
        << QStringList{"1|Game||-", "2|Office|/usr/bin/office|1", "3|Films|/opt/player|",
                       "4|Streaming|/opt/obs|3", "current=2"}
        << "^Game is back to its defaults\\.$";
    QTest::newRow("mode between others")
        << "3"
        << QStringList{"1|Shooter|/opt/games/shooter|2", "2|Office|/usr/bin/office|1", "3|Media||-",
                       "4|Streaming|/opt/obs|3", "current=2"}
        << "^Media is back to its defaults\\.$";
    QTest::newRow("last mode, same name")
        << "4"
        << QStringList{"1|Shooter|/opt/games/shooter|2", "2|Office|/usr/bin/office|1",
                       "3|Films|/opt/player|", "4|Streaming||-", "current=2"}
        << "^Streaming is back to its defaults\\.$";
}

void ModeDefaultsTest::restoringAModeChangesThatModeAlone() {
    QFETCH(QString, index);
    QFETCH(QStringList, expected);
    QFETCH(QString, status);
    startWith(changedModesFile(kChangedModes));
    // Stops here if startWith failed, since m_client may then be unset.
    if (QTest::currentTestFailed()) {
        return;
    }
    Person p = person();
    DevToolsClient& page = m_client->page();
    QVERIFY(modesShown(4));
    ACT(p.click("#tab-modes"));
    // Taken before either click, so the cancel and the refused case can both compare byte for
    // byte.
    const QByteArray before = readFile(modesPath());
    const QString restore = row(index) + QStringLiteral(" .mode-restore");
    // The button is only enabled once the shipped modes have been read, so clicking any earlier
    // could hit a disabled button.
    QVERIFY(page.waitFor(
        QStringLiteral("document.querySelector(%1).disabled === false").arg(jsString(restore))));

    // Cancelled: nothing changes and the focus goes back to the button.
    ACT(p.click(restore));
    QVERIFY(
        page.waitFor("!document.getElementById('mode-restore-confirm').hidden && "
                     "document.activeElement.id === 'mode-restore-no'"));
    QVERIFY2(p.text("#mode-restore-question").contains(QStringLiteral("without a program")),
             qPrintable(p.text("#mode-restore-question")));
    // Escape closes the dialog the same way the No button would, and focus must return to the
    // restore button that opened it.
    ACT(p.press(Key{"Escape", "Escape", 27}));
    QVERIFY(page.waitFor("document.getElementById('mode-restore-confirm').hidden"));
    QVERIFY(page.evaluate(QStringLiteral("document.activeElement === document.querySelector(%1)")
                              .arg(jsString(restore)))
                .toBool());
    QCOMPARE(readFile(modesPath()), before);

    ACT(p.click(restore));
    ACT(p.click("#mode-restore-yes"));
    QVERIFY2(p.waitForText("#modes-status", status), qPrintable(p.text("#modes-status")));
    QCOMPARE(modesAndCurrentIn(readFile(modesPath())), expected);
    // The list shows the file as it is now.
    const QString name = expected.at(index.toInt() - 1).section(QLatin1Char('|'), 1, 1);
    // The anchors make a leftover suffix or the old name fail the check.
    QVERIFY(p.waitForText(row(index) + QStringLiteral(" th"), QStringLiteral("^%1$").arg(name)));
    QCOMPARE(p.text(row(index) + QStringLiteral(" .mode-program")), QStringLiteral("No program"));
    // After a restore the device-profile field holds no value, matching the "-" in the file.
    QCOMPARE(page.evaluate(QStringLiteral("document.querySelector(%1).value")
                               .arg(jsString(row(index) + " .mode-device-profile")))
                 .toString(),
             QString());
}

// A mode the shipped file lacks keeps a disabled button that says why.
void ModeDefaultsTest::modeWithoutShippedSettingsCannotBeRestored_data() {
    QTest::addColumn<QByteArray>("shipped");
    QTest::addColumn<QString>("enabled");
    // The null array keeps the built shipped file, so only the added mode 7 lacks defaults; the
    // two-mode file also leaves modes 3 and 4 without any.
    QTest::newRow("added mode") << QByteArray() << "1:on,2:on,3:on,4:on,7:off";
    QTest::newRow("shipped file of two modes")
        << changedModesFile({{"Game", "", QString(), "1"}, {"Office", "", QString(), "2"}})
        << "1:on,2:on,3:off,4:off,7:off";
}

void ModeDefaultsTest::modeWithoutShippedSettingsCannotBeRestored() {
    QFETCH(QByteArray, shipped);
    QFETCH(QString, enabled);
    QList<Mode> modes = kChangedModes;
    modes.append({"Raid night", "/opt/raid", "2", "7"});
    startWith(changedModesFile(modes), shipped);
    if (QTest::currentTestFailed()) {
        return;
    }
    Person p = person();
    DevToolsClient& page = m_client->page();
    QVERIFY(modesShown(5));
    ACT(p.click("#tab-modes"));
    // Builds a string such as "1:on,2:on,3:off,4:off,7:off" from each row's index and button
    // state, so one comparison covers every row.
    const QString restorable = QStringLiteral(
        "Array.from(document.querySelectorAll('#modes-rows tr')).map(r => "
        "r.dataset.modeIndex + ':' + "
        "(r.querySelector('.mode-restore').disabled ? 'off' : 'on')).join(',')");
    // The shipped modes are read after the list is shown.
    QVERIFY2(page.waitFor(restorable + QStringLiteral(" === ") + jsString(enabled)),
             qPrintable(page.evaluate(restorable).toString()));
    // The disabled button's title names the mode and gives the reason.
    QCOMPARE(page.evaluate(QStringLiteral("document.querySelector(%1).title")
                               .arg(jsString(row("7") + " .mode-restore")))
                 .toString(),
             QStringLiteral("Raid night is not one of the shipped modes: it has no defaults."));
    // A click on the disabled button asks nothing.
    const QByteArray before = readFile(modesPath());
    // Since the button is disabled, the click must neither open the confirm dialog nor touch the
    // file.
    ACT(p.click(row("7") + " .mode-restore"));
    QVERIFY(page.evaluate("document.getElementById('mode-restore-confirm').hidden").toBool());
    QCOMPARE(readFile(modesPath()), before);
}

// Mode 1 would be called Game again, but another mode has that name now.
void ModeDefaultsTest::restoringIsRefusedWhenTheShippedNameIsTaken() {
    QList<Mode> modes = kChangedModes;
    // Mode 5 now holds the name Game, which is the name mode 1 would take back.
    modes.append({"Game", "/opt/other", "", "5"});
    startWith(changedModesFile(modes));
    if (QTest::currentTestFailed()) {
        return;
    }
    Person p = person();
    QVERIFY(modesShown(5));
    ACT(p.click("#tab-modes"));
    // The button is enabled even so: the name clash is only caught after the person confirms.
    QVERIFY(m_client->page().waitFor(QStringLiteral("document.querySelector(%1).disabled === false")
                                         .arg(jsString(row("1") + " .mode-restore"))));
    const QByteArray before = readFile(modesPath());
    ACT(p.click(row("1") + " .mode-restore"));
    ACT(p.click("#mode-restore-yes"));
    QVERIFY2(p.waitForText("#modes-status", "^There is already a mode called Game\\.$"),
             qPrintable(p.text("#modes-status")));
    // The refusal writes nothing, and row 1 keeps its current name.
    QCOMPARE(readFile(modesPath()), before);
    QCOMPARE(p.text(row("1") + " th"), QStringLiteral("Shooter"));
}

// QTEST_GUILESS_MAIN starts a QCoreApplication; the page is driven through the client's
// DevToolsClient, not through Qt widgets.
QTEST_GUILESS_MAIN(ModeDefaultsTest)
#include "tst_modedefaults.moc"
