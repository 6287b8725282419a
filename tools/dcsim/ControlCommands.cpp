/*
 * Executes one line of the control protocol against the simulated world and returns a one-line
 * JSON reply. execute accepts either a JSON object or the short text form; requestFromText
 * rewrites the text form into the same JSON shape. run then dispatches on "cmd" to one handler per
 * command. Each handler checks its arguments before it takes the world lock, then changes devices,
 * held keys or the event and data queues. The lock is released when the handler returns. Only
 * after that does execute call deliverCallbacks, so callbacks queued by the command fire before
 * the reply is built.
 */
#include "ControlCommands.h"

#include "DeviceJson.h"
#include "JsonNumbers.h"
#include "KeyPresses.h"
#include "base/HexBytes.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace ControlCommands {

namespace {

// The result of a handler. An empty error means success, and fields are merged into the reply next
// to "ok".
struct Reply {
    QString error;
    QJsonObject fields;
};

// The upper limit for a data count; dcsim checks the same limit of 1000000 before it sends. Each
// counted report is queued separately.
constexpr qint64 kMaxDataCount = 1000000;

Reply failure(const QString& error) {
    return Reply{error, {}};
}

std::optional<KeyPresses::Motion> motionFromText(const QString& text) {
    if (text == QLatin1String("press")) {
        return KeyPresses::Motion::Press;
    }
    if (text == QLatin1String("release")) {
        return KeyPresses::Motion::Release;
    }
    if (text == QLatin1String("tap")) {
        return KeyPresses::Motion::Tap;
    }
    return std::nullopt;
}

// The text form "NAME ARGUMENT" as the equivalent JSON request.
QJsonObject requestFromText(const QString& line) {
    const QString trimmed = line.trimmed();
    // Only the first space separates the name from the argument. For example, "  detach  ABC "
    // gives the name "detach" and the argument "ABC". An unknown name gives a request that holds
    // only "cmd", and run rejects it.
    const qsizetype space = trimmed.indexOf(QLatin1Char(' '));
    const QString name = space < 0 ? trimmed : trimmed.left(space);
    const QString argument = space < 0 ? QString() : trimmed.mid(space + 1).trimmed();
    QJsonObject request{{QStringLiteral("cmd"), name}};
    if (name == QLatin1String("attach")) {
        // Malformed JSON gives an empty object here, and attach then rejects it as missing a
        // device object.
        request.insert(QStringLiteral("device"),
                       QJsonDocument::fromJson(argument.toUtf8()).object());
    } else if (name == QLatin1String("detach")) {
        request.insert(QStringLiteral("hardwareId"), argument);
    } else if (name == QLatin1String("event")) {
        request.insert(QStringLiteral("code"), argument);
    } else if (name == QLatin1String("key")) {
        // key DEVICE KEY [MOTION]: the key may hold spaces ("Caps Lock").
        QStringList parts = argument.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        request.insert(QStringLiteral("device"), parts.value(0));
        parts = parts.mid(1);
        // The last word counts as the motion only if a key word remains before it. So "key D tap"
        // sends the key "tap" with the default motion, while "key D Caps Lock press" gives the key
        // "Caps Lock" and the motion press.
        if (parts.size() > 1 && motionFromText(parts.last())) {
            request.insert(QStringLiteral("motion"), parts.takeLast());
        }
        request.insert(QStringLiteral("key"), parts.join(QLatin1Char(' ')));
    } else if (name == QLatin1String("data")) {
        const QStringList parts = argument.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        request.insert(QStringLiteral("hex"), parts.value(0));
        if (parts.size() > 1) {
            // The count stays text here; data converts it with integerFromJson, which also
            // enforces the range.
            request.insert(QStringLiteral("count"), parts.mid(1).join(QLatin1Char(' ')));
        }
    }
    return request;
}

Reply attach(SimWorld& world, const QJsonObject& request) {
    const QJsonValue value = request.value(QStringLiteral("device"));
    if (!value.isObject() || value.toObject().isEmpty()) {
        return failure(QStringLiteral("attach needs a device object"));
    }
    QString error;
    std::optional<SimDevice> device = DeviceJson::fromJson(value.toObject(), &error);
    if (!device) {
        return failure(error);
    }
    auto guard = world.lock();
    std::vector<SimDevice> candidate = world.devices();  // memory is shared, not copied
    candidate.push_back(*device);
    // The conflict check runs on a candidate list that includes the new device. The real device
    // list changes only after the whole set has been found consistent, and this all happens under
    // one lock.
    error = devicesConflict(candidate);
    if (!error.isEmpty()) {
        return failure(error);
    }
    // Read before the move below, because the device is moved from afterwards.
    const QString listedId = device->listedHardwareId();
    world.devices().push_back(std::move(*device));
    world.queueDeviceChange(SimWorld::kDeviceArrived);
    world.markChanged();
    return Reply{QString(), QJsonObject{{QStringLiteral("hardwareId"), listedId}}};
}

Reply detach(SimWorld& world, const QJsonObject& request) {
    const QString id = request.value(QStringLiteral("hardwareId")).toString();
    if (id.isEmpty()) {
        return failure(QStringLiteral("detach needs a hardware id"));
    }
    auto guard = world.lock();
    std::vector<SimDevice>& devices = world.devices();
    for (auto it = devices.begin(); it != devices.end(); ++it) {
        if (it->hardwareId == id || it->listedHardwareId() == id) {
            // Only a device that was present queues a removal event. A device that was not listed
            // is removed without one, but it still marks the world changed.
            const bool wasListed = it->present;
            world.heldKeys(it->hardwareId) =
                HeldKeys();  // a device plugged in again has no keys down
            // Returning right after erase means the invalidated iterator is never advanced, and
            // only the first matching device is removed.
            devices.erase(it);
            if (wasListed) {
                world.queueDeviceChange(SimWorld::kDeviceRemoved);
            }
            world.markChanged();
            return Reply{};
        }
    }
    return failure(QStringLiteral("no device %1").arg(id));
}

Reply event(SimWorld& world, const QJsonObject& request) {
    // The range of 0 to 0xFFFFFFFF lets the cast to uint32 below keep every value unchanged.
    const std::optional<qint64> code =
        integerFromJson(request.value(QStringLiteral("code")), 0, 0xFFFFFFFFLL);
    if (!code) {
        return failure(QStringLiteral("event needs a code from 0 to 0xffffffff"));
    }
    auto guard = world.lock();
    world.queueEvent(static_cast<std::uint32_t>(*code));
    return Reply{};
}

Reply data(SimWorld& world, const QJsonObject& request) {
    static const QRegularExpression sixteenDigits(QStringLiteral("^[0-9A-Fa-f]{16}$"));
    const QString hex = request.value(QStringLiteral("hex")).toString();
    if (!sixteenDigits.match(hex).hasMatch()) {
        return failure(QStringLiteral("data needs exactly 16 hex digits (8 bytes)"));
    }
    const std::optional<qint64> count =
        request.contains(QStringLiteral("count"))
            ? integerFromJson(request.value(QStringLiteral("count")), 1, kMaxDataCount)
            : std::optional<qint64>(1);
    if (!count) {
        return failure(QStringLiteral("data count must be from 1 to %1").arg(kMaxDataCount));
    }
    // Relies on the regex check above, which already required exactly 16 hex digits, so that the
    // bytes fill the 8-byte report.
    const QByteArray bytes = *HexBytes::parseText(hex);
    auto guard = world.lock();
    const SimWorld::DataRegistration& registration = world.dataRegistration();
    if (!registration.callback) {
        return failure(QStringLiteral("no data callback registered (dconDeviceData)"));
    }
    // A registered callback alone is not enough: the device it was registered for must also be
    // attached and listed.
    if (!world.listedDevice(registration.hardwareId)) {
        return failure(QStringLiteral("the registered device %1 is not attached")
                           .arg(registration.hardwareId));
    }
    // The fixed 8-byte report the callback receives. It is incremented in place between the queued
    // copies.
    std::array<unsigned char, 8> report{};
    std::copy(bytes.begin(), bytes.end(), report.begin());
    for (qint64 i = 0; i < *count; ++i) {
        world.queueData(report);
        // The next report is this one plus 1 as a big-endian number, carried into higher bytes.
        for (auto byte = report.rbegin(); byte != report.rend(); ++byte) {
            if (++*byte != 0) {
                break;
            }
        }
    }
    return Reply{};
}

Reply key(SimWorld& world, const QJsonObject& request) {
    const QString device = request.value(QStringLiteral("device")).toString();
    // Going through QVariant also accepts a JSON number, so a usage sent as 30 becomes the text
    // "30".
    const QString keyText = request.value(QStringLiteral("key")).toVariant().toString();
    if (device.isEmpty() || keyText.isEmpty()) {
        return failure(QStringLiteral("key needs a device and a key"));
    }
    const QJsonValue motionValue = request.value(QStringLiteral("motion"));
    const std::optional<KeyPresses::Motion> motion =
        motionValue.isUndefined() ? std::optional<KeyPresses::Motion>(KeyPresses::Motion::Tap)
                                  : motionFromText(motionValue.toString());
    if (!motion) {
        return failure(QStringLiteral("key motion must be press, release or tap"));
    }
    auto guard = world.lock();
    const QString error = KeyPresses::run(world, device, keyText, *motion);
    return error.isEmpty() ? Reply{} : failure(error);
}

Reply state(SimWorld& world) {
    // The state is written before this function takes the lock; the report in the reply is read
    // afterwards under the lock.
    world.writeState(true);
    auto guard = world.lock();
    return Reply{QString(), QJsonObject{{QStringLiteral("state"), world.report()}}};
}

Reply resetToConfig(SimWorld& world) {
    QString error;
    {
        // The lock covers only the replacement, so writeState below runs after it has been
        // released, just as in state.
        auto guard = world.lock();
        error = world.replaceWithConfig();
    }
    if (!error.isEmpty()) {
        return failure(error);
    }
    world.writeState(true);
    return Reply{};
}

// A missing "cmd" reads as empty and ends in the unknown-command failure, shown as ''.
Reply run(SimWorld& world, const QJsonObject& request) {
    const QString name = request.value(QStringLiteral("cmd")).toString();
    if (name == QLatin1String("attach")) {
        return attach(world, request);
    }
    if (name == QLatin1String("detach")) {
        return detach(world, request);
    }
    if (name == QLatin1String("event")) {
        return event(world, request);
    }
    if (name == QLatin1String("data")) {
        return data(world, request);
    }
    if (name == QLatin1String("key")) {
        return key(world, request);
    }
    if (name == QLatin1String("state")) {
        return state(world);
    }
    if (name == QLatin1String("reset")) {
        return resetToConfig(world);
    }
    return failure(QStringLiteral("unknown command '%1'").arg(name));
}

}  // namespace

QByteArray execute(SimWorld& world, const QByteArray& line) {
    QJsonObject request;
    // Leading whitespace does not affect the JSON test. Any other line, an empty one included,
    // goes through the text form; an empty line then fails as an unknown command.
    if (line.trimmed().startsWith('{')) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
        // A parse error, or a document that is not an object, is answered at once, and no command
        // runs.
        if (!document.isObject()) {
            const QJsonObject reply{
                {QStringLiteral("ok"), false},
                {QStringLiteral("error"),
                 QStringLiteral("bad request: %1").arg(parseError.errorString())}};
            return QJsonDocument(reply).toJson(QJsonDocument::Compact);
        }
        request = document.object();
    } else {
        request = requestFromText(QString::fromUtf8(line));
    }
    const Reply result = run(world, request);
    // Called after every command that ran, failed ones included, and before the reply is built, so
    // callbacks the command caused have fired by the time the reply goes out.
    world.deliverCallbacks();

    // The handler's fields come first; "ok" and "error" are inserted afterwards and replace any
    // fields of the same name.
    QJsonObject reply = result.fields;
    reply.insert(QStringLiteral("ok"), result.error.isEmpty());
    if (!result.error.isEmpty()) {
        reply.insert(QStringLiteral("error"), result.error);
    }
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

}  // namespace ControlCommands
