/*
 * Checks how a prepared client update hands over to the Updater program. prepareUpdater moves an
 * Updater found in the client ready folder over the one in the program folder. updaterCommand
 * picks which Updater to run and with what arguments, and launchUpdater starts it. UpdateSession
 * runs preparation and launch for the current process. Every test uses one temporary folder as
 * both program and data folder; init() seeds it with a shipped Updater, and the ready folder lies
 * beneath it at tupdates/client/ready.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "TestFiles.h"
#include "update/UpdateSession.h"
#include "update/UpdaterLaunch.h"
#include "update/UpdaterPreparation.h"

class TestUpdaterLaunch : public QObject {
    Q_OBJECT

private slots:
    void init();
    void preparationWithoutUnpackedClient();
    void preparationKeepsUpdaterInPlaceWhenPackageHasNone();
    void preparationPutsPackagedUpdaterInPlace();
    void preparationFailureClearsClientWorkArea();
    void commandUsesUpdaterInProgramFolder();
    void commandUsesUpdaterLeftInReadyFolder();
    void launchStartsUpdaterWithItsArguments();
    void launchFailureRemovesReadyFolder();
    void preparedUpdateIsLaunchedForThisProcess();
    void nothingIsLaunchedWithoutAPreparedUpdate();

private:
    QString dir() const { return root_->path() + "/"; }
    QString ready() const { return dir() + "tupdates/client/ready"; }

    std::unique_ptr<QTemporaryDir> root_;
};

void TestUpdaterLaunch::init() {
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
    QVERIFY(writeFile(dir() + "Updater", "shipped updater"));
}

void TestUpdaterLaunch::preparationWithoutUnpackedClient() {
    const UpdaterPreparation result = prepareUpdater(dir(), dir());
    QVERIFY(!result.ready);
    // Without a ready folder nothing is prepared and the shipped Updater is left as it was.
    QCOMPARE(readFile(dir() + "Updater"), QByteArray("shipped updater"));
}

void TestUpdaterLaunch::preparationKeepsUpdaterInPlaceWhenPackageHasNone() {
    QVERIFY(writeFile(ready() + "/zelk", "client"));
    const UpdaterPreparation result = prepareUpdater(dir(), dir());
    QVERIFY(result.ready);
    QVERIFY(!result.needsElevation);
    QCOMPARE(readFile(dir() + "Updater"), QByteArray("shipped updater"));
    QCOMPARE(readFile(ready() + "/zelk"), QByteArray("client"));
}

void TestUpdaterLaunch::preparationPutsPackagedUpdaterInPlace() {
    QVERIFY(writeFile(ready() + "/Updater", "packaged updater"));
    QVERIFY(writeFile(ready() + "/zelk", "client"));
    // Paths without a trailing slash are accepted here; the packaged Updater is moved, not copied,
    // over the shipped one and gets every bit of executableBits.
    const UpdaterPreparation result = prepareUpdater(root_->path(), root_->path());
    QVERIFY2(result.ready, qPrintable(result.message));
    QVERIFY(!result.needsElevation);
    QCOMPARE(readFile(dir() + "Updater"), QByteArray("packaged updater"));
    QCOMPARE(QFile::permissions(dir() + "Updater") & executableBits, executableBits);
    QVERIFY(!QFileInfo::exists(ready() + "/Updater"));
    QCOMPARE(readFile(ready() + "/zelk"), QByteArray("client"));
}

void TestUpdaterLaunch::preparationFailureClearsClientWorkArea() {
    QVERIFY(QFile::remove(dir() + "Updater"));
    // A folder now sits where the Updater must go, so putting the packaged one in place fails; the
    // failure must carry a message and remove the whole tupdates/client folder.
    QVERIFY(writeFile(dir() + "Updater/in-the-way", "x"));
    QVERIFY(writeFile(ready() + "/Updater", "packaged updater"));
    const UpdaterPreparation result = prepareUpdater(dir(), dir());
    QVERIFY(!result.ready);
    QVERIFY(!result.message.isEmpty());
    QVERIFY(!QFileInfo::exists(dir() + "tupdates/client"));
}

void TestUpdaterLaunch::commandUsesUpdaterInProgramFolder() {
    QVERIFY(writeFile(ready() + "/zelk", "client"));
    const UpdaterCommand command = updaterCommand(root_->path(), root_->path(), 4242);
    // For a program folder P given without a slash, the program becomes P/Updater, while -program,
    // -data and the working directory all get P with a trailing slash; the pid is passed as its
    // decimal text.
    QCOMPARE(command.program, dir() + "Updater");
    QCOMPARE(command.arguments,
             QStringList({"-update", "-program", dir(), "-data", dir(), "-pid", "4242"}));
    QCOMPARE(command.workingDirectory, dir());
}

void TestUpdaterLaunch::commandUsesUpdaterLeftInReadyFolder() {
    QVERIFY(writeFile(ready() + "/Updater", "packaged updater"));
    const UpdaterCommand command = updaterCommand(dir(), dir(), 1);
    // An Updater left in the ready folder is preferred over the shipped one still in the program
    // folder.
    QCOMPARE(command.program, ready() + "/Updater");
}

void TestUpdaterLaunch::launchStartsUpdaterWithItsArguments() {
    // Left in the ready folder without the executable bit, as unpacking leaves it.
    QVERIFY(writeFile(ready() + "/Updater",
                      "#!/bin/sh\nprintf '%s|' \"$@\" \"$(pwd)\" > \"$(pwd)/started.tmp\"\n"
                      "mv \"$(pwd)/started.tmp\" \"$(pwd)/started\"\n"));
    QVERIFY(QFile::setPermissions(ready() + "/Updater", QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(launchUpdater(dir(), dir(), 77));
    // The script writes each argument, then its working directory, each followed by |, under a
    // temporary name and renames it, so this check never reads a half-written file; finding it in
    // dir() shows the Updater ran there, and the last field is compared with dir()'s canonical
    // path.
    QTRY_VERIFY(QFileInfo::exists(dir() + "started"));
    QCOMPARE(QString::fromUtf8(readFile(dir() + "started")),
             QStringLiteral("-update|-program|%1|-data|%1|-pid|77|%2|")
                 .arg(dir(), QDir(dir()).canonicalPath()));
}

void TestUpdaterLaunch::launchFailureRemovesReadyFolder() {
    // With no Updater anywhere the launch fails, and the ready folder must then be removed.
    QVERIFY(QFile::remove(dir() + "Updater"));
    QVERIFY(writeFile(ready() + "/zelk", "client"));
    QVERIFY(!launchUpdater(dir(), dir(), 77));
    QVERIFY(!QFileInfo::exists(ready()));
}

void TestUpdaterLaunch::preparedUpdateIsLaunchedForThisProcess() {
    // Removing the shipped Updater means only the packaged one can have written the file; the
    // session must pass this process's own pid.
    QVERIFY(QFile::remove(dir() + "Updater"));
    QVERIFY(writeFile(ready() + "/Updater",
                      "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(pwd)/started.tmp\"\n"
                      "mv \"$(pwd)/started.tmp\" \"$(pwd)/started\"\n"));
    UpdateSession session;
    QVERIFY(session.prepareClientUpdate(dir(), dir()));
    QVERIFY(session.installsOnExit());
    QVERIFY(session.launchUpdater());
    QTRY_VERIFY(QFileInfo::exists(dir() + "started"));
    QCOMPARE(QString::fromUtf8(readFile(dir() + "started")),
             QStringLiteral("-update|-program|%1|-data|%1|-pid|%2|")
                 .arg(dir(), QString::number(QCoreApplication::applicationPid())));
}

void TestUpdaterLaunch::nothingIsLaunchedWithoutAPreparedUpdate() {
    UpdateSession session;
    QVERIFY(!session.installsOnExit());
    QVERIFY(!session.launchUpdater());
    // Nothing unpacked: the session stays empty.
    QVERIFY(!session.prepareClientUpdate(dir(), dir()));
    QVERIFY(!session.installsOnExit());
    QVERIFY(!session.launchUpdater());
}

QTEST_GUILESS_MAIN(TestUpdaterLaunch)
#include "tst_updaterlaunch.moc"
