/*
 * Starts dbus-daemon in the foreground with a generated configuration that listens in the object's
 * temporary folder, and reads the address it prints on standard output. exportAddress() can then
 * publish that address in DBUS_SESSION_BUS_ADDRESS. start() must succeed before there is an
 * address to export. The destructor ends the daemon with the same terminate-then-kill stop()
 * offered for other processes.
 */
#include "PrivateSessionBus.h"

#include <QDeadlineTimer>
#include <QFile>

namespace {

// The limit in milliseconds for the address to arrive once the daemon has started.
constexpr int kStartMs = 20000;

// A session bus that listens in a folder of its own and has no service folders to activate from.
const char kBusConfig[] =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

}  // namespace

PrivateSessionBus::~PrivateSessionBus() {
    stop(m_daemon);
}

void PrivateSessionBus::stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    // Allows five seconds after terminate and five more after kill.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

bool PrivateSessionBus::start() {
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder for the bus");
        return false;
    }
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    // %1 becomes the temporary folder, so the bus socket lives there and goes with the object.
    const QByteArray text = QString::fromLatin1(kBusConfig).arg(m_dir.path()).toUtf8();
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush()) {
        m_error = QStringLiteral("cannot write the bus configuration: ") + file.errorString();
        return false;
    }
    file.close();
    // --nofork keeps the daemon as this QProcess's own child, so stop() reaches it.
    // --print-address writes the address as one line on standard output.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--print-address"),
                    QStringLiteral("--nofork"), QStringLiteral("--nopidfile")});
    if (!m_daemon.waitForStarted()) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
        return false;
    }
    QByteArray line;
    const QDeadlineTimer deadline(kStartMs);
    // Output can come in pieces, so reading goes on until a newline, the deadline or a failed
    // wait. Each wait gets only what is left of the 20 seconds.
    while (!line.contains('\n') && !deadline.hasExpired() &&
           m_daemon.waitForReadyRead(int(deadline.remainingTime()))) {
        line += m_daemon.readAllStandardOutput();
    }
    // trimmed drops the newline. Without any output, the error carries the daemon's standard
    // error.
    m_address = QString::fromUtf8(line).trimmed();
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon gave no address: ") +
                  QString::fromLocal8Bit(m_daemon.readAllStandardError());
        return false;
    }
    return true;
}

bool PrivateSessionBus::startAsSessionBus() {
    if (!start()) {
        qCritical("%s", qPrintable(m_error));
        return false;
    }
    exportAddress();
    return true;
}

void PrivateSessionBus::exportAddress() const {
    // Only this process's environment changes; programs started afterwards inherit it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}
