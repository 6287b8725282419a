#include "update/net/HttpRequestWorker.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <cstdlib>

namespace {

const char crlf[] = "\r\n";

// key=value pairs joined by "&", in key order, each side percent-encoded (RFC 3986 unreserved
// characters kept, blanks as %20).
QByteArray encodedPairs(const QMap<QString, QString>& variables) {
    QByteArray pairs;
    for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
        if (!pairs.isEmpty())
            pairs += '&';
        pairs += QUrl::toPercentEncoding(it.key());
        pairs += '=';
        pairs += QUrl::toPercentEncoding(it.value());
    }
    return pairs;
}

// Reads the whole file, or says why it cannot be part of the body.
bool readUsableFile(const QString& path, QByteArray* content) {
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile() || !info.isReadable())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *content = file.readAll();
    const bool readOk = file.error() == QFileDevice::NoError;
    file.close();
    return readOk;
}

QByteArray multipartBody(HttpRequestParams* params, const QByteArray& boundary) {
    QByteArray body;
    for (auto it = params->variables.cbegin(); it != params->variables.cend(); ++it) {
        body += "--" + boundary + crlf;
        body +=
            "Content-Disposition: form-data; " +
            HttpRequestWorker::encodeHeaderParameter(QStringLiteral("name"), it.key()).toUtf8() +
            crlf;
        body += QByteArray("Content-Type: text/plain") + crlf;
        body += crlf;
        body += it.value().toUtf8() + crlf;
    }

    // Files that cannot be read are left out without a word; the request still goes out.
    for (HttpRequestFilePart& part : params->files) {
        if (part.fieldName.isEmpty())
            continue;
        QByteArray content;
        if (!readUsableFile(part.localPath, &content))
            continue;
        if (part.fileName.isEmpty()) {
            part.fileName = QFileInfo(part.localPath).fileName();
            if (part.fileName.isEmpty())
                part.fileName = QStringLiteral("file");
        }
        body += "--" + boundary + crlf;
        body += QStringLiteral("Content-Disposition: form-data; %1; %2")
                    .arg(HttpRequestWorker::encodeHeaderParameter(QStringLiteral("name"),
                                                                  part.fieldName),
                         HttpRequestWorker::encodeHeaderParameter(QStringLiteral("filename"),
                                                                  part.fileName))
                    .toUtf8() +
                crlf;
        if (!part.mimeType.isEmpty())
            body += "Content-Type: " + part.mimeType.toUtf8() + crlf;
        body += QByteArray("Content-Transfer-Encoding: binary") + crlf;
        body += crlf;
        body += content + crlf;
    }

    body += "--" + boundary + "--";
    return body;
}

}  // namespace

HttpRequestWorker::HttpRequestWorker(QObject* parent) : QObject(parent) {
    // The multipart boundary takes one value of the process-wide C generator (Qt 6 has no
    // qsrand); reseeded from the clock by every worker.
    std::srand(static_cast<unsigned>(QDateTime::currentSecsSinceEpoch()));
    manager = new QNetworkAccessManager(this);
    connect(manager, &QNetworkAccessManager::finished, this,
            &HttpRequestWorker::on_manager_finished);
}

HttpRequestWorker::~HttpRequestWorker() {
    // Replies still running are aborted when the manager goes; their finished signal must not
    // reach a worker that is being destroyed.
    disconnect(manager, nullptr, this, nullptr);
    manager->deleteLater();
}

QString HttpRequestWorker::encodeHeaderParameter(const QString& name, const QString& value) {
    const QByteArray bytes = value.toUtf8();
    QByteArray plain;
    bool needsExtended = false;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte <= 0x7E && byte != '/' && byte != '\\') {
            if (byte == '"')
                plain += '\\';
            plain += c;
        } else {
            needsExtended = true;
        }
    }
    if (!plain.isEmpty() && !needsExtended)
        return QStringLiteral("%1=\"%2\"").arg(name, QString::fromLatin1(plain));

    QByteArray extended;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const bool alphanumeric = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                                  (byte >= 'a' && byte <= 'z');
        if (alphanumeric) {
            extended += c;
        } else {
            extended += '%';
            extended += QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
        }
    }
    return QStringLiteral("%1=\"%2\"; %1*=utf-8''%3")
        .arg(name, QString::fromLatin1(plain), QString::fromLatin1(extended));
}

void HttpRequestWorker::execute(HttpRequestParams* params) {
    response.clear();
    errorType = 0;
    errorText.clear();

    if (!params->files.isEmpty())
        params->layout = BodyLayout::Multipart;
    else if (params->layout == BodyLayout::Unset)
        params->layout =
            (params->method == QLatin1String("GET") || params->method == QLatin1String("HEAD"))
                ? BodyLayout::InAddress
                : BodyLayout::UrlEncoded;

    QByteArray body;
    QByteArray boundary;
    if (params->layout == BodyLayout::Multipart) {
        boundary = "__-----------------------" +
                   QByteArray::number(QDateTime::currentSecsSinceEpoch()) +
                   QByteArray::number(std::rand());
        body = multipartBody(params, boundary);
    } else if (!params->variables.isEmpty()) {
        const QByteArray pairs = encodedPairs(params->variables);
        if (params->layout == BodyLayout::InAddress)
            params->url += QLatin1Char('?') + QString::fromLatin1(pairs);
        else
            body = pairs;
    }

    QNetworkRequest request(QUrl(params->url, QUrl::TolerantMode));
    request.setRawHeader("User-Agent", "Agent name goes here");
    if (params->layout == BodyLayout::UrlEncoded)
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArray("application/x-www-form-urlencoded"));
    else if (params->layout == BodyLayout::Multipart)
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArray("multipart/form-data; boundary=" + boundary));

    const QString& method = params->method;
    if (method == QLatin1String("GET")) {
        manager->get(request);
    } else if (method == QLatin1String("POST")) {
        manager->post(request, body);
    } else if (method == QLatin1String("PUT")) {
        manager->put(request, body);
    } else if (method == QLatin1String("HEAD")) {
        manager->head(request);
    } else if (method == QLatin1String("DELETE")) {
        manager->deleteResource(request);
    } else {
        // The upload reads the body from this buffer after execute() returns, so the reply owns it.
        auto* buffer = new QBuffer;
        buffer->setData(body);
        buffer->open(QIODevice::ReadOnly);
        QNetworkReply* reply = manager->sendCustomRequest(request, method.toLatin1(), buffer);
        buffer->setParent(reply);
    }
}

void HttpRequestWorker::on_manager_finished(QNetworkReply* reply) {
    errorType = reply->error();
    if (errorType != QNetworkReply::NoError)
        errorText = reply->errorString();
    else
        response = reply->readAll();
    reply->deleteLater();
    emit on_execution_finished(this);
}
