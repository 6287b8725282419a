#pragma once

#include "DevToolsClient.h"

#include <QJsonObject>
#include <QString>

// A key as the DevTools protocol dispatches it.
struct Key {
    QString key;
    QString code;
    int keyCode = 0;
    int modifiers = 0;  // Alt 1, Ctrl 2, Meta 4, Shift 8
};

inline const Key kTab{"Tab", "Tab", 9};
inline const Key kShiftTab{"Tab", "Tab", 9, 8};
inline const Key kEnter{"Enter", "Enter", 13};
inline const Key kHome{"Home", "Home", 36};
inline const Key kEnd{"End", "End", 35};
inline const Key kDelete{"Delete", "Delete", 46};
inline const Key kArrowDown{"ArrowDown", "ArrowDown", 40};
inline const Key kArrowRight{"ArrowRight", "ArrowRight", 39};
inline const Key kSelectAll{"a", "KeyA", 65, 2};

// Drives the page as a person would: clicks at an element's place on screen, typed text, keys.
// Each action answers whether the page took it (DevToolsClient::lastError() says why not).
class Person {
public:
    // How far an element is scrolled before it is clicked: into the middle of the view, or only
    // as far as needed to show it.
    enum class Scroll { Centre, Nearest };

    explicit Person(DevToolsClient& page, Scroll scroll = Scroll::Centre);

    // Where screenshot() saves its pictures; none is saved before this is set.
    void setScreenshotDir(const QString& dir) { m_screenshotDir = dir; }

    bool click(const QString& selector);
    // Presses on the element's centre, moves by (dx, dy) in four steps and releases.
    bool drag(const QString& selector, double dx, double dy);
    bool type(const QString& text);
    bool press(const Key& key);
    // Replaces the text of a field: click into it, select everything, type (nothing: emptied).
    bool fill(const QString& selector, const QString& text);

    // The element's text content, "<none>" without such an element.
    QString text(const QString& selector);
    // Waits until the element's text content matches the regular expression.
    bool waitForText(const QString& selector, const QString& pattern, int timeoutMs = 10000);
    // The id of the focused element.
    QString focused();
    // Where the matching elements are in their section (scrolling aside), as "left,top,width,
    // height" each.
    QString places(const QString& selector);
    // The mean brightness (0 … 255) of the rectangle {x, y, width, height} as drawn on screen;
    // -1 on failure.
    double brightnessOf(const QJsonObject& rect);
    // Saves the page as drawn into <screenshot dir>/<name>.png.
    bool screenshot(const QString& name);

private:
    QJsonObject centreOf(const QString& selector);
    bool mouse(const QString& type, double x, double y, int buttons);

    DevToolsClient& m_page;
    Scroll m_scroll;
    QString m_screenshotDir;
};
