#pragma once

#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

class QAction;
class QMenu;
class QWidget;

// The notification-area icon that keeps the program reachable while the main window is hidden.
// Its context menu offers "open" and "exit"; the window reacts to the two signals and to clicks
// (the inherited activated()).
class SystemTray : public QSystemTrayIcon {
    Q_OBJECT

public:
    struct MenuTexts {
        QString open;
        QString exit;
    };

    // The menu belongs to `window` as its Qt parent but is deleted by the tray.
    explicit SystemTray(QWidget* window);
    ~SystemTray() override;

    // The entry texts for a "language" setting, from the page's language table built into the
    // program. An empty code keeps `current`; an unknown one gives the English texts. Codes are
    // compared exactly ("zh-hk" is not "zh-HK").
    static MenuTexts menuTexts(const QString& code, const MenuTexts& current);

    // Applies menuTexts() to the two entries.
    void setMenuLanguage(const QString& code);

signals:
    void showWidget();
    void closeApp();

public slots:
    void doshowWidget();
    void docloseApp();

private:
    // Parented to the window, so the window could delete it first: hence the guarded pointer.
    QPointer<QMenu> trayMenu;
    QAction* openAction = nullptr;
    QAction* exitAction = nullptr;
};
