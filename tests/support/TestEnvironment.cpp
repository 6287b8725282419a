#include "TestEnvironment.h"

#include "ReservedPort.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both live until static destruction, after the application and its browser are gone.
ReservedPort g_devtoolsPort;
std::unique_ptr<QTemporaryDir> g_root;

bool makePrivateDirImpl(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        std::perror(("zelk test environment: mkdir " + native).constData());
        return false;
    }
    // mkdir honours the umask; the runtime folder must be exactly 0700.
    if (::chmod(native.constData(), 0700) != 0) {
        std::perror(("zelk test environment: chmod " + native).constData());
        return false;
    }
    return true;
}

void appendChromiumFlag(const QByteArray& flag) {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.split(' ').contains(flag))
        return;
    if (!flags.isEmpty())
        flags += ' ';
    flags += flag;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

void redirectUserFolders() {
    g_root = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/zelk-test-XXXXXX");
    if (!g_root->isValid()) {
        std::fprintf(stderr, "zelk test environment: cannot create a temporary folder: %s\n",
                     qPrintable(g_root->errorString()));
        std::fflush(stderr);
        std::abort();  // running on would write into the real home
    }
    const QList<QPair<QByteArray, QString>> folders =
        TestEnvironment::createUserFolders(g_root->path());
    if (folders.isEmpty()) {
        std::abort();  // running on would write into the real home
    }
    for (const auto& folder : folders) {
        qputenv(folder.first.constData(), QFile::encodeName(folder.second));
    }
}

}  // namespace

void TestEnvironment::prepareBeforeApplication(int* devtoolsPort) {
    if (qEnvironmentVariableIsEmpty("ZELK_TEST_KEEP_ENV"))
        redirectUserFolders();

    // The browser binds the port only once it starts, long after this; the reservation keeps
    // every other test program away from it until this one ends.
    g_devtoolsPort = ReservedPort::reserve();
    if (g_devtoolsPort.isValid()) {
        qputenv("QTWEBENGINE_REMOTE_DEBUGGING",
                "127.0.0.1:" + QByteArray::number(g_devtoolsPort.port()));
    } else {
        qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
        std::fprintf(stderr, "zelk test environment: no port for the DevTools protocol: %s\n",
                     qPrintable(g_devtoolsPort.errorString()));
        std::fflush(stderr);
    }
    if (devtoolsPort)
        *devtoolsPort = g_devtoolsPort.port();

    // The browser's zygote sandbox refuses to start as root.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    appendChromiumFlag("--disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

int TestEnvironment::devtoolsPort() {
    return g_devtoolsPort.port();
}

QString TestEnvironment::temporaryRoot() {
    return g_root ? g_root->path() : QString();
}

QString fileUrl(const QString& absolutePath) {
    return QUrl::fromLocalFile(absolutePath).toString(QUrl::FullyEncoded);
}

QList<QPair<QByteArray, QString>> TestEnvironment::createUserFolders(const QString& root) {
    static const struct {
        const char* variable;
        const char* folder;
    } kFolders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "home/.config"},
        {"XDG_DATA_HOME", "home/.local/share"},
        {"XDG_CACHE_HOME", "home/.cache"},
        {"XDG_RUNTIME_DIR", "runtime"},
        {"TMPDIR", "tmp"},
    };
    QList<QPair<QByteArray, QString>> folders;
    for (const auto& entry : kFolders) {
        const QString path = root + '/' + QLatin1String(entry.folder);
        if (!QDir().mkpath(path) || !makePrivateFolder(path)) {
            std::fprintf(stderr, "zelk test environment: cannot create %s\n", qPrintable(path));
            std::fflush(stderr);
            return {};
        }
        folders.append({QByteArray(entry.variable), path});
    }
    return folders;
}

bool TestEnvironment::makePrivateFolder(const QString& path) {
    return makePrivateDirImpl(path);
}

int TestEnvironment::freeLoopbackPort() {
    // Held until the process ends, as the callers expect the port to stay theirs.
    static std::vector<ReservedPort> held;
    ReservedPort reservation = ReservedPort::reserve();
    if (!reservation.isValid()) {
        std::fprintf(stderr, "zelk test environment: %s\n", qPrintable(reservation.errorString()));
        std::fflush(stderr);
        return 0;
    }
    held.push_back(std::move(reservation));
    return held.back().port();
}
