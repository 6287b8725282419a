/*
 * Tests the text protocol between program instances: a stream of pieces, each ended by a
 * semicolon. A command reads CMD:name, a reply reads RES:pid, and an optional activation token
 * goes as its own piece ahead of the command. takeCompletePieces cuts complete pieces off a
 * growing buffer and leaves the unfinished tail for the next read. commandName, isCompleteReply,
 * replyPid and activationToken then read a single piece or reply.
 */
#include "shell/InstanceProtocol.h"

#include <QtTest>
#include <optional>

class InstanceProtocolTest : public QObject {
    Q_OBJECT

private slots:
    void takeCompletePieces_data();
    void takeCompletePieces();
    void pieceSplitOverTwoReads();
    void commandName_data();
    void commandName();
    void replyCarriesThePid();
    void replyIsUnderstoodByTheReader();
    void completeReply_data();
    void completeReply();
    void replyInTwoPieces();
    void activationTokenTravelsBeforeTheCommand_data();
    void activationTokenTravelsBeforeTheCommand();
};

// Every semicolon ends a piece, even an empty one, and anything after the last semicolon stays in
// the buffer. For example, ;;CMD:show;; yields two empty pieces, the command, and one more empty
// piece.
void InstanceProtocolTest::takeCompletePieces_data() {
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QByteArray>("rest");

    QTest::newRow("one command") << QByteArray("CMD:show;") << QStringList{"CMD:show"}
                                 << QByteArray();
    QTest::newRow("two commands in one write")
        << QByteArray("CMD:show;CMD:other;") << QStringList{"CMD:show", "CMD:other"}
        << QByteArray();
    QTest::newRow("trailing text kept")
        << QByteArray("CMD:show;CMD:sh") << QStringList{"CMD:show"} << QByteArray("CMD:sh");
    QTest::newRow("no separator at all")
        << QByteArray("CMD:show") << QStringList() << QByteArray("CMD:show");
    QTest::newRow("empty buffer") << QByteArray() << QStringList() << QByteArray();
    QTest::newRow("only a separator") << QByteArray(";") << QStringList{""} << QByteArray();
    QTest::newRow("empty pieces between separators")
        << QByteArray(";;CMD:show;;") << QStringList{"", "", "CMD:show", ""} << QByteArray();
    QTest::newRow("piece without prefix is still a piece")
        << QByteArray("hello;CMD:show;") << QStringList{"hello", "CMD:show"} << QByteArray();
    // CMD:a;;x gives CMD:a, then the empty piece between the two semicolons, and leaves x in the
    // buffer.
    QTest::newRow("separator-only rest after pieces")
        << QByteArray("CMD:a;;x") << QStringList{"CMD:a", ""} << QByteArray("x");
}

void InstanceProtocolTest::takeCompletePieces() {
    QFETCH(QByteArray, buffer);
    QFETCH(QStringList, pieces);
    QFETCH(QByteArray, rest);

    QCOMPARE(InstanceProtocol::takeCompletePieces(&buffer), pieces);
    QCOMPARE(buffer, rest);
}

// The caller appends each read to the same buffer, and a piece split across reads comes out once
// its semicolon arrives.
void InstanceProtocolTest::pieceSplitOverTwoReads() {
    QByteArray buffer("CMD:sh");
    QVERIFY(InstanceProtocol::takeCompletePieces(&buffer).isEmpty());
    QCOMPARE(buffer, QByteArray("CMD:sh"));

    buffer.append("ow;CMD:x");
    QCOMPARE(InstanceProtocol::takeCompletePieces(&buffer), QStringList{"CMD:show"});
    QCOMPARE(buffer, QByteArray("CMD:x"));

    buffer.append(";");
    QCOMPARE(InstanceProtocol::takeCompletePieces(&buffer), QStringList{"CMD:x"});
    QVERIFY(buffer.isEmpty());
}

// The prefix must be exactly CMD: at the very start, in upper case. The rest is the name,
// untrimmed and possibly empty.
void InstanceProtocolTest::commandName_data() {
    QTest::addColumn<QString>("piece");
    QTest::addColumn<bool>("isCommand");
    QTest::addColumn<QString>("name");

    QTest::newRow("show") << "CMD:show" << true << "show";
    QTest::newRow("any other name") << "CMD:other" << true << "other";
    QTest::newRow("empty name") << "CMD:" << true << "";
    QTest::newRow("name keeps its case and blanks") << "CMD: Show " << true << " Show ";
    QTest::newRow("no prefix") << "show" << false << "";
    QTest::newRow("empty piece") << "" << false << "";
    QTest::newRow("lower-case prefix") << "cmd:show" << false << "";
    QTest::newRow("prefix not at the start") << " CMD:show" << false << "";
    QTest::newRow("prefix without colon") << "CMDshow" << false << "";
}

void InstanceProtocolTest::commandName() {
    QFETCH(QString, piece);
    QFETCH(bool, isCommand);
    QFETCH(QString, name);

    const std::optional<QString> result = InstanceProtocol::commandName(piece);
    QCOMPARE(result.has_value(), isCommand);
    if (isCommand) {
        QCOMPARE(*result, name);
    }
}

// The reply is the decimal pid between RES: and a semicolon. The show command uses the same CMD:
// form.
void InstanceProtocolTest::replyCarriesThePid() {
    QCOMPARE(InstanceProtocol::reply(1234), QByteArray("RES:1234;"));
    QCOMPARE(InstanceProtocol::reply(0), QByteArray("RES:0;"));
    QCOMPARE(InstanceProtocol::reply(4194304), QByteArray("RES:4194304;"));
    QCOMPARE(InstanceProtocol::showCommand(), QByteArray("CMD:show;"));
}

// Writer and reader agree on the running process's real pid.
void InstanceProtocolTest::replyIsUnderstoodByTheReader() {
    const qint64 pid = QCoreApplication::applicationPid();
    const QString text = QString::fromUtf8(InstanceProtocol::reply(pid));
    QVERIFY(InstanceProtocol::isCompleteReply(text));
    QCOMPARE(InstanceProtocol::replyPid(text), quint64(pid));
}

// The rows fit this rule: a reply is complete once RES: followed by digits and a semicolon appears
// anywhere in the text. replyPid reads a number only from the whole span between a leading RES:
// and the last semicolon, and gives 0 when that span is not one.
void InstanceProtocolTest::completeReply_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<quint64>("pid");

    QTest::newRow("plain") << "RES:1234;" << true << quint64(1234);
    QTest::newRow("zero") << "RES:0;" << true << quint64(0);
    QTest::newRow("no digits") << "RES:;" << false << quint64(0);
    QTest::newRow("no separator yet") << "RES:1234" << false << quint64(0);
    QTest::newRow("empty") << "" << false << quint64(0);
    QTest::newRow("lower-case prefix") << "res:1234;" << false << quint64(0);
    // The number is read between a leading "RES:" and the final ";": anything in front of the
    // reply leaves no number to read.
    QTest::newRow("garbage before the reply") << "xyRES:1234;" << true << quint64(0);
    QTest::newRow("not a number") << "RES:12a4;" << false << quint64(0);
    QTest::newRow("text that is not a number, then a reply")
        << "RES:abc;RES:5;" << true << quint64(0);
    // RES:12;x; holds a complete reply, but the span read for the pid is 12;x, which is not a
    // number.
    QTest::newRow("digits followed by more text") << "RES:12;x;" << true << quint64(0);
    QTest::newRow("largest 64-bit number")
        << "RES:18446744073709551615;" << true << quint64(18446744073709551615ULL);
    // The pid is read as an unsigned 64-bit number. The largest such value comes back whole, while
    // one more digit overflows and reads as 0.
    QTest::newRow("20 digits beyond 64 bits") << "RES:99999999999999999999;" << true << quint64(0);
}

void InstanceProtocolTest::completeReply() {
    QFETCH(QString, text);
    QFETCH(bool, complete);
    QFETCH(quint64, pid);

    QCOMPARE(InstanceProtocol::isCompleteReply(text), complete);
    // The number is only read from a complete reply.
    if (complete) {
        QCOMPARE(InstanceProtocol::replyPid(text), pid);
    }
}

// A reply cut after RES:12 is not complete until 34; arrives.
void InstanceProtocolTest::replyInTwoPieces() {
    QString received = QStringLiteral("RES:12");
    QVERIFY(!InstanceProtocol::isCompleteReply(received));
    received += QStringLiteral("34;");
    QVERIFY(InstanceProtocol::isCompleteReply(received));
    QCOMPARE(InstanceProtocol::replyPid(received), quint64(1234));
}

// A token travels only when it is non-empty, plain ASCII without semicolons, line breaks or
// spaces, and at most 512 characters long. Otherwise no token piece is written, and the wire holds
// the command alone.
void InstanceProtocolTest::activationTokenTravelsBeforeTheCommand_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("sent");
    QTest::newRow("a compositor's token") << "weston-7f3a_1670000000:42" << true;
    QTest::newRow("no token") << "" << false;
    // Sent as is, the semicolon would end the token piece early and make CMD:test-tool a command
    // of its own.
    QTest::newRow("a semicolon would end the piece") << "abc;CMD:test-tool" << false;
    QTest::newRow("a line break") << "abc\ndef" << false;
    QTest::newRow("a space") << "abc def" << false;
    QTest::newRow("not ASCII") << QStringLiteral("t\u00f6ken") << false;
    QTest::newRow("too long") << QString(513, QLatin1Char('x')) << false;
    QTest::newRow("the longest") << QString(512, QLatin1Char('x')) << true;
}

void InstanceProtocolTest::activationTokenTravelsBeforeTheCommand() {
    QFETCH(QString, token);
    QFETCH(bool, sent);

    QByteArray wire = InstanceProtocol::activationTokenPiece(token) +
                      InstanceProtocol::actionCommand(InstanceProtocol::kShowAction);
    // Parsing the joined bytes as a receiver would shows that the token arrives as a separate
    // piece before the command.
    const QStringList pieces = InstanceProtocol::takeCompletePieces(&wire);
    QCOMPARE(pieces.size(), sent ? 2 : 1);
    if (sent) {
        QCOMPARE(InstanceProtocol::activationToken(pieces.first()), std::optional<QString>(token));
        // A token piece is never taken for a command.
        QVERIFY(!InstanceProtocol::commandName(pieces.first()));
    }
    // The command stays what it was, and is no token.
    QCOMPARE(InstanceProtocol::commandName(pieces.last()),
             std::optional<QString>(InstanceProtocol::kShowAction));
    QVERIFY(!InstanceProtocol::activationToken(pieces.last()));
}

QTEST_GUILESS_MAIN(InstanceProtocolTest)
#include "tst_instanceprotocol.moc"
