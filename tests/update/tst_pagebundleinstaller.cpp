/*
 * Tests the page bundle installer on a fresh temporary data folder, where each test starts with a
 * ready bundle under tupdates/html/ready and an older view folder. The test then calls plan or
 * install and checks what ended up in view and what stayed in the work area. The installer takes a
 * retry prompt that gets the blocked target path and returns whether to try again. A blocked file
 * is made by putting a folder with content where the file must go.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "TestFiles.h"
#include "update/PageBundleInstaller.h"

class TestPageBundleInstaller : public QObject {
    Q_OBJECT

private slots:
    void init();
    void plansBreadthFirst();
    void copiesNestedBundleIntoView();
    void keepsWorkAreaHoldingOtherKinds();
    void missingBundleIsNothingToInstall();
    void retryAfterBlockedFileCompletes();
    void cancelGivesUpAndKeepsCopiedFiles();

private:
    // Ends in a slash so relative paths can be appended directly.
    QString data() const { return root_->path() + "/"; }
    QString ready() const { return data() + "tupdates/html/ready"; }
    PageBundleInstaller installer(PageBundleInstaller::RetryPrompt prompt) const {
        PageBundleInstaller result(data(), std::move(prompt));
        // A zero pause lets the retry tests run without waiting between attempts.
        result.setPauseBetweenAttempts(0);
        return result;
    }

    // Replaced in every init, so each test gets its own empty folder.
    std::unique_ptr<QTemporaryDir> root_;
};

// The bundle holds files at three depths, and view holds xml/configuration.xml, which the bundle
// lacks, to show that files outside the bundle survive.
void TestPageBundleInstaller::init() {
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
    QVERIFY(writeFile(ready() + "/index.html", "new index"));
    QVERIFY(writeFile(ready() + "/css/a.css", "a"));
    QVERIFY(writeFile(ready() + "/css/sub/b.css", "b"));
    QVERIFY(writeFile(ready() + "/js/c.js", "c"));
    QVERIFY(writeFile(data() + "view/index.html", "old index"));
    QVERIFY(writeFile(data() + "view/xml/configuration.xml", "bindings"));
}

void TestPageBundleInstaller::plansBreadthFirst() {
    PageBundleInstaller::Plan plan;
    QVERIFY(installer({}).plan(&plan));
    const QString view = data() + "view/";
    // Folders come level by level: css/ and js/ at depth one before css/sub/ at depth two.
    QCOMPARE(plan.folders, QStringList({view + "css/", view + "js/", view + "css/sub/"}));
    QStringList targets;
    // Each planned file pairs an existing source in the bundle with its target in view.
    for (const auto& file : std::as_const(plan.files)) {
        QVERIFY(QFileInfo(file.first).isFile());
        targets.append(file.second);
    }
    QCOMPARE(targets, QStringList({view + "index.html", view + "css/a.css", view + "js/c.js",
                                   view + "css/sub/b.css"}));
}

void TestPageBundleInstaller::copiesNestedBundleIntoView() {
    int prompts = 0;
    // The prompt counts and refuses, so any blocked file would fail the install; zero prompts
    // shows nothing was blocked.
    QVERIFY(installer([&](const QString&) { return ++prompts, false; }).install());
    QCOMPARE(prompts, 0);
    QCOMPARE(readFile(data() + "view/index.html"), QByteArray("new index"));
    QCOMPARE(readFile(data() + "view/css/a.css"), QByteArray("a"));
    QCOMPARE(readFile(data() + "view/css/sub/b.css"), QByteArray("b"));
    QCOMPARE(readFile(data() + "view/js/c.js"), QByteArray("c"));
    // Not in the bundle, yet kept: install overwrites files in view rather than replacing the
    // folder.
    QCOMPARE(readFile(data() + "view/xml/configuration.xml"), QByteArray("bindings"));
    QVERIFY(!QFileInfo::exists(data() + "tupdates"));
}

void TestPageBundleInstaller::keepsWorkAreaHoldingOtherKinds() {
    // A ready area of another kind keeps tupdates alive; only the html ready folder goes.
    QVERIFY(writeFile(data() + "tupdates/client/ready/zelk", "client"));
    QVERIFY(installer({}).install());
    QVERIFY(!QFileInfo::exists(ready()));
    QCOMPARE(readFile(data() + "tupdates/client/ready/zelk"), QByteArray("client"));
}

void TestPageBundleInstaller::missingBundleIsNothingToInstall() {
    // With no work area at all, install reports success and leaves view as it was.
    QVERIFY(QDir(data() + "tupdates").removeRecursively());
    QVERIFY(installer({}).install());
    QCOMPARE(readFile(data() + "view/index.html"), QByteArray("old index"));
}

void TestPageBundleInstaller::retryAfterBlockedFileCompletes() {
    // A folder with content where a file goes cannot be overwritten, even by the super-user.
    QVERIFY(writeFile(data() + "view/js/c.js/blocker", "x"));
    QStringList asked;
    const bool installed = installer([&](const QString& target) {
                               asked.append(target);
                               // Clearing the blocking folder and returning true makes the next
                               // attempt succeed.
                               return QDir(data() + "view/js/c.js").removeRecursively();
                           }).install();
    QVERIFY(installed);
    // Asked once, with the path in native separators.
    QCOMPARE(asked, QStringList{QDir::toNativeSeparators(data() + "view/js/c.js")});
    QCOMPARE(readFile(data() + "view/js/c.js"), QByteArray("c"));
    // css/sub/b.css comes after js/c.js in the plan, so its presence shows the copy went on after
    // the retry.
    QCOMPARE(readFile(data() + "view/css/sub/b.css"), QByteArray("b"));
    QVERIFY(!QFileInfo::exists(data() + "tupdates"));
}

void TestPageBundleInstaller::cancelGivesUpAndKeepsCopiedFiles() {
    QVERIFY(writeFile(data() + "view/js/c.js/blocker", "x"));
    int prompts = 0;
    QVERIFY(!installer([&](const QString&) { return ++prompts, false; }).install());
    QCOMPARE(prompts, 1);
    // Files before the blocked one stay copied; those after it are not.
    QCOMPARE(readFile(data() + "view/index.html"), QByteArray("new index"));
    QCOMPARE(readFile(data() + "view/css/a.css"), QByteArray("a"));
    // Planned after the blocked js/c.js, so it was never reached.
    QVERIFY(!QFileInfo::exists(data() + "view/css/sub/b.css"));
    QVERIFY(QFileInfo(data() + "view/js/c.js").isDir());
    // The ready bundle is gone even though the install was cancelled.
    QVERIFY(!QFileInfo::exists(ready()));
}

QTEST_GUILESS_MAIN(TestPageBundleInstaller)
#include "tst_pagebundleinstaller.moc"
