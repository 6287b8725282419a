/*
 * Each call builds a fresh FolderInstaller from readyFolder and viewFolder, so plan and install
 * see the folders as they are at that moment. install passes its outcome through cleanUp, which
 * removes the ready folder whether or not the copy succeeded.
 */
#include "update/PageBundleInstaller.h"

#include <QDir>
#include <QFileInfo>

#include "update/UpdateFolders.h"

PageBundleInstaller::PageBundleInstaller(const QString& dataDir, RetryPrompt askRetry)
    : dataDir_(dataDir.endsWith(QLatin1Char('/')) ? dataDir : dataDir + QLatin1Char('/')),
      askRetry_(std::move(askRetry)) {}

void PageBundleInstaller::setPauseBetweenAttempts(int milliseconds) {
    pauseMs_ = milliseconds;
}

QString PageBundleInstaller::readyFolder() const {
    return UpdateFolders::readyFolder(dataDir_, UpdateFolders::pageKind());
}

QString PageBundleInstaller::viewFolder() const {
    return dataDir_ + QStringLiteral("view/");
}

bool PageBundleInstaller::plan(Plan* plan) const {
    return FolderInstaller(readyFolder(), viewFolder()).plan(plan);
}

bool PageBundleInstaller::install() const {
    if (!QFileInfo(readyFolder()).isDir()) {
        return true;
    }
    const FolderInstaller::Result result =
        FolderInstaller(readyFolder(), viewFolder())
            .installInPlace(askRetry_, attemptsPerRound, pauseMs_);
    return cleanUp(result.installed);
}

bool PageBundleInstaller::cleanUp(bool result) const {
    QDir(readyFolder()).removeRecursively();
    UpdateFolders::removeIfEmpty(dataDir_, UpdateFolders::pageKind());
    return result;
}

bool installPageBundle(const QString& dataDir, const PageBundleInstaller::RetryPrompt& askRetry) {
    return PageBundleInstaller(dataDir, askRetry).install();
}
