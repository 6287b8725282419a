#pragma once

#include "profiles/ClientSettings.h"

// The one copy of the client settings of conf.xml held while the client runs: read once at
// start, written back atomically where the user's data lives.
class ClientSettingsStore : public ClientSettings {
public:
    // writePath is where saving writes, which may differ from where the settings were read.
    explicit ClientSettingsStore(QString writePath) : m_writePath(std::move(writePath)) {}

    // Reads the file with the network identity added; false (and a warning) leaves no settings.
    bool load(const QString& readPath, const QString& macAddress, const QString& ipAddress);

    // The current value of a setting ("" when absent).
    QString value(const QString& key) const { return m_values.value(key); }

    QMap<QString, QString> clientValues() const override { return m_values; }
    // Replaces the value of an existing key; never adds a key.
    bool setClientValue(const QString& key, const QString& value) override;
    QString confText() const override { return m_text; }
    void setConfText(const QString& text) override { m_text = text; }
    bool saveConfText() override;

private:
    const QString m_writePath;
    QMap<QString, QString> m_values;
    QString m_text;
};
