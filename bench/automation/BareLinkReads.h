#pragma once

#include <string>
#include <vector>

// The least a process poll must do: read the executable link of every process, with the list of
// processes taken once beforehand and nothing done with the result.
class BareLinkReads {
public:
    // Lists the processes now running.
    BareLinkReads();
    ~BareLinkReads();

    BareLinkReads(const BareLinkReads&) = delete;
    BareLinkReads& operator=(const BareLinkReads&) = delete;

    int processes() const { return static_cast<int>(m_links.size()); }
    // Reads every link once; returns how many could be read.
    int readAll() const;

private:
    int m_procFd = -1;
    std::vector<std::string> m_links;  // "<pid>/exe", relative to /proc
};
