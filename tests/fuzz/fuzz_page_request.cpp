// The page's request text (JSON with "funcname") and the window's move command.
#include "browser/MoveCommand.h"
#include "commands/PageRequest.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);

    if (const std::optional<PageRequest> request = PageRequest::parse(text)) {
        if (request->members.value(QStringLiteral("funcname")).toString() != request->funcname) {
            std::abort();
        }
    }

    if (MoveCommand::matches(text)) {
        const std::optional<MoveCommand> move = MoveCommand::parse(bytes);
        (void)move;
    }
    // The parser must hold up on any text, matched or not.
    const std::optional<MoveCommand> anyMove = MoveCommand::parse(bytes);
    (void)anyMove;
    return 0;
}
