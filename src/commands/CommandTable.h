#pragma once

#include "commands/CommandDispatcher.h"

#include <QStringList>
#include <QVector>

// One command of a command group: its name, the members it requires and the member function
// that runs it.
template <typename Group>
struct CommandEntry {
    QString name;
    QStringList requiredMembers;
    CommandReply (Group::*run)(const QVariantMap& members);
};

// Puts every command of a command group (a class with a static commands() table of
// CommandEntry) into the page's command table.
template <typename Group>
void registerCommandTable(CommandDispatcher& dispatcher, Group& group) {
    for (const auto& command : Group::commands()) {
        const auto run = command.run;
        dispatcher.add(command.name, command.requiredMembers,
                       [&group, run](const QVariantMap& members) { return (group.*run)(members); });
    }
}
