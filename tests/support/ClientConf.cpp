#include "ClientConf.h"

#include "TestFiles.h"

#include <QRegularExpression>

QString confAttribute(const ClientAppDir& dir, const QString& name) {
    const QString conf = QString::fromUtf8(readFile(dir.path() + "/Resources/profiles/conf.xml"));
    const QRegularExpression attribute(QStringLiteral("<client [^>]*\\b%1=\"([^\"]*)\"").arg(name));
    const QRegularExpressionMatch match = attribute.match(conf);
    return match.hasMatch() ? match.captured(1) : QStringLiteral("<missing>");
}
