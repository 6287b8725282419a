#pragma once

#include <QStringList>

class QObject;
class QWebEngineProfile;
class QWebEngineScript;

// The engine profile every browser of the program shares: persistent storage and cache under the
// temporary folder's "Cache", cookies kept from one run to the next and the program's page
// settings.
QWebEngineProfile* createEngineProfile(QObject* parent);

// The bridge script for one page's collection, run in every frame. Not a profile script: the
// engine does not give profile scripts to a renderer that was restarted after a crash.
// trustedRootUrls are the address prefixes of the documents that get the bridge.
QWebEngineScript bridgeScript(const QStringList& trustedRootUrls);

// The script that gives the frames of trusted documents window.cefQuery, window.cefQueryCancel
// and window.setMessageCallback; empty when a resource is missing.
QString bridgeScriptSource(const QStringList& trustedRootUrls);
