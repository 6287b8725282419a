// A client built with an update public key: this program is built with the test key in place of
// the build's own, the way a build with ZELK_UPDATE_PUBLIC_KEY_FILE set is.

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QTest>

#include "DownloadRun.h"
#include "LoopbackPackageServer.h"
#include "PackageSigner.h"
#include "TestFiles.h"
#include "UpdatePackageBuilder.h"
#include "base/WebLog.h"
#include "update/PsUpdateDownloader.h"
#include "update/UpdatePublicKey.h"

namespace {

// The message handler appends from the downloader's thread while the test thread reads, so both
// sides take this lock.
QMutex recordsMutex;
QStringList updateRecords;
// Set from qInstallMessageHandler in initTestCase and put back in cleanupTestCase; every message
// is still passed on to it.
QtMessageHandler previousHandler = nullptr;

// The unpacker's records arrive on the downloader's thread.
void keepUpdateRecords(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // The category may be null, hence the check before comparing; only "zelk.weblog" messages are
    // kept.
    if (context.category && QByteArray(context.category) == "zelk.weblog") {
        QMutexLocker lock(&recordsMutex);
        updateRecords << text;
    }
    previousHandler(type, context, text);
}

// Returns a copy made under the lock, so the caller can use it while the other thread goes on
// appending.
QStringList records() {
    QMutexLocker lock(&recordsMutex);
    return updateRecords;
}

}  // namespace

class TestBuiltInUpdateKey : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The update records are web.log records: they are sent only while a log is open.
        QVERIFY(logDir_.isValid());
        QVERIFY(WebLog::open(logDir_.filePath(QStringLiteral("web.log")), WebLog::Info));
        previousHandler = qInstallMessageHandler(keepUpdateRecords);
        // One server serves every row; each row only swaps in its own body.
        QVERIFY(server_.listen());
    }
    void cleanupTestCase() {
        qInstallMessageHandler(previousHandler);
        WebLog::close();
    }

    void theBuildsKeyIsBuiltIn() {
        // The key file's trailing whitespace, such as a final newline, is trimmed before
        // comparing.
        QCOMPARE(builtInUpdatePublicKey(),
                 readFile(QStringLiteral(TEST_PUBLIC_KEY_PATH)).trimmed());
    }

    // The third row signs with a newly generated pair, whose public half is not the built-in key.
    void onlyPackagesSignedWithItAreUnpacked_data() {
        QTest::addColumn<QString>("signingKey");
        QTest::addColumn<bool>("unpacked");
        QTest::newRow("signed with the built-in key's pair")
            << QStringLiteral(TEST_PRIVATE_KEY_PATH) << true;
        QTest::newRow("not signed") << QString() << false;
        QTest::newRow("signed with another key") << QStringLiteral("other") << false;
    }
    void onlyPackagesSignedWithItAreUnpacked() {
        QFETCH(QString, signingKey);
        QFETCH(bool, unpacked);

        QByteArray package;
        QString error;
        const QList<UpdatePackageBuilder::Entry> entries{
            {QStringLiteral("bundle/index.html"), QByteArray("<html>signed</html>")}};
        QVERIFY2(UpdatePackageBuilder::package(UpdatePackageBuilder::payload("2.0.0", entries),
                                               &package, &error),
                 qPrintable(error));
        QByteArray privateKey;
        // "other" is a marker for a fresh key pair, not a file path.
        if (signingKey == QLatin1String("other")) {
            QByteArray unusedPublicKey;
            QVERIFY(PackageSigner::generateKeyPair(&privateKey, &unusedPublicKey, &error));
        } else if (!signingKey.isEmpty()) {
            privateKey = readFile(signingKey);
        }
        // The unsigned row leaves privateKey empty, so the package goes out without a signature.
        if (!privateKey.isEmpty()) {
            QVERIFY2(PackageSigner::sign(&package, privateKey, &error), qPrintable(error));
        }
        server_.setBody(package);

        QTemporaryDir dataDir;
        QVERIFY(dataDir.isValid());
        // Counting first lets the check below wait for a record from this run rather than one left
        // by an earlier row.
        const qsizetype recordsBefore = records().size();
        DownloadRun run(server_.url(QStringLiteral("/html.pkg")), QStringLiteral("html"),
                        dataDir.path());
        if (unpacked) {
            QVERIFY(run.waitForEnd());
            QCOMPARE(run.unpacked.size(), 1);
            // The entry "bundle/index.html" is expected to land as index.html in the ready folder.
            QCOMPARE(readFile(dataDir.filePath(QStringLiteral("tupdates/html/ready/index.html"))),
                     QByteArray("<html>signed</html>"));
            return;
        }
        // A rejected package is seen through its web.log record; QTRY_VERIFY keeps processing
        // events until a new record shows or it times out.
        QTRY_VERIFY(records().size() > recordsBefore);
        QVERIFY2(records().last().contains(QLatin1String("bad signature")),
                 qPrintable(records().last()));
        QVERIFY(run.unpacked.isEmpty());
        // Nothing may be staged as ready, not even an empty folder.
        QVERIFY(!QFileInfo::exists(dataDir.filePath(QStringLiteral("tupdates/html/ready"))));
    }

private:
    QTemporaryDir logDir_;
    LoopbackPackageServer server_;
};

// Runs under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestBuiltInUpdateKey)
#include "tst_builtinupdatekey.moc"
