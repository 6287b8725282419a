#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A program on the test's display (window manager, tray host, panel), ended with the object.
class DesktopProgram {
public:
    DesktopProgram(const QString& program, const QStringList& arguments);
    ~DesktopProgram();
    DesktopProgram(const DesktopProgram&) = delete;
    DesktopProgram& operator=(const DesktopProgram&) = delete;

    bool start();
    // SIGTERM, then SIGKILL when it has not ended in time.
    void stop();

private:
    QProcess m_process;
};
