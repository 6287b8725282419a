// Load without loss against the real client: page queries through the bridge, device reports
// from the simulator's thread, and profile saves with the client killed in between. Each part
// says PASS or FAIL for its property, with its figures; the last line is the whole as JSON.
// The defaults keep a run of scripts/bench short; the options take the full counts.
#include "EventLoad.h"
#include "ProfileKillLoad.h"
#include "QueryLoad.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <cstdio>

// Runs the parts that were asked for, in order (queries, events, profile), each with its own
// LoadClient, and exits with 0 only when every part that ran passed.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Load without loss; full counts: --queries 100000 --events 100000 "
                       "--edits 10000 --kills 100"));
    parser.addHelpOption();
    const QCommandLineOption queries(QStringLiteral("queries"),
                                     QStringLiteral("Page queries (default 10000, 0 skips)."),
                                     QStringLiteral("n"), QStringLiteral("10000"));
    const QCommandLineOption inFlight(QStringLiteral("in-flight"),
                                      QStringLiteral("Queries in flight (default 1000)."),
                                      QStringLiteral("n"), QStringLiteral("1000"));
    const QCommandLineOption events(QStringLiteral("events"),
                                    QStringLiteral("Device reports (default 10000, 0 skips)."),
                                    QStringLiteral("n"), QStringLiteral("10000"));
    const QCommandLineOption edits(QStringLiteral("edits"),
                                   QStringLiteral("Profile edits (default 1000, 0 skips)."),
                                   QStringLiteral("n"), QStringLiteral("1000"));
    const QCommandLineOption kills(QStringLiteral("kills"),
                                   QStringLiteral("SIGKILLs during the edits (default 10)."),
                                   QStringLiteral("n"), QStringLiteral("10"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed of the kill moments (default: random)."),
                                  QStringLiteral("n"));
    parser.addOptions({queries, inFlight, events, edits, kills, seed});
    parser.process(app);

    const auto count = [&](const QCommandLineOption& option) {
        // Text that is not a number reads as 0 and skips the part; negative counts become 0.
        return std::max(0, parser.value(option).toInt());
    };
    QJsonObject report;
    bool pass = true;
    // An errored part goes to stderr and is still put in the report. It has no pass key, so toBool
    // gives false and the whole run fails.
    const auto record = [&](const char* name, const QJsonObject& result) {
        if (result.contains(QLatin1String("error"))) {
            std::fprintf(stderr, "bench_load: %s: %s\n", name,
                         qPrintable(result.value(QLatin1String("error")).toString()));
        }
        pass = pass && result.value(QLatin1String("pass")).toBool();
        report.insert(QLatin1String(name), result);
    };
    if (count(queries) > 0) {
        // At least one query in flight, even when --in-flight is 0 or not a number.
        record("queries", runQueryLoad(count(queries), std::max(1, count(inFlight))));
    }
    if (count(events) > 0) {
        record("events", runEventLoad(count(events)));
    }
    if (count(edits) > 0) {
        // Without --seed a seed is drawn from the system generator. The profile's JSON carries it,
        // so a run can be repeated with --seed.
        const quint32 killSeed = parser.isSet(seed) ? parser.value(seed).toUInt()
                                                    : QRandomGenerator::system()->generate();
        record("profile", runProfileKillLoad(count(edits), count(kills), killSeed));
    }
    // Holds only the parts that ran; with every part skipped it is {} and the exit code is 0.
    std::printf("%s\n", QJsonDocument(report).toJson(QJsonDocument::Compact).constData());
    return pass ? 0 : 1;
}
