/*
 * Renders one BenchResults two ways: as an aligned text table and as a single compact JSON line.
 * The row helpers pad labels to 44 characters on the right and numbers to 9 on the left, so each
 * row lines up under its header. table stacks the sequential, in-flight, device, event,
 * coexistence and idle sections in that order. jsonLine builds the matching nested object, with
 * statsJson giving every SampleStats the same six keys and each met/MISSED verdict recomputed as a
 * boolean from its ratio and target.
 */
#include "BenchReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace BenchReport {

namespace {

// Fixed-point text, one decimal by default: 12.345 gives "12.3", and with 0 decimals 1234.6 gives
// "1235".
QString number(double value, int decimals = 1) {
    return QString::number(value, 'f', decimals);
}

QString statsRow(const QString& label, const SampleStats& stats) {
    // A negative field width in QString::arg pads on the right, so labels align left; the positive
    // widths right-align the numbers under statsHeader's 9-wide titles.
    return QStringLiteral("  %1 %2 %3 %4\n")
        .arg(label, -44)
        .arg(number(stats.median), 9)
        .arg(number(stats.p99), 9)
        .arg(number(stats.mean), 9);
}

// Batch rows show batch median, batch mean and the per-call figure; a batch mean of 4000 µs over
// 100 calls prints 40.0 there.
QString batchRow(const QString& label, const CallTimings& timings) {
    return QStringLiteral("  %1 %2 %3 %4\n")
        .arg(label, -44)
        .arg(number(timings.batches.median), 9)
        .arg(number(timings.batches.mean), 9)
        .arg(number(timings.perCallInBatch), 9);
}

QString ratioRow(const QString& label, double ratio, double target) {
    // Ratios get two decimals and pass when at most the target, so 1.20 against a target of 1.20
    // is met.
    return QStringLiteral("  %1 %2   target <= %3: %4\n")
        .arg(label, -44)
        .arg(number(ratio, 2), 9)
        .arg(number(target, 2))
        .arg(ratio <= target ? QStringLiteral("met") : QStringLiteral("MISSED"));
}

// Column titles for statsRow rows; the label column is left blank by every caller here, and the
// unit appears in brackets after the last column.
QString statsHeader(const QString& label, const QString& unit = QStringLiteral("µs")) {
    return QStringLiteral("  %1 %2 %3 %4  [%5]\n")
        .arg(label, -44)
        .arg(QStringLiteral("median"), 9)
        .arg(QStringLiteral("p99"), 9)
        .arg(QStringLiteral("mean"), 9)
        .arg(unit);
}

// How the sequential samples were taken: each is one group's time divided by its size. Kinds
// measured by turns name the turn's length; a single kind passes 0.
QString groupsLine(int groups, int groupSize, int warmup, int turnLength, const QString& what) {
    QString turns;
    // A single kind passes 0 and gets no turn phrase; a length of 1 reads "by turns of 1 group", 2
    // reads "by turns of 2 groups".
    if (turnLength > 0) {
        turns = QStringLiteral(", by turns of %1 group%2")
                    .arg(turnLength)
                    .arg(turnLength == 1 ? QString() : QStringLiteral("s"));
    }
    // Every %1 takes what, so with 250 groups of 64 and 4 warm-ups it reads "per-call ... over N =
    // 250 groups of 64 sequential calls (group time / 64), after 4 warm-up groups".
    return QStringLiteral(
               "  per-%1 median, p99 and mean over N = %2 groups of %3 sequential %1s (group time "
               "/ %3),\n  after %4 warm-up groups%5\n")
        .arg(what)
        .arg(groups)
        .arg(groupSize)
        .arg(warmup)
        .arg(turns);
}

// Device section of the text: the page-level timings and their two ratios against ping, then the
// natively timed steps of one call under their own header. The transfer size is formatted once and
// reused in the heading and three labels.
QString deviceTable(const DeviceTimings& d) {
    const QString size = QString::number(d.transferSize);
    QString out;
    out += QStringLiteral("Device commands of %1 bytes, simulator library\n").arg(size);
    out += groupsLine(d.count, d.groupSize, d.warmup, d.turnLength, QStringLiteral("call"));
    out += QStringLiteral("  the read answers %1 characters, the write sends %2\n")
               .arg(d.readAnswerChars)
               .arg(d.writeRequestChars);
    out += statsHeader(QString(), QStringLiteral("µs per call"));
    out += statsRow(QStringLiteral("page query \"ping\" (bridge + dispatcher)"), d.ping);
    out += statsRow(QStringLiteral("bare channel slot echo()"), d.echo);
    out += statsRow(QStringLiteral("page query \"readByAddr\" %1 B").arg(size), d.readByAddr);
    out += statsRow(QStringLiteral("page query \"writeByAddr\" %1 B").arg(size), d.writeByAddr);
    out += statsRow(QStringLiteral("bare slot answering the read's text"), d.channelAnswer);
    out += statsRow(QStringLiteral("bare slot taking the write's request"), d.channelRequest);
    // The two leading spaces indent this row under channelRequest, the variant it measures.
    out += statsRow(QStringLiteral("  the same, cut at quotes (no escapes)"), d.channelPieces);
    out +=
        ratioRow(QStringLiteral("median(readByAddr) / median(ping)"), d.readRatio, d.targetRatio);
    out +=
        ratioRow(QStringLiteral("median(writeByAddr) / median(ping)"), d.writeRatio, d.targetRatio);
    // The native steps print their own iteration count and use statsHeader's default µs unit.
    const DeviceNativeCosts& n = d.native;
    out += QStringLiteral("Native side of one device call, each step alone (N = %1)\n")
               .arg(n.iterations);
    out += statsHeader(QString());
    out += statsRow(QStringLiteral("PageRequest::parse, readByAddr request"), n.parseRead);
    out += statsRow(QStringLiteral("PageRequest::parse, writeByAddr request"), n.parseWrite);
    out += statsRow(QStringLiteral("DeviceMembers::bytes, %1 items").arg(size), n.dataBytes);
    out += statsRow(QStringLiteral("DeviceMembers::hexByteList, %1 bytes").arg(size), n.hexList);
    out += statsRow(QStringLiteral("devices_handler::read (the simulator)"), n.libraryRead);
    out += statsRow(QStringLiteral("devices_handler::write (the simulator)"), n.libraryWrite);
    out += statsRow(QStringLiteral("page command, whole readByAddr"), n.windowRead);
    out += statsRow(QStringLiteral("page command, whole writeByAddr"), n.windowWrite);
    return out;
}

// A negative value marks CPU time that could not be read (BenchResults starts both idle fields at
// -1); anything else prints as whole milliseconds.
QString cpu(double ms) {
    return ms < 0 ? QStringLiteral("unreadable") : number(ms, 0) + " ms";
}

QJsonObject statsJson(const SampleStats& stats) {
    // "n" is the sample count; every caller here passes samples in µs, matching the key suffixes.
    return QJsonObject{{"n", stats.count},      {"median_us", stats.median}, {"p99_us", stats.p99},
                       {"mean_us", stats.mean}, {"min_us", stats.min},       {"max_us", stats.max}};
}

// Mirrors deviceTable, adding the read request length, and stores the two met flags from the same
// <= test the text uses.
QJsonObject deviceJson(const DeviceTimings& d) {
    const DeviceNativeCosts& n = d.native;
    const QJsonObject native{{"n", n.iterations},
                             {"parse_read_request", statsJson(n.parseRead)},
                             {"parse_write_request", statsJson(n.parseWrite)},
                             {"data_bytes", statsJson(n.dataBytes)},
                             {"hex_byte_list", statsJson(n.hexList)},
                             {"library_read", statsJson(n.libraryRead)},
                             {"library_write", statsJson(n.libraryWrite)},
                             {"window_read", statsJson(n.windowRead)},
                             {"window_write", statsJson(n.windowWrite)}};
    return QJsonObject{{"transfer_size", d.transferSize},
                       {"group_size", d.groupSize},
                       {"sequential_n", d.count},
                       {"sequential_warmup", d.warmup},
                       {"turn_length", d.turnLength},
                       {"read_request_chars", d.readRequestChars},
                       {"read_answer_chars", d.readAnswerChars},
                       {"write_request_chars", d.writeRequestChars},
                       {"ping", statsJson(d.ping)},
                       {"echo", statsJson(d.echo)},
                       {"read_by_addr", statsJson(d.readByAddr)},
                       {"write_by_addr", statsJson(d.writeByAddr)},
                       {"channel_answer", statsJson(d.channelAnswer)},
                       {"channel_request", statsJson(d.channelRequest)},
                       {"channel_request_pieces", statsJson(d.channelPieces)},
                       {"ratio_read_median", d.readRatio},
                       {"ratio_write_median", d.writeRatio},
                       {"ratio_target", d.targetRatio},
                       {"ratio_read_met", d.readRatio <= d.targetRatio},
                       {"ratio_write_met", d.writeRatio <= d.targetRatio},
                       {"native", native}};
}

// Sequential stats are stored unchanged; the batch stats gain batch_size and per_call_us and sit
// under "in_flight".
QJsonObject callJson(const CallTimings& timings) {
    QJsonObject batches = statsJson(timings.batches);
    batches.insert("batch_size", timings.batchSize);
    batches.insert("per_call_us", timings.perCallInBatch);
    return QJsonObject{{"sequential", statsJson(timings.sequential)}, {"in_flight", batches}};
}

}  // namespace

// Sections follow the order of the measurements; every line ends in its own newline, and blank
// lines separate the sections.
QString table(const BenchResults& r) {
    QString out;
    out += QStringLiteral("Bridge benchmark: %1\n").arg(r.pageUrl);
    // An empty argument yields "page cross-origin isolated", otherwise "page NOT cross-origin
    // isolated".
    out +=
        QStringLiteral(
            "performance.now() steps of %1 µs (page %2cross-origin isolated); load average %3\n\n")
            .arg(number(r.clockStepUs))
            .arg(r.pageIsolated ? QString() : QStringLiteral("NOT "))
            .arg(r.loadAverage);
    out += QStringLiteral("Sequential round trips\n");
    out += groupsLine(r.sequentialCount, r.groupSize, r.sequentialWarmup, r.turnLength,
                      QStringLiteral("call"));
    out += statsHeader(QString(), QStringLiteral("µs per call"));
    out +=
        statsRow(QStringLiteral("page query \"ping\" (bridge + dispatcher)"), r.query.sequential);
    out += statsRow(QStringLiteral("bare channel slot echo()"), r.echo.sequential);
    out += statsRow(QStringLiteral("channel slot answering by a signal"), r.signalEcho.sequential);
    // Same layout as ratioRow, with a second newline closing the sequential section.
    out +=
        QStringLiteral("  %1 %2   target <= %3: %4\n\n")
            .arg(QStringLiteral("median(query) / median(echo)"), -44)
            .arg(number(r.medianRatio, 2), 9)
            .arg(number(r.targetRatio, 2))
            .arg(r.medianRatio <= r.targetRatio ? QStringLiteral("met") : QStringLiteral("MISSED"));
    // The batch size and count come from the query's timings alone; measureCalls gives all three
    // kinds the same batch size and fails any count other than its batch constant.
    out += QStringLiteral("%1 in flight (%2 batches after %3 warm-up, by turns of one batch)\n")
               .arg(r.query.batchSize)
               .arg(r.query.batches.count)
               .arg(r.batchWarmup);
    out += QStringLiteral("  %1 %2 %3 %4  [µs]\n")
               .arg(QString(), -44)
               .arg(QStringLiteral("batch med"), 9)
               .arg(QStringLiteral("batch mean"), 9)
               .arg(QStringLiteral("per call"), 9);
    out += batchRow(QStringLiteral("page query \"ping\""), r.query);
    out += batchRow(QStringLiteral("bare channel slot echo()"), r.echo);
    out += batchRow(QStringLiteral("channel slot answering by a signal"), r.signalEcho);
    out += QStringLiteral("\n") + deviceTable(r.device);
    out += QStringLiteral("\nNative events (sendDevicesChanged from a worker thread)\n");
    // The count fills %1, then the three-string arg fills %2, %3 and %4 at once, leaving %5 for
    // the order verdict.
    out +=
        QStringLiteral(
            "  burst of %1: first after %2 ms, last after %3 ms, answered after %4 ms, in order: "
            "%5\n")
            .arg(r.burstCount)
            .arg(number(r.burstFirstMs, 2), number(r.burstLastMs, 2), number(r.burstAnsweredMs, 2))
            .arg(r.burstInOrder ? QStringLiteral("yes") : QStringLiteral("NO"));
    out += QStringLiteral("  throughput %1 events/s\n").arg(number(r.eventsPerSecond, 0));
    out += QStringLiteral(
        "  single events, each requested once the last one's event and answer came:\n");
    // Latency is a single kind, so turn length 0 drops the turn phrase; its warm-up is the
    // sequential one.
    out += groupsLine(r.eventLatency.count, r.eventGroupSize, r.sequentialWarmup, 0,
                      QStringLiteral("cycle"));
    out += statsHeader(QString(), QStringLiteral("µs per cycle"));
    out += statsRow(QStringLiteral("request start -> event"), r.eventLatency);
    // The total is in cycles, not groups: 250 groups of 64 cycles give 16000.
    out += QStringLiteral("  the answer came after the event in %1 of %2 cycles\n")
               .arg(r.eventAnswerLast)
               .arg(r.eventLatency.count * r.eventGroupSize);
    // DISTURBED cannot normally appear in a finished report, since checkClients stops the run when
    // the clients do not coexist.
    out += QStringLiteral(
               "\nTwo channel clients on one transport: %1 (%2 bridge signals seen by the page's "
               "client)\n")
               .arg(r.clientsCoexist ? QStringLiteral("ok") : QStringLiteral("DISTURBED"))
               .arg(r.signalsSeenByOwnClient);
    // Every error the page reported is listed here, under the coexistence line.
    for (const QString& error : r.pageErrors) {
        out += QStringLiteral("  page error: %1\n").arg(error);
    }
    // The two-string arg fills %1 and %2 together; the renderer pid and its CPU then take %3 and
    // %4.
    out += QStringLiteral(
               "Idle %1 s after the measurements: CPU main process %2, renderer (pid %3) %4\n")
               .arg(number(r.idleSeconds, 0), cpu(r.idleMainCpuMs))
               .arg(r.rendererPid)
               .arg(cpu(r.idleRendererCpuMs));
    return out;
}

// The returned line has no trailing newline; run adds it.
QByteArray jsonLine(const BenchResults& r) {
    // Latency stats carry their group size and how many cycles had the answer after the event.
    QJsonObject latency = statsJson(r.eventLatency);
    latency.insert("group_size", r.eventGroupSize);
    latency.insert("answer_after_event", r.eventAnswerLast);
    const QJsonObject events{{"burst", QJsonObject{{"count", r.burstCount},
                                                   {"first_ms", r.burstFirstMs},
                                                   {"last_ms", r.burstLastMs},
                                                   {"answered_ms", r.burstAnsweredMs},
                                                   {"in_order", r.burstInOrder},
                                                   {"events_per_s", r.eventsPerSecond}}},
                             {"latency", latency}};
    // Unreadable CPU values stay -1 here, where the text prints "unreadable".
    const QJsonObject idle{{"seconds", r.idleSeconds},
                           {"main_cpu_ms", r.idleMainCpuMs},
                           {"renderer_cpu_ms", r.idleRendererCpuMs},
                           {"renderer_pid", r.rendererPid}};
    // How the samples were taken, kept apart from the samples themselves.
    const QJsonObject method{{"group_size", r.groupSize},
                             {"sequential_n", r.sequentialCount},
                             {"sequential_warmup", r.sequentialWarmup},
                             {"turn_length", r.turnLength},
                             {"batch_warmup", r.batchWarmup},
                             {"page", r.pageUrl},
                             {"clock_step_us", r.clockStepUs},
                             {"page_isolated", r.pageIsolated},
                             {"load_average", r.loadAverage}};
    // signalsSeenByOwnClient appears only in the text; ratio_met repeats the text's <= test for
    // the sequential ratio.
    const QJsonObject root{{"bench", "bridge"},
                           {"method", method},
                           {"query", callJson(r.query)},
                           {"echo", callJson(r.echo)},
                           {"signal_echo", callJson(r.signalEcho)},
                           {"ratio_median", r.medianRatio},
                           {"ratio_target", r.targetRatio},
                           {"ratio_met", r.medianRatio <= r.targetRatio},
                           {"device", deviceJson(r.device)},
                           {"events", events},
                           {"clients_coexist", r.clientsCoexist},
                           {"page_errors", QJsonArray::fromStringList(r.pageErrors)},
                           {"idle", idle}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

}  // namespace BenchReport
