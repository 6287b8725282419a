/*
 * Builds the tray icon and its two-entry menu, and localises the entries from a language table
 * compiled into the resources. The table is a script whose default export is a JSON array.
 * readTrayLanguages cuts that array out, parses it, and rejects the whole table if any row lacks a
 * code or its tray words. menuTexts looks a code up among each row's codes, falling back to the
 * English row and then to the built-in English words. The two slots only relay the menu actions as
 * signals.
 */
#include "ui/SystemTray.h"

#include <QAction>
#include <QFile>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QWidget>

namespace {

// The page's language table, built into the program; its exported value is JSON.
const QString kLanguageTable = QStringLiteral(":/i18n/languages");
// The leading newline means the marker only counts at the start of a line.
const QByteArray kExportMarker = QByteArrayLiteral("\nexport default");

// Only for a program built without a readable language table.
const SystemTray::MenuTexts kBuiltInEnglish{QStringLiteral("Open"), QStringLiteral("Exit")};

struct TrayLanguage {
    QStringList codes;
    SystemTray::MenuTexts texts;
};

// The table's languages with the codes the tray answers to: a language's code and tray.codes.
QList<TrayLanguage> readTrayLanguages(QString* error) {
    QFile file(kLanguageTable);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QByteArray text = file.readAll();
    const qsizetype marker = text.indexOf(kExportMarker);
    if (marker < 0) {
        *error = QStringLiteral("no default export");
        return {};
    }
    // Everything after the marker is the value; for example "...\nexport default [ ... ];" leaves
    // "[ ... ]" once trimmed and the final semicolon is dropped.
    text = text.mid(marker + kExportMarker.size()).trimmed();
    if (text.endsWith(';')) {
        text.chop(1);
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    // Both a parse error and a valid value that is not an array land here, and the message says
    // which.
    if (!document.isArray()) {
        *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                              : QStringLiteral("not a list");
        return {};
    }
    QList<TrayLanguage> languages;
    const QJsonArray rows = document.array();
    for (const QJsonValue& row : rows) {
        const QJsonObject language = row.toObject();
        const QJsonObject tray = language.value(QLatin1String("tray")).toObject();
        TrayLanguage entry;
        // The language's own code goes first, so codes.first() is what the English fallback
        // compares with "en".
        entry.codes.append(language.value(QLatin1String("code")).toString());
        const QJsonArray trayCodes = tray.value(QLatin1String("codes")).toArray();
        for (const QJsonValue& code : trayCodes) {
            entry.codes.append(code.toString());
        }
        entry.texts = {tray.value(QLatin1String("open")).toString(),
                       tray.value(QLatin1String("exit")).toString()};
        // One incomplete row discards the whole table, so the menu falls back to the built-in
        // words rather than mixing sources.
        if (entry.codes.first().isEmpty() || entry.texts.open.isEmpty() ||
            entry.texts.exit.isEmpty()) {
            *error = QStringLiteral("a language without code or tray words");
            return {};
        }
        languages.append(entry);
    }
    return languages;
}

}  // namespace

SystemTray::SystemTray(QWidget* window) : QSystemTrayIcon(window) {
    setIcon(QIcon(QStringLiteral(":/systemtray/tray_icon")));

    // The menu is parented to the window because QSystemTrayIcon is not a widget and cannot parent
    // one.
    trayMenu = new QMenu(window);
    setContextMenu(trayMenu);
    setVisible(true);

    // The tray starts with the table's English words, or with the built-in ones when the table
    // cannot be read.
    const MenuTexts english = menuTexts(QStringLiteral("en"), kBuiltInEnglish);
    openAction = new QAction(english.open, this);
    exitAction = new QAction(english.exit, this);

    trayMenu->addAction(openAction);
    trayMenu->addSeparator();
    trayMenu->addAction(exitAction);
    setContextMenu(trayMenu);

    connect(openAction, &QAction::triggered, this, &SystemTray::doshowWidget);
    connect(exitAction, &QAction::triggered, this, &SystemTray::docloseApp);
}

SystemTray::~SystemTray() {
    delete trayMenu;
    delete openAction;
    delete exitAction;
}

SystemTray::MenuTexts SystemTray::menuTexts(const QString& code, const MenuTexts& current) {
    if (code.isEmpty()) {
        return current;
    }
    QString error;
    const QList<TrayLanguage> languages = readTrayLanguages(&error);
    if (languages.isEmpty()) {
        qWarning("The language table %s cannot be read: %s", qPrintable(kLanguageTable),
                 qPrintable(error));
        return kBuiltInEnglish;
    }
    const TrayLanguage* english = nullptr;
    for (const TrayLanguage& language : languages) {
        // The first row listing the code wins, even when it comes after the English row.
        if (language.codes.contains(code)) {
            return language.texts;
        }
        if (language.codes.first() == QLatin1String("en")) {
            english = &language;
        }
    }
    // An unknown code gives the English row: for example "xx" with rows "en" and "de" returns the
    // "en" texts.
    return english ? english->texts : kBuiltInEnglish;
}

void SystemTray::setMenuLanguage(const QString& code) {
    // The current texts are passed in so that an empty code leaves both entries unchanged.
    const MenuTexts texts = menuTexts(code, {openAction->text(), exitAction->text()});
    openAction->setText(texts.open);
    exitAction->setText(texts.exit);
}

void SystemTray::doshowWidget() {
    emit showWidget();
}

void SystemTray::docloseApp() {
    emit closeApp();
}
