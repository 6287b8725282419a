/*
 * Builds the update work area's paths from the data folder by plain string joining, each level on
 * top of the one above: the work area, the kind folder, then its temp and ready folders and the
 * firmware image. Nothing is created here, and only removeIfEmpty touches the disk. For example,
 * dataDir "/d" and kind "html" give "/d/tupdates/html/temp".
 */
#include "update/UpdateFolders.h"

#include <QDir>

namespace UpdateFolders {

namespace {

// Adds the "/" only when it is missing, so "/d" and "/d/" both give "/d/".
QString withSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

}  // namespace

QString clientKind() {
    return QStringLiteral("client");
}

QString pageKind() {
    return QStringLiteral("html");
}

QString firmwareKind() {
    return QStringLiteral("firmware");
}

QString workArea(const QString& dataDir) {
    return withSlash(dataDir) + QStringLiteral("tupdates");
}

QString kindFolder(const QString& dataDir, const QString& kind) {
    return workArea(dataDir) + QLatin1Char('/') + kind;
}

QString tempFolder(const QString& dataDir, const QString& kind) {
    return kindFolder(dataDir, kind) + QStringLiteral("/temp");
}

QString readyFolder(const QString& dataDir, const QString& kind) {
    return kindFolder(dataDir, kind) + QStringLiteral("/ready");
}

QString firmwareImage(const QString& dataDir) {
    return readyFolder(dataDir, firmwareKind()) + QStringLiteral("/update.bin");
}

void removeIfEmpty(const QString& dataDir, const QString& kind) {
    // rmdir only removes empty folders, which is the point.
    QDir().rmdir(kindFolder(dataDir, kind));
    QDir().rmdir(workArea(dataDir));
}

}  // namespace UpdateFolders
