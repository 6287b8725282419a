#pragma once

#include <QString>

// The client's version as its configuration file gives it: the "version" attribute of the
// client element of Resources/profiles/conf.xml in applicationDir. Empty when it cannot be read.
QString clientVersionIn(const QString& applicationDir);
