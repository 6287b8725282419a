#include "ProgramCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

ProgramCopy::ProgramCopy(const QString& directory, const QString& name) {
    const QString original = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    const QString target = QDir(directory).filePath(name);
    if (original.isEmpty() || !QFile::copy(original, target) ||
        !QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        return;
    }
    m_path = QFileInfo(target).canonicalFilePath();
}

ProgramCopy::~ProgramCopy() {
    stopAll();
}

bool ProgramCopy::start() {
    auto instance = std::make_unique<QProcess>();
    instance->setProgram(m_path);
    instance->setArguments({QStringLiteral("100000")});
    instance->start();
    // Started means the new process has replaced itself with the copy.
    if (!instance->waitForStarted()) {
        return false;
    }
    m_instances.push_back(std::move(instance));
    return true;
}

bool ProgramCopy::stopOne() {
    if (m_instances.empty()) {
        return false;
    }
    QProcess& instance = *m_instances.front();
    instance.kill();
    // Finished means reaped: the process is gone from /proc.
    const bool stopped = instance.waitForFinished();
    m_instances.erase(m_instances.begin());
    return stopped;
}

void ProgramCopy::stopAll() {
    while (stopOne()) {
    }
}
