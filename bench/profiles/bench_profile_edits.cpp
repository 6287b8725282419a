// Cost of a profile edit and a profile query at three document sizes, beside the XML library's
// own parse plus serialise of the same text measured in the same run.
#include "commands/ProfileCommands.h"
#include "profiles/XmlDocument.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// A profile shaped like the page's: modes holding keys with codes and names.
QByteArray makeProfile(int targetBytes) {
    // Starts with the declaration and the root element, then adds whole modes until the size
    // reaches the target, so the text ends slightly past targetBytes. A mode whose opening line
    // crosses the target gets no keys.
    QByteArray text = "<?xml version=\"1.0\"?>\n<profile>\n";
    int mode = 0;
    while (text.size() < targetBytes) {
        text += "\t<mode id=\"" + QByteArray::number(mode) + "\" name=\"Mode " +
                QByteArray::number(mode) + "\">\n";
        // Each key line is about 72 bytes, so a full mode of 20 keys is about 1.5 KB. Even the 10
        // KB profile then has about seven modes, and the path mode[3]/key[5] used below exists at
        // every size.
        for (int key = 0; key < 20 && text.size() < targetBytes; ++key) {
            text += "\t\t<key id=\"" + QByteArray::number(key) +
                    "\" code=\"0x01,0x02,%,0x04\" name=\"Key " + QByteArray::number(key) +
                    "\" light=\"255,128,0\" />\n";
        }
        text += "\t</mode>\n";
        ++mode;
    }
    text += "</profile>\n";
    return text;
}

// Both values are in microseconds.
struct Stats {
    double median = 0;
    double p90 = 0;
};

Stats measure(int iterations, const std::function<void()>& run) {
    // Untimed warm-up runs, a tenth of the timed count but at least 3: 1000 timed runs get 100,
    // and 40 get 4.
    for (int i = 0; i < std::max(3, iterations / 10); ++i) {
        run();
    }
    std::vector<double> samples;
    samples.reserve(static_cast<size_t>(iterations));
    QElapsedTimer timer;
    for (int i = 0; i < iterations; ++i) {
        timer.start();
        run();
        // nsecsElapsed is in nanoseconds; dividing by 1000 gives microseconds.
        samples.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
    }
    std::sort(samples.begin(), samples.end());
    // Picks the median and the 90th percentile by index from the sorted samples. With 40 samples
    // these are indices 20 and 36.
    return {samples[samples.size() / 2], samples[samples.size() * 9 / 10]};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QTextStream out(stdout);
    out << "size      parse+save(us)  modifyProfile(us) ratio  queryProfile(us) ratio  "
           "edit us/KB\n";
    QJsonArray results;
    // Every timed call adds a result size here. Because the variable is volatile, the compiler
    // cannot drop the parse, edit or query as unused work.
    volatile size_t sink = 0;

    for (int size : {10 * 1024, 100 * 1024, 1024 * 1024}) {
        const QByteArray text = makeProfile(size);
        const QString name = QStringLiteral("p%1.xml").arg(size);
        QFile file(dir.filePath(name));
        // A short write counts as a failure, so the fixture on disk always matches text byte for
        // byte.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            std::fprintf(stderr, "cannot write the fixture\n");
            return 1;
        }
        file.close();

        // Iterations per size: 1000 at 10 KB, 200 at 100 KB and 40 at 1 MB.
        const int iterations = size >= 1024 * 1024 ? 40 : size >= 100 * 1024 ? 200 : 1000;
        // The baseline parses the bytes already in memory and serialises them again, with no store
        // and no file in between.
        const Stats baseline = measure(iterations, [&] {
            pugi::xml_document document;
            document.load_buffer(text.constData(), static_cast<size_t>(text.size()));
            sink = sink + static_cast<size_t>(XmlDocument::serializeDocumentUtf8(document).size());
        });

        // The store is rooted at the temporary folder, and the commands receive only the bare file
        // name.
        ProfileCache cache;
        ProfileStore store(&cache, dir.path());
        ProfileCommands commands(&store);
        int value = 0;
        // Each edit sets the light attribute to the next number, so no edit ever writes the value
        // the attribute already holds.
        const Stats edit = measure(iterations, [&] {
            const QVariantMap members{{"filePath", name},
                                      {"xpath", "/profile/mode[3]/key[5]"},
                                      {"attribute", "light"},
                                      {"attributeValue", QString::number(++value)}};
            sink = sink + static_cast<size_t>(commands.modifyProfile(members).text.size());
        });
        // Queries run after all edits, on the file as the edits left it, at the same node.
        const Stats query = measure(iterations, [&] {
            const QVariantMap members{{"filePath", name}, {"xpath", "/profile/mode[3]/key[5]"}};
            sink = sink + static_cast<size_t>(commands.queryProfile(members).text.size());
        });

        // Per-KB figures use the real text size rather than the target size.
        const double kb = text.size() / 1024.0;
        // The table shows medians, the edit and query medians as ratios to the parse+save median,
        // and the edit median per KB.
        out << QStringLiteral("%1 KB").arg(kb, 7, 'f', 0) << "  "
            << QStringLiteral("%1").arg(baseline.median, 14, 'f', 1) << "  "
            << QStringLiteral("%1").arg(edit.median, 17, 'f', 1) << " "
            << QStringLiteral("%1").arg(edit.median / baseline.median, 5, 'f', 2) << "  "
            << QStringLiteral("%1").arg(query.median, 16, 'f', 1) << " "
            << QStringLiteral("%1").arg(query.median / baseline.median, 5, 'f', 2) << "  "
            << QStringLiteral("%1").arg(edit.median / kb, 10, 'f', 2) << "\n";
        // One JSON record per size. Only the edit records its 90th percentile.
        results.append(QJsonObject{{"bytes", text.size()},
                                   {"parseSaveMedianUs", baseline.median},
                                   {"modifyMedianUs", edit.median},
                                   {"modifyP90Us", edit.p90},
                                   {"queryMedianUs", query.median},
                                   {"modifyRatio", edit.median / baseline.median},
                                   {"queryRatio", query.median / baseline.median}});
    }
    out << "targets: modifyProfile within 2x parse+save at every size; cost per KB flat\n";
    // The whole result set is printed as one compact JSON line after the table.
    out << QJsonDocument(QJsonObject{{"benchmark", "profile_edits"}, {"results", results}})
               .toJson(QJsonDocument::Compact)
        << "\n";
    return 0;
}
