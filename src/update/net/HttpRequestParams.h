#pragma once

#include <QList>
#include <QMap>
#include <QString>

// How the form variables of a request travel.
enum class BodyLayout : int {
    Unset = 0,
    InAddress = 1,   // in the URL query
    UrlEncoded = 2,  // application/x-www-form-urlencoded body
    Multipart = 3,   // multipart/form-data body, which may also carry files
};

// One file of a multipart body.
struct HttpRequestFilePart {
    QString fieldName;  // form field name
    QString localPath;  // file to read
    QString fileName;   // name announced to the server; the last path component when empty
    QString mimeType;   // content type of the part; no Content-Type line when empty
};

// One request for HttpRequestWorker. execute() writes the chosen layout back, appends the query to
// url for InAddress and fills in missing file names.
struct HttpRequestParams {
    explicit HttpRequestParams(const QString& url, const QString& method = QStringLiteral("GET"))
        : url(url), method(method) {}

    QString url;
    // Compared case-sensitively; anything but GET, POST, PUT, HEAD and DELETE is a custom verb.
    QString method = QStringLiteral("GET");
    BodyLayout layout = BodyLayout::Unset;
    // Always sent in key order, whatever the order of insertion.
    QMap<QString, QString> variables;
    QList<HttpRequestFilePart> files;
};
