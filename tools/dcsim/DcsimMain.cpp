// dcsim: drives the device simulator of a running program over its control socket.

#include "ControlClient.h"
#include "JsonNumbers.h"
#include "SimPaths.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <cstdio>

namespace {

// The process exit status, as described at the end of kUsage.
enum ExitCode { kExitOk = 0, kExitError = 1, kExitUsage = 2 };

// Printed to stdout for --help and to stderr after a usage error.
const char kUsage[] =
    "usage: dcsim [--socket PATH] COMMAND\n"
    "\n"
    "commands:\n"
    "  attach FILE.json   attach the device described in FILE.json\n"
    "  detach HARDWAREID  detach a device (its normal or its boot-loader id)\n"
    "  event CODE         fire the device-change callback with CODE (decimal or 0x hex, 32 bits)\n"
    "  data HEX16 [N]     send 8 bytes (16 hex digits) to the registered data callback; with N,\n"
    "                     send N reports counting up from HEX16 (big-endian, 1..1000000)\n"
    "  key DEVICE KEY [press|release|tap]\n"
    "                     a key of a described device (hardware id or DeviceID) goes down, up,\n"
    "                     or both (tap, the default); KEY is a label of the layout (\"A\",\n"
    "                     \"Caps Lock\") or a usage (30, 0x1e); the device sends the data report\n"
    "                     its current key map gives\n"
    "  state              print the simulator's state as JSON\n"
    "  reset              go back to the configuration: devices, memory, properties, versions\n"
    "\n"
    "The socket is DC_SIM_SOCKET, else $XDG_RUNTIME_DIR/dc-sim.sock, else /tmp/dc-sim-<uid>.sock.\n"
    "Exit status: 0 done, 1 error, 2 usage.\n";

// Uses the local 8-bit encoding, the same one main uses to read the arguments.
void printError(const QString& message) {
    std::fprintf(stderr, "dcsim: %s\n", message.toLocal8Bit().constData());
}

// Prints the optional message and then the full usage to stderr, and returns kExitUsage, so a
// caller can store the result as its exit code in one step.
int usage(const QString& message) {
    if (!message.isEmpty()) {
        printError(message);
    }
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

// key DEVICE KEY [press|release|tap]
std::optional<QJsonObject> keyRequest(const QStringList& words, int* exitCode) {
    // words[0] is "key", and 3 or 4 words are allowed. Because words come from argv, a label with
    // a space must be quoted as one argument, for example key D "Caps Lock" press.
    if (words.size() < 3 || words.size() > 4 || words[1].isEmpty() || words[2].isEmpty()) {
        *exitCode = usage(QStringLiteral("key takes a device, a key and optionally a motion"));
        return std::nullopt;
    }
    // The motion is always sent explicitly, with tap filled in when it is left out.
    const QString motion = words.value(3, QStringLiteral("tap"));
    if (motion != QLatin1String("press") && motion != QLatin1String("release") &&
        motion != QLatin1String("tap")) {
        *exitCode =
            usage(QStringLiteral("key motion '%1' is not press, release or tap").arg(motion));
        return std::nullopt;
    }
    return QJsonObject{{QStringLiteral("cmd"), QStringLiteral("key")},
                       {QStringLiteral("device"), words[1]},
                       {QStringLiteral("key"), words[2]},
                       {QStringLiteral("motion"), motion}};
}

// The request for the command, or an exit code in *exitCode when there is none.
std::optional<QJsonObject> buildRequest(const QStringList& words, int* exitCode) {
    const QString command = words.value(0);
    const bool needsArgument = command == QLatin1String("attach") ||
                               command == QLatin1String("detach") ||
                               command == QLatin1String("event") ||
                               command == QLatin1String("data") || command == QLatin1String("key");
    const bool takesNone = command == QLatin1String("state") || command == QLatin1String("reset");
    if (!needsArgument && !takesNone) {
        *exitCode = usage(command.isEmpty() ? QStringLiteral("no command given")
                                            : QStringLiteral("unknown command '%1'").arg(command));
        return std::nullopt;
    }
    if (command == QLatin1String("key")) {
        return keyRequest(words, exitCode);
    }
    // Only data accepts a third word, the count; every other command must have its exact word
    // count. For example, "detach" alone fails with "detach takes one argument".
    const bool takesCount = command == QLatin1String("data") && words.size() == 3;
    if (words.size() != (needsArgument ? 2 : 1) && !takesCount) {
        *exitCode = usage(QStringLiteral("%1 takes %2")
                              .arg(command, needsArgument ? QStringLiteral("one argument")
                                                          : QStringLiteral("no argument")));
        return std::nullopt;
    }
    QJsonObject request{{QStringLiteral("cmd"), command}};
    const QString argument = words.value(1);
    if (command == QLatin1String("attach")) {
        // The file is read here in the client, and its JSON object travels inline in the request,
        // so the simulator receives the device description rather than a path.
        QFile file(argument);
        if (!file.open(QIODevice::ReadOnly)) {
            printError(QStringLiteral("cannot read %1: %2").arg(argument, file.errorString()));
            *exitCode = kExitError;
            return std::nullopt;
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
        if (!document.isObject()) {
            printError(QStringLiteral("%1 does not hold a JSON object: %2")
                           .arg(argument, parseError.errorString()));
            *exitCode = kExitError;
            return std::nullopt;
        }
        request.insert(QStringLiteral("device"), document.object());
    } else if (command == QLatin1String("detach")) {
        request.insert(QStringLiteral("hardwareId"), argument);
    } else if (command == QLatin1String("event")) {
        // Checked here so that a code outside 32 bits fails before any connection is made. It is
        // then sent as a JSON number.
        const std::optional<qint64> code = integerFromText(argument, 0, 0xFFFFFFFFLL);
        if (!code) {
            *exitCode = usage(QStringLiteral("event code '%1' is not a number from 0 to 0xffffffff")
                                  .arg(argument));
            return std::nullopt;
        }
        request.insert(QStringLiteral("code"), *code);
    } else if (command == QLatin1String("data")) {
        // The same pattern the simulator checks, so a malformed report is rejected without
        // contacting the socket.
        static const QRegularExpression sixteenDigits(QStringLiteral("^[0-9A-Fa-f]{16}$"));
        if (!sixteenDigits.match(argument).hasMatch()) {
            *exitCode =
                usage(QStringLiteral("data needs exactly 16 hex digits, got '%1'").arg(argument));
            return std::nullopt;
        }
        request.insert(QStringLiteral("hex"), argument);
        if (takesCount) {
            // The limit of 1000000 matches kMaxDataCount on the simulator side.
            const std::optional<qint64> count = integerFromText(words.value(2), 1, 1000000);
            if (!count) {
                *exitCode = usage(QStringLiteral("data count '%1' is not a number from 1 to "
                                                 "1000000")
                                      .arg(words.value(2)));
                return std::nullopt;
            }
            request.insert(QStringLiteral("count"), *count);
        }
    }
    return request;
}

}  // namespace

int main(int argc, char** argv) {
    QStringList words;
    for (int i = 1; i < argc; ++i) {
        words.append(QString::fromLocal8Bit(argv[i]));
    }
    // Help is recognised only as the first word. It goes to stdout with exit status 0, unlike the
    // usage text after an error.
    if (words.value(0) == QLatin1String("-h") || words.value(0) == QLatin1String("--help")) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    QString socketPath = SimPaths::socketPath();
    // --socket must come first and overrides the path from SimPaths. Its two words are removed so
    // that buildRequest finds the command at words[0].
    if (words.value(0) == QLatin1String("--socket")) {
        if (words.size() < 2 || words[1].isEmpty()) {
            return usage(QStringLiteral("--socket needs a path"));
        }
        socketPath = words[1];
        words = words.mid(2);
    }
    int exitCode = kExitOk;
    // exitCode is set only when no request comes back.
    const std::optional<QJsonObject> request = buildRequest(words, &exitCode);
    if (!request) {
        return exitCode;
    }

    QString error;
    const std::optional<QByteArray> replyLine =
        ControlClient(socketPath)
            .request(QJsonDocument(*request).toJson(QJsonDocument::Compact), &error);
    if (!replyLine) {
        printError(error);
        return kExitError;
    }
    // A reply that does not parse gives an empty object. Its missing "ok" counts as failure and is
    // reported together with the raw line.
    const QJsonObject reply = QJsonDocument::fromJson(*replyLine).object();
    if (!reply.value(QStringLiteral("ok")).toBool()) {
        const QString message = reply.value(QStringLiteral("error")).toString();
        printError(message.isEmpty()
                       ? QStringLiteral("unexpected reply: %1").arg(QString::fromUtf8(*replyLine))
                       : message);
        return kExitError;
    }
    // words[0] exists here, because buildRequest returns no request for an empty word list.
    if (words[0] == QLatin1String("state")) {
        const QJsonDocument state(reply.value(QStringLiteral("state")).toObject());
        // Only state prints its reply, pretty-printed; every other command prints just "ok".
        std::fputs(state.toJson(QJsonDocument::Indented).constData(), stdout);
    } else {
        std::puts("ok");
    }
    return kExitOk;
}
