#include "update/PsUpdateDownloader.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

#include "base/LogCategories.h"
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

int httpStatus(const QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

}  // namespace

PsUpdateDownloader::PsUpdateDownloader(QThread* thread, const QString& url, const QString& kind,
                                       const QString& dataDir)
    : url(url), kind(kind), unpacker(dataDir, kind) {
    manager.setParent(this);
    moveToThread(thread);
    connect(thread, &QThread::started, this, &PsUpdateDownloader::start);
    unpacker.setTrustedPublicKey(builtInUpdatePublicKey());
    prepareOutput();
}

PsUpdateDownloader::~PsUpdateDownloader() {
    if (reply) {
        reply->disconnect(this);
        delete reply;
    }
}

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
    sendRequest();
}

void PsUpdateDownloader::sendRequest() {
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    requestedFrom = bytesOnDisk();
    request.setRawHeader("Range", "bytes=" + QByteArray::number(requestedFrom) + '-');
    request.setAttribute(QNetworkRequest::HttpPipeliningAllowedAttribute, true);

    if (reply) {
        reply->disconnect(this);
        reply->deleteLater();
    }
    replyStatusSeen = false;
    reply = manager.get(request);
    connect(reply, &QNetworkReply::downloadProgress, this, &PsUpdateDownloader::partFinished);
    connect(reply, &QNetworkReply::errorOccurred, this, &PsUpdateDownloader::partFailed);
    connect(reply, &QNetworkReply::finished, this, &PsUpdateDownloader::replyFinished);
}

void PsUpdateDownloader::partFinished(qint64 got, qint64 total) {
    if (!reply) {
        return;
    }
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.toInt();
    if (statusAttribute.isValid() && !isTransferStatus(status) && status != 416) {
        // The error that follows tells the owner; the body is an error page, not package bytes.
        unpacker.clearClientWorkArea();
        return;
    }
    emit finishPart(got, total);
    if (status == 416) {
        // The body explains the refusal; partFailed unpacks the file as it stands.
        return;
    }
    if (!storeReceived(status)) {
        return;
    }
    // Without a length (total < 0) the end is only known when the reply finishes.
    if (total >= 0 && got >= total) {
        completeDownload();
    }
}

void PsUpdateDownloader::partFailed(QNetworkReply::NetworkError e) {
    if (!reply) {
        return;
    }
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.toInt();
    // Bytes that arrived before a broken transfer are kept for the next attempt.
    if (isTransferStatus(status) && !storeReceived(status)) {
        return;
    }
    reply->disconnect(this);
    reply->deleteLater();
    reply = nullptr;
    file.close();

    if (status == 416) {
        unpackUpdate();
        return;
    }
    if (statusAttribute.isValid() && !isTransferStatus(status)) {
        unpacker.clearClientWorkArea();
    }
    qCWarning(lcUpdateDownload) << "download of" << url << "failed, error" << e << "status"
                                << status;
    emit downLoadFailed();
}

void PsUpdateDownloader::replyFinished() {
    // Reached only for replies that ended without an error and without a known length.
    if (!reply || reply->error() != QNetworkReply::NoError) {
        return;
    }
    const int status = httpStatus(reply);
    if (!isTransferStatus(status)) {
        qCWarning(lcUpdateDownload) << "download of" << url << "ended with status" << status;
        unpacker.clearClientWorkArea();
        reply->disconnect(this);
        reply->deleteLater();
        reply = nullptr;
        file.close();
        emit downLoadFailed();
        return;
    }
    if (storeReceived(status)) {
        completeDownload();
    }
}

bool PsUpdateDownloader::storeReceived(int status) {
    if (!file.isOpen() && !file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        failWithFileError(QStringLiteral("cannot open"));
        return false;
    }
    if (!replyStatusSeen) {
        replyStatusSeen = true;
        // A server that ignores the range sends the whole package: start the file over.
        if (status == 200 && requestedFrom > 0) {
            file.close();
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                failWithFileError(QStringLiteral("cannot truncate"));
                return false;
            }
            setBytesOnDisk(0);
        }
    }
    const QByteArray data = reply->readAll();
    if (data.isEmpty()) {
        return true;
    }
    const qint64 written = file.write(data);
    if (written != data.size()) {
        failWithFileError(QStringLiteral("cannot write"));
        return false;
    }
    addBytesOnDisk(written);
    return true;
}

void PsUpdateDownloader::completeDownload() {
    reply->disconnect(this);
    reply->deleteLater();
    reply = nullptr;
    file.close();
    emit downLoadFinished();
    unpackUpdate();
}

void PsUpdateDownloader::failWithFileError(const QString& what) {
    qCWarning(lcUpdateDownload) << what << file.fileName() << file.errorString();
    unpacker.clearClientWorkArea();
    file.close();
    QNetworkReply* failed = reply;
    reply = nullptr;
    failed->disconnect(this);
    failed->abort();
    failed->deleteLater();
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
