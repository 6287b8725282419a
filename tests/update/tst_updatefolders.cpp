// The update work area's layout: where each kind of update is downloaded, unpacked and kept ready.

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "TestFiles.h"
#include "update/UpdateFolders.h"

class TestUpdateFolders : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the same data folder with and without a trailing slash, and paths() expects
    // identical results for both, so no doubled slash may appear.
    void paths_data() {
        QTest::addColumn<QString>("dataDir");
        QTest::newRow("without a trailing slash") << "/data/zelk";
        QTest::newRow("with a trailing slash") << "/data/zelk/";
    }
    void paths() {
        QFETCH(QString, dataDir);
        using namespace UpdateFolders;
        QCOMPARE(workArea(dataDir), QStringLiteral("/data/zelk/tupdates"));
        // The expected strings give the kinds' folder names: client for clientKind() and html for
        // pageKind(), each with temp and ready subfolders.
        QCOMPARE(kindFolder(dataDir, clientKind()), QStringLiteral("/data/zelk/tupdates/client"));
        QCOMPARE(tempFolder(dataDir, pageKind()), QStringLiteral("/data/zelk/tupdates/html/temp"));
        QCOMPARE(readyFolder(dataDir, pageKind()),
                 QStringLiteral("/data/zelk/tupdates/html/ready"));
        // The firmware image is a fixed file, update.bin, in the firmware kind's ready folder.
        QCOMPARE(firmwareImage(dataDir),
                 QStringLiteral("/data/zelk/tupdates/firmware/ready/update.bin"));
    }

    void removesOnlyEmptyFolders() {
        QTemporaryDir data;
        QVERIFY(data.isValid());
        using namespace UpdateFolders;
        QVERIFY(QDir().mkpath(kindFolder(data.path(), pageKind())));
        QVERIFY(writeFile(readyFolder(data.path(), clientKind()) + "/zelk", "client"));

        // The empty page folder goes, while the client's ready file keeps both the client folder
        // and the work area.
        removeIfEmpty(data.path(), pageKind());
        QVERIFY(!QFileInfo::exists(kindFolder(data.path(), pageKind())));
        QVERIFY(QFileInfo::exists(readyFolder(data.path(), clientKind()) + "/zelk"));

        QVERIFY(QDir(kindFolder(data.path(), clientKind())).removeRecursively());
        // Once the client folder is gone too, the work area itself is removed, but the data folder
        // above it stays.
        removeIfEmpty(data.path(), clientKind());
        QVERIFY(!QFileInfo::exists(workArea(data.path())));
        QVERIFY(QFileInfo(data.path()).isDir());
    }
};

QTEST_GUILESS_MAIN(TestUpdateFolders)
#include "tst_updatefolders.moc"
