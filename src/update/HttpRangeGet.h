#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

// One HTTP or HTTPS GET of a URL from a byte offset on, run to its end on the calling thread
// through libcurl. The body goes to a sink as it arrives, straight from the socket's buffer: no
// hand-over between threads and no copy of the whole body. Redirects are followed, but never from
// HTTPS to plain HTTP. A transfer whose thread is asked to stop (QThread::requestInterruption) is
// aborted within about a second.
class HttpRangeGet {
public:
    struct Result {
        // The whole body arrived.
        bool complete = false;
        // The status of the last response, 0 when none arrived (no server, refused connection).
        int status = 0;
        // Ended by the sink or by the thread's interruption.
        bool aborted = false;
        // libcurl's words for why the body did not arrive whole; empty when complete.
        QString error;
    };

    // A piece of the body of a response with this status; false stops the transfer. got counts
    // the body bytes of this response so far, piece included; total is the response's length,
    // -1 when the server does not say.
    using Sink =
        std::function<bool(int status, const char* data, qint64 size, qint64 got, qint64 total)>;

    // Asks for bytes from on ("Range: bytes=<from>-"). A server may ignore the range and answer
    // 200 with the whole body; the sink sees the status.
    static Result get(const QString& url, qint64 from, const Sink& sink);
};
