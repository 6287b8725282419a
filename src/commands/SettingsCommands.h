#pragma once

#include "commands/CommandTable.h"

#include <functional>

class AutostartEntry;
class ClientSettings;
class MacroRecorder;
class MouseSettings;
class SettingsDesktop;
class SettingsWindow;

// The page's commands for the client settings, the desktop's mouse settings, the browser history,
// file dialogs and the program itself.
class SettingsCommands {
public:
    // The main window there is now; null before it is made and after it has gone.
    using WindowLookup = std::function<SettingsWindow*()>;

    SettingsCommands(ClientSettings& settings, WindowLookup window, SettingsDesktop& desktop,
                     AutostartEntry& autostart, MouseSettings& mouse, MacroRecorder& recorder)
        : m_settings(settings),
          m_window(std::move(window)),
          m_desktop(desktop),
          m_autostart(autostart),
          m_mouse(mouse),
          m_recorder(recorder) {}

    static const QVector<CommandEntry<SettingsCommands>>& commands();
    // The double-click time in ms of a position 0..11 of the page's slider; nothing outside.
    static std::optional<int> doubleClickInterval(int position);

    CommandReply getConf(const QVariantMap& members);
    CommandReply setConf(const QVariantMap& members);
    CommandReply closeApp(const QVariantMap& members);
    CommandReply confChanged(const QVariantMap& members);
    CommandReply checkUpdate(const QVariantMap& members);
    CommandReply goback(const QVariantMap& members);
    CommandReply goforward(const QVariantMap& members);
    CommandReply loadurl(const QVariantMap& members);
    CommandReply modifyMouseSpeed(const QVariantMap& members);
    CommandReply modifyMouseScrollLines(const QVariantMap& members);
    CommandReply modifyMouseDoubleClick(const QVariantMap& members);
    CommandReply saveFileDialog(const QVariantMap& members);
    CommandReply openFileDialog(const QVariantMap& members);
    CommandReply openFileDialogExe(const QVariantMap& members);
    CommandReply openUrl(const QVariantMap& members);
    CommandReply startRecord(const QVariantMap& members);
    CommandReply stopRecord(const QVariantMap& members);
    CommandReply recordScope(const QVariantMap& members);
    CommandReply trayIconShown(const QVariantMap& members);
    CommandReply suspendHotKeys(const QVariantMap& members);

private:
    ClientSettings& m_settings;
    WindowLookup m_window;
    SettingsDesktop& m_desktop;
    AutostartEntry& m_autostart;
    MouseSettings& m_mouse;
    MacroRecorder& m_recorder;
};
