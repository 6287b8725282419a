/*
 * Checks decisions of the browser host that need no engine: whether an address names an existing
 * file under one trusted folder, how many crash reloads a time window allows, how error and crash
 * pages escape their text, and which requests are window commands. initTestCase builds a real
 * folder tree with symbolic links once, and the admits rows are built from its canonical paths, so
 * admission is checked against real files and links.
 */
#include "browser/CrashReloadLimiter.h"
#include "browser/ErrorPage.h"
#include "browser/TrustedContent.h"
#include "browser/WindowCommand.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Which documents count as the program's own, how often a crashing page comes back, and which
// requests are window commands: the browser host's decisions that need no engine.
class TrustedContentTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void admits_data();
    void admits();
    void emptyFolderTrustsNothing();
    void rootUrlIsTheFolderAsAPagePrefix();

    void crashReloadsAreLimitedWithinTheWindow();
    void errorPagesShowTextNeverMarkup();

    void windowCommands_data();
    void windowCommands();

private:
    // Removed with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_app;      // the trusted folder
    QString m_outside;  // beside it
};

namespace {

// Creates or truncates a small page; returns false if it cannot be opened or written, so the
// caller's QVERIFY stops setup.
bool touch(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("<html></html>") > 0;
}

// FullyEncoded turns the blank in sub dir into %20, as the rows expect addresses to be spelled.
QString fileUrl(const QString& path) {
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

}  // namespace

void TrustedContentTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    // canonicalFilePath resolves any link in the temporary path, so the folders the rows name are
    // already in resolved form.
    const QString base = QFileInfo(m_dir.path()).canonicalFilePath();
    m_app = base + QStringLiteral("/app");
    m_outside = base + QStringLiteral("/elsewhere");
    QVERIFY(QDir().mkpath(m_app + QStringLiteral("/view/sub dir")));
    QVERIFY(QDir().mkpath(m_outside));
    QVERIFY(touch(m_app + QStringLiteral("/view/index.html")));
    QVERIFY(touch(m_app + QStringLiteral("/view/sub dir/page.html")));
    QVERIFY(touch(m_outside + QStringLiteral("/evil.html")));
    // app-evil.html sits beside app and its name begins with the same letters, so only a
    // comparison by whole folder keeps it out.
    QVERIFY(touch(base + QStringLiteral("/app-evil.html")));
    // A link inside that leads out, and one outside that leads in.
    QVERIFY(QFile::link(m_outside + QStringLiteral("/evil.html"),
                        m_app + QStringLiteral("/view/link-out.html")));
    QVERIFY(QFile::link(m_app + QStringLiteral("/view/index.html"),
                        m_outside + QStringLiteral("/link-in.html")));
    // A link to the whole trusted folder, used both inside addresses and as the folder handed to
    // TrustedContent.
    QVERIFY(QFile::link(m_app, base + QStringLiteral("/app-link")));
}

// Admission follows links to the final file: a link outside pointing in is trusted, one inside
// pointing out is not. The folder itself, missing files, a file URL with a host and every non-file
// address are refused.
void TrustedContentTest::admits_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("trusted");

    const QString app = fileUrl(m_app);
    // base is the trusted folder's parent, so base + /app-link reaches the folder through its
    // link.
    const QString base = fileUrl(QFileInfo(m_app).path());
    QTest::newRow("the page") << app + "/view/index.html" << true;
    QTest::newRow("with query and fragment") << app + "/view/index.html?a=1#top" << true;
    QTest::newRow("in a folder with a blank") << app + "/view/sub%20dir/page.html" << true;
    QTest::newRow("through a linked folder") << base + "/app-link/view/index.html" << true;
    QTest::newRow("a link outside to a page inside")
        << fileUrl(m_outside) + "/link-in.html" << true;
    QTest::newRow("a link inside to a page outside") << app + "/view/link-out.html" << false;
    QTest::newRow("a page outside") << fileUrl(m_outside) + "/evil.html" << false;
    QTest::newRow("a sibling sharing the prefix") << base + "/app-evil.html" << false;
    // Once decoded, the encoded dots climb from view up past app to elsewhere/evil.html.
    QTest::newRow("climbing out with dot-dot")
        << app + "/view/%2E%2E/%2E%2E/elsewhere/evil.html" << false;
    QTest::newRow("the folder itself") << app + "/" << false;
    QTest::newRow("a missing file inside") << app + "/view/missing.html" << false;
    QTest::newRow("file URL with a host")
        << "file://example.com" + m_app + "/view/index.html" << false;
    QTest::newRow("http") << "http://127.0.0.1:8080/view/index.html" << false;
    QTest::newRow("data") << "data:text/html,<p>hi</p>" << false;
    QTest::newRow("about:blank") << "about:blank" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("a frame of another origin") << "origin http://127.0.0.1:8000" << false;
}

void TrustedContentTest::admits() {
    QFETCH(QString, url);
    QFETCH(bool, trusted);
    // Each row is checked against the folder named directly and through its link, and both must
    // agree.
    const TrustedContent trust(m_app);
    QCOMPARE(trust.admits(url), trusted);
    // The folder named through a link is the same folder.
    const TrustedContent throughLink(QFileInfo(m_app).path() + QStringLiteral("/app-link"));
    QCOMPARE(throughLink.admits(url), trusted);
}

// An empty folder name and a missing folder both admit nothing, not even the real page, and give
// an empty rootUrl.
void TrustedContentTest::emptyFolderTrustsNothing() {
    for (const QString& folder : {QString(), m_app + QStringLiteral("/no-such-folder")}) {
        const TrustedContent trust(folder);
        QVERIFY(!trust.admits(fileUrl(m_app + QStringLiteral("/view/index.html"))));
        QVERIFY(!trust.admits(QStringLiteral("file:///etc/hostname")));
        QVERIFY(trust.rootUrl().isEmpty());
    }
}

void TrustedContentTest::rootUrlIsTheFolderAsAPagePrefix() {
    // app/view/.. resolves to app, and rootUrl is its encoded file URL with one trailing slash, so
    // every page inside starts with it.
    const TrustedContent trust(m_app + QStringLiteral("/view/../"));
    QCOMPARE(trust.rootUrl(), fileUrl(m_app) + QStringLiteral("/"));
    QVERIFY(fileUrl(m_app + QStringLiteral("/view/sub dir/page.html")).startsWith(trust.rootUrl()));
}

// Time comes from the lambda over now, so the test moves the clock by hand; the limiter allows 3
// reloads within 60000 ms.
void TrustedContentTest::crashReloadsAreLimitedWithinTheWindow() {
    qint64 now = 1000;
    CrashReloadLimiter limiter(3, 60000, [&now] { return now; });
    QVERIFY(limiter.allowReload());
    now += 10;
    QVERIFY(limiter.allowReload());
    now += 10;
    QVERIFY(limiter.allowReload());
    now += 10;
    QVERIFY2(!limiter.allowReload(), "a fourth crash within the minute");
    QVERIFY(!limiter.allowReload());
    // A minute after the first reload, one more is allowed; the others still count.
    now = 1000 + 60000;
    // At 61000 the reload from 1000 is exactly 60000 ms old and no longer counts, leaving 1010,
    // 1020 and this one, so the next at the same moment is refused.
    QVERIFY(limiter.allowReload());
    QVERIFY(!limiter.allowReload());
    now += 30;
    // At 61030 the reloads from 1010 and 1020 have aged out as well, so one more is allowed.
    QVERIFY(limiter.allowReload());
}

// Address and error text are both escaped, with angle brackets, ampersands and double quotes
// turned into entities, while the code is printed as a plain number.
void TrustedContentTest::errorPagesShowTextNeverMarkup() {
    const QString page = errorPageHtml(QStringLiteral("http://host/<img src=x onerror=go()>?a&b"),
                                       QStringLiteral("net::<b>\"bad\"</b>"), -105);
    QCOMPARE(page,
             QStringLiteral("<html><body bgcolor=\"white\"><h2>Failed to load URL "
                            "http://host/&lt;img src=x onerror=go()&gt;?a&amp;b with error "
                            "net::&lt;b&gt;&quot;bad&quot;&lt;/b&gt; (-105).</h2></body></html>"));

    const QString crash =
        crashPageHtml(QStringLiteral("file:///app/view/index.html?x=\"><script>"));
    // The address sits in a data-url attribute, escaped so its quote cannot close the attribute
    // and no script tag appears in the page.
    QVERIFY(crash.contains(
        QStringLiteral("data-url=\"file:///app/view/index.html?x=&quot;&gt;&lt;script&gt;\"")));
    QVERIFY(!crash.contains(QStringLiteral("<script")));
}

// Only exact requests are commands: moveWindow at the very start, and the three funcname objects
// with no blanks, no other members and exactly this case.
void TrustedContentTest::windowCommands_data() {
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("command");

    const int none = int(WindowCommand::None);
    QTest::newRow("move") << "moveWindow 1,2,3,4" << int(WindowCommand::Move);
    // The command is recognised by its prefix alone; the numbers after it are not checked here.
    QTest::newRow("move, malformed numbers") << "moveWindow x" << int(WindowCommand::Move);
    QTest::newRow("minimise") << R"({"funcname":"minisizeWindow"})" << int(WindowCommand::Minimise);
    QTest::newRow("maximise") << R"({"funcname":"maxsizeWindow"})" << int(WindowCommand::Maximise);
    QTest::newRow("restore") << R"({"funcname":"restoreWindow"})" << int(WindowCommand::Restore);
    QTest::newRow("minimise with a blank") << R"({"funcname": "minisizeWindow"})" << none;
    QTest::newRow("maximise with another member")
        << R"({"funcname":"maxsizeWindow","a":1})" << none;
    QTest::newRow("restore in other case") << R"({"funcname":"RestoreWindow"})" << none;
    QTest::newRow("a page command") << R"({"funcname":"getConf"})" << none;
    QTest::newRow("move not at the start") << " moveWindow 1,2,3,4" << none;
    QTest::newRow("empty") << "" << none;
}

void TrustedContentTest::windowCommands() {
    QFETCH(QString, request);
    QFETCH(int, command);
    QCOMPARE(int(recogniseWindowCommand(request)), command);
}

QTEST_GUILESS_MAIN(TrustedContentTest)
#include "tst_trustedcontent.moc"
