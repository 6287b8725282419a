#pragma once

#include "ClientAppDir.h"

#include <QByteArray>
#include <QMap>
#include <QString>

// The value of an attribute of <client> in the directory's Resources/profiles/conf.xml, or
// "<missing>".
QString confAttribute(const ClientAppDir& dir, const QString& name);

// The conf.xml text with attributes of its <client> element set: one the element has gets the new
// value, one it lacks is added, and a null QString() removes it. Values are escaped as XML. Empty
// when the text has no <client> element.
QByteArray confWith(const QByteArray& conf, const QMap<QString, QString>& attributes);
