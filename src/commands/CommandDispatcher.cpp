/*
 * Commands are kept in the order added in m_commands, and m_index maps each name to its position
 * there. names() lists them in that order while lookup is a hash search. dispatchRequest parses
 * the request text into a name and members, and dispatch then checks the required members before
 * calling the handler.
 */
#include "commands/CommandDispatcher.h"

#include "base/LogCategories.h"
#include "commands/PageRequest.h"

bool CommandDispatcher::add(const QString& name, const QStringList& requiredMembers,
                            Handler handler) {
    if (m_index.contains(name)) {
        return false;
    }
    // The position is taken before the append, so it is the new entry's index: the third command
    // added gets 2.
    m_index.insert(name, static_cast<int>(m_commands.size()));
    m_commands.append({name, requiredMembers, std::move(handler)});
    return true;
}

CommandReply CommandDispatcher::dispatch(const QString& name, const QVariantMap& members) const {
    const auto found = m_index.constFind(name);
    if (found == m_index.constEnd()) {
        qCDebug(lcCommands) << "no command" << name;
        return CommandReply::none();
    }
    const Command& command = m_commands.at(found.value());
    // Only presence is checked; a member with a null or unexpected value still lets the handler
    // run.
    for (const QString& member : command.requiredMembers) {
        if (!members.contains(member)) {
            qCDebug(lcCommands) << name << "lacks" << member;
            return CommandReply::none();
        }
    }
    return command.handler(members);
}

CommandReply CommandDispatcher::dispatchRequest(const QString& requestText) const {
    const std::optional<PageRequest> request = PageRequest::parse(requestText);
    if (!request) {
        qCDebug(lcCommands) << "not a page request";
        return CommandReply::none();
    }
    return dispatch(request->funcname, request->members);
}

QStringList CommandDispatcher::names() const {
    QStringList names;
    names.reserve(m_commands.size());
    for (const Command& command : m_commands) {
        names.append(command.name);
    }
    return names;
}
