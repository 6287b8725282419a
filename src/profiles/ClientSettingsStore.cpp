#include "profiles/ClientSettingsStore.h"

#include "base/LogCategories.h"
#include "base/WebLog.h"
#include "profiles/ClientConfiguration.h"
#include "profiles/ProfileCache.h"

bool ClientSettingsStore::load(const QString& readPath, const QString& macAddress,
                               const QString& ipAddress) {
    const ClientConfiguration config = loadClientConfiguration(readPath, macAddress, ipAddress);
    if (!config.loaded) {
        qCWarning(lcProfiles) << "running without client settings:" << config.error;
        return false;
    }
    m_values = config.values;
    m_text = config.text;
    return true;
}

bool ClientSettingsStore::setClientValue(const QString& key, const QString& value) {
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        return false;
    }
    it.value() = value;
    return true;
}

bool ClientSettingsStore::saveConfText() {
    const FlushResult result = writeTextFileAtomically(m_writePath, m_text);
    if (!result.ok) {
        qCWarning(lcProfiles) << result.error;
        ZELK_WEB_LOG(QStringLiteral("cefapplication"), result.error);
    }
    return result.ok;
}
