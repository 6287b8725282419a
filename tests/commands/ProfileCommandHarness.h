#pragma once

#include "TestFiles.h"
#include "commands/CommandDispatcher.h"
#include "commands/CommandTable.h"
#include "commands/ProfileCommands.h"
#include "profiles/ProfileCache.h"
#include "profiles/ProfileStore.h"

#include <QTemporaryDir>
#include <QtTest>

// The profile commands behind the real command table, with a temporary folder standing in for
// the application directory.
class ProfileCommandHarness {
public:
    struct Reply {
        bool answered = false;
        bool ok = false;
        int code = -1;
        QString text;
    };

    ProfileCommandHarness() : ProfileCommandHarness(QDir::tempPath()) {}

    // The application directory is a new folder inside parentDir.
    explicit ProfileCommandHarness(const QString& parentDir)
        : m_dir(parentDir + QStringLiteral("/app-XXXXXX")),
          m_root(QFileInfo(m_dir.path()).canonicalFilePath()),
          m_store(&m_cache, m_dir.path()),
          m_commands(&m_store) {
        registerCommandTable(m_dispatcher, m_commands);
    }

    // The application directory as the profile store names it, symlinks resolved.
    QString dir() const { return m_root; }
    QString path(const QString& name) const { return QDir(m_root).filePath(name); }
    ProfileCache& cache() { return m_cache; }

    void writeFile(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    QByteArray readFile(const QString& name) const { return ::readFile(path(name)); }

    // Sends one request; "{dir}" in it stands for the application directory.
    Reply send(QString request) {
        request.replace(QStringLiteral("{dir}"), m_root);
        const CommandReply reply = m_dispatcher.dispatchRequest(request);
        switch (reply.kind) {
            case CommandReply::Kind::Success:
                return Reply{true, true, 0, reply.text};
            case CommandReply::Kind::Failure:
                return Reply{true, false, 0, reply.text};
            case CommandReply::Kind::None:
                break;
        }
        return Reply();
    }

private:
    QTemporaryDir m_dir;
    QString m_root;
    ProfileCache m_cache;
    ProfileStore m_store;
    ProfileCommands m_commands;
    CommandDispatcher m_dispatcher;
};
