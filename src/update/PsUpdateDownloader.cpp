#include "update/PsUpdateDownloader.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

#include "base/LogCategories.h"
#include "update/HttpRangeGet.h"
#include "update/UpdatePublicKey.h"

namespace {

constexpr qint64 kLargestResumableSize = 2147483647;

bool isTransferStatus(int status) {
    return status == 200 || status == 206;
}

// Deletes the regular files directly in folder except keep, or creates folder when it is missing.
// Failures are only logged: a file that stays behind does not stop the download.
void clearLooseFiles(const QString& folder, const QString& keep) {
    QDir dir(folder);
    if (!dir.exists()) {
        if (!QDir().mkpath(folder)) {
            qCWarning(lcUpdateDownload) << "cannot create" << folder;
        }
        return;
    }
    const QString keepPath = QFileInfo(keep).absoluteFilePath();
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& info : files) {
        if (info.absoluteFilePath() != keepPath && !QFile::remove(info.absoluteFilePath())) {
            qCWarning(lcUpdateDownload) << "cannot remove" << info.absoluteFilePath();
        }
    }
}

}  // namespace

PsUpdateDownloader::PsUpdateDownloader(QThread* thread, const QString& url, const QString& kind,
                                       const QString& dataDir)
    : url(url), kind(kind), unpacker(dataDir, kind) {
    moveToThread(thread);
    connect(thread, &QThread::started, this, &PsUpdateDownloader::start);
    unpacker.setTrustedPublicKey(builtInUpdatePublicKey());
    prepareOutput();
}

PsUpdateDownloader::~PsUpdateDownloader() = default;

void PsUpdateDownloader::setTrustedPublicKey(const QByteArray& publicKeyPem) {
    unpacker.setTrustedPublicKey(publicKeyPem);
}

QString PsUpdateDownloader::packageFileName(const QString& url) {
    static const QRegularExpression lastSegment(QStringLiteral("/([^/\\?]+)(\\?|$)"));
    const QRegularExpressionMatch match = lastSegment.match(url);
    const QString name = match.hasMatch() ? match.captured(1) : QString();
    // "." or ".." would name a folder, not a file in the kind's folder.
    if (!name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")) {
        return name;
    }
    const quint32 number = QRandomGenerator::global()->generate() & 0x7fffffffU;
    return QStringLiteral("tupdate-%1").arg(number);
}

QString PsUpdateDownloader::packagePath() const {
    return file.fileName();
}

qint64 PsUpdateDownloader::bytesOnDisk() const {
    QMutexLocker lock(&mutex);
    return bytesOnDisk_;
}

void PsUpdateDownloader::setBytesOnDisk(qint64 bytes) {
    QMutexLocker lock(&mutex);
    bytesOnDisk_ = bytes;
}

void PsUpdateDownloader::addBytesOnDisk(qint64 bytes) {
    QMutexLocker lock(&mutex);
    bytesOnDisk_ += bytes;
}

void PsUpdateDownloader::prepareOutput() {
    const QString kindFolder = unpacker.kindFolder();
    const QString workArea = QFileInfo(kindFolder).path();
    file.setFileName(kindFolder + QLatin1Char('/') + packageFileName(url));

    clearLooseFiles(workArea, file.fileName());
    clearLooseFiles(kindFolder, file.fileName());

    // Only whole blocks of a leftover are trusted; the tail may be a torn write.
    qint64 kept = 0;
    const QFileInfo leftover(file.fileName());
    if (leftover.exists() && leftover.size() < kLargestResumableSize) {
        kept = leftover.size() - leftover.size() % kBlockSize;
        if (kept != 0 && kept != leftover.size() && !file.resize(kept)) {
            qCWarning(lcUpdateDownload) << "cannot cut" << file.fileName() << file.errorString();
            kept = 0;
        }
    }
    setBytesOnDisk(kept);
    if (kept == 0 && file.exists() && !file.remove()) {
        qCWarning(lcUpdateDownload) << "cannot remove" << file.fileName() << file.errorString();
    }
}

void PsUpdateDownloader::start() {
    requestedFrom = bytesOnDisk();
    replyStatusSeen = false;
    bool fileFailed = false;
    const HttpRangeGet::Result result = HttpRangeGet::get(
        url, requestedFrom,
        [this, &fileFailed](int status, const char* data, qint64 size, qint64 got, qint64 total) {
            // Any other body (an error page, the reason for a 416) is not package bytes.
            if (!isTransferStatus(status)) {
                return false;
            }
            emit finishPart(got, total);
            if (!storeReceived(status, data, size)) {
                fileFailed = true;
                return false;
            }
            return true;
        });
    if (fileFailed) {
        return;
    }
    if (QThread::currentThread()->isInterruptionRequested()) {
        file.close();
        return;
    }
    if (result.status == 416) {
        // The range starts at the end: the file on disk is the whole package.
        file.close();
        unpackUpdate();
        return;
    }
    if (result.status != 0 && !isTransferStatus(result.status)) {
        qCWarning(lcUpdateDownload) << "download of" << url << "ended with status" << result.status;
        unpacker.clearClientWorkArea();
        file.close();
        emit downLoadFailed();
        return;
    }
    if (!result.complete) {
        // Bytes that arrived before a broken transfer are kept for the next attempt.
        qCWarning(lcUpdateDownload) << "download of" << url << "failed:" << result.error;
        file.close();
        emit downLoadFailed();
        return;
    }
    // An empty body still makes (or keeps) the package file.
    if (storeReceived(result.status, nullptr, 0)) {
        completeDownload();
    }
}

bool PsUpdateDownloader::storeReceived(int status, const char* data, qint64 size) {
    if (!file.isOpen() &&
        !file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        failWithFileError(QStringLiteral("cannot open"));
        return false;
    }
    if (!replyStatusSeen) {
        replyStatusSeen = true;
        // A server that ignores the range sends the whole package: start the file over.
        if (status == 200 && requestedFrom > 0) {
            file.close();
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
                failWithFileError(QStringLiteral("cannot truncate"));
                return false;
            }
            setBytesOnDisk(0);
        }
    }
    if (size == 0) {
        return true;
    }
    const qint64 written = file.write(data, size);
    if (written != size) {
        failWithFileError(QStringLiteral("cannot write"));
        return false;
    }
    addBytesOnDisk(written);
    return true;
}

void PsUpdateDownloader::completeDownload() {
    file.close();
    emit downLoadFinished();
    unpackUpdate();
}

void PsUpdateDownloader::failWithFileError(const QString& what) {
    qCWarning(lcUpdateDownload) << what << file.fileName() << file.errorString();
    unpacker.clearClientWorkArea();
    file.close();
    emit downLoadFailed();
}

void PsUpdateDownloader::unpackUpdate() {
    const UnpackResult result = unpacker.unpackUpdate(file.fileName());
    if (!result.ok()) {
        // The unpacker has logged the failure and cleared the client work area; the owner
        // keeps waiting, and the next downloader resumes from the kept file.
        qCWarning(lcUpdateDownload)
            << "unpacking" << file.fileName() << "failed:" << result.message;
        return;
    }
    emit unpressFinished(result.version);
}
