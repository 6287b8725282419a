// Every way out of the real client ends its process: the page's "closeApp", the tray's Exit and
// SIGTERM, with and without a tray host (trayer) and a window manager (openbox) on the display,
// and SIGTERM even when the device library does not let the process go.

#include "BuiltClientAppDir.h"
#include "ClientTestMacros.h"
#include "DesktopProgram.h"
#include "ModeRequests.h"
#include "RunningClient.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "ToolRun.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <memory>
#include <optional>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/types.h>
#include <csignal>

namespace {
// Xlib's names, kept before the header below takes its macros away.
constexpr Atom kNoAtom = None;
constexpr Bool kXFalse = False;
constexpr int kXSuccess = Success;
}  // namespace

#include "UndefX11Macros.h"

namespace {

// Longer than any orderly shutdown, far shorter than a hang.
constexpr int kExitMs = 20000;
constexpr int kEmbedMs = 30000;

enum class WayOut { Page, Signal, TrayExit };

// The client's tray icon as the tray host shows it, seen from outside the client.
class TrayIconFinder {
public:
    TrayIconFinder() : m_display(XOpenDisplay(nullptr)) {
        if (m_display) {
            m_pidAtom = XInternAtom(m_display, "_NET_WM_PID", kXFalse);
        }
    }
    ~TrayIconFinder() {
        if (m_display) {
            XCloseDisplay(m_display);
        }
    }
    bool isOpen() const { return m_display != nullptr; }

    // The centre of a small viewable window of pid that another window holds (the host's
    // panel), in screen coordinates.
    std::optional<QPoint> embeddedIconOf(qint64 pid) {
        return search(DefaultRootWindow(m_display), pid);
    }

    // Viewable windows of pid straight under the root: its unmanaged popups such as menus
    // (a window manager's frames carry no pid of the client).
    int popupsOf(qint64 pid) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children,
                        &count)) {
            return 0;
        }
        int popups = 0;
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (pidOf(children[i]) == pid &&
                XGetWindowAttributes(m_display, children[i], &attributes) &&
                attributes.map_state == IsViewable && attributes.override_redirect) {
                ++popups;
            }
        }
        if (children) {
            XFree(children);
        }
        return popups;
    }

private:
    qint64 pidOf(Window window) {
        Atom type = kNoAtom;
        int format = 0;
        unsigned long count = 0;
        unsigned long left = 0;
        unsigned char* data = nullptr;
        qint64 pid = -1;
        if (XGetWindowProperty(m_display, window, m_pidAtom, 0, 1, kXFalse, XA_CARDINAL, &type,
                               &format, &count, &left, &data) == kXSuccess &&
            data && format == 32 && count == 1) {
            pid = static_cast<qint64>(*reinterpret_cast<unsigned long*>(data));
        }
        if (data) {
            XFree(data);
        }
        return pid;
    }

    std::optional<QPoint> search(Window window, qint64 pid) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, window, &root, &parent, &children, &count)) {
            return std::nullopt;
        }
        std::optional<QPoint> found;
        for (unsigned int i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            const Window child = children[i];
            if (window != root && pidOf(child) == pid &&
                XGetWindowAttributes(m_display, child, &attributes) &&
                attributes.map_state == IsViewable && attributes.width <= 64 &&
                attributes.height <= 64) {
                int x = 0;
                int y = 0;
                Window unused = 0;
                XTranslateCoordinates(m_display, child, root, attributes.width / 2,
                                      attributes.height / 2, &x, &y, &unused);
                found = QPoint(x, y);
            } else {
                found = search(child, pid);
            }
        }
        if (children) {
            XFree(children);
        }
        return found;
    }

    Display* m_display = nullptr;
    Atom m_pidAtom = kNoAtom;
};

std::unique_ptr<ClientAppDir> appDir(const QString& simConfig = {}) {
    ClientAppDir::Options options;
    options.simConfigFile = simConfig;
    return builtClientAppDir(options);
}

}  // namespace

Q_DECLARE_METATYPE(WayOut)

class ShutdownTest : public QObject {
    Q_OBJECT

private slots:
    void everyWayOutEndsTheProcess_data();
    void everyWayOutEndsTheProcess();
    void stopRequestEndsSoonWhileTheLibraryHoldsOn();
};

void ShutdownTest::everyWayOutEndsTheProcess_data() {
    QTest::addColumn<WayOut>("way");
    QTest::addColumn<bool>("trayHost");
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("closeApp, tray host and window manager") << WayOut::Page << true << true;
    QTest::newRow("closeApp, tray host") << WayOut::Page << true << false;
    QTest::newRow("closeApp, bare display") << WayOut::Page << false << false;
    QTest::newRow("SIGTERM, tray host and window manager") << WayOut::Signal << true << true;
    QTest::newRow("SIGTERM, tray host") << WayOut::Signal << true << false;
    QTest::newRow("tray Exit, tray host and window manager") << WayOut::TrayExit << true << true;
    QTest::newRow("tray Exit, tray host") << WayOut::TrayExit << true << false;
}

void ShutdownTest::everyWayOutEndsTheProcess() {
    QFETCH(WayOut, way);
    QFETCH(bool, trayHost);
    QFETCH(bool, windowManager);

    std::unique_ptr<DesktopProgram> openbox;
    if (windowManager) {
        openbox = std::make_unique<DesktopProgram>(QStringLiteral("openbox"), QStringList());
        QVERIFY2(openbox->start(), "openbox could not be started (scripts/setup installs it)");
    }
    std::unique_ptr<DesktopProgram> trayer;
    if (trayHost) {
        trayer = std::make_unique<DesktopProgram>(
            QStringLiteral("trayer"),
            QStringList{QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                        QStringLiteral("right"), QStringLiteral("--widthtype"),
                        QStringLiteral("request"), QStringLiteral("--height"),
                        QStringLiteral("32")});
        QVERIFY2(trayer->start(), "trayer could not be started (scripts/setup installs it)");
    }

    RunningClient client(appDir());
    START_CLIENT(client);
    TrayIconFinder finder;
    QVERIFY(finder.isOpen());
    std::optional<QPoint> icon;
    if (trayHost) {
        // The hang came once the host had embedded the icon: wait for that first.
        QTRY_VERIFY_WITH_TIMEOUT((icon = finder.embeddedIconOf(client.pid())).has_value(),
                                 kEmbedMs);
    }

    switch (way) {
        case WayOut::Page:
            client.send({{"funcname", "closeApp"}, {"closeFunc", "closeapp"}});
            break;
        case WayOut::Signal:
            client.terminate();
            break;
        case WayOut::TrayExit: {
            // The menu opens on a right click and takes the keyboard; Up picks its last entry,
            // Exit.
            const int popups = finder.popupsOf(client.pid());
            const ToolResult clicked =
                xdotool({QStringLiteral("mousemove"), QString::number(icon->x()),
                         QString::number(icon->y()), QStringLiteral("click"), QStringLiteral("3")});
            QVERIFY2(clicked.exitCode == 0, qPrintable(describe(clicked)));
            QTRY_VERIFY_WITH_TIMEOUT(finder.popupsOf(client.pid()) > popups, kEmbedMs);
            const ToolResult picked =
                xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")});
            QVERIFY2(picked.exitCode == 0, qPrintable(describe(picked)));
            break;
        }
    }
    QCOMPARE(client.waitForExit(kExitMs), 0);
}

void ShutdownTest::stopRequestEndsSoonWhileTheLibraryHoldsOn() {
    // A device library whose threads do not let the process go for ten minutes.
    QFile shipped(QStringLiteral(DC_SIM_CONFIG_PATH));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    QJsonObject config = QJsonDocument::fromJson(shipped.readAll()).object();
    config.insert(QStringLiteral("unloadDelayMs"), 600000);
    QTemporaryDir scratch;
    const QString configPath = scratch.filePath(QStringLiteral("dc-sim.json"));
    QFile written(configPath);
    QVERIFY(written.open(QIODevice::WriteOnly));
    QVERIFY(written.write(QJsonDocument(config).toJson()) > 0);
    written.close();

    RunningClient client(appDir(configPath));
    START_CLIENT(client);
    const QString modes = client.dir().path() + QLatin1Char('/') + kModesFile;
    QCOMPARE(client.ask(renameFirstMode(QStringLiteral("Unsaved"))).value("state").toString(),
             QStringLiteral("success"));
    QVERIFY(!readFile(modes).contains("Unsaved"));

    QElapsedTimer elapsed;
    elapsed.start();
    client.terminate();
    const int exitCode = client.waitForExit(kExitMs);
    QVERIFY2(exitCode != -1, qPrintable(client.output()));
    // Ended by the deadline, not by its own teardown, which the library holds up.
    QCOMPARE(exitCode, 3);
    QVERIFY2(elapsed.elapsed() < 10000, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY2(readFile(modes).contains("name=\"Unsaved\""), qPrintable(client.output()));
}

ZELK_GUI_TEST_MAIN(ShutdownTest)
#include "tst_shutdown.moc"
