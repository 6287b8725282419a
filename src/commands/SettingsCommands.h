#pragma once

#include "commands/CommandTable.h"

class SettingsHost;

// The page's commands for the client settings and the program itself.
class SettingsCommands {
public:
    explicit SettingsCommands(SettingsHost& host) : m_host(host) {}

    static const QVector<CommandEntry<SettingsCommands>>& commands();

    CommandReply getConf(const QVariantMap& members);
    CommandReply closeApp(const QVariantMap& members);

private:
    SettingsHost& m_host;
};
