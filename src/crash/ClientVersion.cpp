/*
 * Streams conf.xml for the first client element, either the document element or a direct child of
 * a root element, and returns its version attribute, or empty when there is none.
 */
#include "ClientVersion.h"

#include <QFile>
#include <QXmlStreamReader>

QString clientVersionIn(const QString& applicationDir) {
    QFile file(applicationDir + QStringLiteral("/Resources/profiles/conf.xml"));
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    QXmlStreamReader xml(&file);
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("client")) {
            return xml.attributes().value(QLatin1String("version")).toString();
        }
        // Entering root but skipping every other element keeps the search to those two levels.
        if (xml.name() != QLatin1String("root")) {
            xml.skipCurrentElement();
        }
    }
    return QString();
}
