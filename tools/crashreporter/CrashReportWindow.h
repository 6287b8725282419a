#pragma once

#include <QString>
#include <QWidget>

class QPushButton;

// Shows a crash report with a way back into the client and to the dump's folder.
class CrashReportWindow : public QWidget {
    Q_OBJECT
public:
    CrashReportWindow(const QString& report, const QString& dumpPath,
                      const QString& clientExecutable, QWidget* parent = nullptr);

    QPushButton* restartButton() const { return m_restart; }
    QPushButton* openFolderButton() const { return m_openFolder; }

signals:
    // The client could not be started again (the reason); the window stays open.
    void restartFailed(const QString& reason);

private:
    void restartClient();
    void openDumpFolder();

    QString m_dumpPath;
    QString m_clientExecutable;
    QPushButton* m_restart = nullptr;
    QPushButton* m_openFolder = nullptr;
};
