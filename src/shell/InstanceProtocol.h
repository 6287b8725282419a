#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The single-instance channel: a later start writes "CMD:<action>;", the running instance answers
// each "CMD:" command with "RES:<its process id>;".
namespace InstanceProtocol {

// What a later start asks of the running instance: show its window (a plain start), or what one
// of the two hot keys does (the command-line actions --toggle-popup and --test-tool).
inline const QString kShowAction = QStringLiteral("show");
inline const QString kTogglePopupAction = QStringLiteral("toggle-popup");
inline const QString kTestToolAction = QStringLiteral("test-tool");
// Whether the running instance knows the action.
bool isKnownAction(const QString& action);

// Takes every complete piece (text before a ";") out of buffer; an unfinished piece stays.
QStringList takeCompletePieces(QByteArray* buffer);
// The command name of a piece that starts with "CMD:", nothing otherwise.
std::optional<QString> commandName(const QString& piece);
QByteArray showCommand();
// "CMD:<action>;"; the action is one of the known ones.
QByteArray actionCommand(const QString& action);
QByteArray reply(qint64 pid);

// A later start that was given a Wayland activation token (XDG_ACTIVATION_TOKEN, set by the
// launcher) hands it over before its command, as "ACT:<token>;", so that the running instance may
// take the focus with it. Instances that do not know the piece ignore it. Empty when the token
// cannot travel in a piece (empty, too long, or holding ";" or a control character).
QByteArray activationTokenPiece(const QString& token);
// The token of an "ACT:" piece, nothing for any other piece or a token that could not be sent.
std::optional<QString> activationToken(const QString& piece);
// True once the reply text holds "RES:<digits>;".
bool isCompleteReply(const QString& replyText);
// The number in a complete reply: the text between the leading "RES:" and the final ";" as an
// unsigned decimal, 0 when that text is not a number.
quint64 replyPid(const QString& replyText);

}  // namespace InstanceProtocol
