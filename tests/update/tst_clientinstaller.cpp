/*
 * Tests FolderInstaller, which installs a "ready" folder's files into a program folder. init gives
 * every test a fresh temporary root holding empty "app" and "ready" folders; each test writes
 * files into both, calls installAtomically with "Updater" in its list, then checks the result's
 * flags, message and file list against the folder on disk. snapshot turns a whole folder into one
 * comparable map, so a failed install can be checked to have changed no byte, mode or entry.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include "TestFiles.h"
#include "update/FolderInstaller.h"

namespace {

// What this process may do with a file, not part of the file's mode.
constexpr QFile::Permissions userBits = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;

// Every entry under a folder with its kind, mode and bytes: equal snapshots mean the folder is
// byte-for-byte the same.
QMap<QString, QString> snapshot(const QString& folder) {
    QMap<QString, QString> entries;
    // Hidden and system entries are listed too, so nothing under the folder escapes the
    // comparison.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString key = QDir(folder).relativeFilePath(info.filePath());
        // A file's value is its mode in hex, then its bytes in hex: only ReadOwner (0x4000) and
        // the bytes "ab" give "4000:6162".
        entries[key] = info.isDir() ? QStringLiteral("folder")
                                    : QStringLiteral("%1:%2").arg(
                                          QString::number(int(info.permissions()), 16),
                                          QString::fromLatin1(readFile(info.filePath()).toHex()));
    }
    return entries;
}

}  // namespace

class TestClientInstaller : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test; replacing root_ deletes the previous temporary folder.
    void init();
    void replacesFilesAndChoosesModes();
    void failedReplacementRollsEverythingBack();
    void missingReadyFolderInstallsNothing();

private:
    QString ready() const { return root_->filePath(QStringLiteral("ready")); }
    QString program() const { return root_->filePath(QStringLiteral("app")); }

    // Held by pointer so that init can swap in a new folder for every test.
    std::unique_ptr<QTemporaryDir> root_;
};

void TestClientInstaller::init() {
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
    QVERIFY(QDir().mkpath(program()));
    QVERIFY(QDir().mkpath(ready()));
}

void TestClientInstaller::replacesFilesAndChoosesModes() {
    // Existing files with modes of their own, one executable, one read-only.
    QVERIFY(writeFile(program() + "/zelk", "old client"));
    QVERIFY(QFile::setPermissions(program() + "/zelk", QFile::ReadOwner | QFile::WriteOwner |
                                                           QFile::ExeOwner | QFile::ReadGroup |
                                                           QFile::ExeGroup));
    QVERIFY(writeFile(program() + "/view/app.js", "old page"));
    QVERIFY(QFile::setPermissions(program() + "/view/app.js", QFile::ReadOwner));
    QVERIFY(writeFile(program() + "/untouched.txt", "kept"));

    QVERIFY(writeFile(ready() + "/zelk", "new client"));
    QVERIFY(writeFile(ready() + "/view/app.js", "new page"));
    QVERIFY(writeFile(ready() + "/Updater", "new updater"));
    QVERIFY(writeFile(ready() + "/lib/deep/libnew.so", "new library"));
    // Modes in the ready folder mean nothing: the package has none.
    QVERIFY(QFile::setPermissions(ready() + "/lib/deep/libnew.so",
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const FolderInstaller::Result result =
        FolderInstaller(ready(), program()).installAtomically({"Updater"});
    QVERIFY2(result.installed, qPrintable(result.message));
    // QCOMPARE on lists checks order too: Updater comes first, then the other files in this order.
    QCOMPARE(result.files, QStringList({"Updater", "zelk", "view/app.js", "lib/deep/libnew.so"}));

    QCOMPARE(readFile(program() + "/zelk"), QByteArray("new client"));
    // A replaced file keeps the mode of the file it replaced, whatever its mode in the ready
    // folder.
    QCOMPARE(QFile::permissions(program() + "/zelk") & ~userBits,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                 QFile::ExeGroup);
    QCOMPARE(readFile(program() + "/view/app.js"), QByteArray("new page"));
    QCOMPARE(QFile::permissions(program() + "/view/app.js") & ~userBits, QFile::ReadOwner);
    QCOMPARE(readFile(program() + "/lib/deep/libnew.so"), QByteArray("new library"));
    // A new file gets no executable bits, although its ready copy had ExeOwner.
    QCOMPARE(QFile::permissions(program() + "/lib/deep/libnew.so") & executableBits,
             QFile::Permissions());
    QCOMPARE(readFile(program() + "/Updater"), QByteArray("new updater"));
    // Updater, being in the list given to installAtomically, gets every executable bit.
    QCOMPARE(QFile::permissions(program() + "/Updater") & executableBits, executableBits);
    QCOMPARE(readFile(program() + "/untouched.txt"), QByteArray("kept"));

    // No staged copies or backups are left beside the targets.
    const QStringList leftovers =
        snapshot(program()).keys().filter(QRegularExpression("\\.upd-(new|old)$"));
    QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(", ")));
}

void TestClientInstaller::failedReplacementRollsEverythingBack() {
    QVERIFY(writeFile(program() + "/a-first.txt", "old first"));
    QVERIFY(QFile::setPermissions(program() + "/a-first.txt", QFile::ReadOwner | QFile::ExeOwner));
    QVERIFY(writeFile(program() + "/zelk", "old client"));
    // Last of the top folder's files, so the others there have been replaced when it fails: a
    // folder with content cannot be replaced by a file, whatever the rights.
    QVERIFY(writeFile(program() + "/zz-blocked/inside.txt", "in the way"));

    QVERIFY(writeFile(ready() + "/a-first.txt", "new first"));
    // A folder that did not exist before must be gone again after the rollback.
    QVERIFY(writeFile(ready() + "/b-new/file.txt", "brand new"));
    QVERIFY(writeFile(ready() + "/Updater", "new updater"));
    QVERIFY(writeFile(ready() + "/zelk", "new client"));
    QVERIFY(writeFile(ready() + "/zz-blocked", "a file where a folder is"));

    // The snapshot includes modes, so a-first.txt must also get back its ReadOwner and ExeOwner
    // mode after the rollback.
    const QMap<QString, QString> before = snapshot(program());
    const FolderInstaller::Result result =
        FolderInstaller(ready(), program()).installAtomically({"Updater"});
    QVERIFY(!result.installed);
    QVERIFY2(result.message.contains("zz-blocked"), qPrintable(result.message));
    // A failed install reports no installed files, even those replaced before the failure.
    QVERIFY(result.files.isEmpty());
    QCOMPARE(snapshot(program()), before);
}

void TestClientInstaller::missingReadyFolderInstallsNothing() {
    QVERIFY(writeFile(program() + "/zelk", "old client"));
    // Removes the ready folder made by init, so the source is missing altogether.
    QVERIFY(QDir(ready()).removeRecursively());
    const QMap<QString, QString> before = snapshot(program());
    const FolderInstaller::Result result =
        FolderInstaller(ready(), program()).installAtomically({"Updater"});
    QVERIFY(!result.installed);
    QVERIFY(!result.message.isEmpty());
    // The program folder must be left exactly as it was, old client included.
    QCOMPARE(snapshot(program()), before);
}

QTEST_GUILESS_MAIN(TestClientInstaller)
#include "tst_clientinstaller.moc"
