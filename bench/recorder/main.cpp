// Cost of recording keystrokes: the time from a key handed to the X server (XTEST, as any
// program typing would) to its "macroItem" key step on the GUI thread, and the time the same
// keystroke takes to reach the focused window of another X client without recording, with
// recording, and with recording while the recorder's thread is kept from reading until the
// window has the key (which leaves only the X server's own share of the cost). Built with the
// project, run by scripts/bench under xvfb-run, never by the tests.
#include "FocusedWindow.h"
#include "KeyInjector.h"
#include "SampleStats.h"
#include "SteadyClock.h"
#include "automation/MacroRecorder.h"
#include "platform/KeyboardRecorder.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

namespace {

// 10 blocks of 100 keys give 1000 kept presses for each mode.
constexpr int kBlocks = 10;
constexpr int kKeysPerBlock = 100;
// Warm-up keys are typed in every mode but never stored.
constexpr int kWarmUpKeys = 50;
// Each single wait, for the key step or for the window, has this limit.
constexpr std::chrono::milliseconds kTimeout(2000);

enum class Mode {
    NotRecording,
    Recording,
    // Recording, but the GUI thread waits for the window before it reads the recorded key.
    RecordingReadLater,
};

// Prints a minus b for the median, p99 and mean, in microseconds.
void printDifference(const char* label, const SampleStats& a, const SampleStats& b) {
    std::printf("  %-52s %+9.1f %+9.1f %+9.1f\n", label, a.median - b.median, a.p99 - b.p99,
                a.mean - b.mean);
}

void printRow(const char* label, const SampleStats& stats) {
    std::printf("  %-52s %9.1f %9.1f %9.1f %6d\n", label, stats.median, stats.p99, stats.mean,
                stats.count);
}

class RecorderBench {
public:
    // m_keyboard is declared before m_recorder, so it exists when the recorder is given a
    // reference to it, and it is destroyed after the recorder. The callback passes on only the
    // kind.
    RecorderBench()
        : m_keyboard(KeyboardRecorder::create()),
          m_recorder(*m_keyboard, [this](const QString& kind, const QString&, const QString&,
                                         const QString&) { onItem(kind); }) {}

    int run() {
        if (!m_injector.isReady() || !m_window.isReady()) {
            std::fprintf(stderr, "bench_recorder: needs an X display with XTEST\n");
            return 1;
        }
        m_keycode = m_injector.keycode("a");
        if (m_keycode == 0) {
            std::fprintf(stderr, "bench_recorder: the keymap has no key for \"a\"\n");
            return 1;
        }
        // Each mode is warmed up once, in turn, before any key is kept.
        const Mode modes[] = {Mode::NotRecording, Mode::Recording, Mode::RecordingReadLater};
        for (const Mode mode : modes) {
            if (!typeKeys(kWarmUpKeys, mode, false)) {
                return 1;
            }
        }
        // Alternating blocks, so every way sees the same machine load.
        for (int block = 0; block < kBlocks; ++block) {
            for (const Mode mode : modes) {
                if (!typeKeys(kKeysPerBlock, mode, true)) {
                    return 1;
                }
            }
        }
        report();
        return 0;
    }

private:
    struct Timings {
        std::vector<double> toKeyStepPress;
        std::vector<double> toKeyStepRelease;
        std::vector<double> toWindowNotRecording;
        std::vector<double> toWindowRecording;
        std::vector<double> toWindowRecordingReadLater;
    };

    void onItem(const QString& kind) {
        if (kind != QLatin1String("0")) {
            return;  // a delay step; the key step follows at once
        }
        // The time is taken on the GUI thread when the step is delivered, not when the key was
        // injected.
        m_keyStepAt = steadyNanoseconds();
        if (m_waiting) {
            m_waiting->quit();
        }
    }

    bool waitForKeyStep() {
        // m_keyStepAt is reset to -1 before every send; if the step is already in, no event loop
        // is needed. Otherwise the loop ends on onItem's quit or at the timeout.
        if (m_keyStepAt < 0) {
            QEventLoop loop;
            m_waiting = &loop;
            // Because the loop is the timer's context, a timer left over after loop is destroyed
            // never fires.
            QTimer::singleShot(kTimeout, &loop, &QEventLoop::quit);
            loop.exec();
            m_waiting = nullptr;
        }
        return m_keyStepAt >= 0;
    }

    bool waitForWindow(bool pressed, qint64 sentAt, std::vector<double>* samples) {
        // Blocks the GUI thread until the window has the key. In the read-later mode this keeps
        // the recorded key unread until then.
        const std::optional<qint64> arrivedAt = m_window.takeArrival(m_keycode, pressed, kTimeout);
        if (!arrivedAt) {
            std::fprintf(stderr, "bench_recorder: the focused window got no key\n");
            return false;
        }
        if (samples) {
            // The arrival was stamped by the window's own thread, so the order of the waits in
            // typeKey does not shift this sample.
            samples->push_back(static_cast<double>(*arrivedAt - sentAt) / 1000.0);
        }
        return true;
    }

    bool waitForRecorder(bool pressed, qint64 sentAt, bool keep) {
        if (!waitForKeyStep()) {
            std::fprintf(stderr, "bench_recorder: no key step within the time limit\n");
            return false;
        }
        if (keep) {
            (pressed ? m_timings.toKeyStepPress : m_timings.toKeyStepRelease)
                .push_back(static_cast<double>(m_keyStepAt - sentAt) / 1000.0);
        }
        return true;
    }

    // One press and release; latencies in µs go to the timings when keep is set (the window's
    // for the press only).
    bool typeKey(Mode mode, bool keep) {
        for (const bool pressed : {true, false}) {
            // Reset before every send, so a step from the previous key is never taken as this one.
            m_keyStepAt = -1;
            const qint64 sentAt = m_injector.send(m_keycode, pressed);
            if (sentAt < 0) {
                std::fprintf(stderr, "bench_recorder: XTEST refused a key\n");
                return false;
            }
            // Releases are still awaited, so the next key starts only after the last one has fully
            // reached the window.
            const bool keepWindow = keep && pressed;
            bool done = false;
            switch (mode) {
                case Mode::NotRecording:
                    done = waitForWindow(pressed, sentAt,
                                         keepWindow ? &m_timings.toWindowNotRecording : nullptr);
                    break;
                case Mode::Recording:
                    done = waitForRecorder(pressed, sentAt, keep) &&
                           waitForWindow(pressed, sentAt,
                                         keepWindow ? &m_timings.toWindowRecording : nullptr);
                    break;
                case Mode::RecordingReadLater:
                    done = waitForWindow(
                               pressed, sentAt,
                               keepWindow ? &m_timings.toWindowRecordingReadLater : nullptr) &&
                           waitForRecorder(pressed, sentAt, false);
                    break;
            }
            if (!done) {
                return false;
            }
        }
        return true;
    }

    bool typeKeys(int count, Mode mode, bool keep) {
        const bool recording = mode != Mode::NotRecording;
        // Recording starts afresh for each batch and is stopped after it, even when a key failed.
        if (recording && !m_recorder.startRecording()) {
            std::fprintf(stderr, "bench_recorder: recording did not start\n");
            return false;
        }
        bool typed = true;
        // Stops at the first key that fails.
        for (int i = 0; i < count && typed; ++i) {
            typed = typeKey(mode, keep);
        }
        if (recording) {
            m_recorder.stopRecording();
        }
        return typed;
    }

    void report() const {
        std::printf("bench_recorder: keys injected with XTEST on the benchmark's own connection\n");
        std::printf(
            "  %d keys each way, in %d alternating blocks, after %d warm-up keys each way\n",
            kBlocks * kKeysPerBlock, kBlocks, kWarmUpKeys);
        std::printf("  %-52s %9s %9s %9s %6s  [µs]\n", "", "median", "p99", "mean", "N");
        printRow("injection -> \"macroItem\" key step, press",
                 SampleStats::of(m_timings.toKeyStepPress));
        printRow("injection -> \"macroItem\" key step, release",
                 SampleStats::of(m_timings.toKeyStepRelease));
        const SampleStats idle = SampleStats::of(m_timings.toWindowNotRecording);
        const SampleStats recording = SampleStats::of(m_timings.toWindowRecording);
        const SampleStats readLater = SampleStats::of(m_timings.toWindowRecordingReadLater);
        printRow("injection -> focused window, not recording", idle);
        printRow("injection -> focused window, recording", recording);
        printRow("injection -> focused window, recording, read later", readLater);
        // These differences are the cost recording adds to the window's latency.
        printDifference("recording minus not recording", recording, idle);
        printDifference("recording, read later, minus not recording", readLater, idle);
    }

    KeyInjector m_injector;
    FocusedWindow m_window;
    std::unique_ptr<KeyboardRecorder> m_keyboard;
    MacroRecorder m_recorder;
    unsigned m_keycode = 0;
    // -1 means no key step since the last send.
    qint64 m_keyStepAt = -1;
    // Non-null only while waitForKeyStep runs its loop, so onItem quits nothing otherwise.
    QEventLoop* m_waiting = nullptr;
    Timings m_timings;
};

}  // namespace

int main(int argc, char** argv) {
    // The event loops run in waitForKeyStep need this application object to exist.
    QGuiApplication application(argc, argv);
    RecorderBench bench;
    return bench.run();
}
