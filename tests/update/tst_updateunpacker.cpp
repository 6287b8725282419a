/*
 * Exercises UpdateUnpacker on packages built in memory by UpdatePackageBuilder and, where needed,
 * signed by PackageSigner. Each package is written as update.pkg into its kind's folder under a
 * fresh data directory and unpacked; the test then checks the result's status and message and the
 * folders left behind. A failure must also send exactly one web.log record tagged pspecific_wnd
 * with a fixed line, which a message handler installed for the whole run captures into records.
 * Tests that change header bytes call rehash afterwards, so the hash check passes and the check
 * under test is the one that refuses.
 */
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include "PackageSigner.h"
#include "TestFiles.h"
#include "UpdatePackageBuilder.h"
#include "base/WebLog.h"
#include "update/UpdatePackageFormat.h"
#include "update/UpdateUnpacker.h"

using Status = UnpackResult::Status;
using Entry = UpdatePackageBuilder::Entry;

namespace {

struct LogRecord {
    QString category;
    QString source;
    int line = 0;
    QString text;
};

QList<LogRecord> records;
QtMessageHandler previousHandler = nullptr;

void captureHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Only messages of the zelk.weblog category are kept; all others go on to the handler that was
    // installed before.
    if (context.category && QByteArray(context.category) == "zelk.weblog") {
        // The context's file and line carry the record's source tag and number, which
        // expectFailure compares against pspecific_wnd and the expected line.
        records.append({QString::fromLatin1(context.category), QString::fromLatin1(context.file),
                        context.line, text});
        return;
    }
    previousHandler(type, context, text);
}

// Builders run inside data functions and value-returning helpers, where QVERIFY cannot be used, so
// a fixture that cannot be built aborts the run.
QByteArray makePackage(const QByteArray& payload) {
    QByteArray package;
    QString error;
    if (!UpdatePackageBuilder::package(payload, &package, &error)) {
        qFatal("cannot build fixture: %s", qPrintable(error));
    }
    return package;
}

QByteArray makePackage(const QList<Entry>& entries, const QString& version = "2.0.1") {
    return makePackage(UpdatePackageBuilder::payload(version, entries));
}

// Overwrites the little-endian size field, then rehashes, so the hash check still passes and the
// size check alone must refuse the package.
void setDeclaredSize(QByteArray* package, qint32 size) {
    qToLittleEndian<qint32>(size, package->data() + UpdatePackageFormat::kSizeOffset);
    UpdatePackageBuilder::rehash(package);
}

}  // namespace

class TestUpdateUnpacker : public QObject {
    Q_OBJECT

private:
    QTemporaryDir logDir_;
    // outer/ holds the data directory app/, so an escaping entry would land beside it.
    QTemporaryDir outer_;
    QString dataDir_;
    // Key pairs are made once in initTestCase; only the trusted pair's public key is given to
    // unpackers, and otherPrivateKey_ signs packages the trusted key must refuse.
    QByteArray trustedPrivateKey_;
    QByteArray trustedPublicKey_;
    QByteArray otherPrivateKey_;

    // The package must lie in the kind folder as update.pkg; a successful unpack removes it again.
    QString writePackage(const UpdateUnpacker& unpacker, const QByteArray& package) {
        QDir().mkpath(unpacker.kindFolder());
        const QString path = unpacker.kindFolder() + "/update.pkg";
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(package) != package.size()) {
            qFatal("cannot write fixture package");
        }
        return path;
    }

    UnpackResult unpack(const QByteArray& package, const QString& kind = "client") {
        // The default kind is client, the only folder expectFailure checks.
        const UpdateUnpacker unpacker(dataDir_, kind);
        return unpacker.unpackUpdate(writePackage(unpacker, package));
    }

    // Checks the status and message, exactly one captured record with the same text, tag and given
    // line, and that tupdates/client is gone, which holds only for client-kind unpacks.
    void expectFailure(const UnpackResult& result, Status status, int line, const QString& text) {
        QCOMPARE(result.status, status);
        QCOMPARE(result.message, text);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().source, QString("pspecific_wnd"));
        QCOMPARE(records.first().line, line);
        QCOMPARE(records.first().text, text);
        QVERIFY(!QFileInfo::exists(dataDir_ + "/tupdates/client"));
    }

private slots:
    void initTestCase() {
        // The update records are web.log records: they are sent only while a log is open.
        QVERIFY(logDir_.isValid());
        QVERIFY(WebLog::open(logDir_.filePath(QStringLiteral("web.log")), WebLog::Info));
        previousHandler = qInstallMessageHandler(captureHandler);
        QString error;
        QByteArray unusedPublicKey;
        QVERIFY2(PackageSigner::generateKeyPair(&trustedPrivateKey_, &trustedPublicKey_, &error),
                 qPrintable(error));
        // The public half of the other pair is never used.
        QVERIFY2(PackageSigner::generateKeyPair(&otherPrivateKey_, &unusedPublicKey, &error),
                 qPrintable(error));
    }
    void cleanupTestCase() {
        qInstallMessageHandler(previousHandler);
        WebLog::close();
    }

    void init() {
        QVERIFY(outer_.isValid());
        // removeRecursively deletes outer_'s folder itself, and mkpath below recreates it together
        // with app/, so each test starts with nothing in or beside the data directory.
        QDir(outer_.path()).removeRecursively();
        dataDir_ = outer_.path() + "/app/";
        QVERIFY(QDir().mkpath(dataDir_));
        records.clear();
    }

    void unpacksNestedFoldersIntoReady() {
        const QString source = outer_.path() + "/source/bundle";
        QVERIFY(QDir().mkpath(source + "/css/fonts"));
        // A 70000-byte file and an empty file in a nested folder; the bundle folder's own name
        // becomes the root component that the unpacker drops.
        const QList<QPair<QString, QByteArray>> files = {
            {"index.html", "<html></html>"},
            {"css/site.css", QByteArray(70000, 'c')},
            {"css/fonts/empty.woff", QByteArray()},
        };
        for (const auto& [name, content] : files) {
            QFile file(source + "/" + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(content), content.size());
        }
        QList<Entry> entries;
        QString error;
        QVERIFY2(UpdatePackageBuilder::entriesFromFolder(source, &entries, &error),
                 qPrintable(error));

        const UpdateUnpacker unpacker(dataDir_, "html");
        const QString packagePath = writePackage(unpacker, makePackage(entries, "7.3.1"));
        const UnpackResult result = unpacker.unpackUpdate(packagePath);

        QVERIFY2(result.ok(), qPrintable(result.message));
        QCOMPARE(result.version, QString("7.3.1"));
        QCOMPARE(filesBelow(unpacker.readyFolder()),
                 QStringList({"css/fonts/empty.woff", "css/site.css", "index.html"}));
        for (const auto& [name, content] : files) {
            QFile file(unpacker.readyFolder() + "/" + name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), content);
        }
        // Success leaves neither the temp folder nor the package file, and sends no record.
        QVERIFY(!QFileInfo::exists(unpacker.tempFolder()));
        QVERIFY(!QFileInfo::exists(packagePath));
        QVERIFY(records.isEmpty());
    }

    void dropsRootNameAndReplacesOlderReady() {
        const UpdateUnpacker unpacker(dataDir_, "firmware");
        QVERIFY(QDir().mkpath(unpacker.readyFolder()));
        QFile stale(unpacker.readyFolder() + "/stale.bin");
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();

        QByteArray package = makePackage({{"a/b/c.txt", "abc"}});
        package[5] = 'X';  // the first 128 bytes are not covered by the hash
        const UnpackResult result = unpacker.unpackUpdate(writePackage(unpacker, package));

        QVERIFY2(result.ok(), qPrintable(result.message));
        // The root component a is dropped, so a/b/c.txt lands as b/c.txt, and stale.bin is gone:
        // the ready folder is replaced, not merged.
        QCOMPARE(filesBelow(unpacker.readyFolder()), QStringList({"b/c.txt"}));
    }

    void refusesChangedBytes_data() {
        QTest::addColumn<int>("offset");
        QTest::newRow("properties") << 148;
        QTest::newRow("declared size") << 154;
        QTest::newRow("first stream byte") << 157;
        QTest::newRow("last byte") << -1;
    }
    void refusesChangedBytes() {
        QFETCH(int, offset);
        QByteArray package = makePackage({{"root/file", "content"}});
        // An offset of -1 selects the last byte; no rehash follows, so each flip must fail the
        // hash check.
        const int at = offset < 0 ? package.size() - 1 : offset;
        package[at] = char(package[at] ^ 0x01);
        expectFailure(unpack(package), Status::BadHash, 317,
                      "Update Error: bad SHA1 hash of update file!");
    }

    void refusesShortOrMissingPackage() {
        QByteArray package = makePackage({{"root/file", "content"}});
        QVERIFY(QDir().mkpath(dataDir_ + "tupdates/client/ready"));
        // 157 bytes are too few: the package is refused with PackageTooShort and, unlike the other
        // failures, with no record, while the ready folder made above is still removed.
        const UnpackResult tooShort = unpack(package.left(157));
        QCOMPARE(tooShort.status, Status::PackageTooShort);
        QVERIFY(records.isEmpty());
        QVERIFY(!QFileInfo::exists(dataDir_ + "tupdates/client"));

        // A package path that does not exist is refused with its own status and record.
        const UnpackResult missing =
            UpdateUnpacker(dataDir_, "client").unpackUpdate(dataDir_ + "nothing.pkg");
        expectFailure(missing, Status::CannotReadPackage, 286,
                      "Update Erro: cant read updates file!");
    }

    void refusesEmptyUpdate() {
        // A package with no entries at all is refused as empty.
        expectFailure(unpack(makePackage(QList<Entry>())), Status::EmptyUpdate, 366,
                      "Update Error: update is empty!");
    }

    void refusesBrokenPayload_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("text");

        QTest::newRow("no version")
            << QByteArray("\xff\xff") << int(Status::CannotReadVersion) << 351
            << "Update Error: cant read version from downloaded stream, "
               "status: 1";

        // The inner scope ends the stream before its bytes become a row; the payload holds a
        // version and nothing after it.
        QByteArray noCount;
        {
            QDataStream versionOnly(&noCount, QIODevice::WriteOnly);
            versionOnly << QString("1.0");
        }
        QTest::newRow("no file count") << noCount << int(Status::CannotReadFileCount) << 362
                                       << "Update Error: cant read files count from downloaded "
                                          "stream, status: 1";

        QByteArray missingEntry = UpdatePackageBuilder::payload("1.0", {{"root/a", "a"}});
        // QDataStream writes "1.0" as a 4-byte length and three 2-byte characters, so the file
        // count starts at byte 4 + 2 * 3 = 10; raising it from 1 to 2 promises an entry that is
        // missing.
        qToBigEndian<quint32>(2, missingEntry.data() + 4 + 2 * 3);
        QTest::newRow("fewer entries than counted")
            << missingEntry << int(Status::CannotReadFile) << 376
            << "Update Error: cant read file from downloaded stream, status: 1";

        QByteArray sizeMismatch;
        QDataStream stream(&sizeMismatch, QIODevice::WriteOnly);
        stream.setVersion(UpdatePackageFormat::kStreamVersion);
        // The entry declares 5 bytes, but the byte array carries its own length of 3, and the
        // message reports both numbers.
        stream << QString("1.0") << quint32(1) << QString("root/a") << quint32(5)
               << QByteArray("abc");
        QTest::newRow("entry size differs from content")
            << sizeMismatch << int(Status::FileSizeMismatch) << 380
            << "Update Error: bad file size 5 not matching data size 3";
    }
    void refusesBrokenPayload() {
        QFETCH(QByteArray, payload);
        QFETCH(int, status);
        QFETCH(int, line);
        QFETCH(QString, text);
        expectFailure(unpack(makePackage(payload)), Status(status), line, text);
    }

    void refusesEscapingEntryPaths_data() {
        QTest::addColumn<QString>("path");
        // Each path follows a good entry, x/good/first.txt, in the same package; every row must be
        // refused, including paths with backslashes, . or empty components, and paths with nothing
        // left after the root.
        QTest::newRow("parent components") << "x/../../../zelk";
        QTest::newRow("parent at the end") << "x/sub/..";
        QTest::newRow("absolute stored path") << "%OUTER%/zelk";
        QTest::newRow("absolute after the root") << "x/%OUTER%/zelk";
        QTest::newRow("backslashes") << "x\\..\\..\\..\\zelk";
        QTest::newRow("backslash below the root") << "x/..\\..\\..\\zelk";
        QTest::newRow("dot component") << "x/./zelk";
        QTest::newRow("empty component") << "x/sub//zelk";
        QTest::newRow("nothing after the root") << "x/";
        QTest::newRow("no root") << "zelk";
    }
    void refusesEscapingEntryPaths() {
        QFETCH(QString, path);
        // %OUTER% becomes the outer folder, giving absolute paths that point beside the data
        // directory.
        path.replace("%OUTER%", outer_.path());
        const QByteArray package = makePackage({{"x/good/first.txt", "fine"}, {path, "escaped"}});

        const UnpackResult result = unpack(package);

        expectFailure(result, Status::UnsafeEntryPath, 384,
                      QString("Update Error: refused file path '%1'").arg(path));
        // Nothing of the package is left anywhere: not beside the data directory, not in it.
        QCOMPARE(filesBelow(outer_.path()), QStringList());
    }

    void failureRemovesTempOfItsOwnKind() {
        // The html kind is checked directly, since expectFailure looks only at the client folder;
        // both html temp and ready must be gone.
        const UnpackResult result =
            unpack(makePackage({{"x/good.txt", "fine"}, {"x/../../zelk", "escaped"}}), "html");
        QCOMPARE(result.status, Status::UnsafeEntryPath);
        QVERIFY(!QFileInfo::exists(dataDir_ + "tupdates/html/temp"));
        QVERIFY(!QFileInfo::exists(dataDir_ + "tupdates/html/ready"));
    }

    void refusesDeclaredSizeOutOfRange_data() {
        QTest::addColumn<qint32>("size");
        // The largest qint32, one byte over kMaxPayloadSize and -1 are each refused, with a
        // message naming the size and the limit.
        QTest::newRow("2 GiB") << qint32(0x7fffffff);
        QTest::newRow("one byte over the limit")
            << qint32(UpdatePackageFormat::kMaxPayloadSize + 1);
        QTest::newRow("negative") << qint32(-1);
    }
    void refusesDeclaredSizeOutOfRange() {
        QFETCH(qint32, size);
        QByteArray package = makePackage({{"root/file", "content"}});
        setDeclaredSize(&package, size);
        expectFailure(unpack(package), Status::BadDeclaredSize, 330,
                      QString("Update Error: refused uncompressed size %1, the limit is %2")
                          .arg(size)
                          .arg(UpdatePackageFormat::kMaxPayloadSize));
    }

    void refusesStreamShorterThanDeclared_data() {
        QTest::addColumn<bool>("cutStream");
        QTest::newRow("stream cut in half") << true;
        QTest::newRow("declared beyond the stream's end") << false;
    }
    void refusesStreamShorterThanDeclared() {
        QFETCH(bool, cutStream);
        const QByteArray payload =
            UpdatePackageBuilder::payload("1.0", {{"root/file", QByteArray(20000, 'z')}});
        QByteArray package = makePackage(payload);
        // Cutting half of the bytes after the stream offset and rehashing lets the hash pass while
        // the decoder runs out of data.
        if (cutStream) {
            package.chop((package.size() - UpdatePackageFormat::kStreamOffset) / 2);
            UpdatePackageBuilder::rehash(&package);
        } else {
            // Or keeps the stream whole but declares 100 bytes more than the payload has.
            setDeclaredSize(&package, payload.size() + 100);
        }
        const UnpackResult result = unpack(package);
        QCOMPARE(result.status, Status::PayloadTooShort);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().line, 335);
        // Only the start of the message is checked here, unlike expectFailure's exact comparison.
        QVERIFY2(result.message.startsWith("Update Error: uncompressed data ends after "),
                 qPrintable(result.message));
        QVERIFY(!QFileInfo::exists(dataDir_ + "tupdates/client"));
    }

    void reportsDecoderErrors_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<char>("value");
        QTest::addColumn<int>("code");
        // The range coder's first byte is always 0; lc+lp above 4 is not a valid property byte.
        QTest::newRow("corrupt stream") << UpdatePackageFormat::kStreamOffset << char(0xff) << 9;
        QTest::newRow("invalid properties")
            << UpdatePackageFormat::kPropertiesOffset << char(0xf0) << 8;
    }
    void reportsDecoderErrors() {
        QFETCH(int, offset);
        QFETCH(char, value);
        QFETCH(int, code);
        QByteArray package = makePackage({{"root/file", "content"}});
        package[offset] = value;
        // Rehashing makes the decoder, not the hash check, find the damage; the decoder's code
        // appears in the message.
        UpdatePackageBuilder::rehash(&package);
        expectFailure(unpack(package), Status::DecompressionFailed, 335,
                      QString("Update Error: could not uncompress lzma, code: %1").arg(code));
    }

    void checksSignatureWhenAKeyIsConfigured_data() {
        QTest::addColumn<QString>("signer");
        QTest::addColumn<bool>("configureKey");
        QTest::addColumn<int>("corruptAt");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("signed by the trusted key") << "trusted" << true << -1 << true;
        // An empty signer leaves the package unsigned; by the row names, byte 10 lies in the
        // signature and byte 100 in the free header after it, so only the first change is refused.
        QTest::newRow("unsigned") << "" << true << -1 << false;
        QTest::newRow("signed by another key") << "other" << true << -1 << false;
        QTest::newRow("signature changed") << "trusted" << true << 10 << false;
        QTest::newRow("free header after the signature changed")
            << "trusted" << true << 100 << true;
        QTest::newRow("no key configured, unsigned") << "" << false << -1 << true;
    }
    void checksSignatureWhenAKeyIsConfigured() {
        QFETCH(QString, signer);
        QFETCH(bool, configureKey);
        QFETCH(int, corruptAt);
        QFETCH(bool, accepted);
        QByteArray package = makePackage({{"root/file", "content"}});
        QString error;
        if (!signer.isEmpty()) {
            const QByteArray& key = signer == "trusted" ? trustedPrivateKey_ : otherPrivateKey_;
            QVERIFY2(PackageSigner::sign(&package, key, &error), qPrintable(error));
        }
        if (corruptAt >= 0) {
            package[corruptAt] = char(package[corruptAt] ^ 0x01);
        }
        UpdateUnpacker unpacker(dataDir_, "client");
        if (configureKey) {
            unpacker.setTrustedPublicKey(trustedPublicKey_);
        }
        const UnpackResult result = unpacker.unpackUpdate(writePackage(unpacker, package));
        if (accepted) {
            QVERIFY2(result.ok(), qPrintable(result.message));
            QVERIFY(QFileInfo::exists(unpacker.readyFolder() + "/file"));
        } else {
            expectFailure(result, Status::BadSignature, 320,
                          "Update Error: bad signature of update file: signature does not match");
        }
    }

    void refusesAllWithAnUnusableKey() {
        UpdateUnpacker unpacker(dataDir_, "client");
        unpacker.setTrustedPublicKey(trustedPrivateKey_);  // a private key is no public key
        QByteArray package = makePackage({{"root/file", "content"}});
        QString error;
        QVERIFY2(PackageSigner::sign(&package, trustedPrivateKey_, &error), qPrintable(error));
        // Even a package signed with the matching private key is refused when the configured key
        // cannot serve as a public key.
        const UnpackResult result = unpacker.unpackUpdate(writePackage(unpacker, package));
        QCOMPARE(result.status, Status::BadSignature);
        QVERIFY(!QFileInfo::exists(dataDir_ + "tupdates/client"));
    }

    void hugeDictionaryInPropertiesIsHarmless() {
        QByteArray package = makePackage({{"root/file", "content"}});
        // Sets the four bytes after the property byte to the largest unsigned 32-bit value; after
        // rehashing, the unpack must still succeed.
        qToLittleEndian<quint32>(0xffffffffu,
                                 package.data() + UpdatePackageFormat::kPropertiesOffset + 1);
        UpdatePackageBuilder::rehash(&package);
        const UnpackResult result = unpack(package);
        QVERIFY2(result.ok(), qPrintable(result.message));
    }
};

QTEST_GUILESS_MAIN(TestUpdateUnpacker)
#include "tst_updateunpacker.moc"
