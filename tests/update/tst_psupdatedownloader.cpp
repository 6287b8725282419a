/*
 * Tests the update package downloader against a loopback server whose mode decides how it answers:
 * honouring ranges, ignoring them, omitting the length, cutting, stalling or returning 404. One
 * package built to exactly three download blocks serves every test. A leftover partial file is
 * written to tupdates/<kind>/package.upd before the downloader is made, and the test then compares
 * the Range header the server received, the signals DownloadRun recorded and the files unpacked
 * under ready. init empties the data folder and resets the server, so modes and leftovers from one
 * test never reach the next.
 */
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "DownloadRun.h"
#include "LoopbackPackageServer.h"
#include "ReservedPort.h"
#include "TestFiles.h"
#include "UpdatePackageBuilder.h"
#include "update/PsUpdateDownloader.h"

using Entry = UpdatePackageBuilder::Entry;
using Mode = LoopbackPackageServer::Mode;

namespace {

// The expected ranges show its size: keeping two blocks resumes at bytes=204800-, so one block is
// 102400 bytes.
constexpr qint64 kBlock = PsUpdateDownloader::kBlockSize;
const QString kVersion = QStringLiteral("3.1.4");

// A fixed seed gives the same blob every time, so a size found once reproduces exactly.
QList<Entry> packageEntries(qsizetype blobSize, quint32 seed) {
    QByteArray blob(blobSize, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char& byte : blob) {
        byte = static_cast<char>(random.generate() & 0xff);
    }
    return {{QStringLiteral("bundle/index.html"), QByteArray("<html>update</html>")},
            {QStringLiteral("bundle/data/blob.bin"), blob}};
}

QByteArray buildPackage(const QList<Entry>& entries) {
    QByteArray package;
    QString error;
    if (!UpdatePackageBuilder::package(UpdatePackageBuilder::payload(kVersion, entries), &package,
                                       &error)) {
        // qFatal ends the whole test program, since no test can run without the fixture.
        qFatal("cannot build fixture: %s", qPrintable(error));
    }
    return package;
}

// A package of exactly three whole blocks, so that a complete copy on disk survives the cut to
// whole blocks and a resumed request starts past its end.
struct Fixture {
    QList<Entry> entries;
    QByteArray package;
};

// Built on the first call only and shared by every test afterwards.
const Fixture& blockAlignedPackage() {
    static const Fixture fixture = [] {
        const qint64 target = 3 * kBlock;
        qsizetype blobSize = target - 400;
        quint32 seed = 1;
        // Example: a package 12 bytes short of 307200 grows the blob by 12; within 4 bytes the
        // seed changes instead, since resizing would overshoot. After 200 tries it gives up.
        for (int attempt = 0; attempt < 200; ++attempt) {
            Fixture candidate{packageEntries(blobSize, seed), {}};
            candidate.package = buildPackage(candidate.entries);
            const qint64 missing = target - candidate.package.size();
            if (missing == 0) {
                return candidate;
            }
            // Near the target other random bytes move the compressed size by a byte or two.
            if (qAbs(missing) > 4) {
                blobSize += missing;
            } else {
                ++seed;
            }
        }
        qFatal("cannot size the package fixture to whole blocks");
        // Only there so the lambda returns a Fixture; qFatal does not return.
        return Fixture{};
    }();
    return fixture;
}

}  // namespace

class TestPsUpdateDownloader : public QObject {
    Q_OBJECT
private slots:
    // Listens once for the whole run; tests only change its mode and body.
    void initTestCase() { QVERIFY(server_.listen()); }

    void init() {
        QVERIFY(dataDir_.isValid());
        // Removing and recreating the folder empties it while keeping the path the tests use.
        QVERIFY(QDir(dataDir_.path()).removeRecursively());
        QVERIFY(QDir().mkpath(dataDir_.path()));
        server_.setMode(Mode::HonourRange);
        server_.setBody(blockAlignedPackage().package);
    }

    void fileNameComesFromTheUrl_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("namePattern");
        // Patterns must match the whole name, so the dot in html.upd is escaped.
        QTest::newRow("last segment before a query") << "http://h/pkg/file.bin?x=1"
                                                     << "file.bin";
        QTest::newRow("last segment at the end") << "http://h/updates/html.upd"
                                                 << "html\\.upd";
        // Without a usable last segment, as with a trailing slash or .., the name is tupdate-
        // followed by digits.
        QTest::newRow("url ending in a slash") << "http://h/pkg/"
                                               << "tupdate-\\d+";
        QTest::newRow("dot-dot segment") << "http://h/pkg/.."
                                         << "tupdate-\\d+";
    }
    void fileNameComesFromTheUrl() {
        QFETCH(QString, url);
        QFETCH(QString, namePattern);
        const QString name = PsUpdateDownloader::packageFileName(url);
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(namePattern))
                     .match(name)
                     .hasMatch(),
                 qPrintable(name));
    }

    void leftoverIsCutToWholeBlocks_data() {
        QTest::addColumn<qint64>("leftover");
        QTest::addColumn<qint64>("kept");
        // -1 writes no file at all.
        QTest::newRow("no leftover") << qint64(-1) << qint64(0);
        // 250000 bytes hold two whole blocks of 102400, so 204800 bytes stay; 50000 is under one
        // block, so the file is removed.
        QTest::newRow("250000 bytes keep two blocks") << qint64(250000) << 2 * kBlock;
        QTest::newRow("50000 bytes are dropped") << qint64(50000) << qint64(0);
        QTest::newRow("three whole blocks stay") << 3 * kBlock << 3 * kBlock;
    }
    void leftoverIsCutToWholeBlocks() {
        QFETCH(qint64, leftover);
        QFETCH(qint64, kept);
        const QByteArray package = blockAlignedPackage().package;
        const QString target = dataDir_.filePath("tupdates/html/package.upd");
        if (leftover >= 0) {
            QVERIFY(writeFile(target, package.left(leftover)));
        }
        // Living on this thread, whose start is long past, the downloader only prepares its file.
        PsUpdateDownloader downloader(QThread::currentThread(), "http://h/package.upd", "html",
                                      dataDir_.path());
        QCOMPARE(downloader.packagePath(), target);
        QCOMPARE(downloader.bytesOnDisk(), kept);
        QCOMPARE(QFile::exists(target), kept > 0);
        if (kept > 0) {
            // The kept part is the original prefix, cut rather than rewritten.
            QCOMPARE(readFile(target), package.left(kept));
        }
    }

    void looseFilesInTheWorkAreaAreRemoved() {
        const QString root = dataDir_.filePath("tupdates/");
        for (const char* path :
             {"stray.bin", "html/old.upd", "html/ready/index.html", "html/temp/part",
              "client/other.upd", "client/ready/Updater.exe"}) {
            QVERIFY(writeFile(root + path, "x"));
        }
        QVERIFY(writeFile(root + "html/package.upd", blockAlignedPackage().package));
        PsUpdateDownloader downloader(QThread::currentThread(), "http://h/package.upd", "html",
                                      dataDir_.path());
        // Loose files directly in tupdates and in html beside package.upd are removed; subfolders
        // of html and the client area stay.
        QCOMPARE(filesBelow(root),
                 QStringList({"client/other.upd", "client/ready/Updater.exe", "html/package.upd",
                              "html/ready/index.html", "html/temp/part"}));
    }

    void downloadEndsUnpacked_data() {
        QTest::addColumn<qint64>("leftover");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<qint64>("served");  // body bytes sent; -1: no download
        const qint64 size = 3 * kBlock;
        QTest::newRow("fresh download")
            << qint64(-1) << Mode::HonourRange << QByteArray("bytes=0-") << size;
        // Two blocks stay, so only the last 102400 bytes, one block, are served.
        QTest::newRow("leftover of 250000 bytes resumes after two blocks")
            << qint64(250000) << Mode::HonourRange << QByteArray("bytes=204800-") << kBlock;
        QTest::newRow("leftover below one block starts at zero")
            << qint64(50000) << Mode::HonourRange << QByteArray("bytes=0-") << size;
        // The server sends the whole body despite the range, so the file is written again from
        // zero.
        QTest::newRow("server ignoring the range starts the file over")
            << qint64(250000) << Mode::IgnoreRange << QByteArray("bytes=204800-") << size;
        QTest::newRow("server without a length resumes to the end")
            << qint64(250000) << Mode::NoLength << QByteArray("bytes=204800-") << kBlock;
        // The request starts at 307200, the end of the file; with nothing served there is no
        // finished signal and the file on disk is unpacked.
        QTest::newRow("416 for a complete file unpacks it as it stands")
            << size << Mode::HonourRange << QByteArray("bytes=307200-") << qint64(-1);
    }
    void downloadEndsUnpacked() {
        QFETCH(qint64, leftover);
        QFETCH(Mode, mode);
        QFETCH(QByteArray, range);
        QFETCH(qint64, served);
        const bool downloaded = served >= 0;
        const Fixture& fixture = blockAlignedPackage();
        const QString target = dataDir_.filePath("tupdates/html/package.upd");
        if (leftover >= 0) {
            QVERIFY(writeFile(target, fixture.package.left(leftover)));
        }
        server_.setMode(mode);
        // The server keeps every range header; those after this index belong to this run, and
        // exactly one is expected.
        const qsizetype requestsBefore = server_.rangeHeaders().size();

        // The query checks that the name on disk comes from the path before it.
        DownloadRun run(server_.url("/updates/package.upd?build=7"), "html", dataDir_.path());
        QVERIFY(run.waitForEnd());
        QCOMPARE(run.failed.size(), 0);
        QCOMPARE(run.unpacked.size(), 1);
        QCOMPARE(run.unpacked.first().first().toString(), kVersion);
        QCOMPARE(server_.rangeHeaders().mid(requestsBefore), QList<QByteArray>({range}));
        QCOMPARE(run.finished.size(), downloaded ? 1 : 0);
        if (downloaded) {
            // The file at finish is the whole package, whether the transfer resumed or started
            // over.
            QVERIFY(run.fileAtFinish == fixture.package);
            QVERIFY(!run.progressed.isEmpty());
            // The last progress value counts bytes of this response, such as 102400 when resuming,
            // not the file's total.
            QCOMPARE(run.progressed.last().first().toLongLong(), served);
        }
        const QString ready = dataDir_.filePath("tupdates/html/ready");
        QCOMPARE(filesBelow(ready), QStringList({"data/blob.bin", "index.html"}));
        QVERIFY(readFile(ready + "/data/blob.bin") == fixture.entries.at(1).content);
        // The package file is deleted once it is unpacked.
        QVERIFY(!QFile::exists(target));
    }

    void cutTransferResumesFromTheLastWholeBlock() {
        const Fixture& fixture = blockAlignedPackage();
        const QString url = server_.url("/updates/package.upd");
        const QString target = dataDir_.filePath("tupdates/html/package.upd");
        server_.setMode(Mode::CutTransfer);
        // The server stops after 256000 bytes, which lies 51200 bytes into the third block.
        server_.setCutAfter(250 * 1024);
        {
            DownloadRun run(url, "html", dataDir_.path());
            QVERIFY(run.waitForEnd());
            QCOMPARE(run.failed.size(), 1);
            QCOMPARE(run.unpacked.size(), 0);
        }
        // The failed run leaves all 256000 bytes; only the next downloader cuts them back to
        // 204800 and asks from there.
        QCOMPARE(readFile(target), fixture.package.left(250 * 1024));

        server_.setMode(Mode::HonourRange);
        const qsizetype requestsBefore = server_.rangeHeaders().size();
        DownloadRun run(url, "html", dataDir_.path());
        QVERIFY(run.waitForEnd());
        QCOMPARE(server_.rangeHeaders().mid(requestsBefore), QList<QByteArray>({"bytes=204800-"}));
        QCOMPARE(run.unpacked.size(), 1);
        QVERIFY(run.fileAtFinish == fixture.package);
        QCOMPARE(filesBelow(dataDir_.filePath("tupdates/html/ready")),
                 QStringList({"data/blob.bin", "index.html"}));
    }

    // The transfer holds the downloader's thread; the owner stops it through the thread.
    void interruptionStopsAStalledTransfer() {
        const Fixture& fixture = blockAlignedPackage();
        const QString target = dataDir_.filePath("tupdates/html/package.upd");
        server_.setMode(Mode::Stall);
        server_.setCutAfter(150 * 1024);
        DownloadRun run(server_.url("/updates/package.upd"), "html", dataDir_.path());
        // The server stalls after 153600 bytes; the test waits for progress to reach exactly that.
        QTRY_VERIFY_WITH_TIMEOUT(
            !run.progressed.isEmpty() && run.progressed.last().first().toLongLong() == 150 * 1024,
            10000);
        run.thread.requestInterruption();
        run.thread.quit();
        // Waiting for the thread's end makes sure the transfer has stopped before anything is
        // checked.
        QVERIFY(run.thread.wait(10000));
        // Lets any pending signal deliveries from the finished thread arrive, so the zero counts
        // below are final.
        QCoreApplication::processEvents();
        QCOMPARE(run.failed.size(), 0);
        QCOMPARE(run.finished.size(), 0);
        QCOMPARE(run.unpacked.size(), 0);
        // What arrived stays for the next attempt.
        QCOMPARE(readFile(target), fixture.package.left(150 * 1024));
    }

    void failedRequestReportsFailure_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<bool>("targetIsFolder");
        QTest::addColumn<bool>("clientAreaCleared");
        // The client area is cleared on a 404 for either kind and when a folder blocks the
        // package, but not when no server answers.
        QTest::newRow("404 for a client package")
            << "client" << Mode::NotFound << true << false << true;
        QTest::newRow("404 for an html package clears the client area too")
            << "html" << Mode::NotFound << true << false << true;
        QTest::newRow("no server listening")
            << "client" << Mode::HonourRange << false << false << false;
        QTest::newRow("package path taken by a folder")
            << "html" << Mode::HonourRange << true << true << true;
    }
    void failedRequestReportsFailure() {
        QFETCH(QString, kind);
        QFETCH(Mode, mode);
        QFETCH(bool, reachable);
        QFETCH(bool, targetIsFolder);
        QFETCH(bool, clientAreaCleared);
        const QString clientArea = dataDir_.filePath("tupdates/client");
        QVERIFY(writeFile(clientArea + "/ready/Updater.exe", "old updater"));
        if (targetIsFolder) {
            // A folder with content at the package path, so the package file cannot be written
            // there.
            QVERIFY(writeFile(dataDir_.filePath("tupdates/" + kind + "/package.upd/inside"), "x"));
        }
        server_.setMode(mode);
        // Nobody listens on a reserved port, and no other test program takes it meanwhile.
        const ReservedPort closed = ReservedPort::reserve();
        QVERIFY2(closed.isValid(), qPrintable(closed.errorString()));
        const QString url =
            reachable ? server_.url("/updates/package.upd")
                      : QStringLiteral("http://127.0.0.1:%1/package.upd").arg(closed.port());

        DownloadRun run(url, kind, dataDir_.path());
        QVERIFY(run.waitForEnd());
        QCOMPARE(run.failed.size(), 1);
        QCOMPARE(run.unpacked.size(), 0);
        QCOMPARE(run.finished.size(), 0);
        // Checks that the old client area goes away exactly in the cases marked cleared.
        QCOMPARE(QFileInfo::exists(clientArea), !clientAreaCleared);
    }

private:
    QTemporaryDir dataDir_;
    LoopbackPackageServer server_;
};

QTEST_GUILESS_MAIN(TestPsUpdateDownloader)
#include "tst_psupdatedownloader.moc"
