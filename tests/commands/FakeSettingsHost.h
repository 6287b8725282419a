/*
 * Implements the settings store, main window and desktop interfaces, plus the autostart, mouse and
 * keyboard-recording interfaces, with public in-memory fields that a test presets and then
 * inspects. Each call either reads or writes one of those fields or appends a short text line to
 * actions, so a test judges a command by the fields and the action log it leaves behind.
 * FakeSettingsHost serves all three of its interfaces from one object, and window() hands it out
 * as the window only while hasWindow is true. Failure paths are chosen through flags such as
 * saveSucceeds, writable, accepts and watchable.
 */
#pragma once

#include "commands/SettingsDesktop.h"
#include "commands/SettingsWindow.h"
#include "platform/AutostartEntry.h"
#include "platform/KeyboardRecorder.h"
#include "platform/MouseSettings.h"
#include "profiles/ClientSettings.h"

#include <QStringList>

// Stand-ins for the settings store, the main window and the desktop behind the settings commands;
// they record what they were asked to do.
class FakeSettingsHost : public ClientSettings, public SettingsWindow, public SettingsDesktop {
public:
    // Keys present here are the only ones setClientValue accepts, so a test must seed every key a
    // command may write.
    QMap<QString, QString> values;
    QString conf;
    QStringList registeredHotKeys;
    QStringList freeHotKeySequences;  // sequences setHotKey can register
    // Ordered log of window and desktop calls as short text lines, such as "hot key show=Ctrl+K"
    // or "choose 2", so a test can compare the whole sequence of side effects.
    QStringList actions;
    // Counts every saveConfText call, whether it succeeds or not.
    int saves = 0;
    bool saveSucceeds = true;
    bool hasWindow = true;
    // Returned as is by chooseFile; left empty, chooseFile returns no file.
    std::optional<QString> chosenFile;
    QList<QUrl> openedUrls;

    QMap<QString, QString> clientValues() const override { return values; }
    // Refuses a key that values does not already hold instead of adding it, so such a write
    // returns false and values stays unchanged.
    bool setClientValue(const QString& key, const QString& value) override {
        if (!values.contains(key)) {
            return false;
        }
        values[key] = value;
        return true;
    }
    QString confText() const override { return conf; }
    void setConfText(const QString& text) override { conf = text; }
    // The attempt is counted before the result is returned, so a failed save still shows up in
    // saves.
    bool saveConfText() override {
        ++saves;
        return saveSucceeds;
    }
    bool hotKeyRegistered(const QString& key) const override {
        return registeredHotKeys.contains(key);
    }
    // Logs the attempt and always unregisters key first; key is registered again only when
    // sequence is in freeHotKeySequences. So if key held a hot key and the new sequence is not
    // free, the call returns false and key ends up with no hot key at all.
    bool setHotKey(const QString& key, const QString& sequence) override {
        actions << QStringLiteral("hot key %1=%2").arg(key, sequence);
        registeredHotKeys.removeAll(key);
        if (freeHotKeySequences.contains(sequence)) {
            registeredHotKeys << key;
            return true;
        }
        return false;
    }
    void suspendHotKeys(bool suspended) override {
        actions << (suspended ? QStringLiteral("suspend hot keys")
                              : QStringLiteral("resume hot keys"));
    }
    // Logs "hide" even when no tray is shown; the return value tells the caller whether the window
    // could go to the tray.
    bool hideToTray() override {
        actions << QStringLiteral("hide");
        return trayShown;
    }
    bool showsTrayIcon() const override { return trayShown; }
    void closeApplication() override { actions << QStringLiteral("close"); }
    void restartProcessMonitor() override { actions << QStringLiteral("restart monitor"); }
    void requestUpdateCheck(bool manual) override {
        actions << (manual ? QStringLiteral("manual update check")
                           : QStringLiteral("automatic update check"));
    }
    void goBack() override { actions << QStringLiteral("back"); }
    void goForward() override { actions << QStringLiteral("forward"); }
    void loadPage(const QString& path) override { actions << QStringLiteral("load ") + path; }
    // The choice is logged as its integer value, so tests match on the enum's number.
    std::optional<QString> chooseFile(FileChoice choice) override {
        actions << QStringLiteral("choose %1").arg(int(choice));
        return chosenFile;
    }
    void openUrl(const QUrl& url) override { openedUrls << url; }
    // A fixed value, so anything that passes it on can be compared exactly.
    QString executablePath() const override { return QStringLiteral("/opt/zelk/zelk"); }

    // Whether hideToTray finds a tray to hide the window in.
    bool trayShown = true;
    // The window as the commands find it: none while hasWindow is false.
    SettingsWindow* window() { return hasWindow ? this : nullptr; }
};

// Keeps the autostart state in memory; with writable false, setEnabled fails, fills error when one
// is given, and leaves enabled and executable unchanged.
class FakeAutostartEntry : public AutostartEntry {
public:
    bool enabled = false;
    bool writable = true;
    QString executable;

    bool setEnabled(bool enable, const QString& executablePath, QString* error) override {
        if (!writable) {
            if (error) {
                *error = QStringLiteral("read-only");
            }
            return false;
        }
        // Both fields are stored only after a successful write; disabling stores the path too.
        enabled = enable;
        executable = executablePath;
        return true;
    }
    bool isEnabled() const override { return enabled; }
    QString entryPath() const override { return QStringLiteral("/fake/pravoni.desktop"); }
};

// Accepts speeds from 1 to 20, scroll line counts of zero or more and a positive double-click
// interval; outside these ranges, or while accepts is false, each setter returns false and keeps
// the old value.
class FakeMouseSettings : public MouseSettings {
public:
    // Returned as is by speed(); setting it to an empty optional makes speed() report no value.
    std::optional<int> currentSpeed = 10;
    int lines = 3;
    int interval = 400;
    bool accepts = true;  // whether the desktop applies what is asked

    bool setSpeed(int speed) override {
        if (!accepts || speed < 1 || speed > 20) {
            return false;
        }
        currentSpeed = speed;
        return true;
    }
    std::optional<int> speed() const override { return currentSpeed; }
    bool setWheelScrollLines(int count) override {
        if (!accepts || count < 0) {
            return false;
        }
        lines = count;
        return true;
    }
    bool setDoubleClickInterval(int milliseconds) override {
        if (!accepts || milliseconds <= 0) {
            return false;
        }
        interval = milliseconds;
        return true;
    }
};

// A keyboard that is watched once started; keys are pressed by the test through press().
class FakeKeyboardRecorder : public KeyboardRecorder {
public:
    FakeKeyboardRecorder() : KeyboardRecorder(nullptr) {}
    bool watchable = true;
    // What reach() reports; WholeDesktop unless a test changes it.
    Reach runsWith = Reach::WholeDesktop;
    int starts = 0;

    // Every attempt is counted, refused ones included; only a successful start sets recording, so
    // press() emits nothing after a refusal.
    bool start(QString* error) override {
        ++starts;
        if (!watchable) {
            if (error) {
                *error = QStringLiteral("no RECORD here");
            }
            return false;
        }
        m_recording = true;
        return true;
    }
    void stop() override { m_recording = false; }
    bool isRecording() const override { return m_recording; }
    Reach reach() const override { return runsWith; }
    // Emits key only while recording, so presses before start or after stop are dropped.
    void press(int linuxKeyCode, bool pressed) {
        if (m_recording) {
            emit key(linuxKeyCode, pressed);
        }
    }

private:
    bool m_recording = false;
};
