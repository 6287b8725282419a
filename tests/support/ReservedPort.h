#pragma once

#include <QString>

// A TCP port on 127.0.0.1 held for a server that another process opens later (the embedded
// browser's DevTools endpoint, whose port is fixed before the browser starts), so that test
// programs running side by side never pick the same one.
//
// While the object lives, a lock file for the port in a folder shared by every test process on
// this machine is held; other reservations skip locked ports. Ports come from outside the
// kernel's ephemeral range, so a server that listens on port 0 or an outgoing connection never
// gets one; ports the browser refuses to load pages from are left out. Nothing listened on the
// port when it was reserved, so it also serves as a port where connections are refused. The lock
// goes with the process, so a test program that crashes leaves nothing behind.
class ReservedPort {
public:
    // Reserves a port; check isValid(). ZELK_TEST_PORT_LOCKS names another lock folder.
    static ReservedPort reserve();

    ReservedPort() = default;
    ~ReservedPort();
    ReservedPort(ReservedPort&& other) noexcept;
    ReservedPort& operator=(ReservedPort&& other) noexcept;
    ReservedPort(const ReservedPort&) = delete;
    ReservedPort& operator=(const ReservedPort&) = delete;

    bool isValid() const { return m_port != 0; }
    // 0 when nothing is reserved.
    int port() const { return m_port; }
    // Why reserve() found no port.
    QString errorString() const { return m_error; }

    // The folder holding the lock files.
    static QString lockFolder();

private:
    void release();

    int m_port = 0;
    int m_lockFd = -1;
    QString m_error;
};
