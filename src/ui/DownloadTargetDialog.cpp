/*
 * Shows a parentless save dialog titled "Save File" at the suggested path.
 */
#include "ui/DownloadTargetDialog.h"

#include <QFileDialog>

QString askDownloadTarget(const QString& suggestedPath) {
    return QFileDialog::getSaveFileName(nullptr, QStringLiteral("Save File"), suggestedPath);
}
