#include "platform/linux/ProcProcessList.h"

#include <dirent.h>
#include <limits.h>
#include <unistd.h>
#include <QByteArray>
#include <QFile>
#include <QtGlobal>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// The kernel appends this to the link of an executable that was unlinked after it started.
constexpr char kDeletedSuffix[] = " (deleted)";
constexpr ssize_t kDeletedSuffixLength = sizeof(kDeletedSuffix) - 1;

bool isProcessEntry(const char* name) {
    if (*name < '1' || *name > '9') {
        return false;
    }
    for (const char* c = name + 1; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
    }
    return true;
}

bool fail(QString* error, const QString& reason) {
    if (error) {
        *error = reason;
    }
    return false;
}

}  // namespace

std::unique_ptr<ProcessList> ProcessList::create() {
    return std::make_unique<ProcProcessList>();
}

bool ProcProcessList::findRunning(const QStringList& programs, QList<bool>* running,
                                  QString* error) {
    running->fill(false, programs.size());
    // Links are compared as the bytes the kernel gives: no text is made per process, which would
    // cost as much as a sixth of the link reads themselves.
    std::vector<QByteArray> wanted;
    wanted.reserve(static_cast<size_t>(programs.size()));
    for (const QString& program : programs) {
        wanted.push_back(QFile::encodeName(program));
    }

    DIR* proc = ::opendir("/proc");
    if (!proc) {
        return fail(error, QStringLiteral("cannot list /proc: %1").arg(qt_error_string(errno)));
    }
    const int procFd = ::dirfd(proc);
    char linkName[32];  // "<pid>/exe"
    char target[PATH_MAX];
    int readError = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(proc);
        if (!entry) {
            readError = errno;
            break;
        }
        if (!isProcessEntry(entry->d_name)) {
            continue;
        }
        const size_t nameLength = std::strlen(entry->d_name);
        if (nameLength + sizeof("/exe") > sizeof(linkName)) {
            continue;
        }
        std::memcpy(linkName, entry->d_name, nameLength);
        std::memcpy(linkName + nameLength, "/exe", sizeof("/exe"));
        // Fails for kernel threads, processes of other users, and processes that just ended.
        ssize_t length = ::readlinkat(procFd, linkName, target, sizeof(target));
        if (length <= 0 || length >= static_cast<ssize_t>(sizeof(target))) {
            continue;
        }
        if (length > kDeletedSuffixLength &&
            std::memcmp(target + length - kDeletedSuffixLength, kDeletedSuffix,
                        kDeletedSuffixLength) == 0) {
            length -= kDeletedSuffixLength;
        }
        for (size_t i = 0; i < wanted.size(); ++i) {
            const QByteArray& program = wanted[i];
            if (program.size() == length && std::memcmp(program.constData(), target, length) == 0) {
                (*running)[static_cast<qsizetype>(i)] = true;
            }
        }
    }
    ::closedir(proc);
    if (readError != 0) {
        running->fill(false);
        return fail(error, QStringLiteral("cannot list /proc: %1").arg(qt_error_string(readError)));
    }
    return true;
}
