/*
 * Carries out the page's settings commands, found by name in a static table. It reads and writes
 * client settings in memory and in conf.xml, registers hot keys, changes mouse settings, and turns
 * on autostart. It also opens file dialogs, navigates the page, opens URLs, asks for an update
 * check and drives macro recording. The window is fetched through m_window() at each use and may
 * be absent, in which case window actions are skipped. Replies are a success text, a failure text,
 * or no answer at all, as for a cancelled dialog, loadurl, a flush of conf text that does not
 * parse, or a window missing for confChanged.
 */
#include "commands/SettingsCommands.h"

#include "automation/MacroRecorder.h"
#include "base/LogCategories.h"
#include "commands/SettingsDesktop.h"
#include "commands/SettingsWindow.h"
#include "platform/AutostartEntry.h"
#include "platform/MouseSettings.h"
#include "profiles/ClientConfFile.h"
#include "profiles/ClientSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The two settings that are hot keys. Their values are also given to the window, and getConf adds
// the registration flag to them.
const QString kHotKeyKeys[] = {QStringLiteral("showConf"), QStringLiteral("testTool")};

bool isHotKeyKey(const QString& key) {
    return key == kHotKeyKeys[0] || key == kHotKeyKeys[1];
}

// The registration flag as one character of code 1 or 0 (not the digit).
QString flagCharacter(bool registered) {
    return QString(QChar(registered ? 1 : 0));
}

QString member(const QVariantMap& members, const char* name) {
    return members.value(QLatin1String(name)).toString();
}

// A member as the page's integers are read: leading blanks and a sign allowed, anything that is
// no whole number is nothing.
std::optional<int> integerMember(const QVariantMap& members, const char* name) {
    bool ok = false;
    // trimmed removes surrounding blanks, so " 12 " gives 12. toInt refuses text that is not a
    // whole base-10 number in int range, so "1.5" and "12px" give nothing.
    const int value = member(members, name).trimmed().toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

CommandReply outcome(bool applied, const char* command) {
    // For "modifyMouseSpeed", the page gets "modifyMouseSpeed success" or "modifyMouseSpeed
    // failed".
    const QString name = QString::fromLatin1(command);
    return applied ? CommandReply::success(name + QStringLiteral(" success"))
                   : CommandReply::failure(name + QStringLiteral(" failed"));
}

// Nothing without a window to show the dialog on.
std::optional<QString> chooseFile(SettingsWindow* window, FileChoice choice) {
    return window ? window->chooseFile(choice) : std::nullopt;
}

CommandReply chosenFile(const std::optional<QString>& path) {
    // A cancelled dialog is never answered.
    return path ? CommandReply::success(*path) : CommandReply::none();
}

}  // namespace

const QVector<CommandEntry<SettingsCommands>>& SettingsCommands::commands() {
    // Built once, on the first call, and shared by every later call. Commands that read no members
    // list none.
    static const QVector<CommandEntry<SettingsCommands>> table = {
        {QStringLiteral("getConf"), {}, &SettingsCommands::getConf},
        {QStringLiteral("setConf"), {"confKey", "confValue"}, &SettingsCommands::setConf},
        {QStringLiteral("closeApp"), {}, &SettingsCommands::closeApp},
        {QStringLiteral("confChanged"), {}, &SettingsCommands::confChanged},
        {QStringLiteral("checkUpdate"), {}, &SettingsCommands::checkUpdate},
        {QStringLiteral("goback"), {}, &SettingsCommands::goback},
        {QStringLiteral("goforward"), {}, &SettingsCommands::goforward},
        {QStringLiteral("loadurl"), {"url"}, &SettingsCommands::loadurl},
        {QStringLiteral("modifyMouseSpeed"), {"speednum"}, &SettingsCommands::modifyMouseSpeed},
        {QStringLiteral("modifyMouseScrollLines"),
         {"linenum"},
         &SettingsCommands::modifyMouseScrollLines},
        {QStringLiteral("modifyMouseDoubleClick"),
         {"position"},
         &SettingsCommands::modifyMouseDoubleClick},
        {QStringLiteral("saveFileDialog"), {}, &SettingsCommands::saveFileDialog},
        {QStringLiteral("openFileDialog"), {}, &SettingsCommands::openFileDialog},
        {QStringLiteral("openFileDialogExe"), {}, &SettingsCommands::openFileDialogExe},
        {QStringLiteral("openUrl"), {"url"}, &SettingsCommands::openUrl},
        {QStringLiteral("startRecord"), {}, &SettingsCommands::startRecord},
        {QStringLiteral("stopRecord"), {}, &SettingsCommands::stopRecord},
        {QStringLiteral("recordScope"), {}, &SettingsCommands::recordScope},
        {QStringLiteral("trayIconShown"), {}, &SettingsCommands::trayIconShown},
        // While the page's hot-key field has the keyboard, a grabbed key would never reach it.
        {QStringLiteral("suspendHotKeys"), {"suspend"}, &SettingsCommands::suspendHotKeys},
    };
    return table;
}

std::optional<int> SettingsCommands::doubleClickInterval(int position) {
    // Each position step shortens the interval by 70, starting from 970. Position 0 gives 970, 3
    // gives 760 and 11 gives 200. Positions outside 0 to 11 give nothing, so the command fails.
    if (position < 0 || position > 11) {
        return std::nullopt;
    }
    return 970 - 70 * position;
}

CommandReply SettingsCommands::getConf(const QVariantMap& members) {
    Q_UNUSED(members);
    // An empty map is answered as a missing conf.xml, and no partial settings are sent.
    const QMap<QString, QString> values = m_settings.clientValues();
    if (values.isEmpty()) {
        return CommandReply::failure(QStringLiteral("cant find conf.xml"));
    }
    const SettingsWindow* window = m_window();
    QJsonObject settings;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        QString value = it.value();
        if (isHotKeyKey(it.key())) {
            // A hot-key value V becomes V, a comma and the flag character. The flag is code 1 only
            // when a window exists and reports the key as registered.
            value += QLatin1Char(',') + flagCharacter(window && window->hotKeyRegistered(it.key()));
        }
        settings.insert(it.key(), value);
    }
    // The page receives a compact JSON array holding one object, with every setting as a string
    // member.
    return CommandReply::success(
        QString::fromUtf8(QJsonDocument(QJsonArray{settings}).toJson(QJsonDocument::Compact)));
}

CommandReply SettingsCommands::setConf(const QVariantMap& members) {
    const QString key = member(members, "confKey");
    const QString value = member(members, "confValue");
    // The side effects come first and act even for a key conf.xml lacks.
    if (key == QLatin1String("autoStart")) {
        QString error;
        // Only the exact text "true" turns autostart on; any other value turns it off.
        if (!m_autostart.setEnabled(value == QLatin1String("true"), m_desktop.executablePath(),
                                    &error)) {
            // As the desktop would: the entry stays as it was and the page is not told.
            qCWarning(lcCommands) << "autostart entry unchanged:" << error;
        }
    }
    bool registered = false;
    if (isHotKeyKey(key)) {
        SettingsWindow* window = m_window();
        // The key is registered before the value is stored, and the result is kept for the reply.
        // A missing window counts as not registered, but the value is still saved.
        registered = window && window->setHotKey(key, value);
    }
    // Once this succeeds, the new value is in memory, whatever happens to conf.xml below.
    if (!m_settings.setClientValue(key, value)) {
        return CommandReply::failure(QStringLiteral("can't find conf name"));
    }
    // The current conf text is the base, so every other setting in it is kept and only this key
    // changes.
    const std::optional<QString> text =
        ClientConfFile::withSetting(m_settings.confText(), key, value);
    if (!text) {
        qCWarning(lcCommands) << "conf.xml text does not parse; the setting stays in memory";
        return CommandReply::none();
    }
    m_settings.setConfText(*text);
    if (!m_settings.saveConfText()) {
        // The setting would be gone at the next start: the page must not be told it was kept.
        return CommandReply::failure(QStringLiteral("can't write conf.xml"));
    }
    if (isHotKeyKey(key)) {
        // Hot keys answer only with the flag character, so the page learns whether the key could
        // be registered even though the value was saved.
        return CommandReply::success(flagCharacter(registered));
    }
    return CommandReply::success(QStringLiteral("modify conf sucess"));
}

CommandReply SettingsCommands::closeApp(const QVariantMap& members) {
    Q_UNUSED(members);
    const QMap<QString, QString> values = m_settings.clientValues();
    // Without a closeFunc setting nothing is done, but the page is still told success. Any value
    // other than "closeapp" hides the window to the tray.
    const auto closeFunc = values.constFind(QStringLiteral("closeFunc"));
    if (closeFunc != values.constEnd()) {
        if (closeFunc.value() == QLatin1String("closeapp")) {
            m_desktop.closeApplication();
        } else {
            // Without a tray icon the window is minimised; the page asks trayIconShown to say why.
            if (SettingsWindow* window = m_window()) {
                window->hideToTray();
            }
        }
    }
    return CommandReply::success(QStringLiteral("modify conf sucess"));
}

CommandReply SettingsCommands::confChanged(const QVariantMap& members) {
    Q_UNUSED(members);
    SettingsWindow* window = m_window();
    if (!window) {
        return CommandReply::none();
    }
    // Reached only when a window exists; without one the page gets no answer.
    window->restartProcessMonitor();
    return CommandReply::success(QStringLiteral("confChanged"));
}

CommandReply SettingsCommands::checkUpdate(const QVariantMap& members) {
    Q_UNUSED(members);
    m_desktop.requestUpdateCheck(true);
    return CommandReply::success(QStringLiteral("checkUpdate success"));
}

CommandReply SettingsCommands::goback(const QVariantMap& members) {
    Q_UNUSED(members);
    if (SettingsWindow* window = m_window()) {
        window->goBack();
    }
    return CommandReply::success(QStringLiteral("goback"));
}

CommandReply SettingsCommands::goforward(const QVariantMap& members) {
    Q_UNUSED(members);
    if (SettingsWindow* window = m_window()) {
        window->goForward();
    }
    return CommandReply::success(QStringLiteral("goforward"));
}

CommandReply SettingsCommands::loadurl(const QVariantMap& members) {
    if (SettingsWindow* window = m_window()) {
        // No answer is sent, whether or not a window exists.
        window->loadPage(member(members, "url"));
    }
    return CommandReply::none();
}

CommandReply SettingsCommands::modifyMouseSpeed(const QVariantMap& members) {
    const std::optional<int> speed = integerMember(members, "speednum");
    // The mouse setter runs only for a whole number. A non-number and a value the setter refuses
    // both give the failed text.
    return outcome(speed && m_mouse.setSpeed(*speed), "modifyMouseSpeed");
}

CommandReply SettingsCommands::modifyMouseScrollLines(const QVariantMap& members) {
    const std::optional<int> lines = integerMember(members, "linenum");
    return outcome(lines && m_mouse.setWheelScrollLines(*lines), "modifyMouseScrollLines");
}

CommandReply SettingsCommands::modifyMouseDoubleClick(const QVariantMap& members) {
    const std::optional<int> position = integerMember(members, "position");
    // A position outside 0 to 11 never reaches the mouse settings.
    const std::optional<int> interval = position ? doubleClickInterval(*position) : std::nullopt;
    return outcome(interval && m_mouse.setDoubleClickInterval(*interval), "modifyMouseDoubleClick");
}

CommandReply SettingsCommands::saveFileDialog(const QVariantMap& members) {
    Q_UNUSED(members);
    // Answers with the chosen path, or with nothing when the dialog is cancelled or there is no
    // window.
    return chosenFile(chooseFile(m_window(), FileChoice::SaveExchangeFile));
}

CommandReply SettingsCommands::openFileDialog(const QVariantMap& members) {
    Q_UNUSED(members);
    return chosenFile(chooseFile(m_window(), FileChoice::OpenExchangeFile));
}

CommandReply SettingsCommands::openFileDialogExe(const QVariantMap& members) {
    Q_UNUSED(members);
    return chosenFile(chooseFile(m_window(), FileChoice::OpenProgram));
}

CommandReply SettingsCommands::openUrl(const QVariantMap& members) {
    // TolerantMode accepts loosely written URLs. The success answer does not depend on whether the
    // URL could be opened.
    m_desktop.openUrl(QUrl(member(members, "url"), QUrl::TolerantMode));
    return CommandReply::success(QStringLiteral("open successed"));
}

CommandReply SettingsCommands::startRecord(const QVariantMap& members) {
    Q_UNUSED(members);
    // The recorder logs why nothing can be recorded; the page is told it failed.
    if (!m_recorder.startRecording()) {
        return CommandReply::failure(QStringLiteral("startRecord failed"));
    }
    return CommandReply::success(QStringLiteral("startRecord success!"));
}

CommandReply SettingsCommands::stopRecord(const QVariantMap& members) {
    Q_UNUSED(members);
    // The result of stopping is not checked; the page is always told success.
    m_recorder.stopRecording();
    return CommandReply::success(QStringLiteral("stopRecord success"));
}

// "desktop" when the recording sees the keys typed in any program, "window" when it sees only
// those typed into the client's own windows.
CommandReply SettingsCommands::recordScope(const QVariantMap& members) {
    Q_UNUSED(members);
    return CommandReply::success(m_recorder.seesWholeDesktop() ? QStringLiteral("desktop")
                                                               : QStringLiteral("window"));
}

// "true" when the desktop shows the tray icon, so that closing to the tray keeps the window
// reachable; "false" when the close button minimises instead (or there is no window yet).
CommandReply SettingsCommands::trayIconShown(const QVariantMap& members) {
    Q_UNUSED(members);
    const SettingsWindow* window = m_window();
    return CommandReply::success(window && window->showsTrayIcon() ? QStringLiteral("true")
                                                                   : QStringLiteral("false"));
}

CommandReply SettingsCommands::suspendHotKeys(const QVariantMap& members) {
    const QString suspend = members.value(QStringLiteral("suspend")).toString();
    // Only the exact texts "true" and "false" are accepted. Anything else fails before the window
    // is touched.
    if (suspend != QLatin1String("true") && suspend != QLatin1String("false")) {
        return CommandReply::failure(QStringLiteral("suspendHotKeys failed"));
    }
    SettingsWindow* window = m_window();
    if (window) {
        window->suspendHotKeys(suspend == QLatin1String("true"));
    }
    // With a valid value but no window, the answer is failure, since nothing was suspended.
    return outcome(window != nullptr, "suspendHotKeys");
}
