/*
 * Runs the update package tool as a separate process and checks its exit codes, standard output
 * and error text. Each test lays out a small folder in a temporary directory and runs build on it,
 * in one case signing with a key that keygen wrote. It then runs list on the result, in one case
 * with a public key. runTool leaves the exit code at -1 and both texts empty when the tool does
 * not finish within 60 seconds or does not exit normally, so the exit-code comparisons that follow
 * fail instead of hanging.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "TestFiles.h"
#include "update/UpdatePackageFormat.h"

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

Run runTool(const QStringList& arguments) {
    QProcess process;
    process.start(UPDPKG_PATH, arguments);
    Run run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

}  // namespace

class TestUpdatePackageTool : public QObject {
    Q_OBJECT

private slots:
    void buildsAndListsAPackage() {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("bundle/js")));
        QVERIFY(writeFile(dir.filePath("bundle/index.html"), "<html/>"));
        QVERIFY(writeFile(dir.filePath("bundle/js/app.js"), QByteArray(3000, 'j')));

        const Run built = runTool({"build", dir.filePath("bundle"), "4.5.6", dir.filePath("p")});
        QCOMPARE(built.exitCode, 0);

        const Run listed = runTool({"list", dir.filePath("p")});
        QCOMPARE(listed.exitCode, 0);
        // list prints the hash check, the version and the file count, then one size, tab, path
        // line per file with the bundle folder's name kept: 7 bytes for "<html/>" and 3000 for
        // app.js.
        QCOMPARE(listed.out, QString("hash: ok\nversion: 4.5.6\nfiles: 2\n"
                                     "7\tbundle/index.html\n3000\tbundle/js/app.js\n"));
    }

    void listRefusesAChangedPackage() {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("bundle")));
        QVERIFY(writeFile(dir.filePath("bundle/a"), "a"));
        QCOMPARE(runTool({"build", dir.filePath("bundle"), "1", dir.filePath("p")}).exitCode, 0);

        QFile file(dir.filePath("p"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // Flipping the lowest bit of the first stream byte without rehashing must make list fail
        // its hash check with exit code 1.
        bytes[UpdatePackageFormat::kStreamOffset] =
            char(bytes[UpdatePackageFormat::kStreamOffset] ^ 1);
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();

        const Run listed = runTool({"list", dir.filePath("p")});
        QCOMPARE(listed.exitCode, 1);
        QVERIFY2(listed.err.contains("bad SHA1 hash"), qPrintable(listed.err));
    }

    void signsAndVerifiesWithKeyFiles() {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("bundle")));
        QVERIFY(writeFile(dir.filePath("bundle/a"), "a"));
        QCOMPARE(runTool({"keygen", dir.filePath("key.pem"), dir.filePath("pub.pem")}).exitCode, 0);
        QCOMPARE(runTool({"keygen", dir.filePath("k2.pem"), dir.filePath("other.pem")}).exitCode,
                 0);
        QCOMPARE(runTool({"build", dir.filePath("bundle"), "1", dir.filePath("p"), "--sign",
                          dir.filePath("key.pem")})
                     .exitCode,
                 0);

        const Run trusted = runTool({"list", dir.filePath("p"), "--key", dir.filePath("pub.pem")});
        QCOMPARE(trusted.exitCode, 0);
        // With the matching public key, a signature line follows the hash line.
        QVERIFY2(trusted.out.startsWith("hash: ok\nsignature: ok\n"), qPrintable(trusted.out));

        // other.pem belongs to a different pair, so the signature made with key.pem must be
        // refused.
        const Run other = runTool({"list", dir.filePath("p"), "--key", dir.filePath("other.pem")});
        QCOMPARE(other.exitCode, 1);
        QVERIFY2(other.err.contains("bad signature"), qPrintable(other.err));
    }

    void buildRefusesAnEmptyFolder() {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("empty")));
        const Run built = runTool({"build", dir.filePath("empty"), "1", dir.filePath("p")});
        QCOMPARE(built.exitCode, 1);
        // A refused build leaves no output file behind.
        QVERIFY(!QFile::exists(dir.filePath("p")));
    }
};

QTEST_GUILESS_MAIN(TestUpdatePackageTool)
#include "tst_updatepackagetool.moc"
