// conf.xml as the client reads it at start-up, rewrites one setting in it and looks up products
// in it. Input fields, split at NUL bytes: file bytes, setting name, value, device id.
#include "FuzzFields.h"
#include "profiles/ClientConfFile.h"
#include "profiles/ClientConfiguration.h"
#include "profiles/ProductCatalog.h"
#include "profiles/XmlText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {

const QString& confPath() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/fuzz-conf-XXXXXX"));
    static const QString path = dir.filePath(QStringLiteral("conf.xml"));
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QList<QByteArray> f = fuzzFields(data, size, 4);
    {
        QFile file(confPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(f[0]) != f[0].size()) {
            std::abort();
        }
    }
    const ClientConfiguration config = loadClientConfiguration(
        confPath(), QStringLiteral("00:11:22:33:44:55"), QStringLiteral("127.0.0.1"));
    const QString text = config.loaded ? config.text : decodeXmlFileText(f[0]);

    const QString key = QString::fromUtf8(f[1]);
    const QString value = QString::fromUtf8(f[2]);
    if (const std::optional<QString> rewritten = ClientConfFile::withSetting(text, key, value)) {
        // A rewritten file is read again the same way.
        if (!ClientConfFile::withSetting(*rewritten, key, value)) {
            std::abort();
        }
    }
    if (const std::optional<ProductCatalog> catalog = ProductCatalog::parse(text)) {
        catalog->find(QString::fromUtf8(f[3]));
    }
    return 0;
}
