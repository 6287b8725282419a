/*
 * Checks that profile saves survive SIGKILL. A profile of kElements q elements, all at version 0,
 * is written, the client is started, and the page's startEdits writes versions from next onward.
 * Each loop pass waits for a number of answered saves, kills the client, classifies the file on
 * disk against the acknowledged version, restarts the client and checks that it reads that version
 * back. The last pass runs to the end without a kill. The counts of each outcome and the timings
 * go out as JSON and as a printed summary.
 */
#include "ProfileKillLoad.h"

#include "LoadClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kProfile = QStringLiteral("Resources/profiles/load-edits.xml");
// A file cut anywhere fails the XML parse or falls short of kElements elements, which shows up as
// Torn.
constexpr int kElements = 200;  // a file of some kilobytes, so that a torn write is likely seen

// Every element starts at v="0", so the untouched file reads as Whole version 0.
QByteArray editProfile() {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<load>\n";
    for (int i = 0; i < kElements; ++i) {
        xml += "\t<q i=\"" + QByteArray::number(i) + "\" v=\"0\" name=\"element " +
               QByteArray::number(i) + " of the load profile\"/>\n";
    }
    return xml + "</load>\n";
}

enum class FileState { Whole, Empty, Torn };

// The version every element of the file carries; Torn when the file does not parse or its
// elements disagree.
FileState readVersion(const QString& path, qint64* version) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return FileState::Empty;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.trimmed().isEmpty()) {
        return FileState::Empty;
    }
    QXmlStreamReader xml(bytes);
    int elements = 0;
    // -1 until the first q element, which sets the version the rest must match.
    qint64 seen = -1;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("q")) {
            continue;
        }
        bool number = false;
        const qint64 v = xml.attributes().value(QLatin1String("v")).toLongLong(&number);
        if (!number || (seen >= 0 && v != seen)) {
            return FileState::Torn;
        }
        seen = v;
        ++elements;
    }
    if (xml.hasError() || elements != kElements) {
        return FileState::Torn;
    }
    *version = seen;
    return FileState::Whole;
}

// The version of the first element as the client reads it now.
qint64 loadedVersion(LoadClient& client) {
    const QJsonValue answer = client.evaluate(
        QStringLiteral("new Promise(r => window.cefQuery({request: JSON.stringify({funcname: "
                       "'queryProfile', filePath: '%1', xpath: '/load/q[1]'}), "
                       "onSuccess: t => r(t), onFailure: () => r('')}))")
            .arg(kProfile));
    static const QRegularExpression versionPattern(QStringLiteral(" v=\"([0-9]+)\""));
    const QRegularExpressionMatch match = versionPattern.match(answer.toString());
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// -1 when the page's value is not a number, e.g. when the evaluate failed.
qint64 savedVersion(LoadClient& client) {
    const QJsonValue value = client.evaluate(QStringLiteral("window.__load.edits.saved"));
    return value.isDouble() ? value.toInteger() : -1;
}

}  // namespace

QJsonObject runProfileKillLoad(int edits, int kills, quint32 seed) {
    LoadClient client;
    QString error;
    if (!client.writeFile(kProfile, editProfile(), &error) || !client.start(&error)) {
        return {{"error", error}};
    }
    // The kills come after these numbers of answered saves (the moment within an edit is left
    // to chance): spread at random over the run, so that every kill asked for happens.
    QRandomGenerator random(seed);
    std::vector<qint64> killPoints;
    // Each kill point lies in 1..edits-1, since bounded(edits-1) gives 0..edits-2: 1000 edits give
    // 1..999. Points may repeat, and with a single edit there are none.
    for (int i = 0; i < kills && edits > 1; ++i) {
        killPoints.push_back(1 + random.bounded(edits - 1));
    }
    std::sort(killPoints.begin(), killPoints.end());
    qint64 next = 1;   // the version the page writes next
    qint64 saved = 0;  // edits whose save was answered
    int killed = 0, torn = 0, empty = 0, older = 0, unknown = 0, failedEdits = 0, reloadedOther = 0;
    double editingSeconds = 0;
    QString editError;
    QElapsedTimer wall;
    wall.start();
    while (saved < edits) {
        const qint64 first = next;
        const qint64 remaining = edits - saved;
        if (client.evaluate(QStringLiteral("window.__load.startEdits('%1', %2, %3)")
                                .arg(kProfile)
                                .arg(first)
                                .arg(remaining)) != QJsonValue(true)) {
            return {{"error", "cannot start the edits: " + client.lastError()}};
        }
        QElapsedTimer segment;
        segment.start();
        // Only while kills remain and more than one edit is left, so the last pass always runs the
        // edits to the end.
        const bool killNow = killed < static_cast<int>(killPoints.size()) && remaining > 1;
        // Polling every 50 ms puts the kill at a moment unrelated to the edits' own rhythm.
        const qint64 target =
            killNow ? first - 1 +
                          std::min<qint64>(remaining - 1,
                                           std::max<qint64>(killPoints[killed] - saved, 1))
                    : first - 1 + remaining;
        // 50 ms per remaining edit but at least 120 s: 10000 remaining give 500 s.
        const int timeoutMs = std::max(120000, static_cast<int>(remaining) * 50);
        client.waitFor(QStringLiteral("window.__load.edits.saved >= %1 || "
                                      "window.__load.edits.finished")
                           .arg(target),
                       timeoutMs);
        // Read after the wait, so saves answered between the wait and this read count too, and
        // acknowledged can exceed target.
        const qint64 acknowledged = savedVersion(client);
        const QJsonObject state = client.evaluate(QStringLiteral("window.__load.edits")).toObject();
        if (state.value("failed").toInt() > 0) {
            ++failedEdits;
            editError = state.value("error").toString();
        }
        if (!killNow) {
            editingSeconds += static_cast<double>(segment.nsecsElapsed()) / 1e9;
            // Only answered saves count here; the file on disk must be whole and at exactly the
            // last answered version.
            saved += std::max<qint64>(0, acknowledged - first + 1);
            qint64 version = -1;
            const FileState final = readVersion(client.filePath(kProfile), &version);
            if (final != FileState::Whole || version != acknowledged) {
                ++unknown;
            }
            break;
        }
        if (!client.kill(&error)) {
            return {{"error", error}};
        }
        editingSeconds += static_cast<double>(segment.nsecsElapsed()) / 1e9;
        ++killed;
        // A non-number gives -1, which is always below first-1, so this also catches a page that
        // did not answer.
        if (acknowledged < first - 1) {
            return {{"error", "the page's edits did not start: " + client.lastError()}};
        }
        // E.g. first 301 and acknowledged 450 add 150 answered saves.
        saved += acknowledged - first + 1;
        qint64 version = -1;
        switch (readVersion(client.filePath(kProfile), &version)) {
            case FileState::Empty:
                ++empty;
                break;
            case FileState::Torn:
                ++torn;
                break;
            case FileState::Whole:
                // Versions from acknowledged up to first+remaining-1 pass, since a save written
                // but not yet answered can be on disk.
                if (version < acknowledged) {
                    ++older;  // a save the page saw answered is gone
                } else if (version >= first + remaining) {
                    ++unknown;  // never written
                }
                break;
        }
        // Continues after the higher of disk and answer: acknowledged 450 with 451 on disk gives
        // 452. A Torn or Empty file leaves version at -1, so acknowledged decides.
        next = std::max(version, acknowledged) + 1;
        // After a failed edit the run stops without restarting, so saved stays short of edits and
        // the run fails.
        if (failedEdits > 0) {
            break;
        }
        if (!client.start(&error)) {
            return {{"error", "restart after kill " + QString::number(killed) + ": " + error}};
        }
        // The restarted client reads the version that is on disk.
        if (loadedVersion(client) != version) {
            ++reloadedOther;
        }
    }
    // Includes the kills and restarts, unlike editingSeconds.
    const double wallSeconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    // Temporary files of saves cut short stay behind; counted, not judged.
    const QFileInfo profileFile(client.filePath(kProfile));
    // Counts files whose names start with the profile's name and a dot, hidden ones included,
    // beside the profile.
    const int leftovers =
        QDir(profileFile.absolutePath())
            .entryList({profileFile.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden)
            .size();
    // saved >= edits also fails runs cut short by a failed edit.
    const bool pass = torn == 0 && empty == 0 && older == 0 && unknown == 0 && failedEdits == 0 &&
                      reloadedOther == 0 && saved >= edits;
    QJsonObject result{{"edits", saved},
                       {"kills", killed},
                       {"torn", torn},
                       {"empty", empty},
                       {"olderThanAnswered", older},
                       {"notWritten", unknown},
                       {"failedEdits", failedEdits},
                       {"restartReadOtherVersion", reloadedOther},
                       {"leftoverTemporaryFiles", leftovers},
                       {"editingSeconds", editingSeconds},
                       {"editsPerSecond", editingSeconds > 0 ? saved / editingSeconds : 0.0},
                       {"wallSeconds", wallSeconds},
                       {"seed", static_cast<qint64>(seed)},
                       {"pass", pass}};
    if (!editError.isEmpty()) {
        result.insert("editError", editError);
    }
    std::printf(
        "profile: %lld edits saved, %d kills: %.0f edits/s while editing "
        "(%.1f s, %.1f s with restarts)\n"
        "         torn %d, empty %d, older than an answered save %d, never written %d, "
        "failed edits %d,\n"
        "         restarted client reading another version than the file's %d  %s\n"
        "         temporary files left beside the profile: %d\n",
        static_cast<long long>(saved), killed, result.value("editsPerSecond").toDouble(),
        editingSeconds, wallSeconds, torn, empty, older, unknown, failedEdits, reloadedOther,
        pass ? "PASS" : "FAIL", leftovers);
    if (!editError.isEmpty()) {
        std::printf("         edit error: %s\n", qPrintable(editError));
    }
    std::fflush(stdout);
    return result;
}
