#pragma once

#include <QKeySequence>
#include <QObject>
#include <memory>

// A key combination that emits activated() whichever program has the keyboard focus.
class GlobalShortcut : public QObject {
    Q_OBJECT

public:
    // On a desktop without system-wide keys (no X display) the object never registers a key.
    // With a parent, release() the pointer to leave the object to its parent.
    static std::unique_ptr<GlobalShortcut> create(QObject* parent = nullptr);

    // Releases the previous key, then takes sequence for the whole desktop. Returns whether it is
    // now registered: never for an empty sequence, an unknown key, a modifier alone, more than
    // one chord, a key the keyboard lacks, or a combination another program already holds.
    virtual bool setShortcut(const QKeySequence& sequence) = 0;
    // The sequence last asked for, registered or not.
    virtual QKeySequence shortcut() const = 0;
    virtual bool isRegistered() const = 0;

signals:
    void activated();

protected:
    explicit GlobalShortcut(QObject* parent) : QObject(parent) {}
};
