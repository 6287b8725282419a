#pragma once

#include <QMap>
#include <QString>

// Program path (absolute, compared exactly) to the index text of the mode bound to it.
using ProcessBindings = QMap<QString, QString>;

// The page's mode settings, view/xml/configuration.xml under the application directory.
QString processBindingsFilePath(const QString& applicationDir);

// Every /conf/modeSetting/modes/mode element with a non-empty bindingProcess binds that program
// to its index (empty when the attribute is missing); of several modes naming one program the
// last in the file wins. Returns false, with the reason in *error when error is not null, when
// the file cannot be read or parsed; *bindings is then empty.
bool readProcessBindings(const QString& filePath, ProcessBindings* bindings, QString* error);
