#include "ui/SystemTray.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QWidget>

namespace {

const SystemTray::MenuTexts kEnglish{QStringLiteral("Open"), QStringLiteral("Exit")};

}  // namespace

SystemTray::SystemTray(QWidget* window) : QSystemTrayIcon(window) {
    setIcon(QIcon(QStringLiteral(":/systemtray/tray_icon")));

    trayMenu = new QMenu(window);
    setContextMenu(trayMenu);
    setVisible(true);

    openAction = new QAction(kEnglish.open, this);
    exitAction = new QAction(kEnglish.exit, this);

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
    struct Row {
        const char* code;
        MenuTexts texts;
    };
    static const Row rows[] = {
        {"zh", {QStringLiteral("打开"), QStringLiteral("关闭")}},
        {"zh-TW", {QStringLiteral("打開"), QStringLiteral("關閉")}},
        {"zh-HK", {QStringLiteral("打開"), QStringLiteral("關閉")}},
        {"de-DE", {QStringLiteral("Geöffnet"), QStringLiteral("in der Nähe")}},
        {"ja", {QStringLiteral("オープン"), QStringLiteral("クローズ")}},
        {"ru", {QStringLiteral("открытым"), QStringLiteral("близко")}},
        {"ko", {QStringLiteral("열린"), QStringLiteral("가까운")}},
    };
    for (const Row& row : rows) {
        if (code == QLatin1String(row.code)) {
            return row.texts;
        }
    }
    return kEnglish;
}

void SystemTray::setMenuLanguage(const QString& code) {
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
