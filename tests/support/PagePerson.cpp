/*
 * Acts on the client's page through a DevToolsClient. Mouse actions first scroll the element into
 * view and take its centre in viewport coordinates, then dispatch Input events there. Reading
 * methods evaluate JavaScript in the page. An action counts as failed when a call's reply holds an
 * error member, and && chains stop at the first refused step. Pictures come from
 * Page.captureScreenshot, whose base64 PNG is decoded here.
 */
#include "PagePerson.h"

#include "RunningClient.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>

Person::Person(DevToolsClient& page, Scroll scroll) : m_page(page), m_scroll(scroll) {}

bool Person::click(const QString& selector) {
    const QJsonObject at = centreOf(selector);
    if (at.isEmpty()) {
        return false;
    }
    const double x = at.value("x").toDouble();
    const double y = at.value("y").toDouble();
    // Move, press and release all go to the same point, so the page sees a complete click there.
    return mouse("mouseMoved", x, y, 0) && mouse("mousePressed", x, y, 1) &&
           mouse("mouseReleased", x, y, 0);
}

bool Person::drag(const QString& selector, double dx, double dy) {
    const QJsonObject at = centreOf(selector);
    if (at.isEmpty()) {
        return false;
    }
    const double x = at.value("x").toDouble();
    const double y = at.value("y").toDouble();
    bool ok = mouse("mouseMoved", x, y, 0) && mouse("mousePressed", x, y, 1);
    // Four moves are made with the left button held; for dx 100 the pointer goes to x+25, x+50,
    // x+75 and x+100 before the release.
    for (int step = 1; ok && step <= 4; ++step) {
        ok = mouse("mouseMoved", x + dx * step / 4, y + dy * step / 4, 1);
    }
    return ok && mouse("mouseReleased", x + dx, y + dy, 0);
}

bool Person::type(const QString& text) {
    // insertText puts the whole text in at once instead of one key event per character.
    return !m_page.call("Input.insertText", {{"text", text}}).contains("error");
}

bool Person::press(const Key& key) {
    // Both virtual key code fields get keyCode. rawKeyDown carries no character, so Tab or Enter
    // act without inserting text.
    const QJsonObject down{{"type", "rawKeyDown"},
                           {"key", key.key},
                           {"code", key.code},
                           {"windowsVirtualKeyCode", key.keyCode},
                           {"nativeVirtualKeyCode", key.keyCode},
                           {"modifiers", key.modifiers}};
    // The key up copies every field of the down event, so key, code and modifiers agree.
    QJsonObject up = down;
    up.insert("type", "keyUp");
    return !m_page.call("Input.dispatchKeyEvent", down).contains("error") &&
           !m_page.call("Input.dispatchKeyEvent", up).contains("error");
}

bool Person::fill(const QString& selector, const QString& text) {
    // kSelectAll is Ctrl+A (modifiers 2): the field's content is selected, so the following input
    // replaces it.
    if (!click(selector) || !press(kSelectAll)) {
        return false;
    }
    // Empty text is handled by Delete on the selection rather than by typing.
    return text.isEmpty() ? press(kDelete) : type(text);
}

QString Person::text(const QString& selector) {
    // jsString embeds the selector as a string literal, so quotes in it do not break the script.
    return m_page
        .evaluate(QStringLiteral("document.querySelector(%1)?.textContent ?? '<none>'")
                      .arg(jsString(selector)))
        .toString();
}

bool Person::waitForText(const QString& selector, const QString& pattern, int timeoutMs) {
    // The pattern is compiled in the page by new RegExp, so JavaScript syntax applies. A missing
    // element is tested as an empty string.
    return m_page.waitFor(
        QStringLiteral("new RegExp(%1).test(document.querySelector(%2)?.textContent ?? '')")
            .arg(jsString(pattern), jsString(selector)),
        timeoutMs);
}

QString Person::focused() {
    // A focused element without an id gives an empty string.
    return m_page.evaluate("document.activeElement.id").toString();
}

QString Person::places(const QString& selector) {
    // Each rectangle is taken relative to the element's closest .view ancestor, so page scrolling
    // shifts both alike. The entries are joined by spaces.
    return m_page
        .evaluate(QStringLiteral("Array.from(document.querySelectorAll(%1)).map(e => {"
                                 "const r = e.getBoundingClientRect();"
                                 "const s = e.closest('.view').getBoundingClientRect();"
                                 "return [r.left - s.left, r.top - s.top, r.width, r.height]"
                                 ".join(',');"
                                 "}).join(' ')")
                      .arg(jsString(selector)))
        .toString();
}

double Person::brightnessOf(const QJsonObject& rect) {
    // Scale 1 keeps the clip at CSS pixel size.
    const QJsonObject shot = m_page.call("Page.captureScreenshot",
                                         {{"format", "png"},
                                          {"clip", QJsonObject{{"x", rect.value("x")},
                                                               {"y", rect.value("y")},
                                                               {"width", rect.value("width")},
                                                               {"height", rect.value("height")},
                                                               {"scale", 1}}}});
    const QImage image =
        QImage::fromData(QByteArray::fromBase64(shot.value("data").toString().toLatin1()), "PNG");
    if (image.isNull()) {
        return -1;
    }
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            // Rec. 709 luma weights: white gives 255, black gives 0, and pure green gives about
            // 182.4.
            sum += 0.2126 * colour.red() + 0.7152 * colour.green() + 0.0722 * colour.blue();
        }
    }
    return sum / (image.width() * image.height());
}

bool Person::screenshot(const QString& name) {
    if (m_screenshotDir.isEmpty()) {
        return false;
    }
    const QJsonObject shot = m_page.call("Page.captureScreenshot", {{"format", "png"}});
    const QByteArray png = QByteArray::fromBase64(shot.value("data").toString().toLatin1());
    QFile file(m_screenshotDir + QLatin1Char('/') + name + QStringLiteral(".png"));
    // A failed capture decodes to an empty PNG and returns false before any folder or file is
    // touched. Success also needs every byte to be written.
    return !png.isEmpty() && QDir().mkpath(m_screenshotDir) && file.open(QIODevice::WriteOnly) &&
           file.write(png) == png.size();
}

QJsonObject Person::centreOf(const QString& selector) {
    // The same value is used for both block and inline scrolling.
    const QString block =
        m_scroll == Scroll::Centre ? QStringLiteral("center") : QStringLiteral("nearest");
    // The script scrolls first and measures afterwards, so the centre matches where
    // Input.dispatchMouseEvent aims. A missing element yields null, which toObject turns into the
    // empty object that callers treat as failure.
    const QJsonValue at = m_page.evaluate(QStringLiteral(R"JS((() => {
    const e = document.querySelector(%1);
    if (!e) return null;
    e.scrollIntoView({block: '%2', inline: '%2'});
    const r = e.getBoundingClientRect();
    return {x: r.left + r.width / 2, y: r.top + r.height / 2};
})())JS")
                                              .arg(jsString(selector), block));
    return at.toObject();
}

bool Person::mouse(const QString& type, double x, double y, int buttons) {
    QJsonObject event{{"type", type}, {"x", x}, {"y", y}, {"buttons", buttons}};
    // Press and release name the left button with clickCount 1. A move names it only while buttons
    // is nonzero, so a drag reports the held button.
    if (type != QLatin1String("mouseMoved")) {
        event.insert("button", "left");
        event.insert("clickCount", 1);
    } else if (buttons != 0) {
        event.insert("button", "left");
    }
    return !m_page.call("Input.dispatchMouseEvent", event).contains("error");
}
