#pragma once

#include "ClientAppDir.h"

#include <QString>

// The value of an attribute of <client> in the directory's Resources/profiles/conf.xml, or
// "<missing>".
QString confAttribute(const ClientAppDir& dir, const QString& name);
