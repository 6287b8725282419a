/*
 * Lists /proc's numeric entries once as "<pid>/exe" paths; readAll then resolves each against a
 * /proc descriptor held from construction to destruction and counts the links that resolved.
 */
#include "BareLinkReads.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>
#include <cctype>

BareLinkReads::BareLinkReads() {
    m_procFd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* proc = ::opendir("/proc");
    if (!proc) {
        return;
    }
    while (const dirent* entry = ::readdir(proc)) {
        if (std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) {
            m_links.push_back(std::string(entry->d_name) + "/exe");
        }
    }
    ::closedir(proc);
}

BareLinkReads::~BareLinkReads() {
    if (m_procFd >= 0) {
        ::close(m_procFd);
    }
}

int BareLinkReads::readAll() const {
    char target[PATH_MAX];
    int read = 0;
    for (const std::string& link : m_links) {
        // Processes that exited since the listing, or whose link cannot be read, return -1 and are
        // not counted; the target text is never used.
        if (::readlinkat(m_procFd, link.c_str(), target, sizeof(target)) > 0) {
            ++read;
        }
    }
    return read;
}
