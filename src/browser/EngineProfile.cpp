/*
 * Builds the engine profile that all pages share and the bridge script injected into each page.
 * The script wraps the web channel client and the bridge bootstrap, both read from resources, in
 * one function with the trusted root addresses as a JSON array, so their variables stay local to
 * that function.
 */
#include "browser/EngineProfile.h"

#include "base/LogCategories.h"
#include "platform/UserTemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace {

// On failure it logs and gives an empty string, which bridgeScriptSource takes as a missing
// resource.
QString readResource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCCritical(lcBrowser) << "missing resource" << path << file.errorString();
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

}  // namespace

QString bridgeScriptSource(const QStringList& trustedRootUrls) {
    // Function-local statics are read on the first call only, so a resource missing then stays
    // empty and every later call returns an empty script.
    static const QString channel = readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    static const QString bridge = readResource(QStringLiteral(":/zelk/bridge/bootstrap.js"));
    if (channel.isEmpty() || bridge.isEmpty()) {
        return QString();
    }
    const QByteArray roots =
        QJsonDocument(QJsonArray::fromStringList(trustedRootUrls)).toJson(QJsonDocument::Compact);
    // The channel client stays private to the bridge: pages see only the bridge's functions.
    return QStringLiteral("(function () {\nvar ZELK_TRUSTED_ROOTS = ") + QString::fromUtf8(roots) +
           QStringLiteral(";\n") + channel + QStringLiteral("\nvar ZelkChannel = QWebChannel;\n") +
           bridge + QStringLiteral("\n})();\n");
}

QWebEngineProfile* createEngineProfile(QObject* parent) {
    auto* profile = new QWebEngineProfile(QStringLiteral("zelk"), parent);
    // Persistent storage and the HTTP cache share the same folder.
    const QString storage = userTemporaryFolder() + QStringLiteral("/Cache");
    profile->setPersistentStoragePath(storage);
    profile->setCachePath(storage);
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);

    QWebEngineSettings* settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    settings->setAttribute(QWebEngineSettings::LinksIncludedInFocusChain, false);
    return profile;
}

QWebEngineScript bridgeScript(const QStringList& trustedRootUrls) {
    QWebEngineScript script;
    script.setName(QStringLiteral("zelk-bridge"));
    script.setSourceCode(bridgeScriptSource(trustedRootUrls));
    // Running at document creation in the main world puts the functions in place before any script
    // of the page, and in every frame.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    return script;
}
