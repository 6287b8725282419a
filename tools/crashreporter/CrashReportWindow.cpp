/*
 * The window that appears after a crash. It shows the report, which has already been written,
 * read-only and in a fixed-width font. It can open the dump's folder with the desktop's handler
 * for folders, and it can start the client again as a detached process. If the restart fails,
 * restartFailed is emitted and the window stays open; if it succeeds, the window closes.
 */
#include "CrashReportWindow.h"

#include "platform/DetachedProgramStart.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

CrashReportWindow::CrashReportWindow(const QString& report, const QString& dumpPath,
                                     const QString& clientExecutable, QWidget* parent)
    : QWidget(parent), m_dumpPath(dumpPath), m_clientExecutable(clientExecutable) {
    setWindowTitle(QStringLiteral("zelk crash report"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("zelk has stopped unexpectedly. A report of the "
                                                "crash has been saved beside the crash dump."),
                                 this));
    auto* text = new QPlainTextEdit(report, this);
    text->setReadOnly(true);
    // Without wrapping and with a fixed-width font, the report's columns and long lines stay
    // aligned; wide lines scroll sideways instead.
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(text);

    auto* buttons = new QHBoxLayout;
    m_openFolder = new QPushButton(QStringLiteral("Open dump folder"), this);
    m_restart = new QPushButton(QStringLiteral("Restart zelk"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    buttons->addWidget(m_openFolder);
    buttons->addStretch();
    buttons->addWidget(m_restart);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // As the default button, Restart is what pressing Enter in the window triggers.
    m_restart->setDefault(true);

    connect(m_restart, &QPushButton::clicked, this, &CrashReportWindow::restartClient);
    connect(m_openFolder, &QPushButton::clicked, this, &CrashReportWindow::openDumpFolder);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    resize(720, 480);
}

void CrashReportWindow::restartClient() {
    QString error;
    // The client is started with no arguments, and its working directory is the directory that
    // holds the executable.
    if (!startDetachedProgram(m_clientExecutable, {}, QFileInfo(m_clientExecutable).absolutePath(),
                              false, &error)) {
        emit restartFailed(error);
        return;
    }
    close();
}

void CrashReportWindow::openDumpFolder() {
    // Opens the directory that contains the dump, not the dump file itself.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(m_dumpPath).absolutePath()));
}
