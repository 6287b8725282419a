#pragma once

#include "commands/SettingsWindow.h"

#include <QFileDialog>

// The file dialog of one of the page's choices. It checks the chosen file before it closes, so a
// choice it refuses leaves the dialog open for another: an exchange file to write gets the
// ".pfd" extension (before the dialog asks whether to replace an existing file), and a program
// must be one the user can start.
class FileChoiceDialog final : public QFileDialog {
    Q_OBJECT

public:
    FileChoiceDialog(FileChoice choice, const QString& folder, QWidget* parent);

    // The name an exchange file is written under: with ".pfd" added unless it has it already.
    static QString withExchangeExtension(const QString& path);

    void accept() override;

private:
    // Whether the dialog may close on the file now chosen; tells the user why not.
    bool admitsChosenFile();

    FileChoice m_choice;
};
