/*
 * Runs one ranged GET through a libcurl easy handle and streams the body to the caller's sink. get
 * sets the handle up, points the write callback at a Transfer record on its own stack, and blocks
 * in curl_easy_perform. receive counts bytes and forwards each piece with the current status and
 * length, while checkInterruption polls the thread's interruption flag. The result is read from
 * the handle and the Transfer once perform returns.
 */
#include "update/HttpRangeGet.h"

#include <curl/curl.h>

#include <QThread>
#include <QUrl>
#include <memory>

namespace {

// Large reads mean fewer calls into the sink for the same body.
constexpr long kReceiveBufferSize = 512 * 1024;

struct EasyHandleCloser {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct Transfer {
    CURL* handle = nullptr;
    const HttpRangeGet::Sink* sink = nullptr;
    qint64 got = 0;
    bool stoppedBySink = false;
};

long responseStatus(CURL* handle) {
    long status = 0;
    return curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK ? status : 0;
}

size_t receive(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const size_t bytes = size * count;
    curl_off_t length = -1;
    if (curl_easy_getinfo(transfer->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) !=
        CURLE_OK) {
        length = -1;
    }
    // got accumulates across calls: pieces of 300 and 200 bytes reach the sink with got 300, then
    // 500.
    transfer->got += qint64(bytes);
    if (!(*transfer->sink)(int(responseStatus(transfer->handle)), data, qint64(bytes),
                           transfer->got, qint64(length))) {
        transfer->stoppedBySink = true;
        return 0;  // anything but bytes makes libcurl end the transfer
    }
    return bytes;
}

// A nonzero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
int checkInterruption(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return QThread::currentThread()->isInterruptionRequested() ? 1 : 0;
}

// libcurl wants curl_global_init before the first handle, once per process; later calls are
// cheap no-ops (libcurl counts them), and since 7.84 it is thread-safe.
bool initialiseLibcurl() {
    return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

}  // namespace

HttpRangeGet::Result HttpRangeGet::get(const QString& url, qint64 from, const Sink& sink) {
    Result result;
    if (!initialiseLibcurl()) {
        result.error = QStringLiteral("libcurl cannot be initialised");
        return result;
    }
    // The unique_ptr cleans the handle up on every return path below.
    const std::unique_ptr<CURL, EasyHandleCloser> handle(curl_easy_init());
    if (!handle) {
        result.error = QStringLiteral("libcurl cannot make a transfer");
        return result;
    }
    CURL* curl = handle.get();
    Transfer transfer;
    transfer.handle = curl;
    transfer.sink = &sink;

    const QByteArray address = QUrl(url, QUrl::TolerantMode).toEncoded();
    // An open-ended range, for example from 1000 gives "1000-"; from 0 still sends a range header.
    const QByteArray range = QByteArray::number(from) + '-';
    // Only an HTTPS start restricts redirects to HTTPS; a plain HTTP start may be redirected to
    // either.
    const bool secure = address.startsWith("https:");
    // libcurl writes its detailed message here during perform, so the buffer must outlive that
    // call; it stays empty when libcurl has nothing to add.
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_RANGE, range.constData());
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &receive);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Progress callbacks are off by default; enabling them is what makes checkInterruption run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &checkInterruption);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    // Stops libcurl from using signals, which do not mix with transfers run on worker threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);

    const CURLcode code = curl_easy_perform(curl);
    result.status = int(responseStatus(curl));
    result.complete = code == CURLE_OK;
    // A sink's refusal reaches libcurl as a write error, not CURLE_ABORTED_BY_CALLBACK, so
    // stoppedBySink is needed to count it as aborted.
    result.aborted = transfer.stoppedBySink || code == CURLE_ABORTED_BY_CALLBACK;
    if (!result.complete) {
        result.error = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code));
    }
    return result;
}
