#pragma once

#include <QObject>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include "TestFiles.h"
#include "update/PsUpdateDownloader.h"

// Receives the downloader's signals on the test's thread, so the spies see them queued.
class DownloadWatcher : public QObject {
    Q_OBJECT
signals:
    void progressed(qint64 got, qint64 total);
    void finished();
    void failed();
    void unpacked(QString version);
};

// A downloader in its own thread, started at once, deleted in that thread at the end. The file as
// it stood at downLoadFinished is kept, before the unpacking removes it.
class DownloadRun {
public:
    DownloadRun(const QString& url, const QString& kind, const QString& dataDir)
        : downloader(new PsUpdateDownloader(&thread, url, kind, dataDir)),
          progressed(&watcher, &DownloadWatcher::progressed),
          finished(&watcher, &DownloadWatcher::finished),
          failed(&watcher, &DownloadWatcher::failed),
          unpacked(&watcher, &DownloadWatcher::unpacked) {
        QObject::connect(downloader, &PsUpdateDownloader::finishPart, &watcher,
                         &DownloadWatcher::progressed);
        QObject::connect(downloader, &PsUpdateDownloader::downLoadFinished, &watcher,
                         &DownloadWatcher::finished);
        QObject::connect(downloader, &PsUpdateDownloader::downLoadFailed, &watcher,
                         &DownloadWatcher::failed);
        QObject::connect(downloader, &PsUpdateDownloader::unpressFinished, &watcher,
                         &DownloadWatcher::unpacked);
        PsUpdateDownloader* owner = downloader;
        QObject::connect(
            downloader, &PsUpdateDownloader::downLoadFinished, downloader,
            [this, owner] { fileAtFinish = readFile(owner->packagePath()); }, Qt::DirectConnection);
        thread.start();
    }
    ~DownloadRun() {
        // A thread the test has already ended runs no deferred deletion any more.
        if (thread.isFinished()) {
            delete downloader;
            return;
        }
        downloader->deleteLater();
        thread.quit();
        thread.wait();
    }

    // Waits until the run ends one way or the other.
    bool waitForEnd() {
        return QTest::qWaitFor([this] { return !failed.isEmpty() || !unpacked.isEmpty(); }, 15000);
    }

    QThread thread;
    PsUpdateDownloader* downloader;
    DownloadWatcher watcher;
    QSignalSpy progressed;
    QSignalSpy finished;
    QSignalSpy failed;
    QSignalSpy unpacked;
    QByteArray fileAtFinish;
};
