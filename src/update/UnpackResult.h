/*
 * Carries the outcome of one unpack: a status naming what failed, with factories that give a
 * failure no version and a success no message.
 */
#pragma once

#include <QString>

// Outcome of unpacking an update package: what failed, the logged text, and on success the
// package's version string.
struct UnpackResult {
    // ok() treats only Ok as success; every other value is a failure.
    enum class Status {
        Ok,
        CannotReadPackage,
        PackageTooShort,
        CannotClearFolders,
        BadHash,
        BadSignature,
        BadDeclaredSize,
        DecompressionFailed,
        PayloadTooShort,
        CannotReadVersion,
        CannotReadFileCount,
        EmptyUpdate,
        CannotReadFile,
        FileSizeMismatch,
        UnsafeEntryPath,
        CannotCreateFolder,
        CannotOpenFile,
        CannotWriteFile,
        CannotRenameTemp,
        CannotRemovePackage,
    };

    Status status = Status::Ok;
    QString message;
    QString version;

    bool ok() const { return status == Status::Ok; }

    static UnpackResult success(const QString& version) { return {Status::Ok, {}, version}; }
    static UnpackResult failure(Status status, const QString& message = {}) {
        return {status, message, {}};
    }
};
