/*
 * Drives a QueryBridge with no page: a test handler records each request text and its callback,
 * and each test then feeds writes through setRequest or query. It then answers, cancels or
 * releases the callbacks and checks what reply and queryRefused emit and what pendingCount
 * reports. init builds a fresh bridge before every test function, so recorded requests and
 * callbacks belong to that run alone. Two tests build their own bridge with another handler: one
 * checks that unanswered queries do not pile up, the other that answers racing the bridge's
 * destruction reach nothing.
 */
#include "browser/QueryBridge.h"

#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <thread>

// The native end of the query channel without a page: what reaches the handler, and which
// answers go back to which frame.
class QueryBridgeTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void requestWrites_data();
    void requestWrites();
    void plainQueryIsAnsweredOnce();
    void persistentQueryAnswersUntilItFails();
    void cancelledOrReleasedQueriesGetNoAnswer_data();
    void cancelledOrReleasedQueriesGetNoAnswer();
    void answerFromAnotherThreadArrivesOnTheBridgeThread();
    void admissionDecidesWhichQueriesAreTaken_data();
    void admissionDecidesWhichQueriesAreTaken();
    void unansweredQueriesLeaveNothingPending_data();
    void unansweredQueriesLeaveNothingPending();
    void releasedQueryGetsNoLateAnswer();
    void answersRacingTheBridgesEndAreHarmless();

private:
    // Replaced by init before each test; its handler appends into m_requests and m_callbacks, so
    // it must not outlive this object.
    std::unique_ptr<QueryBridge> m_bridge;
    QStringList m_requests;
    // Kept in the order the handler received them, so index 0 is the first query made in a test.
    QList<QueryCallbackPtr> m_callbacks;
};

// QtTest calls init before every test function, once per data row, so clearing first keeps a row
// from seeing the previous row's queries.
void QueryBridgeTest::init() {
    m_requests.clear();
    m_callbacks.clear();
    // Assigning the new bridge destroys the one from the previous run.
    m_bridge = std::make_unique<QueryBridge>(
        [this](const QString& request, const QueryCallbackPtr& callback) {
            m_requests.append(request);
            m_callbacks.append(callback);
        });
}

// Each row is one write, a list of frame, id, request, persistent flag and optionally the frame's
// address, paired with the requests the handler should see. Only four or five members, with text
// frame and text request, reach the handler; three or six members, a non-text frame, or a list or
// number as request reach nothing.
void QueryBridgeTest::requestWrites_data() {
    QTest::addColumn<QVariantList>("write");
    QTest::addColumn<QStringList>("requests");
    QTest::newRow("request as text")
        << QVariantList{"f", 1, R"({"funcname":"a"})", false} << QStringList{R"({"funcname":"a"})"};
    // The request arrives unchanged, backslashes included, so the bridge does no unescaping.
    QTest::newRow("request with quotes and backslashes")
        << QVariantList{"f", 1, R"({"funcname":"a\\"})", false}
        << QStringList{R"({"funcname":"a\\"})"};
    QTest::newRow("request as a list")
        << QVariantList{"f", 1, QVariantList{"moveWindow"}, false} << QStringList();
    QTest::newRow("three members") << QVariantList{"f", 1, "x"} << QStringList();
    // No admission is set in this test, so the address in the fifth member does not keep the query
    // out.
    QTest::newRow("five members, the last the frame's address")
        << QVariantList{"f", 1, "x", false, "file:///app/view/index.html"} << QStringList{"x"};
    QTest::newRow("six members") << QVariantList{"f", 1, "x", false, "file:///app/view/index.html",
                                                 0}
                                 << QStringList();
    QTest::newRow("frame not text") << QVariantList{7, 1, "x", false} << QStringList();
    QTest::newRow("request a number") << QVariantList{"f", 1, 5, false} << QStringList();
}

void QueryBridgeTest::requestWrites() {
    QFETCH(QVariantList, write);
    QFETCH(QStringList, requests);
    m_bridge->setRequest(write);
    QCOMPARE(m_requests, requests);
    // Every taken query stays pending until answered, so the pending count equals the number of
    // requests the handler saw.
    QCOMPARE(m_bridge->pendingCount(), requests.size());
}

// A plain query answers once: the first Success emits reply and ends the callback, and later
// Success or Failure calls emit nothing.
void QueryBridgeTest::plainQueryIsAnsweredOnce() {
    QSignalSpy replies(m_bridge.get(), &QueryBridge::reply);
    m_bridge->query("frame", 4, "q", false);
    m_callbacks.first()->Success("one");
    m_callbacks.first()->Success("two");
    m_callbacks.first()->Failure(0, "three");
    QCOMPARE(replies.size(), 1);
    // The reply reads frame, id, success flag, error code, text and whether this is the last
    // answer for the query.
    QCOMPARE(replies.first(), QVariantList({"frame", 4, true, 0, "one", true}));
    QVERIFY(!m_callbacks.first()->isActive());
    QCOMPARE(m_bridge->pendingCount(), 0);
}

// A persistent query answers many times, each Success marked not last, until a Failure marked last
// ends it; the Success after that emits nothing, giving 3 replies.
void QueryBridgeTest::persistentQueryAnswersUntilItFails() {
    QSignalSpy replies(m_bridge.get(), &QueryBridge::reply);
    m_bridge->query("frame", 1, "q", true);
    m_callbacks.first()->Success("a");
    m_callbacks.first()->Success("b");
    m_callbacks.first()->Failure(3, "end");
    m_callbacks.first()->Success("late");
    QCOMPARE(replies.size(), 3);
    QCOMPARE(replies.at(1), QVariantList({"frame", 1, true, 0, "b", false}));
    QCOMPARE(replies.at(2), QVariantList({"frame", 1, false, 3, "end", true}));
}

void QueryBridgeTest::cancelledOrReleasedQueriesGetNoAnswer_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("cancelled") << "cancel";
    QTest::newRow("frame released") << "release";
    QTest::newRow("page navigated") << "drop";
}

// Both queries have id 1 in different frames: cancel targets frame and id, releaseFrame a whole
// frame, dropAll everything. Only dropAll also silences the other frame, hence 0 replies in that
// row and 1 otherwise.
void QueryBridgeTest::cancelledOrReleasedQueriesGetNoAnswer() {
    QFETCH(QString, how);
    QSignalSpy replies(m_bridge.get(), &QueryBridge::reply);
    m_bridge->query("gone", 1, "q", false);
    m_bridge->query("other", 1, "q", false);
    if (how == "cancel") {
        m_bridge->cancel("gone", 1);
    } else if (how == "release") {
        m_bridge->releaseFrame("gone");
    } else {
        m_bridge->dropAll();
    }
    // An answer after the query has ended must emit nothing and leave the callback inactive.
    m_callbacks.at(0)->Success("late");
    QVERIFY(replies.isEmpty());
    QVERIFY(!m_callbacks.at(0)->isActive());
    // The same id in another frame is another query.
    m_callbacks.at(1)->Success("fine");
    QCOMPARE(replies.size(), how == "drop" ? 0 : 1);
}

// An answer given on a worker thread must be emitted on the thread the bridge lives on.
void QueryBridgeTest::answerFromAnotherThreadArrivesOnTheBridgeThread() {
    QSignalSpy replies(m_bridge.get(), &QueryBridge::reply);
    m_bridge->query("frame", 9, "q", false);
    const QueryCallbackPtr callback = m_callbacks.first();
    Qt::HANDLE replyThread = nullptr;
    // A direct connection runs the lambda on whichever thread emits reply, so it records the
    // emitting thread.
    connect(
        m_bridge.get(), &QueryBridge::reply, this,
        [&replyThread] { replyThread = QThread::currentThreadId(); }, Qt::DirectConnection);
    std::thread worker([callback] { callback->Success("from a worker"); });
    worker.join();
    // The reply may only come once this thread's event loop runs, so QTRY_COMPARE processes events
    // until it does.
    QTRY_COMPARE(replies.size(), 1);
    QCOMPARE(replyThread, QThread::currentThreadId());
    QCOMPARE(replies.first().at(4).toString(), QStringLiteral("from a worker"));
}

// The admission set in the test takes only addresses starting with trusted:; with an admission
// set, a write with no address is refused too, and each refusal emits queryRefused.
void QueryBridgeTest::admissionDecidesWhichQueriesAreTaken_data() {
    QTest::addColumn<QVariantList>("write");
    QTest::addColumn<bool>("taken");
    QTest::newRow("trusted frame") << QVariantList{"f", 1, "q", false, "trusted:a"} << true;
    QTest::newRow("other frame") << QVariantList{"f", 1, "q", false, "http://elsewhere/"} << false;
    QTest::newRow("frame of another origin")
        << QVariantList{"f", 1, "q", false, "origin http://127.0.0.1:8000"} << false;
    QTest::newRow("no address given") << QVariantList{"f", 1, "q", false} << false;
}

void QueryBridgeTest::admissionDecidesWhichQueriesAreTaken() {
    QFETCH(QVariantList, write);
    QFETCH(bool, taken);
    m_bridge->setAdmission(
        [](const QString& frameUrl) { return frameUrl.startsWith(QLatin1String("trusted:")); });
    QSignalSpy refused(m_bridge.get(), &QueryBridge::queryRefused);
    m_bridge->setRequest(write);
    QCOMPARE(m_requests.size(), taken ? 1 : 0);
    QCOMPARE(m_bridge->pendingCount(), taken ? 1 : 0);
    QCOMPARE(refused.size(), taken ? 0 : 1);
    if (!taken) {
        // The first argument of queryRefused is compared with the write's fifth member.
        QCOMPARE(refused.first().first().toString(), write.value(4).toString());
    }
}

void QueryBridgeTest::unansweredQueriesLeaveNothingPending_data() {
    QTest::addColumn<QString>("handler");
    QTest::newRow("handler keeps nothing") << "drop";
    QTest::newRow("handler releases at once") << "release";
    QTest::newRow("released later on this thread") << "later";
    QTest::newRow("released from a worker thread") << "worker";
}

// A page that sends request after request nobody answers must not grow the client.
void QueryBridgeTest::unansweredQueriesLeaveNothingPending() {
    QFETCH(QString, handler);
    // Whether the handler drops the callback, releases it at once, or keeps it and releases it
    // later here or on a worker, the pending count must end at 0 with no reply.
    constexpr int kQueries = 100000;
    QList<QueryCallbackPtr> kept;
    // In the drop row the handler keeps no reference, so the query is expected to leave the
    // pending set once its last reference is gone.
    QueryBridge bridge([&](const QString&, const QueryCallbackPtr& callback) {
        if (handler == QLatin1String("release")) {
            callback->release();
        } else if (handler != QLatin1String("drop")) {
            kept.append(callback);
        }
    });
    QSignalSpy replies(&bridge, &QueryBridge::reply);
    for (int id = 1; id <= kQueries; ++id) {
        bridge.query(QStringLiteral("frame"), id, QStringLiteral("{not a request"), false);
    }
    if (handler == QLatin1String("later")) {
        // While the handler's list still holds every callback, all 100000 queries count as
        // pending.
        QCOMPARE(bridge.pendingCount(), kQueries);
        for (const QueryCallbackPtr& callback : std::as_const(kept)) {
            callback->release();
        }
    } else if (handler == QLatin1String("worker")) {
        std::thread worker([&kept] {
            for (const QueryCallbackPtr& callback : std::as_const(kept)) {
                callback->release();
            }
        });
        worker.join();
        // Releases made on the worker may reach the bridge only through its event loop, so the
        // count is polled until it reaches 0.
        QTRY_COMPARE(bridge.pendingCount(), 0);
    }
    QCOMPARE(bridge.pendingCount(), 0);
    QVERIFY(replies.isEmpty());
}

// release ends even a persistent query at once: it leaves the pending set and later Success or
// Failure emits nothing.
void QueryBridgeTest::releasedQueryGetsNoLateAnswer() {
    QSignalSpy replies(m_bridge.get(), &QueryBridge::reply);
    m_bridge->query("frame", 1, "q", true);
    m_callbacks.first()->release();
    QVERIFY(!m_callbacks.first()->isActive());
    QCOMPARE(m_bridge->pendingCount(), 0);
    m_callbacks.first()->Success("late");
    m_callbacks.first()->Failure(0, "late");
    QVERIFY(replies.isEmpty());
}

// Workers answering, releasing and dropping their callbacks while the bridge goes away on its own
// thread: nothing reaches a bridge that has begun to go, every query ends finished, and answers
// given afterwards reach neither the gone bridge nor one made after it.
void QueryBridgeTest::answersRacingTheBridgesEndAreHarmless() {
    // Many rounds give the thread timing many chances to vary, since one round may miss the
    // overlap between a worker and the destructor.
    for (int round = 0; round < 200; ++round) {
        QList<QueryCallbackPtr> callbacks;
        auto bridge = std::make_unique<QueryBridge>(
            [&callbacks](const QString&, const QueryCallbackPtr& callback) {
                callbacks.append(callback);
            });
        QSignalSpy replies(bridge.get(), &QueryBridge::reply);
        for (int id = 1; id <= 8; ++id) {
            // Even ids are persistent and odd ones plain, so both kinds take part in the race.
            bridge->query(QStringLiteral("frame"), id, QStringLiteral("q"), id % 2 == 0);
        }
        QCOMPARE(callbacks.size(), 8);
        std::atomic<bool> go{false};
        std::vector<std::thread> workers;
        for (int i = 0; i < callbacks.size(); ++i) {
            QueryCallbackPtr callback = callbacks.at(i);
            // Each worker owns a copy of the callback and resets it at the end, so a last
            // reference may go on any thread.
            workers.emplace_back([callback, i, &go]() mutable {
                while (!go) {
                    std::this_thread::yield();
                }
                // Workers 0, 3 and 6 release; the other five answer with Success.
                if (i % 3 == 0) {
                    callback->release();
                } else {
                    callback->Success(QStringLiteral("racing"));
                }
                callback.reset();
            });
        }
        // Setting go releases all workers while this thread destroys the bridge, so their calls
        // overlap its destructor.
        go = true;
        bridge.reset();
        for (std::thread& worker : workers) {
            worker.join();
        }
        // Anything still queued from the workers is processed here, and the spy on the gone bridge
        // must stay empty.
        QCoreApplication::processEvents();
        QVERIFY2(replies.isEmpty(), qPrintable(QStringLiteral("round %1").arg(round)));
        // Every callback must be inactive once its bridge is gone, whether it was answered,
        // released or neither.
        for (const QueryCallbackPtr& callback : std::as_const(callbacks)) {
            QVERIFY2(!callback->isActive(), qPrintable(QStringLiteral("round %1").arg(round)));
        }

        // A bridge made afterwards, possibly where the gone one lived, hears nothing of them.
        QueryBridge successor([](const QString&, const QueryCallbackPtr&) {});
        QSignalSpy successorReplies(&successor, &QueryBridge::reply);
        for (const QueryCallbackPtr& callback : std::as_const(callbacks)) {
            // These callbacks are already inactive, so neither call may produce a reply on the
            // successor.
            callback->Success(QStringLiteral("late"));
            callback->Failure(0, QStringLiteral("late"));
        }
        // Clearing drops the last references on this thread before events are processed.
        callbacks.clear();
        QCoreApplication::processEvents();
        QVERIFY(successorReplies.isEmpty());
        QCOMPARE(successor.pendingCount(), 0);
    }
}

// No widgets are used, so a QCoreApplication with its event loop is enough for the queued answers.
QTEST_GUILESS_MAIN(QueryBridgeTest)
#include "tst_querybridge.moc"
