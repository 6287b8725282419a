#include "ui/FileChoiceDialog.h"

#include "platform/ProgramFile.h"

#include <QFileInfo>
#include <QMessageBox>

namespace {

const QString kSaveCaption = QStringLiteral("SaveFileDialog");
const QString kOpenCaption = QStringLiteral("OpenFileDialog");
const QString kExchangeFilter = QStringLiteral("pfd(*.pfd)");
const QString kExchangeExtension = QStringLiteral("pfd");

QString captionFor(FileChoice choice) {
    return choice == FileChoice::SaveExchangeFile ? kSaveCaption : kOpenCaption;
}

// Any file may be a program: Linux programs carry no extension.
QString filterFor(FileChoice choice) {
    return choice == FileChoice::OpenProgram ? QString() : kExchangeFilter;
}

}  // namespace

FileChoiceDialog::FileChoiceDialog(FileChoice choice, const QString& folder, QWidget* parent)
    : QFileDialog(parent, captionFor(choice), folder, filterFor(choice)), m_choice(choice) {
    if (choice == FileChoice::SaveExchangeFile) {
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
    } else {
        setAcceptMode(QFileDialog::AcceptOpen);
        setFileMode(QFileDialog::ExistingFile);
    }
}

QString FileChoiceDialog::withExchangeExtension(const QString& path) {
    // The open dialog's filter matches the extension in any letter case.
    if (QFileInfo(path).suffix().compare(kExchangeExtension, Qt::CaseInsensitive) == 0) {
        return path;
    }
    return path + (path.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")) +
           kExchangeExtension;
}

void FileChoiceDialog::accept() {
    if (admitsChosenFile()) {
        QFileDialog::accept();
    }
}

bool FileChoiceDialog::admitsChosenFile() {
    const QStringList files = selectedFiles();
    if (files.size() != 1 || QFileInfo(files.first()).isDir()) {
        return true;  // the dialog itself opens a folder, or says what is wrong
    }
    const QString file = files.first();
    switch (m_choice) {
        case FileChoice::SaveExchangeFile: {
            const QString named = withExchangeExtension(file);
            if (named != file) {
                // The name field takes a new name only while it has no focus.
                setFocus();
                selectFile(named);
            }
            return true;
        }
        case FileChoice::OpenExchangeFile:
            return true;
        case FileChoice::OpenProgram:
            // A file that is missing is the dialog's to report.
            if (!QFileInfo(file).isFile() || isStartableProgram(file)) {
                return true;
            }
            QMessageBox::warning(this, windowTitle(),
                                 tr("%1\nis not a program.\nPlease choose a program file.")
                                     .arg(QFileInfo(file).fileName()));
            return false;
    }
    return true;
}
