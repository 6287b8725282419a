#pragma once

#include <QString>

// The update work area below the data folder: each kind of update ("client", "html", "firmware")
// downloads into <dataDir>tupdates/<kind>/, is unpacked into that folder's temp/ and then renamed
// to ready/, from where it is installed. dataDir may end in "/" or not; the paths returned have
// no trailing "/".
namespace UpdateFolders {

QString clientKind();
QString pageKind();
QString firmwareKind();

QString workArea(const QString& dataDir);
QString kindFolder(const QString& dataDir, const QString& kind);
QString tempFolder(const QString& dataDir, const QString& kind);
QString readyFolder(const QString& dataDir, const QString& kind);
// The unpacked firmware file, ready/update.bin of the firmware kind.
QString firmwareImage(const QString& dataDir);

// Removes the kind's folder and then the work area, each only when it is empty, so that the work
// of other kinds stays.
void removeIfEmpty(const QString& dataDir, const QString& kind);

}  // namespace UpdateFolders
