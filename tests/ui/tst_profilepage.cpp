// The profile commands end to end: the real client in a private application directory, its page
// driven over the DevTools protocol, the files checked on disk.
#include "BuiltClientAppDir.h"
#include "ClientTestMacros.h"
#include "ModeRequests.h"
#include "RunningClient.h"
#include "TestEnvironment.h"
#include "TestFiles.h"

#include <QFile>
#include <QJsonObject>
#include <QtTest>

// Runs the profile commands end to end against a freshly started client and checks the modes file
// on disk after each step. Each case starts its own RunningClient in a private application
// directory, sends requests with ask() (which waits for the answer) or send() (which does not),
// and compares the answer records. Edits made by modifyProfile stay in the client's memory; the
// modes file changes only after savexml, or when the client ends, whether the page closes it or it
// is stopped from outside. Export and import go through saveXmlAs and modifyReplaceProfileEx, and
// a source file that does not exist is refused.
class ProfilePageTest : public QObject {
    Q_OBJECT

private slots:
    void editsStayInMemoryUntilSaved();
    void exportThenImportThroughThePage();
    void pendingEditsAreWrittenWhenTheClientEnds_data();
    void pendingEditsAreWrittenWhenTheClientEnds();
};

// A rename must be visible to queries at once, but the file on disk must keep its old bytes until
// savexml is sent.
void ProfilePageTest::editsStayInMemoryUntilSaved() {
    RunningClient client(builtClientAppDir());
    START_CLIENT(client);
    const QString file = client.dir().path() + QLatin1Char('/') + kModesFile;
    // Read before any command, so the comparison further down shows that the rename and the
    // queries wrote nothing.
    const QByteArray original = readFile(file);

    COMPARE_RECORD(client.ask(renameFirstMode(QStringLiteral("Shooter"))),
                   successRecord("modifyProfile success!"));
    // An xpath ending in an attribute step is answered with success and empty text; this case
    // expects exactly that record.
    const QJsonObject query{{"funcname", "queryProfile"},
                            {"filePath", kModesFile},
                            {"xpath", "//modes[@configindex='1']/@name"}};
    COMPARE_RECORD(client.ask(query), successRecord(""));
    // Looking the element up by its new name, and then seeing configindex 1 at the start of its
    // text, shows that renameFirstMode changed the first mode and not some other one.
    const QJsonObject name = client.ask({{"funcname", "queryProfile"},
                                         {"filePath", kModesFile},
                                         {"xpath", "//modes[@name='Shooter']"}});
    QVERIFY2(name.value("text").toString().startsWith("<modes configindex=\"1\""),
             qPrintable(compactJson(name)));
    // The rename is still only in memory.
    QCOMPARE(readFile(file), original);

    COMPARE_RECORD(client.ask({{"funcname", "savexml"}}), successRecord("save xml success"));
    const QByteArray saved = readFile(file);
    // The saved file starts with an XML declaration, then profile, then a tab-indented solution
    // element, so the client writes its own layout rather than keeping the old bytes.
    QVERIFY(saved.startsWith("<?xml version=\"1.0\"?>\n<profile>\n\t<solution>"));
    QVERIFY(saved.contains("name=\"Shooter\""));
}

void ProfilePageTest::exportThenImportThroughThePage() {
    RunningClient client(builtClientAppDir());
    START_CLIENT(client);
    // The export file name contains a space, so paths with spaces are covered too.
    const QString exported = client.dir().rootPath() + QStringLiteral("/mode one.pfd");

    // Exports only the mode with configindex 1 to a file of its own.
    COMPARE_RECORD(client.ask({{"funcname", "saveXmlAs"},
                               {"srcFilePath", kModesFile},
                               {"desFilePath", exported},
                               {"xpath", "//modes[@configindex='1']"}}),
                   successRecord("saveXmlAs success"));
    // The exported file does not start with an XML declaration; it starts with the four bytes
    // checked here.
    QVERIFY(readFile(exported).startsWith(QByteArray("\x0A\x0B\x0C\x0D", 4)));
    // Imports the whole exported file (an empty srcXpath) over the mode with configindex 2.
    COMPARE_RECORD(client.ask({{"funcname", "modifyReplaceProfileEx"},
                               {"srcFilePath", exported},
                               {"desFilePath", kModesFile},
                               {"srcXpath", ""},
                               {"desXpath", "//modes[@configindex='2']"}}),
                   successRecord("modifyReplaceProfile success"));
    // Returns the serialised children of one mode as the query's text, so the two modes can be
    // compared as strings.
    const auto children = [&client](const char* index) {
        return client
            .ask({{"funcname", "queryProfile"},
                  {"filePath", kModesFile},
                  {"xpath", QStringLiteral("//modes[@configindex='%1']/node()").arg(index)}})
            .value("text")
            .toString();
    };
    // Checked first, so the equality below cannot pass with two empty answers.
    QVERIFY(!children("1").isEmpty());
    QCOMPARE(children("2"), children("1"));

    // A source path that does not exist is answered with a failure record, not with success.
    COMPARE_RECORD(client.ask({{"funcname", "modifyReplaceProfileEx"},
                               {"srcFilePath", client.dir().rootPath() + "/missing.pfd"},
                               {"desFilePath", kModesFile},
                               {"srcXpath", ""},
                               {"desXpath", "//modes[@configindex='2']"}}),
                   failureRecord("modifyReplaceProfile load xml file failed!"));
}

// Each row ends the client in a different way; the edit must reach the disk in both.
void ProfilePageTest::pendingEditsAreWrittenWhenTheClientEnds_data() {
    QTest::addColumn<bool>("byPage");
    QTest::newRow("the page closes the client") << true;
    QTest::newRow("the system asks the client to end") << false;
}

void ProfilePageTest::pendingEditsAreWrittenWhenTheClientEnds() {
    QFETCH(bool, byPage);
    RunningClient client(builtClientAppDir());
    START_CLIENT(client);
    const QString file = client.dir().path() + QLatin1Char('/') + kModesFile;

    COMPARE_RECORD(client.ask(renameFirstMode(QStringLiteral("Unsaved"))),
                   successRecord("modifyProfile success!"));
    // The edit is not on disk yet, so finding it there after exit proves that it was written while
    // the client was ending.
    QVERIFY(!readFile(file).contains("Unsaved"));
    if (byPage) {
        // Uses send, not ask, because no answer is waited for here: the client is expected to end.
        client.send({{"funcname", "closeApp"}});
    } else {
        client.stop();
    }
    // The client must end with exit code 0 within 15 seconds, whichever way it was asked to end.
    QCOMPARE(client.waitForExit(15000), 0);
    // On failure, the client's own output is printed to help find the cause.
    QVERIFY2(readFile(file).contains("name=\"Unsaved\""), qPrintable(client.output()));
}

ZELK_GUI_TEST_MAIN(ProfilePageTest)
#include "tst_profilepage.moc"
