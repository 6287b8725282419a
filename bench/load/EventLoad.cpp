/*
 * Measures how numbered device reports travel from the simulator to the page. Each burst resets
 * the page's tallies to a starting number, has dcsim send that many reports, waits until the page
 * has received them, makes one more bridge round trip and then reads the tallies. runEventLoad
 * first lists the devices, then runs a warm-up burst and two equal bursts with consecutive
 * numbers. After each burst it waits a quiet second and reads VmRSS, then reports loss, order,
 * duplicates and memory as JSON and as a printed summary.
 */
#include "EventLoad.h"

#include "LoadClient.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace {

// The first number as 16 zero-padded hex digits, e.g. 4096 gives "0000000000001000".
QString sequenceHex(qint64 first) {
    return QStringLiteral("%1").arg(first, 16, 16, QLatin1Char('0'));
}

// A non-empty error means the burst stopped early and the other fields are unset; arrived is
// whether the wait saw every report before its timeout.
struct Burst {
    bool arrived = false;
    double seconds = 0;
    QJsonObject events;
    QString error;
};

// Sends `count` reports numbered from `first` and waits until the page has them all.
Burst burst(LoadClient& client, qint64 first, int count) {
    Burst result;
    // The reset comes before the timer starts, so it is kept out of the measured time.
    if (client.evaluate(QStringLiteral("window.__load.resetEvents(%1)").arg(first)) !=
        QJsonValue(true)) {
        result.error = "cannot reset the page's count: " + client.lastError();
        return result;
    }
    QElapsedTimer timer;
    timer.start();
    const ClientAppDir::DcsimResult sent =
        client.dcsim({QStringLiteral("data"), sequenceHex(first), QString::number(count)});
    if (sent.exitCode != 0) {
        result.error = "dcsim data: " + sent.err;
        return result;
    }
    // Timeout is 5 ms per report but at least 120 s: 10000 reports give 120 s, 100000 give 500 s.
    result.arrived =
        client.waitFor(QStringLiteral("window.__load.events.received >= %1").arg(count),
                       std::max(120000, count * 5));
    // The time runs from before dcsim starts to arrival or timeout, so it includes the simulator's
    // own run.
    result.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    // Anything arriving after the last expected report (a duplicate) shows up by now.
    client.evaluate(
        QStringLiteral("new Promise(r => window.cefQuery({request: '{\"funcname\":\"getConf\"}', "
                       "onSuccess: () => r(true), onFailure: () => r(true)}))"));
    // distinct is the size of the page's set of seen numbers, so it counts each number once
    // however often it came.
    result.events = client
                        .evaluate(QStringLiteral("(e => ({received: e.received, outOfOrder: "
                                                 "e.outOfOrder, duplicates: e.duplicates, "
                                                 "distinct: e.seen.size, last: e.last}))"
                                                 "(window.__load.events)"))
                        .toObject();
    return result;
}

// received equal to count rules out extra reports, and distinct equal to count rules out missing
// ones.
bool lossless(const Burst& b, int count) {
    const QJsonObject& e = b.events;
    return b.arrived && e.value("distinct").toInteger() == count &&
           e.value("received").toInteger() == count && e.value("outOfOrder").toInteger() == 0 &&
           e.value("duplicates").toInteger() == 0;
}

}  // namespace

namespace {
constexpr unsigned long kQuietMs = 1000;
}  // namespace

QJsonObject runEventLoad(int total) {
    LoadClient client;
    QString error;
    if (!client.start(&error)) {
        return {{"error", error}};
    }
    // Listing the devices registers the client for the first device's reports.
    const QJsonValue listed = client.evaluate(QStringLiteral(
        "new Promise(r => window.cefQuery({request: '{\"funcname\":\"getDevicesList\"}', "
        "onSuccess: t => r(t), onFailure: (c, t) => r('failed: ' + t)}))"));
    // Failure answers start with 'failed' through onFailure, and a failed evaluate gives a
    // non-string.
    if (!listed.isString() || listed.toString().startsWith(QLatin1String("failed"))) {
        return {{"error", "getDevicesList: " + listed.toString() + client.lastError()}};
    }
    // Warm-up is a tenth of the total but at least 1000: 10000 gives 1000, 100000 gives 10000.
    const int warmUp = std::max(1000, total / 10);
    const Burst first = burst(client, 0, warmUp);
    if (!first.error.isEmpty()) {
        return {{"error", first.error}};
    }
    // Memory is read once the client has had a quiet moment after each burst, as it would
    // between bursts of a real device.
    QThread::msleep(kQuietMs);
    const qint64 before = client.residentKiB();
    // Numbers continue from the warm-up so no burst reuses another's numbers; the second burst
    // starts at warmUp + total.
    const Burst main = burst(client, warmUp, total);
    if (!main.error.isEmpty()) {
        return {{"error", main.error}};
    }
    QThread::msleep(kQuietMs);
    const qint64 after = client.residentKiB();
    // A second burst of the same size tells a leak (grows again) from memory the first one left
    // with the allocator (stays).
    const Burst again = burst(client, warmUp + total, total);
    if (!again.error.isEmpty()) {
        return {{"error", again.error}};
    }
    QThread::msleep(kQuietMs);
    const qint64 afterAgain = client.residentKiB();
    // E.g. 200000 KiB before and 210000 after give 5.00; 0 when the reading before failed (-1).
    const double growth = before > 0 ? 100.0 * static_cast<double>(after - before) / before : 0;
    const qint64 lost = total - main.events.value("distinct").toInteger();
    // Memory growth is reported but does not decide pass; only the three bursts' losslessness
    // does.
    const bool pass = lossless(first, warmUp) && lossless(main, total) && lossless(again, total);
    QJsonObject result{{"events", total},
                       {"arrived", main.arrived},
                       {"seconds", main.seconds},
                       {"perSecond", main.seconds > 0 ? total / main.seconds : 0.0},
                       {"lost", lost},
                       {"outOfOrder", main.events.value("outOfOrder")},
                       {"duplicates", main.events.value("duplicates")},
                       {"warmUpEvents", warmUp},
                       {"warmUpLossless", lossless(first, warmUp)},
                       {"rssBeforeKiB", before},
                       {"rssAfterKiB", after},
                       {"rssAfterSecondBurstKiB", afterAgain},
                       {"secondBurstLossless", lossless(again, total)},
                       {"rssGrowthPercent", growth},
                       {"pass", pass}};
    std::printf(
        "events:  %d reports from the simulator's thread: %.0f events/s (%.1f s)\n"
        "         lost %lld, out of order %lld, duplicates %lld\n"
        "         client VmRSS %lld KiB -> %lld KiB (%+.2f%%), %lld KiB after a second burst"
        "  %s\n",
        total, result.value("perSecond").toDouble(), main.seconds, lost,
        result.value("outOfOrder").toInteger(), result.value("duplicates").toInteger(), before,
        after, growth, afterAgain, pass ? "PASS" : "FAIL");
    // Flushed so the summary shows before the next part starts, whatever stdout is attached to.
    std::fflush(stdout);
    return result;
}
