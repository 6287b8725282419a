// Where the client reads its files and writes the user's data: beside a writable program folder
// everything stays in it; beside a read-only installation the user's data folder takes the writes
// and the installed files are read until the user has a copy.
#include "TestFiles.h"
#include "base/AppDataPaths.h"
#include "browser/TrustedContent.h"
#include "profiles/ProfileCache.h"
#include "profiles/ProfileStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// An installed application directory and a user's data folder, side by side in a temporary
// folder, with a document in each place the cases need.
class Folders {
public:
    // The base is canonicalized first, so the expected paths compare equal to the canonical paths
    // the code under test returns. Only app and outside are created here; user is not. Each case
    // writes into the user folder only what it needs. ok turns false if any step fails.
    Folders() {
        const QString base = QFileInfo(m_dir.path()).canonicalFilePath();
        app = base + QStringLiteral("/usr/lib/zelk");
        user = base + QStringLiteral("/home/.local/share/zelk");
        outside = base + QStringLiteral("/elsewhere");
        ok = m_dir.isValid() && QDir().mkpath(app) && QDir().mkpath(outside) &&
             writeFile(app + QStringLiteral("/Resources/profiles/conf.xml"),
                       "<root>installed</root>") &&
             writeFile(app + QStringLiteral("/Resources/profiles/mouse.xml"),
                       "<mouse>installed</mouse>") &&
             writeFile(app + QStringLiteral("/view/index.html"), "installed page") &&
             writeFile(app + QStringLiteral("/view/js/app.js"), "installed script") &&
             writeFile(app + QStringLiteral("/view/xml/configuration.xml"), "<modes/>") &&
             writeFile(outside + QStringLiteral("/secret.xml"), "<secret/>");
    }

    // installed() passes a user folder, so user data is kept apart. writable() passes an empty
    // one, which the cases treat as a program folder holding its own data.
    AppDataPaths installed() const { return AppDataPaths(app, user); }
    AppDataPaths writable() const { return AppDataPaths(app, QString()); }

    // Absolute, canonical paths under the temporary folder. outside is a sibling of both roots,
    // used as a target that no profile path may reach.
    QString app;
    QString user;
    QString outside;
    bool ok = false;

private:
    // QTemporaryDir removes its folder on destruction by default, so each case's files go away
    // with its Folders.
    QTemporaryDir m_dir;
};

}  // namespace

class AppDataPathsTest : public QObject {
    Q_OBJECT

private slots:
    void readsTheUsersCopyOnlyWhenItExists_data();
    void readsTheUsersCopyOnlyWhenItExists();
    void thePageComesFromTheUsersCopyOnceItHoldsOne();
    void onlyTheProgramsPagesAreTrusted_data();
    void onlyTheProgramsPagesAreTrusted();
    void seedingCopiesMissingDefaultsAndKeepsTheUsersOwn();
    void aPageUpdateStartsFromAWholeCopyOfTheInstalledPage();
    void aWritableProgramFolderKeepsTheUsersData_data();
    void aWritableProgramFolderKeepsTheUsersData();
    void theUsersFolderFollowsXdgDataHome();

    void profilePaths_data();
    void profilePaths();
    void anEditedInstalledProfileIsSavedAsTheUsersCopy();
    void aWritableProgramFolderSavesProfilesInPlace();
};

// apart picks installed() or writable(). expectedRoot names the folder whose copy readablePath
// must return.
void AppDataPathsTest::readsTheUsersCopyOnlyWhenItExists_data() {
    QTest::addColumn<bool>("apart");
    QTest::addColumn<bool>("userCopy");
    QTest::addColumn<QString>("expectedRoot");  // "app" or "user"

    QTest::newRow("writable program folder") << false << false << "app";
    QTest::newRow("installed, the user has no copy") << true << false << "app";
    QTest::newRow("installed, the user has a copy") << true << true << "user";
}

void AppDataPathsTest::readsTheUsersCopyOnlyWhenItExists() {
    QFETCH(bool, apart);
    QFETCH(bool, userCopy);
    QFETCH(QString, expectedRoot);
    Folders folders;
    QVERIFY(folders.ok);
    const QString name = QStringLiteral("Resources/profiles/conf.xml");
    if (userCopy) {
        QVERIFY(writeFile(folders.user + QLatin1Char('/') + name, "<root>mine</root>"));
    }
    // For example, the installed row with no copy reads from app but writes to user. This split
    // lets a later edit land in the user's folder and then shadow the installed file.
    const AppDataPaths paths = apart ? folders.installed() : folders.writable();
    const QString root = expectedRoot == QLatin1String("app") ? folders.app : folders.user;

    QCOMPARE(paths.readablePath(name), root + QLatin1Char('/') + name);
    // Writes always go to the user's data: the program folder itself when it is writable.
    QCOMPARE(paths.writablePath(name),
             (apart ? folders.user : folders.app) + QLatin1Char('/') + name);
    QCOMPARE(paths.keepsUserDataApart(), apart);
}

void AppDataPathsTest::thePageComesFromTheUsersCopyOnceItHoldsOne() {
    Folders folders;
    QVERIFY(folders.ok);
    const AppDataPaths paths = folders.installed();
    // The whole program folder is trusted, but only the view subfolder of the user's data is. A
    // writable program folder adds nothing beyond itself.
    QCOMPARE(paths.trustedFolders(),
             QStringList({folders.app, folders.user + QStringLiteral("/view")}));
    QCOMPARE(folders.writable().trustedFolders(), QStringList{folders.app});

    // Seeded mode bindings alone do not make a page.
    QVERIFY(writeFile(folders.user + QStringLiteral("/view/xml/configuration.xml"), "<modes/>"));
    // pageFolder moves to the user's view only once index.html is there. configuration.xml on its
    // own leaves it on the installed page.
    QCOMPARE(paths.pageFolder(), folders.app + QStringLiteral("/view"));
    QVERIFY(writeFile(folders.user + QStringLiteral("/view/index.html"), "updated page"));
    QCOMPARE(paths.pageFolder(), folders.user + QStringLiteral("/view"));
    QCOMPARE(folders.writable().pageFolder(), folders.app + QStringLiteral("/view"));
}

void AppDataPathsTest::onlyTheProgramsPagesAreTrusted_data() {
    QTest::addColumn<bool>("apart");
    QTest::addColumn<QString>("document");  // "app/…" or "user/…"
    QTest::addColumn<bool>("trusted");

    QTest::newRow("installed page") << true << "app/view/index.html" << true;
    QTest::newRow("user's page") << true << "user/view/index.html" << true;
    QTest::newRow("user's data beside the page") << true << "user/Resources/page.html" << false;
    // view-evil.html begins with the same characters as view, so this row requires trust to
    // compare whole path components, not string prefixes.
    QTest::newRow("a sibling of the user's page folder") << true << "user/view-evil.html" << false;
    // In writable mode only app is trusted, so a page in the user folder is refused.
    QTest::newRow("writable folder: the user's page is not the program's")
        << false << "user/view/index.html" << false;
    QTest::newRow("writable folder: its own page") << false << "app/view/index.html" << true;
}

void AppDataPathsTest::onlyTheProgramsPagesAreTrusted() {
    QFETCH(bool, apart);
    QFETCH(QString, document);
    QFETCH(bool, trusted);
    Folders folders;
    QVERIFY(folders.ok);
    // These files exist in the user folder in every row. A refusal therefore comes from the
    // trusted folders, not from a missing file.
    for (const QString& file :
         {QStringLiteral("/view/index.html"), QStringLiteral("/Resources/page.html"),
          QStringLiteral("/view-evil.html")}) {
        QVERIFY(writeFile(folders.user + file, "page"));
    }
    const AppDataPaths paths = apart ? folders.installed() : folders.writable();
    const TrustedContent trust(paths.trustedFolders());
    const QString root = document.startsWith(QLatin1String("app/")) ? folders.app : folders.user;
    // For example, "user/view/index.html" becomes folders.user + "/view/index.html".
    const QString file = root + document.mid(document.indexOf(QLatin1Char('/')));
    QCOMPARE(trust.admits(QUrl::fromLocalFile(file)), trusted);
}

void AppDataPathsTest::seedingCopiesMissingDefaultsAndKeepsTheUsersOwn() {
    Folders folders;
    QVERIFY(folders.ok);
    const QString conf = QStringLiteral("Resources/profiles/conf.xml");
    const QString modes = QStringLiteral("view/xml/configuration.xml");
    // Installed files are read-only; the user's copy must not be.
    QVERIFY(QFile::setPermissions(
        folders.app + QLatin1Char('/') + conf,
        QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QVERIFY(writeFile(folders.user + QLatin1Char('/') + modes, "<modes>mine</modes>"));

    // There are three names: one the user lacks, one the user already has, and one that is not
    // installed at all. The user's own modes file must survive, and the uninstalled name must not
    // appear.
    const AppDataPaths::CopyResult result = folders.installed().seedUserData(
        {conf, modes, QStringLiteral("Resources/profiles/not-installed.xml")});
    QVERIFY2(result.ok, qPrintable(result.error));

    QCOMPARE(readFile(folders.user + QLatin1Char('/') + conf),
             QByteArray("<root>installed</root>"));
    QVERIFY(QFileInfo(folders.user + QLatin1Char('/') + conf).permissions() &
            QFileDevice::WriteOwner);
    QCOMPARE(readFile(folders.user + QLatin1Char('/') + modes), QByteArray("<modes>mine</modes>"));
    QVERIFY(
        !QFileInfo::exists(folders.user + QStringLiteral("/Resources/profiles/not-installed.xml")));
    QVERIFY(QFileInfo(folders.user + QStringLiteral("/view")).isDir());

    // Beside a writable program folder there is nothing to seed.
    Folders plain;
    QVERIFY(plain.ok);
    // Seeding succeeds without doing anything and never creates the user folder.
    QVERIFY(plain.writable().seedUserData({conf}).ok);
    QVERIFY(!QFileInfo::exists(plain.user));
}

void AppDataPathsTest::aPageUpdateStartsFromAWholeCopyOfTheInstalledPage() {
    Folders folders;
    QVERIFY(folders.ok);
    QVERIFY(writeFile(folders.user + QStringLiteral("/view/xml/configuration.xml"),
                      "<modes>mine</modes>"));

    // The whole installed view tree is copied, scripts included, but the user's configuration.xml
    // is kept rather than overwritten.
    const AppDataPaths::CopyResult result = folders.installed().copyInstalledPage();
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(readFile(folders.user + QStringLiteral("/view/index.html")),
             QByteArray("installed page"));
    QCOMPARE(readFile(folders.user + QStringLiteral("/view/js/app.js")),
             QByteArray("installed script"));
    QCOMPARE(readFile(folders.user + QStringLiteral("/view/xml/configuration.xml")),
             QByteArray("<modes>mine</modes>"));

    // A page the user has already is the one to update.
    QVERIFY(writeFile(folders.user + QStringLiteral("/view/index.html"), "updated page"));
    QVERIFY(QFile::remove(folders.user + QStringLiteral("/view/js/app.js")));
    QVERIFY(folders.installed().copyInstalledPage().ok);
    QCOMPARE(readFile(folders.user + QStringLiteral("/view/index.html")),
             QByteArray("updated page"));
    QVERIFY(!QFileInfo::exists(folders.user + QStringLiteral("/view/js/app.js")));
}

// marker places a file, a folder or nothing of the package marker's name inside the program
// folder. apart is the expected keepsUserDataApart.
void AppDataPathsTest::aWritableProgramFolderKeepsTheUsersData_data() {
    QTest::addColumn<QString>("folder");  // relative to a temporary folder
    QTest::addColumn<bool>("makeReadOnly");
    QTest::addColumn<QString>("marker");  // beside the program: "file", "folder" or none
    QTest::addColumn<bool>("apart");

    QTest::newRow("writable") << "app" << false << "" << false;
    QTest::newRow("missing") << "no-such-folder" << false << "" << true;
    QTest::newRow("read-only by its permissions") << "app" << true << "" << true;
    // The package's folder is never written, even by one who may write it (root).
    QTest::newRow("writable, installed by the package") << "app" << false << "file" << true;
    QTest::newRow("read-only, installed by the package") << "app" << true << "file" << true;
    // A folder of that name does not count as the marker. Only a file makes belongsToPackage true.
    QTest::newRow("writable, a folder of the marker's name") << "app" << false << "folder" << false;
}

void AppDataPathsTest::aWritableProgramFolderKeepsTheUsersData() {
    QFETCH(QString, folder);
    QFETCH(bool, makeReadOnly);
    QFETCH(QString, marker);
    QFETCH(bool, apart);
    if (makeReadOnly && ::geteuid() == 0) {
        QSKIP(
            "the super-user writes through permission bits; the installed-client test covers a "
            "read-only mount");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("app")));
    const QString path = dir.filePath(folder);
    const QString markerPath = path + QLatin1Char('/') + AppDataPaths::packageMarkerName();
    if (marker == QLatin1String("file")) {
        QVERIFY(writeFile(markerPath, "installed by the package\n"));
    } else if (marker == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(markerPath));
    }
    if (makeReadOnly) {
        // Read and execute for the owner only, so the folder can be listed but not written. This
        // skip guards exactly that case.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    const AppDataPaths paths = AppDataPaths::forApplicationDir(path);
    // Write permission is restored after forApplicationDir has looked, so the temporary folder can
    // be deleted. The result is already fixed in paths.
    if (makeReadOnly) {
        QFile::setPermissions(
            path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QCOMPARE(paths.keepsUserDataApart(), apart);
    // dataDir is the user's data folder when apart, and otherwise the program folder itself, even
    // a missing one.
    QCOMPARE(paths.dataDir(), apart ? AppDataPaths::userDataFolder() : path);
    QCOMPARE(AppDataPaths::belongsToPackage(path), marker == QLatin1String("file"));
}

void AppDataPathsTest::theUsersFolderFollowsXdgDataHome() {
    // The old value is saved and put back so later cases see the same environment. A null value
    // means the variable was unset, and it stays unset. The path contains a space to check that it
    // is used as given.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/srv/data of me");
    const QString set = AppDataPaths::userDataFolder();
    qunsetenv("XDG_DATA_HOME");
    const QString unset = AppDataPaths::userDataFolder();
    if (!saved.isNull()) {
        qputenv("XDG_DATA_HOME", saved);
    }
    QCOMPARE(set, QStringLiteral("/srv/data of me/zelk"));
    // With the variable unset, the folder under the home folder's .local/share is used.
    QCOMPARE(unset, QDir::homePath() + QStringLiteral("/.local/share/zelk"));
}

// An empty expected means canonicalProfilePath must refuse the path. An empty loaded means load
// must return nothing.
void AppDataPathsTest::profilePaths_data() {
    QTest::addColumn<bool>("apart");
    QTest::addColumn<QString>("pagePath");
    QTest::addColumn<QString>("expected");   // "app/…" or "user/…", empty when refused
    QTest::addColumn<QByteArray>("loaded");  // empty when it cannot be read

    QTest::newRow("writable folder")
        << false << "Resources/profiles/mouse.xml"
        << "app/Resources/profiles/mouse.xml" << QByteArray("<mouse>installed</mouse>");
    // Once installed, the canonical path always names the user's copy, even when only the
    // installed file exists. Loading then falls back to the installed file, as the next rows also
    // show.
    QTest::newRow("installed, no user copy: the installed file is read")
        << true << "Resources/profiles/mouse.xml"
        << "user/Resources/profiles/mouse.xml" << QByteArray("<mouse>installed</mouse>");
    QTest::newRow("installed, the user's copy")
        << true << "Resources/profiles/conf.xml"
        << "user/Resources/profiles/conf.xml" << QByteArray("<root>mine</root>");
    // Dot segments, a doubled slash and a climb that stays inside are normalized to the plain
    // name.
    QTest::newRow("installed, another spelling")
        << true << "./Resources//profiles/x/../mouse.xml"
        << "user/Resources/profiles/mouse.xml" << QByteArray("<mouse>installed</mouse>");
    // The path is still given, so a later save has somewhere to go, but there is nothing to load.
    QTest::newRow("installed, missing everywhere")
        << true << "Resources/profiles/none.xml"
        << "user/Resources/profiles/none.xml" << QByteArray();
    QTest::newRow("writable folder, climbing out") << false << "../elsewhere/secret.xml"
                                                   << "" << QByteArray();
    QTest::newRow("installed, climbing out") << true << "../../../../elsewhere/secret.xml"
                                             << "" << QByteArray();
    // This ends back inside the user's folder, yet it climbs above the root on the way, and that
    // alone is refused.
    QTest::newRow("installed, climbing out and back")
        << true << "Resources/../../zelk/Resources/profiles/mouse.xml"
        << "" << QByteArray();
    QTest::newRow("installed, a link in the user's folder leading out")
        << true << "link-out/secret.xml"
        << "" << QByteArray();
    // The name is accepted because the user's folder holds no such link. Loading does not reach
    // the outside file through the installed link.
    QTest::newRow("installed, an installed link leading out")
        << true << "installed-link/secret.xml"
        << "user/installed-link/secret.xml" << QByteArray();
}

void AppDataPathsTest::profilePaths() {
    QFETCH(bool, apart);
    QFETCH(QString, pagePath);
    QFETCH(QString, expected);
    QFETCH(QByteArray, loaded);
    Folders folders;
    QVERIFY(folders.ok);
    QVERIFY(writeFile(folders.user + QStringLiteral("/Resources/profiles/conf.xml"),
                      "<root>mine</root>"));
    // Both links point at outside, which holds secret.xml. One link sits in each root.
    QVERIFY(QFile::link(folders.outside, folders.user + QStringLiteral("/link-out")));
    QVERIFY(QFile::link(folders.outside, folders.app + QStringLiteral("/installed-link")));

    ProfileCache cache;
    ProfileStore store(&cache, apart ? folders.installed() : folders.writable());
    const std::optional<QString> path = store.canonicalProfilePath(pagePath);
    if (expected.isEmpty()) {
        QVERIFY2(!path, qPrintable(path.value_or(QString())));
        return;
    }
    QVERIFY(path);
    const QString root = expected.startsWith(QLatin1String("app/")) ? folders.app : folders.user;
    QCOMPARE(*path, root + expected.mid(expected.indexOf(QLatin1Char('/'))));
    const std::optional<QString> text = store.load(*path);
    QCOMPARE(text.value_or(QString()).toUtf8(), loaded);
    // Because the table writes a failed load as an empty text, the presence of a result must match
    // as well as its content.
    QCOMPARE(bool(text), !loaded.isEmpty());
}

void AppDataPathsTest::anEditedInstalledProfileIsSavedAsTheUsersCopy() {
    Folders folders;
    QVERIFY(folders.ok);
    const QString installedFile = folders.app + QStringLiteral("/Resources/profiles/mouse.xml");
    ProfileCache cache;
    ProfileStore store(&cache, folders.installed());
    const std::optional<QString> path =
        store.canonicalProfilePath(QStringLiteral("Resources/profiles/mouse.xml"));
    QVERIFY(path);
    QVERIFY(store.load(*path));
    // Only cache.flush writes to disk. The save goes to the user's copy, and the installed file
    // keeps its text.
    store.storeText(*path, QStringLiteral("<mouse>edited</mouse>"));

    const FlushResult flushed = cache.flush();
    QVERIFY2(flushed.ok, qPrintable(flushed.error));
    QCOMPARE(readFile(folders.user + QStringLiteral("/Resources/profiles/mouse.xml")).trimmed(),
             QByteArray("<mouse>edited</mouse>"));
    QCOMPARE(readFile(installedFile), QByteArray("<mouse>installed</mouse>"));

    // Read again by a fresh store, the user's copy wins.
    ProfileCache freshCache;
    // A new cache, so the text is read from disk rather than from the first cache.
    ProfileStore fresh(&freshCache, folders.installed());
    QCOMPARE(fresh.load(*path).value_or(QString()).trimmed(),
             QStringLiteral("<mouse>edited</mouse>"));
}

void AppDataPathsTest::aWritableProgramFolderSavesProfilesInPlace() {
    Folders folders;
    QVERIFY(folders.ok);
    ProfileCache cache;
    ProfileStore store(&cache, folders.writable());
    const std::optional<QString> path =
        store.canonicalProfilePath(QStringLiteral("Resources/profiles/mouse.xml"));
    QVERIFY(path);
    QVERIFY(store.load(*path));
    store.storeText(*path, QStringLiteral("<mouse>edited</mouse>"));
    QVERIFY(cache.flush().ok);
    QCOMPARE(readFile(folders.app + QStringLiteral("/Resources/profiles/mouse.xml")).trimmed(),
             QByteArray("<mouse>edited</mouse>"));
    // The edit stays in the program folder, and the user folder is never created.
    QVERIFY(!QFileInfo::exists(folders.user));
}

QTEST_GUILESS_MAIN(AppDataPathsTest)
#include "tst_appdatapaths.moc"
