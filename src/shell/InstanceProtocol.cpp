/*
 * Builds and parses the semicolon-terminated pieces of the single-instance channel: commands,
 * activation tokens and pid replies. Both sides split on ";", so a piece's text must never hold
 * one, which isSendableToken enforces for tokens.
 */
#include "shell/InstanceProtocol.h"

#include <QRegularExpression>

namespace InstanceProtocol {

QStringList takeCompletePieces(QByteArray* buffer) {
    QStringList pieces;
    // For example, "ACT:x;CMD:show;CMD:to" has its last ";" at 14, so the pieces are ACT:x and
    // CMD:show, and "CMD:to" stays for the next read; two semicolons in a row give an empty piece.
    const qsizetype last = buffer->lastIndexOf(';');
    if (last < 0) {
        return pieces;
    }
    const QList<QByteArray> parts = buffer->left(last).split(';');
    for (const QByteArray& part : parts) {
        pieces.append(QString::fromLocal8Bit(part));
    }
    buffer->remove(0, last + 1);
    return pieces;
}

std::optional<QString> commandName(const QString& piece) {
    if (!piece.startsWith(QLatin1String("CMD:"))) {
        return std::nullopt;
    }
    return piece.mid(4);
}

bool isKnownAction(const QString& action) {
    return action == kShowAction || action == kTogglePopupAction || action == kTestToolAction;
}

QByteArray showCommand() {
    return QByteArrayLiteral("CMD:show;");
}

QByteArray actionCommand(const QString& action) {
    return QStringLiteral("CMD:%1;").arg(action).toUtf8();
}

QByteArray reply(qint64 pid) {
    return QStringLiteral("RES:%1;").arg(pid).toUtf8();
}

namespace {

bool isSendableToken(const QString& token) {
    constexpr qsizetype kLongestToken = 512;
    if (token.isEmpty() || token.size() > kLongestToken) {
        return false;
    }
    for (const QChar c : token) {
        // Only printable ASCII from 0x21 to 0x7e, without ";", and 1 to 512 characters.
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || c == u';') {
            return false;
        }
    }
    return true;
}

}  // namespace

QByteArray activationTokenPiece(const QString& token) {
    return isSendableToken(token) ? QStringLiteral("ACT:%1;").arg(token).toUtf8() : QByteArray();
}

std::optional<QString> activationToken(const QString& piece) {
    if (!piece.startsWith(QLatin1String("ACT:"))) {
        return std::nullopt;
    }
    const QString token = piece.mid(4);
    if (!isSendableToken(token)) {
        return std::nullopt;
    }
    return token;
}

bool isCompleteReply(const QString& replyText) {
    static const QRegularExpression pattern(QStringLiteral("RES:(\\d+);"));
    return pattern.match(replyText).hasMatch();
}

quint64 replyPid(const QString& replyText) {
    bool ok = false;
    // Assumes the text starts with "RES:" and ends with ";": "RES:1234;" gives mid(4, 5), which is
    // "1234", so 1234.
    const quint64 pid = replyText.mid(4, replyText.size() - 5).toULongLong(&ok, 10);
    return ok ? pid : 0;
}

}  // namespace InstanceProtocol
