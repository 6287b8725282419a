/*
 * Builds and parses the XML mode file for view tests: modesFile writes a conf/modeSetting/modes
 * tree from ModeEntry values, while modesIn and currentModeIn scan any XML with QXmlStreamReader
 * and flatten what they find into strings a test can compare directly. Both readers turn a parse
 * error anywhere into "<unreadable>", dropping whatever was collected before it.
 */
#include "ModesFile.h"

#include <QXmlStreamReader>

QByteArray modesFile(const QList<ModeEntry>& modes, int current) {
    QByteArray xml = "<?xml version=\"1.0\"?>\n<conf>\n\t<modeSetting current=\"" +
                     QByteArray::number(current) + "\">\n\t\t<modes>\n";
    for (int i = 0; i < modes.size(); ++i) {
        const ModeEntry& mode = modes.at(i);
        // An empty index falls back to the 1-based position, so the second of two entries without
        // an index gets "2".
        const QString index = mode.index.isEmpty() ? QString::number(i + 1) : mode.index;
        // Name and program are HTML-escaped so quotes and ampersands keep the attribute valid; a
        // null deviceProfile leaves %4 empty, while an empty but non-null one still writes
        // deviceProfile="".
        xml += QStringLiteral("\t\t\t<mode index=\"%1\" name=\"%2\" bindingProcess=\"%3\"%4 />\n")
                   .arg(index, mode.name.toHtmlEscaped(), mode.program.toHtmlEscaped(),
                        mode.deviceProfile.isNull()
                            ? QString()
                            : QStringLiteral(" deviceProfile=\"%1\"").arg(mode.deviceProfile))
                   .toUtf8();
    }
    return xml + "\t\t</modes>\n\t</modeSetting>\n</conf>\n";
}

QStringList modesIn(const QByteArray& xml) {
    QStringList modes;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.name() != QLatin1String("mode")) {
            continue;
        }
        QStringList fields;
        for (const char* name : {"index", "name", "bindingProcess", "deviceProfile"}) {
            const QString attribute = QString::fromLatin1(name);
            fields.append(reader.attributes().hasAttribute(attribute)
                              ? reader.attributes().value(attribute).toString()
                              : QStringLiteral("-"));
        }
        modes.append(fields.join(QLatin1Char('|')));
    }
    return reader.hasError() ? QStringList{QStringLiteral("<unreadable>")} : modes;
}

QString currentModeIn(const QByteArray& xml) {
    QString current = QStringLiteral("-");
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        // When several modeSetting elements carry current, the last one read wins.
        if (reader.isStartElement() && reader.name() == QLatin1String("modeSetting") &&
            reader.attributes().hasAttribute(QStringLiteral("current"))) {
            current = reader.attributes().value(QStringLiteral("current")).toString();
        }
    }
    return reader.hasError() ? QStringLiteral("<unreadable>") : current;
}
