#pragma once

#include <QProcess>
#include <QString>
#include <memory>
#include <vector>

// A private copy of sleep(1), so that no other process on the machine runs the same file, and
// the instances of it a test starts; every instance still running is stopped on destruction.
class ProgramCopy {
public:
    // Copies the program to directory/name. path() is empty when the copy failed.
    ProgramCopy(const QString& directory, const QString& name);
    ~ProgramCopy();

    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

    // The copy's absolute path with every link resolved, as the system reports a running program.
    QString path() const { return m_path; }

    // Starts one more instance; true once it runs the copy.
    bool start();
    // Stops the oldest instance and waits until the system has forgotten it; false without one.
    bool stopOne();
    void stopAll();

private:
    QString m_path;
    std::vector<std::unique_ptr<QProcess>> m_instances;
};
