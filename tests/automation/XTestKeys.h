#pragma once

// Key presses made through the XTEST extension on a connection of their own, as another program
// on the desktop would type them. Keys are named by X keysym names ("a", "Control_R").
class XTestKeys {
public:
    XTestKeys();
    ~XTestKeys();
    XTestKeys(const XTestKeys&) = delete;
    XTestKeys& operator=(const XTestKeys&) = delete;

    // Connected, with XTEST, and every key named here exists in the keymap.
    bool isReady() const;

    bool press(const char* keysymName);
    bool release(const char* keysymName);
    bool tap(const char* keysymName);

private:
    bool send(const char* keysymName, bool pressed);

    struct _XDisplay* m_display = nullptr;
};
