/*
 * Builds a throwaway application directory under a unique temporary root. The client is
 * hard-linked or copied in, and the simulator tool, its JSON config, the page folder, the profiles
 * and, if asked, the device library are copied beside it; an optional conf.xml is then written
 * over the profiles. The constructor runs build, which stops at the first failing step, and fail
 * keeps only the first message in m_error. build ends by preparing m_environment with private user
 * folders, a reserved DevTools port, WebEngine settings and simulator paths under the root, and
 * runDcsim starts the copied simulator with that environment.
 */
#include "ClientAppDir.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <sys/un.h>
#include <unistd.h>

namespace {

// A hard link keeps the program's own path, which becomes its application directory (a symbolic
// link would be resolved back to the build). Across file systems a copy does the same.
bool linkOrCopy(const QString& source, const QString& destination) {
    // ::link returns 0 on success. Any failure, such as a link across devices, falls back to a
    // copy.
    if (::link(QFile::encodeName(source).constData(), QFile::encodeName(destination).constData()) ==
        0) {
        return true;
    }
    return QFile::copy(source, destination);
}

bool copyTree(const QString& source, const QString& destination, QString* error) {
    const QDir from(source);
    if (!from.exists()) {
        *error = QStringLiteral("missing folder %1").arg(source);
        return false;
    }
    if (!QDir().mkpath(destination)) {
        *error = QStringLiteral("cannot create %1").arg(destination);
        return false;
    }
    // Hidden is included so that dot files are copied too.
    QDirIterator it(source, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // relativeFilePath maps source/a/b.html to destination/a/b.html.
        const QString target = destination + QLatin1Char('/') + from.relativeFilePath(path);
        const bool ok = it.fileInfo().isDir() ? QDir().mkpath(target) : QFile::copy(path, target);
        if (!ok) {
            *error = QStringLiteral("cannot copy %1 to %2").arg(path, target);
            return false;
        }
    }
    return true;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // QSaveFile replaces the file only on commit, so a failed or short write leaves any existing
    // file as it was.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace

ClientAppDir::ClientAppDir(const QString& clientExecutable, const QString& deviceLibrary,
                           const QString& dcsimExecutable, const Options& options)
    : m_root(QDir::tempPath() + QStringLiteral("/zelk-app-XXXXXX")) {
    build(clientExecutable, deviceLibrary, dcsimExecutable, options);
}

ClientAppDir::ClientAppDir(const QString& clientExecutable, const QString& deviceLibrary,
                           const QString& dcsimExecutable)
    : ClientAppDir(clientExecutable, deviceLibrary, dcsimExecutable, Options()) {}

QString ClientAppDir::rootPath() const {
    return m_root.path();
}

// Later failures do not overwrite the first cause. It always returns false, so callers can return
// fail(...) directly.
bool ClientAppDir::fail(const QString& message) {
    if (m_error.isEmpty()) {
        m_error = message;
    }
    return false;
}

bool ClientAppDir::build(const QString& clientExecutable, const QString& deviceLibrary,
                         const QString& dcsimExecutable, const Options& options) {
    if (!m_root.isValid()) {
        return fail(QStringLiteral("no temporary folder: %1").arg(m_root.errorString()));
    }
    m_appDir = m_root.filePath(QStringLiteral("app"));
    if (!QDir().mkpath(m_appDir)) {
        return fail(QStringLiteral("cannot create %1").arg(m_appDir));
    }
    if (!linkOrCopy(clientExecutable, executable())) {
        return fail(QStringLiteral("cannot link or copy %1").arg(clientExecutable));
    }
    // When withDeviceLibrary is false, the directory has no libdc.so.
    if (options.withDeviceLibrary &&
        !QFile::copy(deviceLibrary, m_appDir + QStringLiteral("/libdc.so"))) {
        return fail(QStringLiteral("cannot copy %1").arg(deviceLibrary));
    }
    if (!QFile::copy(dcsimExecutable, m_appDir + QStringLiteral("/dcsim"))) {
        return fail(QStringLiteral("cannot copy %1").arg(dcsimExecutable));
    }
    // The default config sits beside the device library; for example, /b/lib/libdc.so leads to
    // /b/lib/dc-sim.json. The library path is used for this even when the library itself is not
    // copied.
    const QString simConfig =
        options.simConfigFile.isEmpty()
            ? QFileInfo(deviceLibrary).absolutePath() + QStringLiteral("/dc-sim.json")
            : options.simConfigFile;
    if (!QFile::copy(simConfig, simConfigPath())) {
        return fail(QStringLiteral("cannot copy %1").arg(simConfig));
    }

    const QString builtAppDir = QFileInfo(clientExecutable).absolutePath();
    // Pages come from the view folder beside the built client unless pageDirectory names another
    // folder.
    const QString pages = options.pageDirectory.isEmpty() ? builtAppDir + QStringLiteral("/view")
                                                          : options.pageDirectory;
    QString error;
    if (!copyTree(pages, m_appDir + QStringLiteral("/view"), &error) ||
        !copyTree(builtAppDir + QStringLiteral("/Resources/profiles"),
                  m_appDir + QStringLiteral("/Resources/profiles"), &error)) {
        return fail(error);
    }
    // This write comes after the profiles are copied, so it replaces any conf.xml that came with
    // them.
    if (options.confXml &&
        !writeFile(m_appDir + QStringLiteral("/Resources/profiles/conf.xml"), *options.confXml)) {
        return fail(QStringLiteral("cannot write conf.xml"));
    }
    return prepareEnvironment();
}

bool ClientAppDir::prepareEnvironment() {
    // Starts from the test process's environment, and the inserts below override it.
    m_environment = QProcessEnvironment::systemEnvironment();
    const QList<QPair<QByteArray, QString>> folders =
        TestEnvironment::createUserFolders(m_root.path());
    // An empty list is taken to mean the folders could not be created.
    if (folders.isEmpty()) {
        return fail(QStringLiteral("cannot create the user folders under %1").arg(m_root.path()));
    }
    for (const auto& folder : folders) {
        m_environment.insert(QString::fromLatin1(folder.first), folder.second);
    }

    m_devtoolsPort = ReservedPort::reserve();
    if (!m_devtoolsPort.isValid()) {
        return fail(QStringLiteral("no port for the DevTools protocol: %1")
                        .arg(m_devtoolsPort.errorString()));
    }
    // DevTools listens only on the loopback address, at the reserved port.
    m_environment.insert(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"),
                         QStringLiteral("127.0.0.1:%1").arg(m_devtoolsPort.port()));
    m_environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                         QStringLiteral("--disable-gpu"));
    // The WebEngine sandbox is turned off when the effective user is root.
    if (::geteuid() == 0) {
        m_environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    }

    const QString simDir = m_root.filePath(QStringLiteral("sim"));
    if (!TestEnvironment::makePrivateFolder(simDir)) {
        return fail(QStringLiteral("cannot create %1").arg(simDir));
    }
    m_simState = simDir + QStringLiteral("/dc-sim-state.json");
    m_simSocket = simDir + QStringLiteral("/dc-sim.sock");
    // A Unix socket path must fit in sun_path together with its terminating NUL, hence the >=
    // check; with a 108-byte sun_path the limit is 107 bytes.
    if (QFile::encodeName(m_simSocket).size() >= static_cast<int>(sizeof(sockaddr_un::sun_path))) {
        return fail(QStringLiteral("socket path too long: %1").arg(m_simSocket));
    }
    m_environment.insert(QStringLiteral("DC_SIM_CONFIG"), simConfigPath());
    m_environment.insert(QStringLiteral("DC_SIM_STATE"), m_simState);
    m_environment.insert(QStringLiteral("DC_SIM_SOCKET"), m_simSocket);
    return true;
}

// The simulator runs from the copy in the app directory, with the prepared environment and the
// caller's timeout.
ClientAppDir::DcsimResult ClientAppDir::runDcsim(const QStringList& arguments,
                                                 int timeoutMs) const {
    return runTool(m_appDir + QStringLiteral("/dcsim"), arguments, m_environment, timeoutMs);
}
