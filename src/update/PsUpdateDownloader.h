#pragma once

#include <QFile>
#include <QMutex>
#include <QObject>
#include <QString>

#include "update/UpdateUnpacker.h"

class QThread;

// Downloads one update package of a kind ("client", "html", "firmware") into
// <dataDir>tupdates/<kind>/, resuming from the whole 100 KiB blocks of a file left by an earlier
// attempt, and unpacks it into the kind's ready folder once it is complete. Lives in a thread of
// its own; only the constructor runs on the creating thread, before that thread starts. The
// transfer holds that thread until it ends: to stop it early, call requestInterruption() on the
// thread (nothing is emitted then, and the bytes on disk are kept for the next attempt).
class PsUpdateDownloader : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kBlockSize = 102400;

    // Moves itself to thread and starts downloading when thread starts. dataDir: the folder that
    // holds "tupdates/", with or without a trailing "/".
    PsUpdateDownloader(QThread* thread, const QString& url, const QString& kind,
                       const QString& dataDir);
    ~PsUpdateDownloader() override;

    // Call before the thread starts: only packages signed by this key are then unpacked. The
    // key built into the client is the default; an empty key accepts packages by their hash.
    void setTrustedPublicKey(const QByteArray& publicKeyPem);

    // The last path segment of url (before any "?"), or "tupdate-<number>" without one.
    static QString packageFileName(const QString& url);

    QString packagePath() const;
    qint64 bytesOnDisk() const;

signals:
    void finishPart(qint64 got, qint64 total);
    void downLoadFinished();
    void downLoadFailed();
    void unpressFinished(QString version);

public slots:
    void start();

private:
    void prepareOutput();
    void setBytesOnDisk(qint64 bytes);
    void addBytesOnDisk(qint64 bytes);
    bool storeReceived(int status, const char* data, qint64 size);
    void completeDownload();
    void failWithFileError(const QString& what);
    void unpackUpdate();

    QString url;
    qint64 bytesOnDisk_ = 0;
    QFile file;
    QString kind;
    mutable QMutex mutex;

    UpdateUnpacker unpacker;
    qint64 requestedFrom = 0;
    bool replyStatusSeen = false;
};
