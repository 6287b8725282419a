#pragma once

#include <QMap>
#include <QString>

// The client settings of conf.xml: the values read at start, and the file's text that commands
// rewrite.
class ClientSettings {
public:
    virtual ~ClientSettings() = default;

    virtual QMap<QString, QString> clientValues() const = 0;
    // Replaces the value of a known setting; false for a key that is no setting.
    virtual bool setClientValue(const QString& key, const QString& value) = 0;
    virtual QString confText() const = 0;
    virtual void setConfText(const QString& text) = 0;
    // Writes conf.xml from the text; false (and a log record) when it cannot.
    virtual bool saveConfText() = 0;
};
