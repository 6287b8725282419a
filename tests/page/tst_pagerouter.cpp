// The page router against a stand-in window and stand-in page commands: which requests reach the
// window, which reach the commands, and what the page hears back through a real query bridge.

#include "browser/QueryBridge.h"
#include "commands/CommandReply.h"
#include "page/PageRouter.h"
#include "page/WindowActions.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Records what was done to it; the drag and the position of a move succeed unless told otherwise
// (as on Wayland, where only the compositor places windows).
class FakeWindow : public WindowActions {
public:
    // One entry per call, in call order; a move is written as "move dx,dy,width,height".
    QStringList actions;
    // False makes move and startDrag report failure; maximise, restore and minimise are not
    // affected.
    bool placingWorks = true;

    void maximise() override { actions << QStringLiteral("maximise"); }
    void restore() override { actions << QStringLiteral("restore"); }
    bool move(const MoveCommand& command) override {
        actions << QStringLiteral("move %1,%2,%3,%4")
                       .arg(command.dx)
                       .arg(command.dy)
                       .arg(command.width)
                       .arg(command.height);
        return placingWorks;
    }
    void toggleMinimised() override { actions << QStringLiteral("minimise"); }
    bool startDrag() override {
        actions << QStringLiteral("drag");
        return placingWorks;
    }
};

// The angle brackets keep this value apart from any "ok:" or "failed:" answer that ask() can
// build.
const QString kNoReply = QStringLiteral("<none>");

}  // namespace

// init() builds a fresh router and bridge for each test. The bridge passes every query to the
// router with m_target, and the router sends requests that are not window actions to the recording
// command lambda.
class PageRouterTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void eachRequestTakesItsRoute_data();
    void eachRequestTakesItsRoute();
    void windowCommandsWithoutAWindowFail();
    void pageCommandsRunAfterTheDeliveryInTheirOrder();
    void aCommandThatGivesNoAnswerReleasesTheQuery();

private:
    // Sends the request through the bridge, lets queued work run, and gives the page's answer:
    // "ok:<text>", "failed:<code>:<text>", or kNoReply.
    QString ask(const QString& request);

    FakeWindow m_window;
    QStringList m_commands;
    QStringList m_log;  // before-minimise work and window actions in the order they happened
    std::unique_ptr<PageRouter> m_router;
    std::unique_ptr<QueryBridge> m_bridge;
    // The window handed to the router; a test sets it to nullptr to stand for having no window.
    WindowActions* m_target = nullptr;
    // Ids keep rising within a test, so ask() can tell its own answer apart from a late one.
    int m_nextId = 1;
};

void PageRouterTest::init() {
    // Assigning a new FakeWindow clears the actions and placingWorks left by the previous data
    // row.
    m_window = FakeWindow();
    m_commands.clear();
    m_log.clear();
    m_target = &m_window;
    // Each request is recorded. "silent" answers with no reply, "refused" fails with "refused!",
    // and anything else succeeds with "echo:" followed by the request.
    m_router = std::make_unique<PageRouter>(
        [this](const QString& request, const QueryCallbackPtr& callback) {
            m_commands << request;
            if (request == QLatin1String("silent")) {
                PageRouter::answer(CommandReply::none(), callback);
            } else if (request == QLatin1String("refused")) {
                PageRouter::answer(CommandReply::failure(QStringLiteral("refused!")), callback);
            } else {
                PageRouter::answer(CommandReply::success(QStringLiteral("echo:") + request),
                                   callback);
            }
        },
        PageRouter::WindowFinder());
    // The hook records how many window actions came before it, so a value of 0 shows it ran before
    // the minimise was done.
    m_router->setBeforeMinimise([this] {
        m_log << QStringLiteral("before minimise, window actions so far: %1")
                     .arg(m_window.actions.size());
    });
    m_bridge = std::make_unique<QueryBridge>(
        [this](const QString& request, const QueryCallbackPtr& callback) {
            m_router->route(m_target, request, callback);
        });
}

void PageRouterTest::cleanup() {
    // The bridge's handler calls m_router, so the bridge goes first and no query can reach a
    // router that has already been destroyed.
    m_bridge.reset();
    m_router.reset();
}

QString PageRouterTest::ask(const QString& request) {
    // The spy exists before the query is sent, so it catches a reply that is emitted at once as
    // well as one emitted later.
    QSignalSpy replies(m_bridge.get(), &QueryBridge::reply);
    const int id = m_nextId++;
    m_bridge->query(QStringLiteral("frame"), id, request, false);
    // Page commands are queued, not run during delivery. Two rounds of events let the queued
    // command and whatever it queues in turn run before the spy is read.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    if (replies.isEmpty()) {
        return kNoReply;
    }
    const QList<QVariant> reply = replies.takeFirst();
    if (reply.at(1).toInt() != id) {
        return QStringLiteral("answer to another query");
    }
    // The reply's arguments are read as 1 = id, 2 = success, 3 = code, 4 = text; for example, a
    // failure with code 0 and text "refused!" gives "failed:0:refused!".
    return reply.at(2).toBool() ? QStringLiteral("ok:") + reply.at(4).toString()
                                : QStringLiteral("failed:%1:%2")
                                      .arg(reply.at(3).toInt())
                                      .arg(reply.at(4).toString());
}

void PageRouterTest::eachRequestTakesItsRoute_data() {
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("placingWorks");
    QTest::addColumn<QStringList>("windowActions");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("answer");

    // Maximise and restore get no reply, so they are expected to yield kNoReply with nothing
    // pending.
    QTest::newRow("maximise is done and never answered")
        << R"({"funcname":"maxsizeWindow"})" << true << QStringList{"maximise"} << QStringList()
        << kNoReply;
    QTest::newRow("restore is done and never answered")
        << R"({"funcname":"restoreWindow"})" << true << QStringList{"restore"} << QStringList()
        << kNoReply;
    QTest::newRow("minimise") << R"({"funcname":"minisizeWindow"})" << true
                              << QStringList{"minimise"} << QStringList() << "ok:";
    QTest::newRow("drag") << R"({"funcname":"dragWindow"})" << true << QStringList{"drag"}
                          << QStringList() << "ok:";
    QTest::newRow("drag the window system refuses")
        << R"({"funcname":"dragWindow"})" << false << QStringList{"drag"} << QStringList()
        << "failed:0:dragWindow failed!";
    QTest::newRow("move") << "moveWindow -10,20,800,600" << true
                          << QStringList{"move -10,20,800,600"} << QStringList() << "ok:";
    QTest::newRow("move the window system does not place is no success")
        << "moveWindow -10,20,800,600" << false << QStringList{"move -10,20,800,600"}
        << QStringList() << "failed:0:moveWindow failed!";
    // Three numbers instead of four: the window is not touched, no command runs and the page gets
    // no answer.
    QTest::newRow("malformed move is dropped")
        << "moveWindow 1,2,3" << true << QStringList() << QStringList() << kNoReply;
    // The space after the colon makes the text differ from the window request, so it goes to the
    // page commands and is echoed back.
    QTest::newRow("near miss of minimise is a page command")
        << R"({"funcname": "minisizeWindow"})" << true << QStringList()
        << QStringList{R"({"funcname": "minisizeWindow"})"}
        << R"(ok:echo:{"funcname": "minisizeWindow"})";
    QTest::newRow("page command answered")
        << R"({"funcname":"getConf"})" << true << QStringList()
        << QStringList{R"({"funcname":"getConf"})"} << R"(ok:echo:{"funcname":"getConf"})";
    QTest::newRow("page command that fails")
        << "refused" << true << QStringList() << QStringList{"refused"} << "failed:0:refused!";
}

void PageRouterTest::eachRequestTakesItsRoute() {
    QFETCH(QString, request);
    QFETCH(bool, placingWorks);
    QFETCH(QStringList, windowActions);
    QFETCH(QStringList, commands);
    QFETCH(QString, answer);

    m_window.placingWorks = placingWorks;
    QCOMPARE(ask(request), answer);
    QCOMPARE(m_window.actions, windowActions);
    QCOMPARE(m_commands, commands);
    // Nothing is kept for a query that is answered or will never be.
    QCOMPARE(m_bridge->pendingCount(), 0);
    // Pending profiles are written before the window minimises, and only then.
    const bool minimised = windowActions.contains(QStringLiteral("minimise"));
    // The hook must run exactly once for a minimise and at no other time.
    QCOMPARE(m_log,
             minimised ? QStringList{"before minimise, window actions so far: 0"} : QStringList());
}

// With no window, each window request fails with code 0 and "no window", and the before-minimise
// hook is not called.
void PageRouterTest::windowCommandsWithoutAWindowFail() {
    m_target = nullptr;
    for (const QString& request : {QStringLiteral(R"({"funcname":"maxsizeWindow"})"),
                                   QStringLiteral(R"({"funcname":"minisizeWindow"})"),
                                   QStringLiteral("moveWindow 1,2,3,4")}) {
        QCOMPARE(ask(request), QStringLiteral("failed:0:no window"));
    }
    QVERIFY(m_log.isEmpty());
    // Page commands do not need a window.
    QCOMPARE(ask(QStringLiteral("x")), QStringLiteral("ok:echo:x"));
}

void PageRouterTest::pageCommandsRunAfterTheDeliveryInTheirOrder() {
    QSignalSpy replies(m_bridge.get(), &QueryBridge::reply);
    // Both queries are sent without running the event loop in between, so both commands are still
    // queued when the check below runs.
    m_bridge->query(QStringLiteral("frame"), 1, QStringLiteral("first"), false);
    m_bridge->query(QStringLiteral("frame"), 2, QStringLiteral("second"), false);
    // A command that opens a dialog must not run inside the channel's delivery.
    QVERIFY(m_commands.isEmpty());
    // QTRY_COMPARE runs the event loop until both replies arrive or its timeout passes.
    QTRY_COMPARE(replies.count(), 2);
    QCOMPARE(m_commands, (QStringList{"first", "second"}));
    QCOMPARE(replies.at(0).at(1).toInt(), 1);
    QCOMPARE(replies.at(1).at(1).toInt(), 2);
}

void PageRouterTest::aCommandThatGivesNoAnswerReleasesTheQuery() {
    // CommandReply::none() sends nothing to the page, yet the bridge must still drop the query, as
    // the pending count shows.
    QCOMPARE(ask(QStringLiteral("silent")), kNoReply);
    QCOMPARE(m_commands, QStringList{"silent"});
    QCOMPARE(m_bridge->pendingCount(), 0);
}

QTEST_GUILESS_MAIN(PageRouterTest)
#include "tst_pagerouter.moc"
