/*
 * Builds a map from DeviceID to device description out of a folder's index.js, whose text between
 * `export default` and the last semicolon must parse as a JSON object of DeviceID to file name.
 * Each listed id gets an entry holding either a loaded description or the reason it could not be
 * used. This lets find() tell an unlisted device (empty error) from a listed but broken one.
 */
#include "DescriptionCatalogue.h"

#include "SimLog.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

DescriptionCatalogue::DescriptionCatalogue(const QString& folder) : m_folder(folder) {
    const QDir dir(folder);
    QFile index(dir.filePath(QStringLiteral("index.js")));
    // A folder with no index is not a fault: the catalogue stays empty and indexError stays empty.
    if (!index.exists()) {
        return;
    }
    if (!index.open(QIODevice::ReadOnly)) {
        m_indexError = QStringLiteral("index.js cannot be read: %1").arg(index.errorString());
        return;
    }
    const QByteArray text = index.readAll();
    const qsizetype start = text.indexOf("export default");
    const qsizetype end = text.lastIndexOf(';');
    // Skips the keyword itself, so the parsed text runs from just after `export default` up to,
    // not including, the last semicolon in the file.
    const qsizetype jsonStart = start + qsizetype(sizeof("export default") - 1);
    const QJsonDocument document =
        start < 0 || end < start ? QJsonDocument()
                                 : QJsonDocument::fromJson(text.mid(jsonStart, end - jsonStart));
    if (!document.isObject()) {
        m_indexError = QStringLiteral("index.js does not export a JSON object");
        simLog(m_indexError);
        return;
    }
    const QJsonObject files = document.object();
    for (auto it = files.begin(); it != files.end(); ++it) {
        Entry entry;
        entry.file = it.value().toString();
        // Only a bare file name inside the folder is accepted; a path separator or a leading dot
        // refuses the entry before any file is opened.
        if (entry.file.isEmpty() || entry.file.contains(QLatin1Char('/')) ||
            entry.file.contains(QLatin1Char('\\')) || entry.file.startsWith(QLatin1Char('.'))) {
            entry.error = QStringLiteral("index.js lists no usable file for %1").arg(it.key());
        } else {
            entry.description =
                DeviceDescription::load(dir.filePath(entry.file), it.key(), &entry.error);
        }
        if (!entry.error.isEmpty()) {
            simLog(entry.error);
        }
        // Failed entries are kept with their reason, so find() can report it later.
        m_entries.emplace(it.key(), std::move(entry));
    }
}

QString DescriptionCatalogue::fileFor(const QString& deviceId) const {
    const auto it = m_entries.find(deviceId);
    return it == m_entries.end() ? QString() : it->second.file;
}

const DeviceDescription* DescriptionCatalogue::find(const QString& deviceId, QString* error) const {
    const auto it = m_entries.find(deviceId);
    if (it == m_entries.end()) {
        error->clear();
        return nullptr;
    }
    *error = it->second.error;
    return it->second.description ? &*it->second.description : nullptr;
}
