#include "ReservedPort.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QSet>
#include <QtGlobal>
#include <cerrno>
#include <cstring>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kLowestPort = 1024;
constexpr int kHighestPort = 65535;

// Ports above 1023 the browser refuses to load pages from, so a test could not use them in a URL.
bool isRestrictedForBrowsers(int port) {
    static const QSet<int> restricted = {1719, 1720, 1723, 2049, 3659, 4045, 5060, 5061, 6000,
                                         6566, 6665, 6666, 6667, 6668, 6669, 6697, 10080};
    return restricted.contains(port);
}

QString systemError(const QString& what) {
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

// The range the kernel takes ports from for port-0 binds and outgoing connections.
QPair<int, int> ephemeralRange() {
    QFile file(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (file.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = file.readAll().simplified().split(' ');
        bool lowOk = false;
        bool highOk = false;
        const int low = fields.value(0).toInt(&lowOk);
        const int high = fields.value(1).toInt(&highOk);
        if (lowOk && highOk && low <= high) {
            return {low, high};
        }
    }
    return {32768, 60999};  // the kernel's default
}

// Every process searches in the same order, so the locks alone keep them apart. Downwards from
// the ephemeral range first: services with fixed ports mostly sit far below it.
QList<int> candidatePorts() {
    const QPair<int, int> ephemeral = ephemeralRange();
    QList<int> ports;
    for (int port = qMin(ephemeral.first - 1, kHighestPort); port >= kLowestPort; --port) {
        ports.append(port);
    }
    for (int port = qMax(ephemeral.second + 1, kLowestPort); port <= kHighestPort; ++port) {
        ports.append(port);
    }
    // A kernel that hands out every port: the locks still keep test programs apart.
    if (ports.isEmpty()) {
        for (int port = kLowestPort; port <= kHighestPort; ++port) {
            ports.append(port);
        }
    }
    return ports;
}

// True when nothing holds the port on the loopback address, not even a connection lingering
// in TIME_WAIT (no SO_REUSEADDR, so the check is stricter than the browser's own bind).
bool isBindable(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<quint16>(port));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

// The lock folder is shared with other users' test runs, so it is sticky and open to all; it
// must be a real folder, not a link someone put in its place.
bool prepareLockFolder(const QByteArray& folder, QString* error) {
    if (::mkdir(folder.constData(), 0777) == 0) {
        if (::chmod(folder.constData(), 01777) != 0) {
            *error = systemError(QStringLiteral("chmod ") + QFile::decodeName(folder));
            return false;
        }
    } else if (errno != EEXIST) {
        *error = systemError(QStringLiteral("mkdir ") + QFile::decodeName(folder));
        return false;
    }
    struct stat info = {};
    if (::lstat(folder.constData(), &info) != 0) {
        *error = systemError(QStringLiteral("lstat ") + QFile::decodeName(folder));
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        *error = QStringLiteral("%1 is not a folder").arg(QFile::decodeName(folder));
        return false;
    }
    return true;
}

}  // namespace

QString ReservedPort::lockFolder() {
    // Not below the temporary folder: every test program gets a temporary folder of its own,
    // while ports are shared by every process on the machine.
    const QString configured = qEnvironmentVariable("ZELK_TEST_PORT_LOCKS");
    return configured.isEmpty() ? QStringLiteral("/tmp/zelk-test-ports") : configured;
}

ReservedPort ReservedPort::reserve() {
    ReservedPort reservation;
    const QByteArray folder = QFile::encodeName(lockFolder());
    if (!prepareLockFolder(folder, &reservation.m_error)) {
        return reservation;
    }

    int locked = 0;
    int inUse = 0;
    QString lockProblem;
    for (const int port : candidatePorts()) {
        if (isRestrictedForBrowsers(port)) {
            continue;
        }
        const QByteArray lockPath = folder + "/port-" + QByteArray::number(port) + ".lock";
        // Read access is enough for flock, and works on lock files that other users created.
        const int fd =
            ::open(lockPath.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (lockProblem.isEmpty()) {
                lockProblem = systemError(QStringLiteral("open ") + QFile::decodeName(lockPath));
            }
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ++locked;
            ::close(fd);
            continue;
        }
        if (!isBindable(port)) {
            ++inUse;
            ::close(fd);
            continue;
        }
        reservation.m_port = port;
        reservation.m_lockFd = fd;
        return reservation;
    }
    reservation.m_error =
        QStringLiteral("no port left on 127.0.0.1: %1 held by test programs, %2 in use")
            .arg(locked)
            .arg(inUse);
    if (!lockProblem.isEmpty()) {
        reservation.m_error += QStringLiteral("; ") + lockProblem;
    }
    return reservation;
}

ReservedPort::~ReservedPort() {
    release();
}

ReservedPort::ReservedPort(ReservedPort&& other) noexcept
    : m_port(std::exchange(other.m_port, 0)),
      m_lockFd(std::exchange(other.m_lockFd, -1)),
      m_error(std::move(other.m_error)) {}

ReservedPort& ReservedPort::operator=(ReservedPort&& other) noexcept {
    if (this != &other) {
        release();
        m_port = std::exchange(other.m_port, 0);
        m_lockFd = std::exchange(other.m_lockFd, -1);
        m_error = std::move(other.m_error);
    }
    return *this;
}

void ReservedPort::release() {
    // The lock file stays: removing it could split one port's lock between two files.
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
    }
    m_lockFd = -1;
    m_port = 0;
}
