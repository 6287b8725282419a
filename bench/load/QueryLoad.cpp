/*
 * Measures bridge queries sent with many in flight from the top document and from a frame. A
 * profile with kNodes q elements for each of the labels "top" and "sub" is written. Each round
 * splits the queries between the two, starts them on the page, waits until both finish, makes one
 * more round trip and reads each side's tallies. runQueryLoad runs a warm-up round and then a
 * measured round. It passes only when both rounds are lossless and resident memory grew by less
 * than 5% across the measured round.
 */
#include "QueryLoad.h"

#include "LoadClient.h"

#include <algorithm>
#include <cstdio>

namespace {

const QString kProfile = QStringLiteral("Resources/profiles/load-queries.xml");
constexpr int kNodes = 1000;  // per frame: more than the queries one frame has in flight

// 2 * kNodes elements: the kNodes "top" ones first, then the kNodes "sub" ones, each numbered from
// 0.
QByteArray queryProfile() {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<load>\n";
    for (const char* frame : {"top", "sub"}) {
        for (int i = 0; i < kNodes; ++i) {
            xml += QByteArray("\t<q f=\"") + frame + "\" i=\"" + QByteArray::number(i) + "\"/>\n";
        }
    }
    return xml + "</load>\n";
}

struct Split {
    int topTotal, topInFlight, subTotal, subInFlight;
};

// A quarter of the queries, and of those in flight, come from the frame.
Split split(int total, int inFlight) {
    const int subTotal = total / 4;
    const int subInFlight = std::max(1, inFlight / 4);
    return {total - subTotal, std::max(1, inFlight - subInFlight), subTotal, subInFlight};
}

// Runs one round; the figures of both frames, or an error text.
QJsonObject round(LoadClient& client, int total, int inFlight) {
    const Split s = split(total, inFlight);
    const QString start = QStringLiteral("window.__load.startQueries(%1, %2, %3, %4, '%5', %6)")
                              .arg(s.topTotal)
                              .arg(s.topInFlight)
                              .arg(s.subTotal)
                              .arg(s.subInFlight)
                              .arg(kProfile)
                              .arg(kNodes);
    // The node count goes to the page along with the path, so it can tell which answers are right.
    if (client.evaluate(start) != QJsonValue(true)) {
        return {{"error", "cannot start the queries: " + client.lastError()}};
    }
    // 5 ms per query but at least 120 s: 10000 give 120 s, 100000 give 500 s.
    const int timeoutMs = std::max(120000, total * 5);
    const bool finished =
        client.waitFor(QStringLiteral("(q => q.top && q.top.finished && q.sub && q.sub.finished)"
                                      "(window.__load.queries)"),
                       timeoutMs);
    // One more round trip in each frame, so that a late second answer is counted too.
    client.evaluate(
        QStringLiteral("new Promise(r => window.cefQuery({request: '{\"funcname\":\"getConf\"}', "
                       "onSuccess: () => r(true), onFailure: () => r(true)}))"));
    // Only after both sides finished is the frame's result refreshed, with up to 30 s for it to
    // appear; the frame's figures are read either way.
    if (finished) {
        client.evaluate(QStringLiteral("window.__load.refreshSub()"));
        client.waitFor(QStringLiteral("window.__load.queries.sub !== null"), 30000);
    }
    QJsonObject top = client.evaluate(QStringLiteral("window.__load.current.top")).toObject();
    QJsonObject sub = client.evaluate(QStringLiteral("window.__load.queries.sub")).toObject();
    const auto count = [](const QJsonObject& frame, const char* key) {
        return frame.value(QLatin1String(key)).toInteger();
    };
    // Answers from both sides count against the whole total, so lost covers queries missing from
    // either side.
    const qint64 answered = count(top, "answered") + count(sub, "answered");
    QJsonObject result{
        {"finished", finished},
        {"queries", total},
        {"inFlight", s.topInFlight + s.subInFlight},
        {"fromFrame", s.subTotal},
        {"lost", total - answered},
        {"duplicates", count(top, "duplicates") + count(sub, "duplicates")},
        {"wrongAnswer", count(top, "wrong") + count(sub, "wrong")},
        {"failed", count(top, "failed") + count(sub, "failed")},
    };
    // The slower side's time stands for the round, because both run at once.
    const double ms = std::max(top.value("ms").toDouble(), sub.value("ms").toDouble());
    result.insert("seconds", ms / 1000.0);
    result.insert("perSecond", ms > 0 ? total / (ms / 1000.0) : 0.0);
    return result;
}

// Every count must be zero and the round must have finished within its timeout.
bool lossless(const QJsonObject& r) {
    return r.value("finished").toBool() && r.value("lost").toInteger() == 0 &&
           r.value("duplicates").toInteger() == 0 && r.value("wrongAnswer").toInteger() == 0 &&
           r.value("failed").toInteger() == 0;
}

}  // namespace

QJsonObject runQueryLoad(int total, int inFlight) {
    LoadClient client;
    QString error;
    if (!client.writeFile(kProfile, queryProfile(), &error) || !client.start(&error)) {
        return {{"error", error}};
    }
    // Reported only; it takes no part in pass.
    const qint64 atStart = client.residentKiB();
    // A warm-up round first, so that the memory before is the page's working state.
    const int warmUp = std::max(inFlight, total / 10);
    const QJsonObject first = round(client, warmUp, inFlight);
    if (first.contains("error")) {
        return first;
    }
    const qint64 before = client.residentKiB();
    QJsonObject result = round(client, total, inFlight);
    if (result.contains("error")) {
        return result;
    }
    const qint64 after = client.residentKiB();
    // E.g. 300000 KiB before and 312000 after give 4.00, which passes; 5.00 or more fails.
    const double growth = before > 0 ? 100.0 * static_cast<double>(after - before) / before : 0;
    result.insert("warmUpQueries", warmUp);
    result.insert("warmUpLossless", lossless(first));
    result.insert("rssAtStartKiB", atStart);
    result.insert("rssBeforeKiB", before);
    result.insert("rssAfterKiB", after);
    result.insert("rssGrowthPercent", growth);
    // before > 0 makes a failed memory reading (-1) a failure instead of a growth of zero.
    const bool pass = lossless(first) && lossless(result) && before > 0 && growth < 5.0;
    result.insert("pass", pass);
    std::printf(
        "queries: %lld sent, %lld from the frame, %lld in flight: %.0f queries/s "
        "(%.1f s)\n"
        "         lost %lld, duplicates %lld, wrong answer %lld, failed %lld\n"
        "         client VmRSS %lld KiB -> %lld KiB (%+.2f%%; %lld KiB before the warm-up)  %s\n",
        result.value("queries").toInteger(), result.value("fromFrame").toInteger(),
        result.value("inFlight").toInteger(), result.value("perSecond").toDouble(),
        result.value("seconds").toDouble(), result.value("lost").toInteger(),
        result.value("duplicates").toInteger(), result.value("wrongAnswer").toInteger(),
        result.value("failed").toInteger(), before, after, growth, atStart, pass ? "PASS" : "FAIL");
    std::fflush(stdout);
    return result;
}
