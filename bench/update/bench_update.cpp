// Unpacking a package of about 50 MB (compressible data) beside `xz --format=lzma -d` plus
// `sha1sum` on the same bytes, with the unpacker's peak memory; then downloading the same package
// over loopback with the client's downloader beside curl, both from one local HTTP server.
//
// usage: bench_update [ROUNDS [unpack|download]]  (both parts without a second argument)
// The package is built once and kept in build/bench/update-bench/ for later runs.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTcpServer>
#include <QThread>
#include <QtEndian>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ProcessStatus.h"
#include "SampleStats.h"
#include "UpdatePackageBuilder.h"
#include "update/PsUpdateDownloader.h"
#include "update/UpdatePackageFormat.h"
#include "update/UpdateUnpacker.h"

namespace {

constexpr int kFiles = 8;
constexpr qsizetype kFileSize = 12 * 1024 * 1024;  // 96 MiB of payload, about 50 MB packed
const QString kVersion = QStringLiteral("9.9.9");

[[noreturn]] void fail(const QString& text) {
    std::fprintf(stderr, "bench_update: %s\n", qPrintable(text));
    std::exit(1);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Text-like data: symbols from a 16-letter alphabet in runs of varying length, so LZMA gets about
// half of it, as it does with a page bundle or a program.
QByteArray compressibleBytes(qsizetype size, quint64 seed) {
    static const char alphabet[] = "etaoinshrdlucmfw";
    QByteArray bytes(size, Qt::Uninitialized);
    quint64 state = seed * 0x9E3779B97F4A7C15ULL + 1;
    for (qsizetype i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        bytes[i] = alphabet[state & 15];
    }
    return bytes;
}

QString packagePath(const QString& folder) {
    return folder + QStringLiteral("/update.pkg");
}

// Builds the package unless an earlier run left it.
void preparePackage(const QString& folder) {
    if (QFileInfo(packagePath(folder)).size() > 0) {
        return;
    }
    std::printf("building the package (once)...\n");
    std::fflush(stdout);
    QList<UpdatePackageBuilder::Entry> entries;
    for (int i = 0; i < kFiles; ++i) {
        entries.append({QStringLiteral("bundle/data/part%1.txt").arg(i),
                        compressibleBytes(kFileSize, quint64(i) + 1)});
    }
    QByteArray package;
    QString error;
    if (!UpdatePackageBuilder::package(UpdatePackageBuilder::payload(kVersion, entries), &package,
                                       &error)) {
        fail(error);
    }
    if (!writeFile(packagePath(folder), package)) {
        fail(QStringLiteral("cannot write %1").arg(packagePath(folder)));
    }
}

// The package's LZMA stream as an .lzma file (properties, unknown size, the stream with its end
// marker) and the bytes its hash covers, for the reference tools.
void prepareReferenceInputs(const QString& folder, const QByteArray& package) {
    using namespace UpdatePackageFormat;
    QByteArray alone = package.mid(kPropertiesOffset, kPropertiesSize);
    alone += QByteArray(8, '\xff');
    alone += package.mid(kStreamOffset);
    if (!writeFile(folder + QStringLiteral("/stream.lzma"), alone) ||
        !writeFile(folder + QStringLiteral("/hashed.bin"), package.mid(kPropertiesOffset))) {
        fail(QStringLiteral("cannot write the reference inputs"));
    }
}

// Child mode: one unpack, then "<milliseconds> <rss before KiB> <peak KiB>" on standard output.
int unpackOnce(const QString& dataDir, const QString& package) {
    const qint64 before = processStatusKiB(0, "VmRSS:");
    QElapsedTimer timer;
    timer.start();
    const UnpackResult result =
        UpdateUnpacker(dataDir, QStringLiteral("html")).unpackUpdate(package);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!result.ok()) {
        std::fprintf(stderr, "unpack failed: %s\n", qPrintable(result.message));
        return 1;
    }
    std::printf("%.3f %lld %lld\n", ms, before, processStatusKiB(0, "VmHWM:"));
    return 0;
}

double runTimed(const QString& program, const QStringList& arguments, QByteArray* output) {
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        fail(QStringLiteral("%1 %2 failed: %3")
                 .arg(program, arguments.join(QLatin1Char(' ')),
                      QString::fromLocal8Bit(process.readAllStandardError())));
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (output) {
        *output = process.readAllStandardOutput();
    }
    return ms;
}

void report(const char* name, const std::vector<double>& samples) {
    const SampleStats stats = SampleStats::of(samples);
    std::printf("%-34s median %9.1f ms  min %9.1f ms  max %9.1f ms  (%d runs)\n", name,
                stats.median, stats.min, stats.max, stats.count);
}

void benchUnpack(const QString& folder, qint64 packageSize, qint64 payloadSize, int rounds) {
    const QString self = QCoreApplication::applicationFilePath();
    const QString work = folder + QStringLiteral("/work");
    const QString reference = QStringLiteral(
                                  "sha1sum '%1/hashed.bin' > /dev/null && "
                                  "xz --format=lzma -dc '%1/stream.lzma' > '%1/reference.out'")
                                  .arg(folder);
    std::vector<double> ours;
    std::vector<double> theirs;
    qint64 peakIncrease = 0;
    for (int round = 0; round < rounds; ++round) {
        // The unpacker removes the package it has unpacked: each round unpacks a fresh copy.
        QDir(work).removeRecursively();
        const QString copy = work + QStringLiteral("/tupdates/html/update.pkg");
        if (!QDir().mkpath(QFileInfo(copy).path()) || !QFile::copy(packagePath(folder), copy)) {
            fail(QStringLiteral("cannot copy the package to %1").arg(copy));
        }
        QByteArray output;
        runTimed(self, {QStringLiteral("--unpack-once"), work, copy}, &output);
        const QList<QByteArray> fields = output.trimmed().split(' ');
        ours.push_back(fields.value(0).toDouble());
        peakIncrease =
            qMax(peakIncrease, fields.value(2).toLongLong() - fields.value(1).toLongLong());
        theirs.push_back(
            runTimed(QStringLiteral("sh"), {QStringLiteral("-c"), reference}, nullptr));
    }
    QFile::remove(folder + QStringLiteral("/reference.out"));
    QDir(work).removeRecursively();

    std::printf("\nunpacking: package %.1f MB, payload %.1f MB\n", packageSize / 1e6,
                payloadSize / 1e6);
    report("UpdateUnpacker (hash, LZMA, files)", ours);
    report("sha1sum + xz --format=lzma -d", theirs);
    const double ratio = SampleStats::of(ours).median / SampleStats::of(theirs).median;
    std::printf("ratio (target <= 1.3): %.2f\n", ratio);
    const double budgetMB = (packageSize + payloadSize) * 1.1 / 1e6;
    std::printf(
        "peak memory above the unpacker's start: %.1f MB (target <= %.1f MB: package + "
        "payload + 10%%)\n",
        peakIncrease * 1024 / 1e6, budgetMB);
}

// One download with the client's downloader, timed until the whole file is on disk.
double downloadOnce(const QString& url, const QString& dataDir) {
    QDir(dataDir).removeRecursively();
    QThread thread;
    auto* downloader = new PsUpdateDownloader(&thread, url, QStringLiteral("html"), dataDir);
    std::atomic<bool> failed{false};
    std::atomic<bool> unpacked{false};
    QObject::connect(
        downloader, &PsUpdateDownloader::downLoadFailed, downloader, [&failed] { failed = true; },
        Qt::DirectConnection);
    QObject::connect(
        downloader, &PsUpdateDownloader::unpressFinished, downloader,
        [&unpacked] { unpacked = true; }, Qt::DirectConnection);
    QElapsedTimer timer;
    std::atomic<qint64> finishedNs{-1};
    QObject::connect(
        downloader, &PsUpdateDownloader::downLoadFinished, downloader,
        [&timer, &finishedNs] { finishedNs = timer.nsecsElapsed(); }, Qt::DirectConnection);
    timer.start();
    thread.start();
    // The downloader unpacks right after the download; the next round waits for that too.
    while (!unpacked && !failed) {
        if (timer.elapsed() > 600000) {
            fail(QStringLiteral("the download or its unpacking did not end"));
        }
        QThread::msleep(5);
    }
    if (failed || finishedNs < 0) {
        fail(QStringLiteral("the download failed"));
    }
    const double ms = double(finishedNs) / 1e6;
    downloader->deleteLater();
    thread.quit();
    thread.wait();
    return ms;
}

void benchDownload(const QString& folder, int rounds) {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost)) {
        fail(QStringLiteral("no loopback port"));
    }
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess server;
    server.setProgram(QStringLiteral("python3"));
    server.setArguments({QStringLiteral("-m"), QStringLiteral("http.server"),
                         QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                         QString::number(port), QStringLiteral("--directory"), folder});
    server.start();
    if (!server.waitForStarted()) {
        fail(QStringLiteral("cannot start python3 -m http.server"));
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/update.pkg").arg(port);
    // Ready once curl gets an answer.
    for (int attempt = 0;; ++attempt) {
        QProcess probeCurl;
        probeCurl.start(QStringLiteral("curl"),
                        {QStringLiteral("-sf"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                         QStringLiteral("-r"), QStringLiteral("0-0"), url});
        if (probeCurl.waitForFinished() && probeCurl.exitCode() == 0) {
            break;
        }
        if (attempt == 100) {
            fail(QStringLiteral("the HTTP server does not answer"));
        }
        QThread::msleep(100);
    }

    const QString dataDir = folder + QStringLiteral("/download");
    const QString curlTarget = folder + QStringLiteral("/curl.out");
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int round = 0; round < rounds; ++round) {
        ours.push_back(downloadOnce(url, dataDir));
        QFile::remove(curlTarget);
        theirs.push_back(runTimed(QStringLiteral("curl"),
                                  {QStringLiteral("-sf"), QStringLiteral("-o"), curlTarget, url},
                                  nullptr));
    }
    server.terminate();
    server.waitForFinished();
    QFile::remove(curlTarget);
    QDir(dataDir).removeRecursively();

    std::printf("\ndownloading over loopback (python3 http.server)\n");
    report("PsUpdateDownloader", ours);
    report("curl -o", theirs);
    std::printf("ratio (target <= 1.1): %.2f\n",
                SampleStats::of(ours).median / SampleStats::of(theirs).median);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QLatin1String("--unpack-once")) {
        return unpackOnce(arguments.value(2), arguments.value(3));
    }
    const int rounds = qMax(1, arguments.value(1, QStringLiteral("5")).toInt());
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/update-bench");
    if (!QDir().mkpath(folder)) {
        fail(QStringLiteral("cannot create %1").arg(folder));
    }
    preparePackage(folder);
    const QByteArray package = readFile(packagePath(folder));
    prepareReferenceInputs(folder, package);
    const qint64 payloadSize =
        qFromLittleEndian<qint32>(package.constData() + UpdatePackageFormat::kSizeOffset);
    const QString part = arguments.value(2);
    if (part.isEmpty() || part == QLatin1String("unpack")) {
        benchUnpack(folder, package.size(), payloadSize, rounds);
    }
    if (part.isEmpty() || part == QLatin1String("download")) {
        benchDownload(folder, rounds);
    }
    return 0;
}
