// The page's window commands on a frameless window of a real Wayland compositor (headless weston
// with its desktop shell and panel): maximising fills the compositor's work area and restoring
// gives the size back, a move changes the size but never claims the position it cannot set, and
// a window larger than the output is cut to it.
#include "WaylandWorkArea.h"
#include "browser/FrameResizer.h"
#include "browser/WindowPlaceKeeper.h"
#include "browser/WindowScreenFit.h"
#include "page/TopLevelWindowActions.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtTest>
#include <memory>

namespace {

const QSize kNormalSize(900, 650);

// A frameless window set up as the client's main window is.
std::unique_ptr<QWidget> frameless(const QSize& size, const QSize& wantedMinimum) {
    auto window = std::make_unique<QWidget>();
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window->resize(size);
    new WindowScreenFit(window.get(), wantedMinimum);
    new FrameResizer(window.get());
    new WindowPlaceKeeper(window.get());
    return window;
}

bool maximised(const QWidget& window) {
    return window.windowState() & Qt::WindowMaximized;
}

}  // namespace

class WaylandWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void maximiseFillsTheWorkAreaAndRestoreGivesTheSizeBack();
    void maximiseWithTheWholeOutputAsMinimum();
    void moveChangesTheSizeOnly_data();
    void moveChangesTheSizeOnly();
    void dragNeedsThePressedButton();
    void windowShownAgainKeepsItsSize();
    void windowLargerThanTheOutputIsCutToIt();

private:
    std::unique_ptr<QWidget> m_window;
    TopLevelWindowActions* m_actions = nullptr;
    // The size the compositor gives a maximised window: the output less its panel.
    QSize m_workArea;
};

void WaylandWindowTest::initTestCase() {
    QVERIFY2(QGuiApplication::platformName().startsWith(QLatin1String("wayland")),
             "run under tests/support/with-weston");
    m_workArea = compositorWorkArea();
    const QSize output = QGuiApplication::primaryScreen()->size();
    // The panel makes the work area smaller than the output, which a maximise by geometry
    // (the whole screen as Qt sees it here) would overlap.
    QVERIFY2(m_workArea.width() <= output.width() && m_workArea.height() < output.height(),
             qPrintable(QStringLiteral("work area %1x%2, output %3x%4")
                            .arg(m_workArea.width())
                            .arg(m_workArea.height())
                            .arg(output.width())
                            .arg(output.height())));
}

void WaylandWindowTest::init() {
    m_window = frameless(kNormalSize, QSize(800, 600));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_COMPARE(m_window->size(), kNormalSize);
    m_actions = TopLevelWindowActions::of(m_window.get());
    QVERIFY(m_actions);
}

void WaylandWindowTest::cleanup() {
    m_actions = nullptr;
    m_window.reset();
}

void WaylandWindowTest::maximiseFillsTheWorkAreaAndRestoreGivesTheSizeBack() {
    m_actions->maximise();
    QTRY_VERIFY(maximised(*m_window));
    QTRY_COMPARE(m_window->size(), m_workArea);

    m_actions->restore();
    QTRY_VERIFY(!maximised(*m_window));
    QTRY_COMPARE(m_window->size(), kNormalSize);
    // The configured least size is back once the window is its own size again.
    QTRY_COMPARE(m_window->minimumSize(), QSize(800, 600));

    // A second round works as the first.
    m_actions->maximise();
    QTRY_COMPARE(m_window->size(), m_workArea);
    m_actions->restore();
    QTRY_COMPARE(m_window->size(), kNormalSize);
}

void WaylandWindowTest::maximiseWithTheWholeOutputAsMinimum() {
    // A configured size as large as the output: the least size Qt knows of is the output, the
    // compositor's maximised size is smaller, and the window must take the compositor's.
    const QSize output = m_window->screen()->size();
    const std::unique_ptr<QWidget> large = frameless(output, output);
    large->show();
    QVERIFY(QTest::qWaitForWindowExposed(large.get()));
    TopLevelWindowActions* actions = TopLevelWindowActions::of(large.get());
    actions->maximise();
    QTRY_VERIFY(maximised(*large));
    QTRY_COMPARE(large->size(), m_workArea);
    actions->restore();
    QTRY_VERIFY(!maximised(*large));
    QTRY_COMPARE(large->size(), output);
    QVERIFY(large->isVisible());
}

void WaylandWindowTest::moveChangesTheSizeOnly_data() {
    QTest::addColumn<bool>("maximisedBefore");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<QSize>("size");
    // False where the move asked for a position: the compositor places the window.
    QTest::addColumn<bool>("done");

    QTest::newRow("size only") << false << 0 << 0 << QSize(1000, 700) << true;
    QTest::newRow("smaller") << false << 0 << 0 << QSize(820, 610) << true;
    QTest::newRow("with an offset: size applied, position not claimed")
        << false << 30 << -20 << QSize(1000, 700) << false;
    QTest::newRow("offset alone is no success") << false << 5 << 0 << kNormalSize << false;
    QTest::newRow("from maximised: restored at the new size")
        << true << 0 << 0 << QSize(1000, 700) << true;
}

void WaylandWindowTest::moveChangesTheSizeOnly() {
    QFETCH(bool, maximisedBefore);
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(QSize, size);
    QFETCH(bool, done);

    if (maximisedBefore) {
        m_actions->maximise();
        QTRY_COMPARE(m_window->size(), m_workArea);
    }
    QCOMPARE(m_actions->move(MoveCommand{dx, dy, size.width(), size.height()}), done);
    QTRY_VERIFY(!maximised(*m_window));
    QTRY_COMPARE(m_window->size(), size);
}

void WaylandWindowTest::dragNeedsThePressedButton() {
    // With no button down, a move handed to the compositor would follow the pointer until the
    // next click: the drag is refused and the page learns it.
    QVERIFY(!(QGuiApplication::mouseButtons() & Qt::LeftButton));
    QVERIFY(!m_actions->startDrag());
}

void WaylandWindowTest::windowShownAgainKeepsItsSize() {
    // Hidden to the tray and shown again: the window comes back whole, at its size.
    const QSize size(1000, 700);
    QVERIFY(m_actions->move(MoveCommand{0, 0, size.width(), size.height()}));
    QTRY_COMPARE(m_window->size(), size);
    m_window->hide();
    QTRY_VERIFY(!m_window->isVisible());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_COMPARE(m_window->size(), size);
}

void WaylandWindowTest::windowLargerThanTheOutputIsCutToIt() {
    const QSize output = m_window->screen()->size();
    const std::unique_ptr<QWidget> large =
        frameless(output + QSize(300, 200), output + QSize(300, 200));
    large->show();
    QVERIFY(QTest::qWaitForWindowExposed(large.get()));
    QTRY_COMPARE(large->size(), output);
    QCOMPARE(large->minimumSize(), output);
}

QTEST_MAIN(WaylandWindowTest)
#include "tst_waylandwindow.moc"
