#pragma once

#include "commands/SettingsWindow.h"

#include <QObject>
#include <QString>
#include <optional>

class QWidget;

// The file dialogs the page asks for, modal to the window. Each starts in the folder of the file
// last chosen in any of them during this session, or else in the user's documents folder, or in
// the home folder when there is none.
class FileChooser final : public QObject {
    Q_OBJECT

public:
    explicit FileChooser(QWidget* window);

    // The file the user chose: an exchange file to write always ends in ".pfd", a program is
    // one the user can start (absolute path). Nothing when the dialog was cancelled.
    std::optional<QString> choose(FileChoice choice);
    // The folder the next dialog starts in.
    QString startFolder() const;

private:
    QWidget* m_window;
    QString m_lastFolder;
};
