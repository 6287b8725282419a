#pragma once

#include <QJsonObject>
#include <QString>

// The modes file of a client's application directory, relative to that directory.
inline const QString kModesFile = QStringLiteral("Resources/profiles/configuration.xml");

// The page's request that renames the first mode in memory (saved by "savexml" or at exit).
QJsonObject renameFirstMode(const QString& name);
