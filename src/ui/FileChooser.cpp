#include "ui/FileChooser.h"

#include "base/WebLog.h"
#include "platform/ProgramFile.h"
#include "ui/FileChoiceDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>

namespace {

const QString kLogTag = QStringLiteral("pspecific_wnd");

bool isFolder(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

}  // namespace

FileChooser::FileChooser(QWidget* window) : QObject(window), m_window(window) {}

QString FileChooser::startFolder() const {
    if (isFolder(m_lastFolder)) {
        return m_lastFolder;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return isFolder(documents) ? documents : QDir::homePath();
}

std::optional<QString> FileChooser::choose(FileChoice choice) {
    // The window, and with it this object and the dialog, may be deleted while the dialog runs
    // its own event loop.
    const QPointer<FileChooser> alive(this);
    const QPointer<FileChoiceDialog> dialog(new FileChoiceDialog(choice, startFolder(), m_window));
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!alive || !dialog) {
        return std::nullopt;
    }
    const QStringList files = dialog->selectedFiles();
    delete dialog.data();
    if (!accepted || files.isEmpty() || files.first().isEmpty()) {
        return std::nullopt;
    }
    QString path = files.first();
    // The dialog's own checks do not run where the desktop shows a dialog of its own.
    switch (choice) {
        case FileChoice::SaveExchangeFile:
            path = FileChoiceDialog::withExchangeExtension(path);
            break;
        case FileChoice::OpenExchangeFile:
            break;
        case FileChoice::OpenProgram: {
            QString why;
            if (!isStartableProgram(path, &why)) {
                ZELK_WEB_LOG(kLogTag, QStringLiteral("refused as a program: %1").arg(why));
                return std::nullopt;
            }
            path = QFileInfo(path).absoluteFilePath();
            break;
        }
    }
    m_lastFolder = QFileInfo(path).absolutePath();
    return path;
}
