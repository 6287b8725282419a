/*
 * Tests HttpRequestWorker against the loopback server, checking the bytes that arrive on the wire
 * and the worker's errorType, errorText and response. The rows cover where variables go for each
 * verb: in the address for GET and HEAD, nowhere for DELETE, and in a url-encoded body for the
 * others. Other rows cover how files turn the body into multipart/form-data, with
 * encodeHeaderParameter building each part's names, and the results on success, an HTTP error and
 * a refused connection. Each execute ends with one on_execution_finished signal, and the tests
 * also check that execute writes back the params.url and params.layout it used.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "LoopbackHttpServer.h"
#include "ReservedPort.h"
#include "TestFiles.h"
#include "update/net/HttpRequestWorker.h"

using Variables = QMap<QString, QString>;

namespace {

// Start of every multipart boundary; the seconds since 1970 and a random number follow it.
const QByteArray boundaryPrefix = "__-----------------------";

// Every byte value from 0 to 255 once, so a file part can be seen to pass NUL, CR, LF and high
// bytes through unaltered.
QByteArray allByteValues() {
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

}  // namespace

class HttpRequestWorkerTest : public QObject {
    Q_OBJECT

private slots:
    void init();

    void encodeHeaderParameter_data();
    void encodeHeaderParameter();

    void variablesInAddress_data();
    void variablesInAddress();

    void urlEncodedBody_data();
    void urlEncodedBody();

    void multipartBody();
    void multipartWithoutUsableFilesOnlyCloses();

    void completion_data();
    void completion();

    void deletingWorkerInFlightEmitsNothing();

private:
    // Sends params through a fresh worker and waits for the server's record and the worker's
    // signal; check QTest::currentTestFailed() afterwards.
    void send(HttpRequestParams* params, RecordedRequest* recorded);

    std::unique_ptr<LoopbackHttpServer> server;
};

void HttpRequestWorkerTest::init() {
    server = std::make_unique<LoopbackHttpServer>();
    QVERIFY(server->listen());
}

// If the signal never comes, errorType is non-zero or the count did not grow by exactly one,
// recorded is left untouched.
void HttpRequestWorkerTest::send(HttpRequestParams* params, RecordedRequest* recorded) {
    HttpRequestWorker worker;
    QSignalSpy finished(&worker, &HttpRequestWorker::on_execution_finished);
    // Counting from before keeps the check right however many requests the server has already
    // seen.
    const qsizetype before = server->requests().size();
    worker.execute(params);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(worker.errorType, 0);
    QCOMPARE(server->requests().size(), before + 1);
    *recorded = server->requests().last();
}

void HttpRequestWorkerTest::encodeHeaderParameter_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("printable ASCII stays quoted") << "name"
                                                  << "report 1.txt"
                                                  << R"(name="report 1.txt")";
    QTest::newRow("double quote escaped, no extended form") << "filename"
                                                            << R"(say "hi")"
                                                            << R"(filename="say \"hi\"")";
    QTest::newRow("slash dropped from plain, kept in extended")
        << "filename"
        << "a/b.txt"
        << R"(filename="ab.txt"; filename*=utf-8''a%2Fb%2Etxt)";
    QTest::newRow("backslash dropped from plain, kept in extended")
        << "filename"
        << R"(a\b)"
        << R"(filename="ab"; filename*=utf-8''a%5Cb)";
    QTest::newRow("control byte as two hex digits") << "name"
                                                    << "a\nb"
                                                    << R"(name="ab"; name*=utf-8''a%0Ab)";
    QTest::newRow("DEL byte needs the extended form") << "name"
                                                      << "x\x7F"
                                                      << R"(name="x"; name*=utf-8''x%7F)";
    QTest::newRow("non-ASCII as UTF-8 bytes")
        << "filename" << QString::fromUtf8("grüße.dat")
        << R"(filename="gre.dat"; filename*=utf-8''gr%C3%BC%C3%9Fe%2Edat)";
    // Only the slash had to be dropped, yet the extended part percent-encodes the blank and the
    // quote as well.
    QTest::newRow("quote and blank percent-encoded in extended form")
        << "name"
        << R"(a "/)"
        << R"(name="a \""; name*=utf-8''a%20%22%2F)";
    QTest::newRow("only non-ASCII leaves the plain part empty")
        << "name" << QString::fromUtf8("ü") << R"(name=""; name*=utf-8''%C3%BC)";
    QTest::newRow("empty value gives both parts empty") << "name"
                                                        << ""
                                                        << R"(name=""; name*=utf-8'')";
}

void HttpRequestWorkerTest::encodeHeaderParameter() {
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(HttpRequestWorker::encodeHeaderParameter(name, value), expected);
}

// Rows expect the query in the QMap's key order, which compares UTF-16 code units, so "B" comes
// before "a". Values are percent-encoded as UTF-8 with only letters, digits and -._~ left as they
// are. The query follows a '?' even when the path already has one.
void HttpRequestWorkerTest::variablesInAddress_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<Variables>("variables");
    QTest::addColumn<QByteArray>("requestLine");

    QTest::newRow("GET sorts keys and writes blanks as %20")
        << "GET"
        << "/p" << Variables{{"b", "2"}, {"a", "x y"}} << QByteArray("GET /p?a=x%20y&b=2 HTTP/1.1");
    QTest::newRow("GET without variables adds no question mark")
        << "GET"
        << "/p" << Variables{} << QByteArray("GET /p HTTP/1.1");
    QTest::newRow("GET keys in code-unit order, capitals first")
        << "GET"
        << "/p" << Variables{{"b", "1"}, {"a", "2"}, {"B", "3"}}
        << QByteArray("GET /p?B=3&a=2&b=1 HTTP/1.1");
    QTest::newRow("GET percent-encodes UTF-8 and reserved characters")
        << "GET"
        << "/p" << Variables{{"k&y", QString::fromUtf8("ä=/+?#~-._")}}
        << QByteArray("GET /p?k%26y=%C3%A4%3D%2F%2B%3F%23~-._ HTTP/1.1");
    QTest::newRow("GET appends a second question mark to an existing query")
        << "GET"
        << "/p?z=1" << Variables{{"a", "1"}} << QByteArray("GET /p?z=1?a=1 HTTP/1.1");
    QTest::newRow("HEAD puts variables in the address")
        << "HEAD"
        << "/p" << Variables{{"a", "1"}} << QByteArray("HEAD /p?a=1 HTTP/1.1");
}

void HttpRequestWorkerTest::variablesInAddress() {
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(Variables, variables);
    QFETCH(QByteArray, requestLine);

    // The path is ASCII, so toLatin1 keeps it intact; the expected line adds the query the worker
    // must append.
    HttpRequestParams params(QString::fromLatin1(server->url(path.toLatin1())), method);
    params.variables = variables;
    RecordedRequest recorded;
    send(&params, &recorded);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(recorded.requestLine, requestLine);
    QVERIFY(recorded.body.isEmpty());
    QVERIFY(!recorded.headers.contains("content-type"));
    // The worker sends this fixed User-Agent text.
    QCOMPARE(recorded.headers.value("user-agent"), QByteArray("Agent name goes here"));
    QCOMPARE(params.layout, BodyLayout::InAddress);
    // execute writes the full address, query included, back into params.url; the target of the
    // expected line gives its expected value, e.g. /p?a=1 for the HEAD row.
    const QByteArray target = requestLine.split(' ').at(1);
    QCOMPARE(params.url, QString::fromLatin1(server->url(target)));
}

// Verbs are matched case-sensitively, so "post" falls into the custom-verb branch, yet it sends
// the same body as POST. The pairs are sorted by key and percent-encoded as in the address.
void HttpRequestWorkerTest::urlEncodedBody_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<Variables>("variables");
    QTest::addColumn<QByteArray>("requestLine");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("POST without variables sends an empty body")
        << "POST" << Variables{} << QByteArray("POST /p HTTP/1.1") << QByteArray();
    QTest::newRow("POST sends sorted, percent-encoded pairs")
        << "POST" << Variables{{"z", "a&b"}, {"a", "x y"}} << QByteArray("POST /p HTTP/1.1")
        << QByteArray("a=x%20y&z=a%26b");
    QTest::newRow("PUT sends the pairs as its body")
        << "PUT" << Variables{{"k", "v"}} << QByteArray("PUT /p HTTP/1.1") << QByteArray("k=v");
    QTest::newRow("custom verb sends its own verb and the body")
        << "PURGE" << Variables{{"b", "2"}, {"a", "1"}} << QByteArray("PURGE /p HTTP/1.1")
        << QByteArray("a=1&b=2");
    QTest::newRow("verbs compare case-sensitively: lower-case post is custom")
        << "post" << Variables{{"a", "1"}} << QByteArray("post /p HTTP/1.1") << QByteArray("a=1");
    // DELETE still gets the url-encoded Content-Type header, as urlEncodedBody checks for every
    // row, but sends no body.
    QTest::newRow("DELETE carries no body")
        << "DELETE" << Variables{{"a", "1"}} << QByteArray("DELETE /p HTTP/1.1") << QByteArray();
}

void HttpRequestWorkerTest::urlEncodedBody() {
    QFETCH(QString, method);
    QFETCH(Variables, variables);
    QFETCH(QByteArray, requestLine);
    QFETCH(QByteArray, body);

    HttpRequestParams params(QString::fromLatin1(server->url("/p")), method);
    params.variables = variables;
    RecordedRequest recorded;
    send(&params, &recorded);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(recorded.requestLine, requestLine);
    QCOMPARE(recorded.body, body);
    QCOMPARE(recorded.headers.value("content-type"),
             QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(params.layout, BodyLayout::UrlEncoded);
    // For these verbs the address is left without a query.
    QCOMPARE(params.url, QString::fromLatin1(server->url("/p")));
}

// Each file entry is {field name, path, file name, content type}, and each tests one rule. A
// missing file, a directory, an empty field name and an empty path produce no part. A given file
// name overrides the name taken from the path. A quoted field name and a non-ASCII file name go
// through encodeHeaderParameter.
void HttpRequestWorkerTest::multipartBody() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString plainPath = dir.filePath("plain.txt");
    const QString binaryPath = dir.filePath("binary.bin");
    const QString umlautPath = dir.filePath(QString::fromUtf8("grüße.dat"));
    const QString unnamedFieldPath = dir.filePath("unnamed-field.txt");
    QVERIFY(writeFile(plainPath, "hello\r\nworld"));
    QVERIFY(writeFile(binaryPath, allByteValues()));
    QVERIFY(writeFile(umlautPath, "u"));
    QVERIFY(writeFile(unnamedFieldPath, "never sent"));

    HttpRequestParams params(QString::fromLatin1(server->url("/upload")), "POST");
    params.layout = BodyLayout::UrlEncoded;  // files override any layout
    // Variables come first in key order, "a b" before "z", each as a text/plain part with its
    // value in UTF-8 and CR LF kept.
    params.variables = Variables{{"z", "last"}, {"a b", QString::fromUtf8("ünï\r\n")}};
    params.files = {
        {"doc", plainPath, "", "text/plain"},
        {"missing", dir.filePath("missing.txt"), "", ""},
        {"folder", dir.path(), "", ""},
        {"", unnamedFieldPath, "", ""},
        {"empty path", "", "", ""},
        {"bin", binaryPath, "a/b.txt", ""},
        {R"(say "hi")", umlautPath, "", "application/octet-stream"},
    };

    // Seconds are taken before and after the send so the boundary's time stamp still matches if a
    // second passes during the request.
    const qint64 secondsBefore = QDateTime::currentSecsSinceEpoch();
    RecordedRequest recorded;
    send(&params, &recorded);
    if (QTest::currentTestFailed())
        return;
    const qint64 secondsAfter = QDateTime::currentSecsSinceEpoch();

    QCOMPARE(recorded.requestLine, QByteArray("POST /upload HTTP/1.1"));
    const QByteArray contentType = recorded.headers.value("content-type");
    const QByteArray typePrefix = "multipart/form-data; boundary=";
    QVERIFY2(contentType.startsWith(typePrefix), contentType.constData());
    const QByteArray boundary = contentType.mid(typePrefix.size());

    // The boundary is the fixed prefix, the seconds since 1970 and a non-negative random number.
    QVERIFY2(QRegularExpression("^__-{23}[0-9]+$").match(QString::fromLatin1(boundary)).hasMatch(),
             boundary.constData());
    bool timeMatches = false;
    // The boundary must be the prefix plus one of the seconds in range, with at least one more
    // digit after it for the random number.
    for (qint64 s = secondsBefore; s <= secondsAfter; ++s)
        timeMatches |= boundary.startsWith(boundaryPrefix + QByteArray::number(s)) &&
                       boundary.size() > boundaryPrefix.size() + QByteArray::number(s).size();
    QVERIFY2(timeMatches, boundary.constData());

    // Every part opens with this delimiter line; the body has no preamble, and the closing
    // delimiter has no CR LF after it.
    const QByteArray dash = "--" + boundary + "\r\n";
    QByteArray expected;
    expected += dash + "Content-Disposition: form-data; name=\"a b\"\r\n" +
                "Content-Type: text/plain\r\n\r\n" + QString::fromUtf8("ünï\r\n").toUtf8() + "\r\n";
    expected += dash + "Content-Disposition: form-data; name=\"z\"\r\n" +
                "Content-Type: text/plain\r\n\r\nlast\r\n";
    // File parts add a filename parameter and a Content-Transfer-Encoding: binary line; a
    // Content-Type line appears only when the entry gave a content type.
    expected += dash + "Content-Disposition: form-data; name=\"doc\"; filename=\"plain.txt\"\r\n" +
                "Content-Type: text/plain\r\n" + "Content-Transfer-Encoding: binary\r\n\r\n" +
                "hello\r\nworld\r\n";
    // The given name a/b.txt replaces the path's binary.bin and needs the extended form because of
    // its slash; with no content type given, the part has no Content-Type line.
    expected += dash +
                "Content-Disposition: form-data; name=\"bin\"; filename=\"ab.txt\"; "
                "filename*=utf-8''a%2Fb%2Etxt\r\n" +
                "Content-Transfer-Encoding: binary\r\n\r\n" + allByteValues() + "\r\n";
    // Both the quoted field name and the non-ASCII file name are written as encodeHeaderParameter
    // would write them.
    expected += dash +
                "Content-Disposition: form-data; name=\"say \\\"hi\\\"\"; filename=\"gre.dat\"; "
                "filename*=utf-8''gr%C3%BC%C3%9Fe%2Edat\r\n" +
                "Content-Type: application/octet-stream\r\n" +
                "Content-Transfer-Encoding: binary\r\n\r\nu\r\n";
    expected += "--" + boundary + "--";

    QCOMPARE(recorded.body, expected);
    QVERIFY(recorded.body.endsWith("\r\n--" + boundary + "--"));
    QCOMPARE(params.layout, BodyLayout::Multipart);
    // Names are filled in only for the parts that were sent.
    QCOMPARE(params.files.at(0).fileName, QString("plain.txt"));
    QCOMPARE(params.files.at(1).fileName, QString());
    QCOMPARE(params.files.at(5).fileName, QString("a/b.txt"));
    QCOMPARE(params.files.at(6).fileName, QString::fromUtf8("grüße.dat"));
}

// With no usable file the body is still multipart and holds only the closing delimiter.
void HttpRequestWorkerTest::multipartWithoutUsableFilesOnlyCloses() {
    HttpRequestParams params(QString::fromLatin1(server->url("/upload")), "POST");
    params.files = {{"gone", QDir::temp().filePath("zelk-no-such-file-here.bin"), "", ""}};
    RecordedRequest recorded;
    send(&params, &recorded);
    if (QTest::currentTestFailed())
        return;

    const QByteArray contentType = recorded.headers.value("content-type");
    // Adding 9 skips the text "boundary=".
    const QByteArray boundary = contentType.mid(contentType.indexOf("boundary=") + 9);
    QVERIFY(boundary.startsWith(boundaryPrefix));
    QCOMPARE(recorded.body, "--" + boundary + "--");
}

// A status of 0 aims the worker at a port with no listener instead of the loopback server. Only a
// 200 reply fills response; after an HTTP error the body is dropped and errorType holds the
// QNetworkReply code.
void HttpRequestWorkerTest::completion_data() {
    QTest::addColumn<int>("status");  // 0: nobody listens on the port
    QTest::addColumn<QByteArray>("serverBody");
    QTest::addColumn<int>("errorType");
    QTest::addColumn<QByteArray>("response");

    QTest::newRow("200 delivers the body")
        << 200 << QByteArray("{\"code\":1}") << int(QNetworkReply::NoError)
        << QByteArray("{\"code\":1}");
    QTest::newRow("404 reports ContentNotFoundError and no body")
        << 404 << QByteArray("not here") << int(QNetworkReply::ContentNotFoundError)
        << QByteArray();
    QTest::newRow("refused connection reports ConnectionRefusedError")
        << 0 << QByteArray() << int(QNetworkReply::ConnectionRefusedError) << QByteArray();
}

void HttpRequestWorkerTest::completion() {
    QFETCH(int, status);
    QFETCH(QByteArray, serverBody);
    QFETCH(int, errorType);
    QFETCH(QByteArray, response);

    ReservedPort unusedPort;
    QByteArray url;
    if (status == 0) {
        unusedPort = ReservedPort::reserve();
        QVERIFY2(unusedPort.isValid(), qPrintable(unusedPort.errorString()));
        url = "http://127.0.0.1:" + QByteArray::number(unusedPort.port()) + "/api";
    } else {
        server->setAnswer(status, status == 200 ? "OK" : "Not Found", serverBody);
        url = server->url("/api");
    }

    HttpRequestWorker worker;
    QSignalSpy finished(&worker, &HttpRequestWorker::on_execution_finished);
    HttpRequestParams params(QString::fromLatin1(url));
    worker.execute(&params);
    QTRY_COMPARE(finished.count(), 1);
    // The signal carries the worker itself as its only argument.
    QCOMPARE(finished.at(0).at(0).value<HttpRequestWorker*>(), &worker);
    QCOMPARE(worker.errorType, errorType);
    QCOMPARE(worker.response, response);
    // errorText is set only when errorType is non-zero.
    QCOMPARE(worker.errorText.isEmpty(), errorType == 0);

    // The same worker runs a second request: the first one signalled only once, and nothing of
    // its result is left over.
    server->setAnswer(200, "OK", "second");
    HttpRequestParams again(QString::fromLatin1(server->url("/again")));
    worker.execute(&again);
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(worker.errorType, 0);
    QCOMPARE(worker.errorText, QString());
    QCOMPARE(worker.response, QByteArray("second"));
}

// Held answers keep the request in flight. Deleting the worker must close the connection, seen
// through connectionClosed, without on_execution_finished ever being emitted.
void HttpRequestWorkerTest::deletingWorkerInFlightEmitsNothing() {
    server->setHoldAnswers(true);
    QSignalSpy closed(server.get(), &LoopbackHttpServer::connectionClosed);
    int emitted = 0;
    auto* worker = new HttpRequestWorker;
    // emitted is counted outside the worker so it can still be read after the delete.
    connect(worker, &HttpRequestWorker::on_execution_finished, this, [&emitted] { ++emitted; });
    HttpRequestParams params(QString::fromLatin1(server->url("/slow")));
    worker->execute(&params);
    QTRY_COMPARE(server->requests().size(), 1);

    delete worker;
    // Waiting for the close also gives a late signal time to fire before emitted is checked.
    QTRY_COMPARE(closed.count(), 1);
    QCOMPARE(emitted, 0);
}

QTEST_GUILESS_MAIN(HttpRequestWorkerTest)
#include "tst_httprequestworker.moc"
