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
    // now registered: never for a key that types (isGlobalHotKeyAllowed), an empty sequence, an
    // unknown key, a modifier alone, more than one chord, a key the keyboard lacks, or a
    // combination another program already holds.
    // While suspended, the key is only tried and then let go again.
    bool setShortcut(const QKeySequence& sequence);
    // The sequence last asked for, registered or not.
    virtual QKeySequence shortcut() const = 0;
    // While suspended: whether the key is held for the desktop once the suspension ends.
    bool isRegistered() const { return m_suspended ? m_registeredWhenResumed : holdsKey(); }

    // Lets the key go for a while, so that it reaches the focused window like any other key
    // (the page's field where a hot key is chosen); taken again when the suspension ends.
    void setSuspended(bool suspended);
    bool isSuspended() const { return m_suspended; }

    // What the key is for, as a desktop that lists the program's keys shows it; id stays the
    // same across starts so the desktop can keep the user's choice. Set before the first key.
    void describe(const QString& id, const QString& description) {
        m_id = id;
        m_description = description;
    }
    QString id() const { return m_id; }
    QString description() const { return m_description; }

signals:
    void activated();
    // The desktop answered later than setShortcut() returned, or changed the binding itself
    // (a desktop that asks the user first, or its keyboard settings).
    void registrationChanged(bool registered);

protected:
    explicit GlobalShortcut(QObject* parent) : QObject(parent) {}

    // Releases the previous key, then takes sequence, which the hot-key rule allows, for the
    // whole desktop; whether it is now registered.
    virtual bool grabForDesktop(const QKeySequence& sequence) = 0;
    // Releases the previous key and keeps sequence as the one asked for, registered nowhere.
    virtual void releaseAndRemember(const QKeySequence& sequence) = 0;
    // Whether the key is held for the desktop right now.
    virtual bool holdsKey() const = 0;
    // For an implementation whose desktop answers late: keeps isRegistered() true to the answer
    // and tells the listeners.
    void reportRegistration(bool registered) {
        if (m_suspended) {
            m_registeredWhenResumed = registered;
        }
        emit registrationChanged(registered);
    }

private:
    QString m_id = QStringLiteral("hotkey");
    QString m_description;
    bool m_suspended = false;
    bool m_registeredWhenResumed = false;
};
