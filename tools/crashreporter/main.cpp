// CrashReporter DUMP: writes the report of a crash dump to DUMP.txt and, when a display is there,
// shows it with buttons to restart the client and to open the dump's folder.
#include "CrashReportFile.h"
#include "CrashReportWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <cstdio>
#include <memory>

namespace {

// Decided before any application object exists: QApplication aborts without a display.
bool displayAvailable() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal")) {
        return false;
    }
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
    const bool display = displayAvailable();
    std::unique_ptr<QCoreApplication> app;
    if (display) {
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: CrashReporter DUMP_FILE\n");
        return 2;
    }
    const QString dumpPath = arguments.at(1);
    const QString applicationDir = QCoreApplication::applicationDirPath();
    QString error;
    const QString report = writeCrashReport(dumpPath, applicationDir, &error);
    if (report.isEmpty()) {
        std::fprintf(stderr, "CrashReporter: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("CrashReporter: report written to %s.txt\n", qPrintable(dumpPath));
    std::fflush(stdout);
    if (!display) {
        return 0;
    }
    CrashReportWindow window(report, dumpPath, applicationDir + QStringLiteral("/zelk"));
    QObject::connect(&window, &CrashReportWindow::restartFailed, &window,
                     [&window](const QString& reason) {
                         QMessageBox::warning(&window, QStringLiteral("zelk"), reason);
                     });
    window.show();
    return app->exec();
}
