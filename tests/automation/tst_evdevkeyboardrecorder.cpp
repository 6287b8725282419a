#include "automation/MacroRecorder.h"
#include "platform/linux/EvdevKeyboardDeviceSource.h"
#include "platform/linux/EvdevKeyboardRecorder.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <memory>
#include <vector>

namespace {

struct Record {
    quint16 type;
    quint16 code;
    qint32 value;
};
using Records = QVector<Record>;
// A key the recorder reported: its Linux code, and true for down.
using Key = QPair<int, bool>;
using Keys = QVector<Key>;

QByteArray bytesOf(const Records& records) {
    QByteArray bytes;
    for (const Record& r : records) {
        input_event event{};
        event.type = r.type;
        event.code = r.code;
        event.value = r.value;
        bytes.append(reinterpret_cast<const char*>(&event), sizeof event);
    }
    return bytes;
}

// Keyboards that are pipes: the test writes into the write ends what a device would deliver.
// Every opening makes fresh pipes and keeps their write ends here.
struct PipeKeyboards {
    int count = 1;
    QString refusal;
    std::vector<int> writeEnds;
    int openings = 0;

    ~PipeKeyboards() { closeWriteEnds(); }

    void closeWriteEnds() {
        for (const int fd : writeEnds) {
            ::close(fd);
        }
        writeEnds.clear();
    }

    bool write(int device, const QByteArray& bytes) const {
        return ::write(writeEnds.at(device), bytes.constData(), bytes.size()) == bytes.size();
    }

    // Bytes still in the pipe, not yet taken by the recorder.
    int unread(int device) const {
        int pending = -1;
        return ::ioctl(writeEnds.at(device), FIONREAD, &pending) == 0 ? pending : -1;
    }
};

class PipeKeyboardSource final : public KeyboardDeviceSource {
public:
    explicit PipeKeyboardSource(PipeKeyboards& keyboards) : m_keyboards(keyboards) {}

    std::vector<int> openKeyboards(QString* error) override {
        ++m_keyboards.openings;
        m_keyboards.closeWriteEnds();
        std::vector<int> readEnds;
        if (!m_keyboards.refusal.isEmpty()) {
            *error = m_keyboards.refusal;
            return readEnds;
        }
        for (int i = 0; i < m_keyboards.count; ++i) {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0) {
                qFatal("pipe2 failed");
            }
            readEnds.push_back(ends[0]);
            m_keyboards.writeEnds.push_back(ends[1]);
        }
        return readEnds;
    }

private:
    PipeKeyboards& m_keyboards;
};

// A recorder over pipe keyboards, collecting what it reports.
struct Fixture {
    explicit Fixture(int count = 1) {
        keyboards.count = count;
        recorder = std::make_unique<EvdevKeyboardRecorder>(
            std::make_unique<PipeKeyboardSource>(keyboards), nullptr);
        QObject::connect(recorder.get(), &KeyboardRecorder::key, [this](int code, bool pressed) {
            keys.append({code, pressed});
        });
    }

    PipeKeyboards keyboards;
    std::unique_ptr<EvdevKeyboardRecorder> recorder;
    Keys keys;
};

const Record kSync{EV_SYN, SYN_REPORT, 0};

Record keyRecord(int code, int value) {
    return {EV_KEY, static_cast<quint16>(code), value};
}

}  // namespace

class EvdevKeyboardRecorderTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Writing into a pipe whose reader the recorder closed must fail, not end the test.
        std::signal(SIGPIPE, SIG_IGN);
    }

    void reportsKeyRecordsOnly_data() {
        QTest::addColumn<Records>("records");
        QTest::addColumn<Keys>("keys");
        QTest::newRow("press, auto-repeat and release")
            << Records{keyRecord(KEY_A, 1), kSync, keyRecord(KEY_A, 2), kSync,
                       keyRecord(KEY_A, 0), kSync}
            << Keys{{KEY_A, true}, {KEY_A, true}, {KEY_A, false}};
        QTest::newRow("extended keys keep their own codes")
            << Records{keyRecord(KEY_RIGHTCTRL, 1), keyRecord(KEY_UP, 1), keyRecord(KEY_UP, 0),
                       keyRecord(KEY_RIGHTCTRL, 0)}
            << Keys{{KEY_RIGHTCTRL, true}, {KEY_UP, true}, {KEY_UP, false}, {KEY_RIGHTCTRL, false}};
        QTest::newRow("scan, LED and sync records in between")
            << Records{{EV_MSC, MSC_SCAN, 0x70004}, keyRecord(KEY_B, 1),      kSync,
                       {EV_LED, LED_CAPSL, 1},      {EV_SYN, SYN_DROPPED, 0}, {EV_REL, REL_X, 3},
                       keyRecord(KEY_B, 0)}
            << Keys{{KEY_B, true}, {KEY_B, false}};
    }

    void reportsKeyRecordsOnly() {
        QFETCH(Records, records);
        QFETCH(Keys, keys);
        Fixture f;
        QString error;
        QVERIFY2(f.recorder->start(&error), qPrintable(error));
        QVERIFY(f.recorder->isRecording());
        QCOMPARE(f.recorder->reach(), KeyboardRecorder::Reach::WholeDesktop);
        QVERIFY(f.keyboards.write(0, bytesOf(records)));
        QTRY_COMPARE(f.keys.size(), keys.size());
        QCOMPARE(f.keys, keys);
    }

    // A read may end inside a record; its start waits for the rest.
    void recordCutByAReadIsReportedWhole_data() {
        QTest::addColumn<int>("firstPart");
        QTest::newRow("a few bytes of the first record") << 10;
        QTest::newRow("one record and a half") << int(sizeof(input_event) * 3 / 2);
        QTest::newRow("all but the last byte") << int(sizeof(input_event) * 2 - 1);
    }

    void recordCutByAReadIsReportedWhole() {
        QFETCH(int, firstPart);
        Fixture f;
        QVERIFY(f.recorder->start(nullptr));
        const QByteArray bytes = bytesOf({keyRecord(KEY_ENTER, 1), keyRecord(KEY_ENTER, 0)});
        QVERIFY(f.keyboards.write(0, bytes.left(firstPart)));
        QTRY_COMPARE(f.keyboards.unread(0), 0);
        QCOMPARE(f.keys,
                 (firstPart >= int(sizeof(input_event)) ? Keys{{KEY_ENTER, true}} : Keys{}));
        QVERIFY(f.keyboards.write(0, bytes.mid(firstPart)));
        QTRY_COMPARE(f.keys.size(), 2);
        QCOMPARE(f.keys, (Keys{{KEY_ENTER, true}, {KEY_ENTER, false}}));
    }

    void everyKeyboardIsRead() {
        Fixture f(2);
        QVERIFY(f.recorder->start(nullptr));
        QVERIFY(f.keyboards.write(1, bytesOf({keyRecord(KEY_X, 1)})));
        QTRY_COMPARE(f.keys.size(), 1);
        QVERIFY(f.keyboards.write(0, bytesOf({keyRecord(KEY_Y, 1)})));
        QTRY_COMPARE(f.keys.size(), 2);
        QCOMPARE(f.keys, (Keys{{KEY_X, true}, {KEY_Y, true}}));
    }

    // An unplugged keyboard ends its own reading only; with the last one, recording has ended.
    void keyboardThatGoesAwayIsDropped() {
        Fixture f(2);
        QVERIFY(f.recorder->start(nullptr));
        ::close(f.keyboards.writeEnds[0]);
        f.keyboards.writeEnds[0] = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        QVERIFY(f.keyboards.write(1, bytesOf({keyRecord(KEY_Q, 1)})));
        QTRY_COMPARE(f.keys.size(), 1);
        QVERIFY(f.recorder->isRecording());

        ::close(f.keyboards.writeEnds[1]);
        f.keyboards.writeEnds[1] = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        QTRY_VERIFY(!f.recorder->isRecording());
        QCOMPARE(f.keys, (Keys{{KEY_Q, true}}));
    }

    void stopClosesTheKeyboardsAndRestartOpensThemOnce() {
        Fixture f;
        QVERIFY(f.recorder->start(nullptr));
        const int firstWriteEnd = ::dup(f.keyboards.writeEnds[0]);
        f.recorder->stop();
        QVERIFY(!f.recorder->isRecording());
        // The reading end is closed: nothing is left listening.
        const QByteArray press = bytesOf({keyRecord(KEY_W, 1)});
        errno = 0;
        QCOMPARE(::write(firstWriteEnd, press.constData(), press.size()), ssize_t(-1));
        QCOMPARE(errno, EPIPE);
        ::close(firstWriteEnd);

        QVERIFY(f.recorder->start(nullptr));
        QVERIFY(f.recorder->start(nullptr));
        QCOMPARE(f.keyboards.openings, 3);
        QVERIFY(f.keyboards.write(0, bytesOf({keyRecord(KEY_W, 1), keyRecord(KEY_W, 0)})));
        QTRY_COMPARE(f.keys.size(), 2);
        QCOMPARE(f.keys, (Keys{{KEY_W, true}, {KEY_W, false}}));
    }

    // A receiver that stops the recording on the first key hears no more of the same read.
    void stopInsideAReceiverEndsTheReport() {
        Fixture f;
        QVERIFY(f.recorder->start(nullptr));
        QObject::connect(f.recorder.get(), &KeyboardRecorder::key, f.recorder.get(),
                         [&f] { f.recorder->stop(); });
        QVERIFY(f.keyboards.write(
            0, bytesOf({keyRecord(KEY_E, 1), keyRecord(KEY_E, 0), keyRecord(KEY_R, 1)})));
        QTRY_COMPARE(f.keys.size(), 1);
        QVERIFY(!f.recorder->isRecording());
        QCoreApplication::processEvents();
        QCOMPARE(f.keys, (Keys{{KEY_E, true}}));
    }

    void startFailsWithTheSourcesReason() {
        Fixture f;
        f.keyboards.refusal = QStringLiteral("no permission to read the keyboards");
        QString error;
        QVERIFY(!f.recorder->start(&error));
        QCOMPARE(error, f.keyboards.refusal);
        QVERIFY(!f.recorder->isRecording());
    }

    // The device records become macro steps with the set-1 codes and extended flags the
    // firmware expects; the auto-repeat of a held key adds nothing.
    void deviceRecordsBecomeMacroSteps() {
        Fixture f;
        QStringList items;
        MacroRecorder macro(
            *f.recorder,
            [&items](const QString& a, const QString& b, const QString& c, const QString& d) {
                items << QStringList{a, b, c, d}.join(QLatin1Char(' '));
            },
            [] { return qint64(0); });
        QVERIFY(macro.startRecording());
        QVERIFY(macro.seesWholeDesktop());
        QVERIFY(f.keyboards.write(
            0, bytesOf({keyRecord(KEY_RIGHTCTRL, 1), kSync, keyRecord(KEY_RIGHTCTRL, 2), kSync,
                        keyRecord(KEY_KPENTER, 1), keyRecord(KEY_KPENTER, 0),
                        keyRecord(KEY_RIGHTCTRL, 0), keyRecord(KEY_A, 1)})));
        QTRY_COMPARE(items.size(), 9);
        QCOMPARE(items, (QStringList{"0 1 29 1", "2 0 0 0", "0 1 28 1", "2 0 0 0", "0 0 28 1",
                                     "2 0 0 0", "0 0 29 1", "2 0 0 0", "0 1 30 0"}));
    }

    // Folders without keyboards: nothing is opened, and the reason says why.
    void deviceFolderWithoutKeyboards_data() {
        QTest::addColumn<QStringList>("files");
        QTest::newRow("no input devices") << QStringList{};
        QTest::newRow("files that are no devices") << QStringList{"event0", "event7"};
    }

    void deviceFolderWithoutKeyboards() {
        QFETCH(QStringList, files);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        for (const QString& name : files) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(bytesOf({keyRecord(KEY_A, 1)})) > 0);
        }
        EvdevKeyboardDeviceSource source(folder.path());
        QString error;
        QVERIFY(source.openKeyboards(&error).empty());
        QCOMPARE(error, QStringLiteral("no keyboard found in %1").arg(folder.path()));
    }
};

QTEST_GUILESS_MAIN(EvdevKeyboardRecorderTest)
#include "tst_evdevkeyboardrecorder.moc"
