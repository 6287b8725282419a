/*
 * Turns a downloaded package file into the kind's ready folder. unpackUpdate reads the file,
 * clears the old temp and ready folders, and lets UpdatePackageReader check and decode the
 * package. It then reads the version and file count through UpdatePayloadReader, and writeEntries
 * writes each file into temp. Finally temp is renamed to ready and the package file is deleted.
 * Every failure except a failed package removal goes through fail, which logs it and removes
 * partial work. The version string is returned only when every step succeeds.
 */
#include "update/UpdateUnpacker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "update/UpdateEntryPath.h"
#include "update/UpdateFolders.h"
#include "update/UpdateLogRecord.h"
#include "update/UpdatePackageFormat.h"
#include "update/UpdatePackageReader.h"
#include "update/UpdatePayloadReader.h"

using Status = UnpackResult::Status;

namespace {

// Line numbers the web log shows for each record.
int logLineFor(Status status) {
    // Each status that carries a message maps to a fixed log line. Statuses that fall through to 0
    // are never logged by fail.
    switch (status) {
        case Status::CannotReadPackage:
            return 286;
        case Status::BadHash:
            return 317;
        case Status::BadSignature:
            return 320;
        case Status::BadDeclaredSize:
            return 330;
        case Status::DecompressionFailed:
        case Status::PayloadTooShort:
            return 335;
        case Status::CannotReadVersion:
            return 351;
        case Status::CannotReadFileCount:
            return 362;
        case Status::EmptyUpdate:
            return 366;
        case Status::CannotReadFile:
            return 376;
        case Status::FileSizeMismatch:
            return 380;
        case Status::UnsafeEntryPath:
            return 384;
        case Status::CannotCreateFolder:
        case Status::CannotOpenFile:
            return 407;
        case Status::CannotWriteFile:
            return 412;
        case Status::CannotRenameTemp:
            return 421;
        case Status::Ok:
        case Status::PackageTooShort:
        case Status::CannotClearFolders:
        case Status::CannotRemovePackage:
            break;
    }
    return 0;
}

// A folder that is already gone counts as removed, so clearing twice is harmless.
bool removeTree(const QString& path) {
    QDir dir(path);
    return !dir.exists() ? true : dir.removeRecursively();
}

}  // namespace

UpdateUnpacker::UpdateUnpacker(const QString& dataDir, const QString& kind)
    : dataDir_(dataDir.endsWith(QLatin1Char('/')) ? dataDir : dataDir + QLatin1Char('/')),
      kind_(kind) {}

void UpdateUnpacker::setTrustedPublicKey(const QByteArray& publicKeyPem) {
    publicKeyPem_ = publicKeyPem;
}

QString UpdateUnpacker::kindFolder() const {
    return UpdateFolders::kindFolder(dataDir_, kind_);
}

QString UpdateUnpacker::tempFolder() const {
    return UpdateFolders::tempFolder(dataDir_, kind_);
}

QString UpdateUnpacker::readyFolder() const {
    return UpdateFolders::readyFolder(dataDir_, kind_);
}

QString UpdateUnpacker::clientWorkArea() const {
    return UpdateFolders::kindFolder(dataDir_, UpdateFolders::clientKind());
}

void UpdateUnpacker::clearClientWorkArea() const {
    removeTree(clientWorkArea());
}

// Logs only when given a nonzero line and a message, so PackageTooShort and CannotClearFolders
// clean up silently. It also clears the client work area whatever this unpacker's kind, so a
// failed html or firmware unpack also drops an unpacked client update.
UnpackResult UpdateUnpacker::fail(int logLine, UnpackResult result) const {
    if (logLine != 0 && !result.message.isEmpty()) {
        logUpdateRecord(logLine, result.message);
    }
    clearClientWorkArea();
    // A half-written temp folder of another kind would otherwise linger until its next unpack.
    removeTree(tempFolder());
    return result;
}

UnpackResult UpdateUnpacker::unpackUpdate(const QString& packagePath) const {
    QFile file(packagePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(286,
                    UnpackResult::failure(Status::CannotReadPackage,
                                          QStringLiteral("Update Erro: cant read updates file!")));
    }
    QByteArray package = file.readAll();
    file.close();
    // This is checked before temp and ready are cleared, although fail still clears the client
    // work area.
    if (package.size() < UpdatePackageFormat::kMinimumSize) {
        return fail(0, UnpackResult::failure(Status::PackageTooShort));
    }

    // Both folders must be gone before decoding. The final rename needs an absent ready folder,
    // and stale files in temp would otherwise end up in the new ready folder.
    removeTree(tempFolder());
    removeTree(readyFolder());
    if (QFileInfo::exists(tempFolder()) || QFileInfo::exists(readyFolder())) {
        return fail(0, UnpackResult::failure(Status::CannotClearFolders));
    }

    QByteArray payload;
    // The hash, signature and size checks all finish before any file is written.
    UnpackResult read = UpdatePackageReader::readPayload(package, &payload, publicKeyPem_);
    // Only the payload is needed from here on; the package's memory goes before the files are
    // written.
    package = QByteArray();
    if (!read.ok()) {
        return fail(logLineFor(read.status), read);
    }

    if (!QDir().mkpath(tempFolder())) {
        return fail(407,
                    UnpackResult::failure(
                        Status::CannotCreateFolder,
                        QStringLiteral("Update Error: cant create folder '%1'").arg(tempFolder())));
    }

    UpdatePayloadReader reader(payload);
    QString version;
    QDataStream::Status status = reader.readVersion(&version);
    if (status != QDataStream::Ok) {
        return fail(351, UnpackResult::failure(Status::CannotReadVersion,
                                               QStringLiteral("Update Error: cant read version "
                                                              "from downloaded stream, status: %1")
                                                   .arg(int(status))));
    }
    quint32 count = 0;
    status = reader.readFileCount(&count);
    if (status != QDataStream::Ok) {
        return fail(362, UnpackResult::failure(Status::CannotReadFileCount,
                                               QStringLiteral("Update Error: cant read files "
                                                              "count from downloaded stream, "
                                                              "status: %1")
                                                   .arg(int(status))));
    }
    // A payload with zero files is refused instead of producing an empty ready folder.
    if (count == 0) {
        return fail(366, UnpackResult::failure(Status::EmptyUpdate,
                                               QStringLiteral("Update Error: update is empty!")));
    }

    // writeEntries stops at the first bad entry, and fail removes the files already written
    // together with the temp folder.
    UnpackResult written = writeEntries(reader, count);
    if (!written.ok()) {
        return fail(logLineFor(written.status), written);
    }

    const QString tempPath = QFileInfo(tempFolder()).absoluteFilePath();
    const QString readyPath = QFileInfo(readyFolder()).absoluteFilePath();
    if (!QDir().rename(tempPath, readyPath)) {
        return fail(421, UnpackResult::failure(
                             Status::CannotRenameTemp,
                             QStringLiteral("Update Error: cant rename temp dir '%1' to ready "
                                            "dir '%2'")
                                 .arg(tempPath, readyPath)));
    }
    // After a successful rename temp no longer exists, so this normally does nothing.
    removeTree(tempFolder());
    // The unpacked files stay usable, but without the package gone the caller is not told of them.
    if (!QFile::remove(packagePath)) {
        // Returned directly rather than through fail, so nothing is logged and the new ready
        // folder is kept.
        return UnpackResult::failure(Status::CannotRemovePackage);
    }
    return UnpackResult::success(version);
}

// Reads count entries in order and writes each one into temp under its path with the root
// component dropped. For example, a stored "pkg/bin/app" is written to temp/bin/app, while error
// messages name temp/pkg/bin/app. It returns the first failure without cleaning up, because
// unpackUpdate's fail does that.
UnpackResult UpdateUnpacker::writeEntries(UpdatePayloadReader& reader, quint32 count) const {
    const QString temp = tempFolder();
    for (quint32 i = 0; i < count; ++i) {
        UpdatePayloadReader::Entry entry;
        const QDataStream::Status status = reader.readEntry(&entry);
        if (status != QDataStream::Ok) {
            return UnpackResult::failure(
                Status::CannotReadFile,
                QStringLiteral("Update Error: cant read file from downloaded stream, status: %1")
                    .arg(int(status)));
        }
        // The declared size must equal the number of bytes actually read. Both sides are compared
        // as 64-bit values, so neither takes on the other's signedness.
        if (qint64(entry.content.size()) != qint64(entry.size)) {
            return UnpackResult::failure(
                Status::FileSizeMismatch,
                QStringLiteral("Update Error: bad file size %1 not matching data size %2")
                    .arg(entry.size)
                    .arg(entry.content.size()));
        }
        // A refused path stops the whole unpack, not just this one file.
        const QString relative = entryPathBelowRoot(entry.path);
        if (relative.isEmpty()) {
            return UnpackResult::failure(
                Status::UnsafeEntryPath,
                QStringLiteral("Update Error: refused file path '%1'").arg(entry.path));
        }
        const QString storedTarget = temp + QLatin1Char('/') + entry.path;
        const QString target = temp + QLatin1Char('/') + relative;
        const QString folder = QFileInfo(target).path();
        // Creates every missing folder of the entry's path below temp.
        if (!QDir().mkpath(folder)) {
            return UnpackResult::failure(
                Status::CannotCreateFolder,
                QStringLiteral("Update Error: cant open file '%1' for writing").arg(storedTarget));
        }
        QFile out(target);
        // Because of Truncate, when a package lists the same path twice the later entry replaces
        // the earlier one.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return UnpackResult::failure(
                Status::CannotOpenFile,
                QStringLiteral("Update Error: cant open file '%1' for writing").arg(storedTarget));
        }
        const qint64 wrote = out.write(entry.content);
        out.close();
        // A short write or any device error counts as a failure. close flushes the file, so
        // checking after it also catches flush errors.
        if (wrote < qint64(entry.size) || out.error() != QFileDevice::NoError) {
            return UnpackResult::failure(
                Status::CannotWriteFile,
                QStringLiteral("Update Error: cant write file '%1'").arg(storedTarget));
        }
    }
    return UnpackResult::success({});
}
