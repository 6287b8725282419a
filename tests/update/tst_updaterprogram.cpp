/*
 * Runs the built Updater program as a child process inside a temporary application folder that
 * holds a copy of it and an old client script named zelk. Each test then checks what the Updater
 * installs and which client it starts afterwards. The client scripts write their version to a
 * marker file beside them, so reading that file tells whether the new or the old client was
 * started. Unpacked updates are placed in tupdates/client/ready, and each install, successful or
 * failed, is expected to remove that folder.
 */
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A stand-in client that leaves a marker naming its version when started.
QByteArray fakeClient(const char* version) {
    // Written under marker.tmp and then renamed, so a waiting check sees either no marker or a
    // complete one.
    return QByteArray("#!/bin/sh\necho ") + version +
           " > \"$(dirname \"$0\")/marker.tmp\"\nmv \"$(dirname \"$0\")/marker.tmp\" "
           "\"$(dirname \"$0\")/marker\"\n";
}

}  // namespace

// The shipped Updater, copied into a temporary application directory and run there as a process.
class TestUpdaterProgram : public QObject {
    Q_OBJECT

private slots:
    void init();
    void installsAfterClientQuitAndStartsIt();
    void failedInstallRestartsOldClient();
    void refusesToRunWithoutUpdate();
    void elevatedInstallationStartsClientItself_data();
    void elevatedInstallationStartsClientItself();

private:
    QString app() const { return root_->path() + "/"; }
    QString ready() const { return app() + "tupdates/client/ready"; }
    void startUpdater(QProcess* updater, const QStringList& arguments) const;

    std::unique_ptr<QTemporaryDir> root_;
};

void TestUpdaterProgram::init() {
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
    QVERIFY(QFile::copy(QStringLiteral(UPDATER_PATH), app() + "Updater"));
    QVERIFY(writeFile(app() + "zelk", fakeClient("old")));
    // The old client must be runnable, as the failure tests expect it to be started again.
    QVERIFY(QFile::setPermissions(app() + "zelk", QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ReadGroup |
                                                      QFile::ExeGroup));
}

void TestUpdaterProgram::startUpdater(QProcess* updater, const QStringList& arguments) const {
    updater->setProgram(app() + "Updater");
    updater->setArguments(arguments);
    updater->setWorkingDirectory(app());
    updater->start();
    QVERIFY(updater->waitForStarted());
}

void TestUpdaterProgram::installsAfterClientQuitAndStartsIt() {
    QVERIFY(writeFile(ready() + "/zelk", fakeClient("new")));
    QVERIFY(writeFile(ready() + "/view/index.html", "page"));

    // The "client" stays alive until its input is closed.
    QProcess client;
    client.start(QStringLiteral("cat"));
    QVERIFY(client.waitForStarted());

    QProcess updater;
    updater.setProcessChannelMode(QProcess::SeparateChannels);
    // Only the pid is given, and the Updater must wait for that process to end before touching
    // anything.
    startUpdater(&updater, {"-update", "-pid", QString::number(client.processId())});
    QByteArray said;
    // Standard error is collected piece by piece, since readAllStandardError returns only what
    // arrived since the last call.
    QTRY_VERIFY((said += updater.readAllStandardError()).contains("waiting for process"));
    // Nothing is touched while the client runs.
    QVERIFY(QFileInfo::exists(ready() + "/zelk"));
    QVERIFY(!QFileInfo::exists(app() + "marker"));
    client.closeWriteChannel();

    QTRY_COMPARE(updater.state(), QProcess::NotRunning);
    QCOMPARE(updater.exitStatus(), QProcess::NormalExit);
    QCOMPARE(updater.exitCode(), 0);
    QTRY_COMPARE(readFile(app() + "marker"), QByteArray("new\n"));
    QCOMPARE(readFile(app() + "view/index.html"), QByteArray("page"));
    // The new client must have run, yet the page file installed alongside it must carry no
    // executable bit.
    QCOMPARE(QFile::permissions(app() + "view/index.html") & executableBits, QFile::Permissions());
    QVERIFY(!QFileInfo::exists(ready()));
}

void TestUpdaterProgram::failedInstallRestartsOldClient() {
    QVERIFY(writeFile(ready() + "/zelk", fakeClient("new")));
    // In the ready folder zz-blocked is a file, while the application folder holds a non-empty
    // folder of that name, so the install must fail; the Updater then exits with 1 and starts the
    // old client again.
    QVERIFY(writeFile(ready() + "/zz-blocked", "a file where a folder is"));
    QVERIFY(writeFile(app() + "zz-blocked/inside", "x"));

    QProcess updater;
    startUpdater(&updater, {"-update", "-data", app()});
    QTRY_COMPARE(updater.state(), QProcess::NotRunning);
    QCOMPARE(updater.exitCode(), 1);
    QTRY_COMPARE(readFile(app() + "marker"), QByteArray("old\n"));
    QVERIFY(!QFileInfo::exists(ready()));
}

void TestUpdaterProgram::refusesToRunWithoutUpdate() {
    QVERIFY(writeFile(ready() + "/zelk", fakeClient("new")));
    QProcess updater;
    // Without -update the Updater exits with 2 and leaves both the ready folder and the old client
    // alone.
    startUpdater(&updater, {});
    QTRY_COMPARE(updater.state(), QProcess::NotRunning);
    QCOMPARE(updater.exitCode(), 2);
    QVERIFY(QFileInfo::exists(ready() + "/zelk"));
    QVERIFY(!QFileInfo::exists(app() + "marker"));
}

void TestUpdaterProgram::elevatedInstallationStartsClientItself_data() {
    QTest::addColumn<bool>("authorised");
    QTest::newRow("rights given") << true;
    QTest::newRow("rights refused") << false;
}

// The authorisation agent is a stand-in on PATH that records its arguments, then runs them (rights
// given) or ends with pkexec's "not authorised" code.
void TestUpdaterProgram::elevatedInstallationStartsClientItself() {
    QFETCH(bool, authorised);
    QVERIFY(writeFile(ready() + "/zelk", fakeClient("new")));
    const QString bin = app() + "bin/";
    QVERIFY(writeFile(bin + "pkexec", QByteArray("#!/bin/sh\nprintf '%s|' \"$@\" > \"") +
                                          bin.toUtf8() + "pkexec-args\"\n" +
                                          (authorised ? "exec \"$@\"\n" : "exit 126\n")));
    QVERIFY(QFile::setPermissions(bin + "pkexec", QFile::ReadOwner | QFile::ExeOwner));

    QProcess updater;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The bin folder goes first on PATH, so the pkexec written there is found before any other.
    environment.insert("PATH", bin + ":" + environment.value("PATH"));
    updater.setProcessEnvironment(environment);
    startUpdater(&updater, {"-update", "-data", app(), "-elevate"});
    QTRY_COMPARE(updater.state(), QProcess::NotRunning);
    QCOMPARE(updater.exitCode(), authorised ? 0 : 1);

    // One run with rights, told not to start the client; the client is started once, by this run.
    QCOMPARE(readFile(bin + "pkexec-args"), (app() + "Updater|-update|-program|" + root_->path() +
                                             "|-data|" + app() + "|-nostart|")
                                                .toUtf8());
    // When rights are refused the old client is started, and the ready folder is removed either
    // way.
    QTRY_COMPARE(readFile(app() + "marker"),
                 authorised ? QByteArray("new\n") : QByteArray("old\n"));
    QVERIFY(!QFileInfo::exists(ready()));
}

QTEST_GUILESS_MAIN(TestUpdaterProgram)
#include "TestFiles.h"
#include "tst_updaterprogram.moc"
