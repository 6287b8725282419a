#pragma once

#include <QString>
#include <QStringList>

// Where the client reads its shipped files and where it keeps what the user changes.
//
// Run from a folder the user can write (the build folder), both are the application directory.
// Installed by the package, or into a read-only folder, the user's data (conf.xml, the profiles,
// the page's mode bindings, the update work area and an updated page) lives in a folder of the
// user's own, and a file named relative to the application directory is read from the user's copy
// when there is one and from the installed file otherwise. The package's folder is never written,
// not even by the super-user, who may write it.
class AppDataPaths {
public:
    // userDataDir empty: the application directory keeps the user's data itself.
    AppDataPaths(const QString& applicationDir, const QString& userDataDir);

    // The choice for this process: the application directory when this user may write it and it
    // is no package's, otherwise the user's data folder of the platform (userDataFolder()).
    static AppDataPaths forApplicationDir(const QString& applicationDir);
    // The file the package installs beside the program; its folder is the package's.
    static QString packageMarkerName();
    // True when the package installed the program in folder.
    static bool belongsToPackage(const QString& folder);
    // The platform's per-user data folder for the client.
    static QString userDataFolder();
    // True when this process may create and replace files in folder.
    static bool folderIsWritable(const QString& folder);

    // Both without a trailing "/".
    QString applicationDir() const { return m_applicationDir; }
    QString dataDir() const { return m_dataDir; }
    bool keepsUserDataApart() const { return m_dataDir != m_applicationDir; }

    // Where a file named relative to the application directory is written.
    QString writablePath(const QString& relativePath) const;
    // Where it is read: the user's copy when it exists, the installed file otherwise.
    QString readablePath(const QString& relativePath) const;

    // The folder the page is loaded from: the user's view/ once it holds a page, the installed
    // view/ otherwise.
    QString pageFolder() const;
    // The folders whose documents are the program's own: the application directory, and the
    // user's view/ when the user's data is kept apart.
    QStringList trustedFolders() const;

    struct CopyResult {
        bool ok = true;
        QString error;
    };
    // Copies each installed file (relative names) to the user's data folder when the user has no
    // copy yet; nothing to do when the user's data is not kept apart.
    CopyResult seedUserData(const QStringList& relativePaths) const;
    // Gives the user a whole copy of the installed page, unless the user has a page already, so
    // that a page update written into the user's view/ completes a page that works.
    CopyResult copyInstalledPage() const;

private:
    QString m_applicationDir;
    QString m_dataDir;
};
