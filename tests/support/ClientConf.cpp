/*
 * Reads and edits attributes of the first <client> tag in conf.xml text with regular expressions
 * rather than an XML parser. confAttribute reads a value from the directory's copy of the file.
 * confWith rewrites only the opening tag and splices it back, so the rest of the text stays as it
 * was.
 */
#include "ClientConf.h"

#include "TestFiles.h"

#include <QRegularExpression>

QString confAttribute(const ClientAppDir& dir, const QString& name) {
    const QString conf = QString::fromUtf8(readFile(dir.path() + "/Resources/profiles/conf.xml"));
    // The \b keeps a name from matching the tail of a longer one, so asking for id does not read
    // clientid.
    const QRegularExpression attribute(QStringLiteral("<client [^>]*\\b%1=\"([^\"]*)\"").arg(name));
    const QRegularExpressionMatch match = attribute.match(conf);
    return match.hasMatch() ? match.captured(1) : QStringLiteral("<missing>");
}

QByteArray confWith(const QByteArray& conf, const QMap<QString, QString>& attributes) {
    QString text = QString::fromUtf8(conf);
    const QRegularExpressionMatch client =
        QRegularExpression(QStringLiteral("<client\\b[^>]*>")).match(text);
    if (!client.hasMatch()) {
        return {};
    }
    QString tag = client.captured(0);
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it) {
        const QRegularExpression existing(
            QStringLiteral("\\s%1=\"[^\"]*\"").arg(QRegularExpression::escape(it.key())));
        const QString attribute =
            it.value().isNull()
                ? QString()
                : QStringLiteral(" %1=\"%2\"").arg(it.key(), it.value().toHtmlEscaped());
        // A null value makes the attribute empty, so an existing one is removed and an absent one
        // is inserted as nothing.
        if (tag.contains(existing)) {
            tag.replace(existing, attribute);
        } else {
            // For <client a="1"/> (size 15), end is 13 at '/', and the text is inserted there; for
            // <client /> the space before '/' moves it to 7, giving <client b="2" />.
            const qsizetype end =
                tag.endsWith(QLatin1String("/>")) ? tag.size() - 2 : tag.size() - 1;
            // Before a space that precedes "/>", so the tag keeps its form.
            const qsizetype at = end > 0 && tag.at(end - 1).isSpace() ? end - 1 : end;
            tag.insert(at, attribute);
        }
    }
    // The captured offsets are still valid, because text has not changed before this point.
    text.replace(client.capturedStart(0), client.capturedLength(0), tag);
    return text.toUtf8();
}
