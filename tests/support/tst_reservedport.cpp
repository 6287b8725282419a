/*
 * Checks ReservedPort::reserve within one process and across several: ports held at once are
 * distinct, can be bound on loopback and lie outside the kernel's ephemeral range, and
 * reservations held by three processes at the same time never repeat. The multi-process case
 * starts this same executable with kHolderSwitch. main spots that switch before creating
 * QCoreApplication and runs holdReservations, which prints its ports and holds them until Holder's
 * destructor closes its standard input. The last case points ZELK_TEST_PORT_LOCKS at a plain file
 * and expects a failed reservation that names it.
 */
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <memory>
#include <vector>

#include "ReservedPort.h"
#include "TestEnvironment.h"

namespace {

// Each holder and each in-process loop reserves this many, so three sets give 60 ports that must
// all differ.
constexpr int kReservationsPerHolder = 20;
// Bounds the holder's start, each wait for its output and its exit.
constexpr int kHolderTimeoutMs = 10000;
const char kHolderSwitch[] = "--hold-reservations";

// The program started with kHolderSwitch: reserves count ports, prints them one a line and keeps
// them until its standard input closes.
int holdReservations(int count) {
    std::vector<ReservedPort> held;
    for (int i = 0; i < count; ++i) {
        held.push_back(ReservedPort::reserve());
        if (!held.back().isValid()) {
            // The error goes to standard output too, where Holder reads the non-numeric line as
            // its failure reason.
            std::printf("error: %s\n", qPrintable(held.back().errorString()));
            return 1;
        }
        std::printf("%d\n", held.back().port());
    }
    // Standard output to a pipe is block-buffered, so without this flush the parent would not see
    // the ports before the holder exits.
    std::fflush(stdout);
    char chunk[256];
    // Reads until end of input, keeping held alive. Returning destroys the vector and so releases
    // every reservation.
    while (std::fread(chunk, 1, sizeof(chunk), stdin) > 0) {
    }
    return 0;
}

// Reads the Linux ip_local_port_range file: "32768 60999" becomes {32768, 60999}. If the file
// cannot be read, {0, -1} is an empty range that every port lies outside.
QPair<int, int> ephemeralRange() {
    QFile file(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {0, -1};
    }
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    return {fields.value(0).toInt(), fields.value(1).toInt()};
}

// A copy of this program holding reservations of its own.
class Holder {
public:
    bool start(QString* why) {
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QLatin1String(kHolderSwitch), QString::number(kReservationsPerHolder)});
        if (!m_process.waitForStarted(kHolderTimeoutMs)) {
            *why = m_process.errorString();
            return false;
        }
        while (m_ports.size() < kReservationsPerHolder) {
            // Lines already buffered are taken before waiting, since waitForReadyRead waits only
            // for new data.
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(kHolderTimeoutMs)) {
                *why = QStringLiteral("holder printed %1 ports, then: %2")
                           .arg(m_ports.size())
                           .arg(QString::fromLocal8Bit(m_process.readAllStandardError()));
                return false;
            }
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                bool ok = false;
                const int port = line.toInt(&ok);
                // A line that is not a number is the holder's error line and becomes the reason.
                if (!ok) {
                    *why = QString::fromLocal8Bit(line);
                    return false;
                }
                m_ports.append(port);
            }
        }
        return true;
    }
    QList<int> ports() const { return m_ports; }
    ~Holder() {
        // Closing the holder's input ends its read loop, so it exits and frees its ports. A holder
        // that does not exit in time is killed.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kHolderTimeoutMs)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

private:
    QProcess m_process;
    QList<int> m_ports;
};

}  // namespace

class ReservedPortTest : public QObject {
    Q_OBJECT

private slots:
    void heldPortsAreDistinctFreeAndNotEphemeral();
    void concurrentProcessesNeverShareAPort();
    void unusableLockFolderIsReported();
};

void ReservedPortTest::heldPortsAreDistinctFreeAndNotEphemeral() {
    const QPair<int, int> ephemeral = ephemeralRange();
    // When the ephemeral range covers all of 1025 to 65535, no reserved port could avoid it, so
    // that check is skipped.
    const bool somePortsAreNotEphemeral = ephemeral.first > 1024 || ephemeral.second < 65535;
    std::vector<ReservedPort> held;
    QSet<int> ports;
    for (int i = 0; i < kReservationsPerHolder; ++i) {
        held.push_back(ReservedPort::reserve());
        QVERIFY2(held.back().isValid(), qPrintable(held.back().errorString()));
        ports.insert(held.back().port());
    }
    // A port from freeLoopbackPort joins the set and must differ from all reserved ones, so the
    // set must hold 21.
    const int kept = TestEnvironment::freeLoopbackPort();
    QVERIFY(kept > 0);
    ports.insert(kept);
    QCOMPARE(ports.size(), kReservationsPerHolder + 1);

    for (int port : qAsConst(ports)) {
        // A server that listens on port 0 could otherwise be given the port first.
        if (somePortsAreNotEphemeral) {
            QVERIFY2(port < ephemeral.first || port > ephemeral.second,
                     qPrintable(QString::number(port)));
        }
        // Each port must still be free to listen on, so holding a reservation does not keep the
        // port bound.
        QTcpServer server;
        QVERIFY2(server.listen(QHostAddress::LocalHost, quint16(port)),
                 qPrintable(QStringLiteral("%1: %2").arg(port).arg(server.errorString())));
    }
}

void ReservedPortTest::concurrentProcessesNeverShareAPort() {
    std::vector<ReservedPort> ours;
    for (int i = 0; i < kReservationsPerHolder; ++i) {
        ours.push_back(ReservedPort::reserve());
        QVERIFY2(ours.back().isValid(), qPrintable(ours.back().errorString()));
    }
    QString why;
    Holder first;
    QVERIFY2(first.start(&why), qPrintable(why));
    Holder second;
    QVERIFY2(second.start(&why), qPrintable(why));

    QSet<int> all;
    for (const ReservedPort& reservation : ours) {
        all.insert(reservation.port());
    }
    for (const Holder* holder : {&first, &second}) {
        for (int port : holder->ports()) {
            QVERIFY2(!all.contains(port),
                     qPrintable(QStringLiteral("port %1 handed out twice").arg(port)));
            all.insert(port);
        }
    }
    // Twenty of ours and twenty from each holder, all different.
    QCOMPARE(all.size(), 3 * kReservationsPerHolder);
}

void ReservedPortTest::unusableLockFolderIsReported() {
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString notAFolder = scratch.filePath(QStringLiteral("plain-file"));
    QFile file(notAFolder);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    const QByteArray before = qgetenv("ZELK_TEST_PORT_LOCKS");
    // A path that names a plain file cannot serve as the lock folder.
    qputenv("ZELK_TEST_PORT_LOCKS", QFile::encodeName(notAFolder));
    const ReservedPort reservation = ReservedPort::reserve();
    // The previous value is restored right after the call and before any check. A failing check
    // returns at once and would otherwise leave the variable changed for later cases.
    if (before.isNull()) {
        qunsetenv("ZELK_TEST_PORT_LOCKS");
    } else {
        qputenv("ZELK_TEST_PORT_LOCKS", before);
    }
    QVERIFY(!reservation.isValid());
    QCOMPARE(reservation.port(), 0);
    QVERIFY2(reservation.errorString().contains(notAFolder), qPrintable(reservation.errorString()));
}

int main(int argc, char** argv) {
    // Holder mode is chosen before QCoreApplication exists, so the copy runs no tests.
    if (argc == 3 && qstrcmp(argv[1], kHolderSwitch) == 0) {
        return holdReservations(QByteArray(argv[2]).toInt());
    }
    QCoreApplication app(argc, argv);
    ReservedPortTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reservedport.moc"
