#include "update/PageBundleInstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQueue>
#include <QThread>

PageBundleInstaller::PageBundleInstaller(const QString& dataDir, RetryPrompt askRetry)
    : dataDir_(dataDir.endsWith(QLatin1Char('/')) ? dataDir : dataDir + QLatin1Char('/')),
      askRetry_(std::move(askRetry)) {}

void PageBundleInstaller::setPauseBetweenAttempts(int milliseconds) {
    pauseMs_ = milliseconds;
}

QString PageBundleInstaller::readyFolder() const {
    return dataDir_ + QStringLiteral("tupdates/html/ready");
}

QString PageBundleInstaller::viewFolder() const {
    return dataDir_ + QStringLiteral("view/");
}

bool PageBundleInstaller::plan(Plan* plan) const {
    const QDir root(readyFolder());
    QQueue<QString> folders;
    folders.enqueue(root.path());
    while (!folders.isEmpty()) {
        const QString folder = folders.dequeue();
        const QDir dir(folder);
        if (folder != root.path()) {
            plan->folders.append(viewFolder() + root.relativeFilePath(folder) + QLatin1Char('/'));
        }
        if (!dir.isReadable()) {
            return false;
        }
        const QFileInfoList entries = dir.entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo& entry : entries) {
            if (entry.isDir()) {
                folders.enqueue(entry.filePath());
            } else {
                plan->files.append(
                    {entry.filePath(), viewFolder() + root.relativeFilePath(entry.filePath())});
            }
        }
    }
    return true;
}

bool PageBundleInstaller::install() const {
    if (!QFileInfo(readyFolder()).isDir()) {
        return true;
    }
    Plan steps;
    if (!plan(&steps)) {
        return cleanUp(false);
    }
    for (const QString& folder : std::as_const(steps.folders)) {
        if (!QDir().mkpath(folder)) {
            return cleanUp(false);
        }
    }
    for (const auto& [source, target] : std::as_const(steps.files)) {
        if (!copyWithRetries(source, target)) {
            return cleanUp(false);
        }
    }
    return cleanUp(true);
}

bool PageBundleInstaller::copyWithRetries(const QString& source, const QString& target) const {
    for (;;) {
        for (int attempt = 0; attempt < attemptsPerRound; ++attempt) {
            if (QFile::exists(target)) {
                QFile::remove(target);
            }
            if (QFile::copy(source, target)) {
                return true;
            }
            if (pauseMs_ > 0) {
                QThread::msleep(static_cast<unsigned long>(pauseMs_));
            }
        }
        if (!askRetry_ || !askRetry_(QDir::toNativeSeparators(target))) {
            return false;
        }
    }
}

bool PageBundleInstaller::cleanUp(bool result) const {
    QDir(readyFolder()).removeRecursively();
    // rmdir only removes empty folders, which is the point: other kinds' work stays.
    QDir(dataDir_).rmdir(QStringLiteral("tupdates/html"));
    QDir(dataDir_).rmdir(QStringLiteral("tupdates"));
    return result;
}

bool installPageBundle(const QString& dataDir, const PageBundleInstaller::RetryPrompt& askRetry) {
    return PageBundleInstaller(dataDir, askRetry).install();
}
