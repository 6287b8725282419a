/*
 * Tests CommandDispatcher's registration and lookup, and PageRequest's parsing of the page's
 * request text. A command is added with a name, the members it requires and a handler; dispatch
 * runs the handler only for an exact, case-sensitive name whose required members are all present,
 * and answers a reply of kind None otherwise. dispatchRequest first parses the text as a JSON
 * object with a funcname member, then dispatches on that name with the whole object as members.
 * answered() counts any kind but None as a reply, so a handler's failure still counts as answered.
 */
#include "commands/CommandDispatcher.h"
#include "commands/PageRequest.h"

#include <QtTest>

namespace {

bool answered(const CommandReply& reply) {
    return reply.kind != CommandReply::Kind::None;
}

}  // namespace

class DispatcherTest : public QObject {
    Q_OBJECT

private slots:
    void namesMatchExactlyAndCaseSensitively_data();
    void namesMatchExactlyAndCaseSensitively();
    void requiredMembers_data();
    void requiredMembers();
    void handlerGetsTheWholeMapAndItsReplyIsReturned();
    void duplicateAddKeepsTheFirstHandler();
    void unknownNameIsNotDispatched();
    void requestTextIsParsedThenDispatched_data();
    void requestTextIsParsedThenDispatched();

    void parse_data();
    void parse();
};

// Only the exact name runs; another case, a trailing blank, a prefix or the empty name all miss,
// and the other registered command never runs.
void DispatcherTest::namesMatchExactlyAndCaseSensitively_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("runs");

    QTest::newRow("exact") << "getConf" << true;
    QTest::newRow("capital first letter") << "GetConf" << false;
    QTest::newRow("all lower case") << "getconf" << false;
    QTest::newRow("trailing blank") << "getConf " << false;
    QTest::newRow("prefix only") << "get" << false;
    QTest::newRow("empty") << "" << false;
}

void DispatcherTest::namesMatchExactlyAndCaseSensitively() {
    QFETCH(QString, name);
    QFETCH(bool, runs);

    CommandDispatcher dispatcher;
    int getConfRuns = 0;
    int otherRuns = 0;
    // add returns true for a name not yet registered.
    QVERIFY(dispatcher.add(QStringLiteral("getConf"), {}, [&](const QVariantMap&) {
        ++getConfRuns;
        return CommandReply::success(QStringLiteral("ok"));
    }));
    QVERIFY(dispatcher.add(QStringLiteral("closeApp"), {}, [&](const QVariantMap&) {
        ++otherRuns;
        return CommandReply::success(QStringLiteral("other"));
    }));

    const CommandReply reply = dispatcher.dispatch(name, {{QStringLiteral("funcname"), name}});
    QCOMPARE(answered(reply), runs);
    QCOMPARE(getConfRuns, runs ? 1 : 0);
    QCOMPARE(otherRuns, 0);
}

// Required members need only be present: empty or null values pass, while a missing key, or one
// spelled in another case, keeps the handler from running.
void DispatcherTest::requiredMembers_data() {
    QTest::addColumn<QVariantMap>("members");
    QTest::addColumn<bool>("runs");

    const QVariantMap both{{QStringLiteral("filePath"), QStringLiteral("/p.xml")},
                           {QStringLiteral("xpath"), QStringLiteral("/root")}};
    QTest::newRow("all present") << both << true;
    QTest::newRow("all present, value empty")
        << QVariantMap{{QStringLiteral("filePath"), QString()},
                       {QStringLiteral("xpath"), QVariant()}}
        << true;
    QTest::newRow("second missing")
        << QVariantMap{{QStringLiteral("filePath"), QStringLiteral("/p.xml")}} << false;
    QTest::newRow("first missing")
        << QVariantMap{{QStringLiteral("xpath"), QStringLiteral("/root")}} << false;
    QTest::newRow("none") << QVariantMap() << false;
    QTest::newRow("other case") << QVariantMap{{QStringLiteral("FilePath"),
                                                QStringLiteral("/p.xml")},
                                               {QStringLiteral("xpath"), QStringLiteral("/root")}}
                                << false;
}

void DispatcherTest::requiredMembers() {
    QFETCH(QVariantMap, members);
    QFETCH(bool, runs);

    CommandDispatcher dispatcher;
    int calls = 0;
    // The handler answers failure, so runs also shows that a failure counts as answered.
    dispatcher.add(QStringLiteral("queryProfile"),
                   {QStringLiteral("filePath"), QStringLiteral("xpath")}, [&](const QVariantMap&) {
                       ++calls;
                       return CommandReply::failure(QStringLiteral("answered"));
                   });
    const CommandReply reply = dispatcher.dispatch(QStringLiteral("queryProfile"), members);
    QCOMPARE(answered(reply), runs);
    QCOMPARE(calls, runs ? 1 : 0);
}

// The handler receives the full map, extra and nested members included, and its failure reply is
// returned unchanged.
void DispatcherTest::handlerGetsTheWholeMapAndItsReplyIsReturned() {
    CommandDispatcher dispatcher;
    QVariantMap seen;
    dispatcher.add(QStringLiteral("modifyProfile"), {QStringLiteral("xpath")},
                   [&](const QVariantMap& members) {
                       seen = members;
                       return CommandReply::failure(QStringLiteral("modifyProfile failed"));
                   });
    const QVariantMap members{{QStringLiteral("funcname"), QStringLiteral("modifyProfile")},
                              {QStringLiteral("xpath"), QStringLiteral("/a/b")},
                              {QStringLiteral("extra"), 5},
                              {QStringLiteral("nested"), QVariantList{1, QStringLiteral("x")}}};
    const CommandReply reply = dispatcher.dispatch(QStringLiteral("modifyProfile"), members);
    QCOMPARE(seen, members);
    QCOMPARE(reply.kind, CommandReply::Kind::Failure);
    QCOMPARE(reply.text, QStringLiteral("modifyProfile failed"));
}

// A second add under a taken name returns false and changes nothing, not even the required
// members: the third add would require "needed", yet dispatching with no members still runs the
// first handler.
void DispatcherTest::duplicateAddKeepsTheFirstHandler() {
    CommandDispatcher dispatcher;
    QStringList ran;
    // Builds a handler that appends name to ran; ran is captured by reference and lives through
    // every dispatch in this test.
    const auto recorder = [&ran](const char* name) {
        return [&ran, name](const QVariantMap&) {
            ran << QString::fromLatin1(name);
            return CommandReply::success(QString());
        };
    };
    QVERIFY(dispatcher.add(QStringLiteral("goback"), {}, recorder("first")));
    QVERIFY(!dispatcher.add(QStringLiteral("goback"), {}, recorder("second")));
    // Nor does the second add's requirement replace the first's.
    QVERIFY(
        !dispatcher.add(QStringLiteral("goback"), {QStringLiteral("needed")}, recorder("third")));

    QVERIFY(answered(dispatcher.dispatch(QStringLiteral("goback"), {})));
    QCOMPARE(ran, QStringList{QStringLiteral("first")});
    QCOMPARE(dispatcher.names(), QStringList{QStringLiteral("goback")});
}

// Both an empty dispatcher and an unknown name answer None and run nothing, and contains agrees.
void DispatcherTest::unknownNameIsNotDispatched() {
    CommandDispatcher empty;
    QVERIFY(!answered(empty.dispatch(QStringLiteral("getConf"), {})));

    CommandDispatcher dispatcher;
    int calls = 0;
    dispatcher.add(QStringLiteral("getConf"), {}, [&](const QVariantMap&) {
        ++calls;
        return CommandReply::success(QString());
    });
    QVERIFY(!answered(dispatcher.dispatch(QStringLiteral("noSuchCommand"), {})));
    QVERIFY(!dispatcher.contains(QStringLiteral("noSuchCommand")));
    QCOMPARE(calls, 0);
}

// Blanks around the JSON are accepted; an unknown name, a missing required member, broken JSON, a
// missing funcname or text that is not JSON all go unanswered.
void DispatcherTest::requestTextIsParsedThenDispatched_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("runs");

    QTest::newRow("a request") << R"({"funcname":"echo","value":"v"})" << true;
    QTest::newRow("blanks around") << R"( { "funcname" : "echo", "value" : "v" } )" << true;
    QTest::newRow("unknown command") << R"({"funcname":"echoes","value":"v"})" << false;
    QTest::newRow("member missing") << R"({"funcname":"echo"})" << false;
    QTest::newRow("not JSON") << R"({"funcname":"echo","value":"v")" << false;
    QTest::newRow("no funcname") << R"({"value":"v"})" << false;
    QTest::newRow("a window command") << "moveWindow 1,2,3,4" << false;
}

void DispatcherTest::requestTextIsParsedThenDispatched() {
    QFETCH(QString, text);
    QFETCH(bool, runs);

    CommandDispatcher dispatcher;
    dispatcher.add(QStringLiteral("echo"), {QStringLiteral("value")},
                   [](const QVariantMap& members) {
                       return CommandReply::success(members.value("value").toString());
                   });
    const CommandReply reply = dispatcher.dispatchRequest(text);
    QCOMPARE(answered(reply), runs);
    if (runs) {
        QCOMPARE(reply.text, QStringLiteral("v"));
    }
}

// A funcname of any JSON scalar is turned into text, 12 as "12", 1.5 as "1.5" and true as "true",
// while members keeps the JSON value itself.
void DispatcherTest::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<QString>("funcname");
    QTest::addColumn<QVariantMap>("members");

    QTest::newRow("object") << R"({"funcname":"getConf"})" << true << "getConf"
                            << QVariantMap{{"funcname", "getConf"}};
    QTest::newRow("object with members and blanks")
        << R"( { "funcname" : "queryProfile", "filePath" : "/a b.xml", "xpath":"/root" } )" << true
        << "queryProfile"
        << QVariantMap{{"funcname", "queryProfile"}, {"filePath", "/a b.xml"}, {"xpath", "/root"}};
    // JSON numbers come back as double, so nested numbers are compared against 1.0 and 3.0.
    QTest::newRow("nested members kept")
        << R"({"funcname":"x","data":{"list":[1,"two",{"three":3}],"on":true}})" << true << "x"
        << QVariantMap{
               {"funcname", "x"},
               {"data", QVariantMap{{"list", QVariantList{1.0, "two", QVariantMap{{"three", 3.0}}}},
                                    {"on", true}}}};
    QTest::newRow("funcname a number")
        << R"({"funcname":12})" << true << "12" << QVariantMap{{"funcname", 12.0}};
    QTest::newRow("funcname a fraction")
        << R"({"funcname":1.5})" << true << "1.5" << QVariantMap{{"funcname", 1.5}};
    QTest::newRow("funcname a boolean")
        << R"({"funcname":true})" << true << "true" << QVariantMap{{"funcname", true}};
    QTest::newRow("non-ASCII text")
        << QStringLiteral("{\"funcname\":\"名前\"}") << true << QStringLiteral("名前")
        << QVariantMap{{"funcname", QStringLiteral("名前")}};

    // Only a single top-level object with an exactly spelled top-level funcname parses; trailing
    // text, arrays, scalars, empty text and a nested funcname give no request.
    const QVariantMap none;
    QTest::newRow("invalid JSON") << R"({"funcname":"getConf")" << false << "" << none;
    QTest::newRow("trailing garbage") << R"({"funcname":"getConf"}x)" << false << "" << none;
    QTest::newRow("array") << R"([{"funcname":"getConf"}])" << false << "" << none;
    QTest::newRow("string") << R"("getConf")" << false << "" << none;
    QTest::newRow("number") << "12" << false << "" << none;
    QTest::newRow("empty text") << "" << false << "" << none;
    QTest::newRow("no funcname") << R"({"name":"getConf"})" << false << "" << none;
    QTest::newRow("funcname in other case") << R"({"FuncName":"getConf"})" << false << "" << none;
    QTest::newRow("funcname only nested")
        << R"({"args":{"funcname":"getConf"}})" << false << "" << none;
}

void DispatcherTest::parse() {
    QFETCH(QString, text);
    QFETCH(bool, parses);
    QFETCH(QString, funcname);
    QFETCH(QVariantMap, members);

    const std::optional<PageRequest> request = PageRequest::parse(text);
    QCOMPARE(request.has_value(), parses);
    // A failed parse has nothing more to check, since funcname and members are empty in those
    // rows.
    if (!parses) {
        return;
    }
    QCOMPARE(request->funcname, funcname);
    QCOMPARE(request->members, members);
}

QTEST_GUILESS_MAIN(DispatcherTest)
#include "tst_dispatcher.moc"
