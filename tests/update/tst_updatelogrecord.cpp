// The update records reach web.log with their source tag and line, at the log's severity.

#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "base/LogCategories.h"
#include "base/WebLog.h"
#include "update/UpdateLogRecord.h"

namespace {

// Returns an empty string when the file cannot be opened, so a log that was never created and a
// log left empty both compare equal to QString().
QString logText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

class TestUpdateLogRecord : public QObject {
    Q_OBJECT
private slots:
    // Runs after every row, including one that failed before its own close, so the next row can
    // open a fresh log.
    void cleanup() { WebLog::close(); }

    // Info and Verbose admit the update record; Warning and Disabled keep the file empty.
    void recordsFollowTheLogLevel_data() {
        QTest::addColumn<int>("severity");
        QTest::addColumn<bool>("written");
        QTest::newRow("info admitted") << int(WebLog::Info) << true;
        QTest::newRow("verbose admitted") << int(WebLog::Verbose) << true;
        QTest::newRow("warnings only") << int(WebLog::Warning) << false;
        QTest::newRow("log disabled") << int(WebLog::Disabled) << false;
    }
    void recordsFollowTheLogLevel() {
        QFETCH(int, severity);
        QFETCH(bool, written);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("web.log"));
        QVERIFY(WebLog::open(path, severity));

        logUpdateRecord(317, QStringLiteral("Update Error: bad SHA1 of update file!"));
        // An ordinary update-category message, which must never reach web.log, unlike the record
        // above.
        qCInfo(lcUpdate) << "not an update record";
        WebLog::close();

        const QString text = logText(path);
        QVERIFY(!text.contains(QLatin1String("not an update record")));
        if (!written) {
            QCOMPARE(text, QString());
            return;
        }
        // The whole file must match: a timestamp, the level INFO even in the Verbose row, the
        // source tag with 317 in parentheses, the text, and exactly one newline.
        static const QRegularExpression record(QStringLiteral(
            "^\\[\\d{4}/\\d{6}\\.\\d{3}:INFO:pspecific_wnd\\(317\\)\\] Update Error: bad SHA1 of "
            "update file!\\n$"));
        QVERIFY2(record.match(text).hasMatch(), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestUpdateLogRecord)
#include "tst_updatelogrecord.moc"
