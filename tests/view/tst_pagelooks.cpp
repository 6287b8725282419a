// How the shipped page looks and answers the keyboard in daily use, through the real client in a
// window of 800x600 (the smallest size the page is made for): texts made by the scripts follow a
// language switch, the skip link and the focus ring work from the keyboard only, native controls
// and disabled buttons fit the dark theme, every section fits, the sliders say which way is fast,
// and the hot-key fields refuse keys they cannot have and say why.
#include "BuiltClientAppDir.h"
#include "ClientAppDir.h"
#include "ClientConf.h"
#include "ClientTestMacros.h"
#include "OtherX11Client.h"
#include "PagePerson.h"
#include "RunningClient.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "ToolRun.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Longer wait, passed to waitFor when a section's tab is switched and as the limit while the conf
// file is polled for a stored hot key; the other waits use their helpers' own default.
constexpr int kUiTimeoutMs = 10000;

// The shipped conf.xml with some attributes of <client> replaced (an empty value removes one).
QByteArray confWith(const QMap<QString, QString>& attributes) {
    // Starts from the conf.xml shipped under Resources/profiles beside the built client
    // executable, so every test begins from the real defaults.
    QString conf = QString::fromUtf8(readFile(QFileInfo(QStringLiteral(ZELK_EXECUTABLE)).path() +
                                              QStringLiteral("/Resources/profiles/conf.xml")));
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it) {
        // The leading \s ties the match to a whole attribute name, so the key "Start" would not
        // touch ` autoStart="…"`; the key goes into the pattern unescaped and must hold no pattern
        // characters.
        const QRegularExpression attribute(QStringLiteral("\\s%1=\"[^\"]*\"").arg(it.key()));
        // A null QString drops the attribute together with its leading space; any other value, the
        // empty "" too, is written back quoted, e.g. {"clientSize","800,600"} gives `
        // clientSize="800,600"`. An attribute absent from the file is not added, since only
        // existing matches are replaced.
        conf.replace(attribute, it.value().isNull()
                                    ? QString()
                                    : QStringLiteral(" %1=\"%2\"").arg(it.key(), it.value()));
    }
    // Handed over as bytes for ClientAppDir::Options::confXml.
    return conf.toUtf8();
}

// The global ::xdotool from ToolRun runs the tool; stdout and stderr are joined into one text so a
// failing call can print both in its QVERIFY2 message.
int xdotool(const QStringList& arguments, QString* output) {
    const ToolResult result = ::xdotool(arguments);
    *output = result.out + result.err;
    return result.exitCode;
}

// The message of the page's table for a language, with its placeholders filled.
QString message(DevToolsClient& page, const QString& language, const QString& key,
                const QJsonObject& params = {}) {
    // Imports the page's own table module ./i18n/<language>.js, takes the default export's entry
    // for the key and fills each {name} from params; a placeholder without a param stays as it is.
    // Example: valueRange with min "1" and max "100" turns "{min}" and "{max}" into "1" and "100".
    // The key is passed as a quoted JS string, the language goes into the path as it stands.
    return page
        .evaluate(QStringLiteral(R"JS(import('./i18n/%1.js').then((table) => {
    const params = %3;
    return table.default[%2].replace(/\{(\w+)\}/g, (match, name) => params[name] ?? match);
}))JS")
                      .arg(language, jsString(key),
                           QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact))))
        .toString();
}

}  // namespace

// Each test function or data row builds a fresh app dir with its own conf.xml and starts its own
// client through startClient; cleanup drops it afterwards, so no state carries from one row to the
// next.
class PageLooksTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void scriptTextsFollowALanguageSwitch();
    void skipLinkIsReachedWithTheKeyboard();
    void focusRingShowsForTheKeyboardOnly_data();
    void focusRingShowsForTheKeyboardOnly();
    void disabledPrimaryButtonLooksDisabled();
    void nativeControlsAreDrawnDark_data();
    void nativeControlsAreDrawnDark();
    void slidersShowWhichWayIsFast_data();
    void slidersShowWhichWayIsFast();
    void everySectionFitsTheSmallestWindow_data();
    void everySectionFitsTheSmallestWindow();
    void hotKeyOfTheOtherFieldIsRefused_data();
    void hotKeyOfTheOtherFieldIsRefused();
    void keyWithoutModifierIsRefusedWithItsReason_data();
    void keyWithoutModifierIsRefusedWithItsReason();

private:
    // The client in a window of 800x600, the Settings section shown.
    bool startClient(QMap<QString, QString> attributes = {});
    // Bound to the current client's page, so it may only be called once startClient has set
    // m_client.
    Person person() { return Person(m_client->page(), Person::Scroll::Nearest); }
    // Viewport coordinates of the first element the selector matches; the script reads its
    // rectangle without a null check, so the selector must match.
    QJsonObject rectOf(const QString& selector) {
        return m_client->page()
            .evaluate(QStringLiteral(R"JS((() => {
    const r = document.querySelector(%1).getBoundingClientRect();
    return {x: r.left, y: r.top, width: r.width, height: r.height};
})())JS")
                          .arg(jsString(selector)))
            .toObject();
    }

    // Owns the client of the running test; replaced by each startClient call and reset in cleanup.
    std::unique_ptr<RunningClient> m_client;
    // Reason for the last failed start, printed by START.
    QString m_startError;
};

// Steps: force the window size, write the conf, build the app dir, start the client, then open
// Settings and wait until the page is 800 wide, at most 600 tall and shows that section. A failed
// click or wait returns false without a new m_startError.
bool PageLooksTest::startClient(QMap<QString, QString> attributes) {
    // insert replaces any clientSize the caller passed, so every test runs at 800x600.
    attributes.insert(QStringLiteral("clientSize"), QStringLiteral("800,600"));
    ClientAppDir::Options options;
    options.confXml = confWith(attributes);
    m_client = std::make_unique<RunningClient>(builtClientAppDir(options));
    // An invalid app dir never reaches start; its own error becomes the message.
    if (!m_client->dir().isValid()) {
        m_startError = m_client->dir().errorString();
        return false;
    }
    if (!m_client->start(&m_startError)) {
        return false;
    }
    Person p = person();
    // innerHeight is allowed to be below 600 as well; only the width must be exact.
    return p.click("#tab-settings") &&
           m_client->page().waitFor(
               "window.innerWidth === 800 && window.innerHeight <= 600 && "
               "!document.getElementById('view-settings').hidden");
}

// Variadic so a braced attribute map with commas inside stays a single macro argument.
#define START(...) QVERIFY2(startClient(__VA_ARGS__), qPrintable(m_startError))

// Runs after every test function and data row, so the client stops before the next one begins.
void PageLooksTest::cleanup() {
    m_client.reset();
}

// --- languages --------------------------------------------------------------------------------

void PageLooksTest::scriptTextsFollowALanguageSwitch() {
    // Without the autoStart attribute the client refuses to change it: a failure to show.
    START({{"autoStart", QString()}, {"showConf", "Ctrl+Alt+K"}});
    // Texts whose status is set by the client's answers are triggered in English first; after the
    // switch each must be rewritten in German.
    Person p = person();
    DevToolsClient& page = m_client->page();
    // The hot key must have answered before the switch, or its status would have no English text
    // to replace.
    QVERIFY(p.waitForText("#set-showConf-status", "^Registered$"));
    // The autoStart attribute was removed, so the client answers with a refusal and its reason.
    ACT(p.click("#set-autostart"));
    QVERIFY2(p.waitForText("#set-autostart-status", "^Refused: can't find conf name$"),
             qPrintable(p.text("#set-autostart-status")));
    // 0 is below the range 1 to 100; the Tab that follows takes the focus away and the range
    // message appears.
    ACT(p.fill("#set-wheel-lines", "0"));
    ACT(p.press(kTab));
    QVERIFY(p.waitForText("#set-wheel-lines-status", "^Choose a value from 1 to 100\\.$"));
    ACT(p.click("#check-update"));
    QVERIFY(p.waitForText("#about-status", "^Checking for updates"));

    // German is the fourth language of the list.
    ACT(p.click("label[for='set-language']"));
    // Clicking the label focuses the list without opening it; three Down presses from the first
    // entry land on the fourth.
    for (int i = 0; i < 3; ++i) {
        ACT(p.press(kArrowDown));
    }
    QVERIFY(page.waitFor("document.documentElement.lang === 'de-DE'"));
    // Any non-space text means the language change has been answered.
    QVERIFY(p.waitForText("#set-language-status", "\\S"));

    // For each status: the table key and parameters that should produce its German text. The
    // refusal reason is passed through unchanged, so only the frame around it is translated.
    const struct {
        const char* selector;
        const char* key;
        QJsonObject params;
    } texts[] = {
        {"#set-autostart-status", "errorRefused", {{"message", "can't find conf name"}}},
        {"#set-wheel-lines-status", "valueRange", {{"min", "1"}, {"max", "100"}}},
        {"#about-status", "updateStarted", {}},
        {"#set-showConf-status", "hotkeyRegistered", {}},
        {"#set-language-status", "saved", {}},
    };
    // All mismatches are gathered before failing, so a single run lists every text that did not
    // follow.
    QStringList wrong;
    for (const auto& text : texts) {
        const QString wanted = message(page, "de-DE", text.key, text.params);
        // An empty result means the lookup in the table failed; the key names the culprit.
        QVERIFY2(!wanted.isEmpty(), text.key);
        const QString shown = p.text(text.selector);
        if (shown != wanted) {
            wrong.append(
                QStringLiteral("%1: \"%2\" instead of \"%3\"").arg(text.selector, shown, wanted));
        }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    // Attribute texts follow too, not only element contents.
    QCOMPARE(page.evaluate("document.getElementById('btn-maximise').getAttribute('aria-label')")
                 .toString(),
             message(page, "de-DE", "maximise"));
}

// --- keyboard ---------------------------------------------------------------------------------

void PageLooksTest::skipLinkIsReachedWithTheKeyboard() {
    START();
    Person p = person();
    DevToolsClient& page = m_client->page();
    // The comma expression returns true for ACT once the title bar's Help button has the focus.
    ACT(page.evaluate("document.getElementById('btn-help').focus(), true").toBool());
    // Shift+Tab from the first title bar button must land on the skip link, so the link comes
    // before it in the tab order.
    ACT(p.press(kShiftTab));
    QCOMPARE(page.evaluate("document.activeElement.className"), QJsonValue("skip-link"));
    // Shown once it has the focus, with the ring.
    const QJsonObject shown = page.evaluate(R"JS((() => {
    const e = document.activeElement;
    const r = e.getBoundingClientRect();
    return {top: r.top, bottom: r.bottom, outline: getComputedStyle(e).outlineStyle,
            text: e.textContent};
})())JS")
                                  .toObject();
    // The whole link must lie inside the viewport vertically; the measured values are printed on
    // failure.
    QVERIFY2(shown.value("top").toDouble() >= 0 &&
                 shown.value("bottom").toDouble() <= page.evaluate("innerHeight").toDouble(),
             qPrintable(QJsonDocument(shown).toJson()));
    QCOMPARE(shown.value("outline").toString(), QStringLiteral("solid"));
    QCOMPARE(shown.value("text").toString(), QStringLiteral("Skip to content"));

    // Tab leaves it for the title bar; Shift+Tab comes back; Enter skips the title bar and tabs.
    ACT(p.press(kTab));
    QCOMPARE(p.focused(), QStringLiteral("btn-help"));
    ACT(p.press(kShiftTab));
    QCOMPARE(page.evaluate("document.activeElement.className"), QJsonValue("skip-link"));
    // Enter follows the link; the next Tab must then land inside #content, past the title bar and
    // the tabs.
    ACT(p.press(kEnter));
    ACT(p.press(kTab));
    QVERIFY2(page.evaluate("document.getElementById('content').contains(document.activeElement)")
                 .toBool(),
             qPrintable(p.focused()));
}

// Each row: what is clicked, and the id of the control that must have the focus afterwards.
void PageLooksTest::focusRingShowsForTheKeyboardOnly_data() {
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QString>("id");  // of the control that has the focus then
    QTest::newRow("text field") << "#set-wheel-lines"
                                << "set-wheel-lines";
    // A click on the list itself would open it.
    QTest::newRow("list, by its label") << "label[for='set-language']"
                                        << "set-language";
    // The hot-key field takes the focus from a click like any other field.
    QTest::newRow("hot-key field") << "#set-testTool"
                                   << "set-testTool";
    QTest::newRow("check box") << "#set-autostart"
                               << "set-autostart";
    QTest::newRow("button") << "#check-update"
                            << "check-update";
    QTest::newRow("section tab") << "#tab-settings"
                                 << "tab-settings";
}

void PageLooksTest::focusRingShowsForTheKeyboardOnly() {
    QFETCH(QString, clicked);
    QFETCH(QString, id);
    START();
    Person p = person();
    DevToolsClient& page = m_client->page();
    // Evaluated afresh after each step, always on whichever element has the focus then.
    const QString outline = QStringLiteral("getComputedStyle(document.activeElement).outlineStyle");

    // Focus from the mouse: the control has it, but no ring is drawn.
    ACT(p.click(clicked));
    QCOMPARE(p.focused(), id);
    QCOMPARE(page.evaluate(outline).toString(), QStringLiteral("none"));

    // Away and back with the keyboard: now the ring shows.
    ACT(p.press(kTab));
    ACT(p.press(kShiftTab));
    QCOMPARE(p.focused(), id);
    QCOMPARE(page.evaluate(outline).toString(), QStringLiteral("solid"));

    // A click takes it away again.
    ACT(p.click(clicked));
    QCOMPARE(p.focused(), id);
    QCOMPARE(page.evaluate(outline).toString(), QStringLiteral("none"));
}

// --- looks ------------------------------------------------------------------------------------

void PageLooksTest::disabledPrimaryButtonLooksDisabled() {
    // The buttons go into the Settings toolbar so they pick up that toolbar's styles; each reports
    // background, text and border colour as one string.
    START();
    // Three buttons side by side in the Settings section: a disabled primary one, a disabled
    // ordinary one and an enabled primary one.
    const QJsonObject looks = m_client->page()
                                  .evaluate(R"JS((() => {
    const bar = document.querySelector('#view-settings .toolbar');
    const make = (kind, disabled) => {
        const b = document.createElement('button');
        b.type = 'button';
        b.className = kind;
        b.disabled = disabled;
        b.textContent = 'B';
        bar.append(b);
        const s = getComputedStyle(b);
        return [s.backgroundColor, s.color, s.borderColor].join(' ');
    };
    return {primaryDisabled: make('primary', true), plainDisabled: make('', true),
            primary: make('primary', false), dangerDisabled: make('danger', true)};
})())JS")
                                  .toObject();
    // A disabled primary button must match a disabled plain one in all three colours.
    QCOMPARE(looks.value("primaryDisabled").toString(), looks.value("plainDisabled").toString());
    QCOMPARE(looks.value("dangerDisabled").toString(), looks.value("plainDisabled").toString());
    // The enabled primary button must differ, which shows its class really changes the colours.
    QVERIFY2(looks.value("primary") != looks.value("primaryDisabled"),
             qPrintable(looks.value("primary").toString()));
}

// Each row names the control whose pixels are measured.
void PageLooksTest::nativeControlsAreDrawnDark_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("unchecked check box") << "check";
    QTest::newRow("unchecked radio button") << "radio";
    QTest::newRow("scroll bar") << "scroll";
}

void PageLooksTest::nativeControlsAreDrawnDark() {
    QFETCH(QString, what);
    // Both values are set so the rows find an unchecked check box and an unchecked radio button.
    START({{"autoStart", "false"}, {"closeFunc", "closeapp"}});
    Person p = person();
    QJsonObject rect;
    if (what == QLatin1String("check")) {
        rect = rectOf("#set-autostart");
    } else if (what == QLatin1String("radio")) {
        rect = rectOf("#set-close-hide");
    } else {
        // The Settings section is taller than the window: its scroll bar's lower part.
        QVERIFY(
            m_client->page().waitFor("document.getElementById('content').scrollHeight > "
                                     "document.getElementById('content').clientHeight"));
        // The scroll bar's width is offsetWidth minus clientWidth; the strip measured is that
        // wide, 30 px tall, ending 10 px above the bottom of #content.
        rect = m_client->page()
                   .evaluate(R"JS((() => {
    const c = document.getElementById('content');
    const r = c.getBoundingClientRect();
    const bar = c.offsetWidth - c.clientWidth;
    return {x: r.right - bar, y: r.bottom - 40, width: bar, height: 30};
})())JS")
                   .toObject();
        // A width of 0 means no scroll bar takes up room, and there is nothing to measure.
        QVERIFY2(rect.value("width").toDouble() > 0, "no scroll bar");
    }
    // Shrunk to the inside, away from the edge and the ring.
    rect.insert("x", rect.value("x").toDouble() + rect.value("width").toDouble() / 4);
    rect.insert("y", rect.value("y").toDouble() + rect.value("height").toDouble() / 4);
    rect.insert("width", rect.value("width").toDouble() / 2);
    rect.insert("height", rect.value("height").toDouble() / 2);
    const double brightness = p.brightnessOf(rect);
    QVERIFY(brightness >= 0);
    // Anything at or above 100 counts as too bright; the reading is printed.
    QVERIFY2(brightness < 100, qPrintable(QString::number(brightness)));
}

// Each row: the slider's id and the value it shows at its left end (Home) and right end (End).
void PageLooksTest::slidersShowWhichWayIsFast_data() {
    QTest::addColumn<QString>("slider");
    QTest::addColumn<QString>("slowest");
    QTest::addColumn<QString>("fastest");
    QTest::newRow("pointer speed") << "set-mouse-speed"
                                   << "1"
                                   << "20";
    // The double-click time: slow is the longest time between the clicks.
    QTest::newRow("double-click speed") << "set-double-click"
                                        << "970 ms"
                                        << "200 ms";
}

void PageLooksTest::slidersShowWhichWayIsFast() {
    QFETCH(QString, slider);
    QFETCH(QString, slowest);
    QFETCH(QString, fastest);
    START();
    Person p = person();
    DevToolsClient& page = m_client->page();
    // Reads the siblings just before and after the slider; each counts only if it has a width and
    // is visible, and must lie wholly left or right of the slider's box.
    const QJsonObject ends = page.evaluate(QStringLiteral(R"JS((() => {
    const slider = document.getElementById(%1);
    const box = (e) => e ? e.getBoundingClientRect() : null;
    const s = box(slider);
    const before = slider.previousElementSibling;
    const after = slider.nextElementSibling;
    const visible = (e) => !!e && box(e).width > 0 && getComputedStyle(e).visibility === 'visible';
    return {left: visible(before) ? before.textContent.trim() : '',
            right: visible(after) ? after.textContent.trim() : '',
            leftOfSlider: visible(before) && box(before).right <= s.left,
            rightOfSlider: visible(after) && box(after).left >= s.right};
})())JS")
                                               .arg(jsString(slider)))
                                 .toObject();
    QCOMPARE(ends.value("left").toString(), QStringLiteral("Slow"));
    QCOMPARE(ends.value("right").toString(), QStringLiteral("Fast"));
    QVERIFY(ends.value("leftOfSlider").toBool());
    QVERIFY(ends.value("rightOfSlider").toBool());

    // The left end is the slow one.
    const QString value = QStringLiteral("#%1-value").arg(slider);
    // Clicking the label focuses the slider, so Home and End move it from the keyboard.
    ACT(p.click(QStringLiteral("label[for='%1']").arg(slider)));
    ACT(p.press(kHome));
    // Escaped so a value such as "970 ms" is matched literally against the #<id>-value output.
    QVERIFY2(p.waitForText(value, "^" + QRegularExpression::escape(slowest) + "$"),
             qPrintable(p.text(value)));
    ACT(p.press(kEnd));
    QVERIFY2(p.waitForText(value, "^" + QRegularExpression::escape(fastest) + "$"),
             qPrintable(p.text(value)));
}

// --- layout -----------------------------------------------------------------------------------

void PageLooksTest::everySectionFitsTheSmallestWindow_data() {
    // One row per language; each starts the client with that language configured.
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    // Long words.
    QTest::newRow("German") << "de-DE";
    QTest::newRow("Russian") << "ru";
}

void PageLooksTest::everySectionFitsTheSmallestWindow() {
    QFETCH(QString, language);
    START({{"language", language}});
    Person p = person();
    DevToolsClient& page = m_client->page();
    QVERIFY(page.waitFor(
        QStringLiteral("document.documentElement.lang === %1").arg(jsString(language))));
    // Two device cards must be listed so the Devices section is measured with content in it.
    QVERIFY(page.waitFor("document.querySelectorAll('#device-list .device-card').length === 2"));
    QStringList problems;
    const QStringList sections{"devices", "modes", "macros", "profiles", "settings", "events"};
    for (const QString& section : sections) {
        // Every section is reached by a click on its tab.
        if (!p.click("#tab-" + section) ||
            !page.waitFor(QStringLiteral("!document.getElementById('view-%1').hidden").arg(section),
                          kUiTimeoutMs)) {
            // The other sections are still checked, and every problem appears in the one report.
            problems.append(section + ": its tab cannot be clicked");
            continue;
        }
        // Checks, with 0.5 px of slack: title bar buttons, heading and tabs inside the viewport;
        // #content with no horizontal scroll; each visible control, label or heading inside
        // content's width, from its left edge to left plus clientWidth, with no vertical limit
        // since the section scrolls; no two controls overlapping by more than 1 px both ways.
        // Boxes at 0–100 and 99–200 overlap by 1 px and pass.
        const QJsonArray found = page.evaluate(QStringLiteral(R"JS((() => {
    const problems = [];
    const name = (e) => e.id || (e.getAttribute('data-i18n') ?? '') || e.className || e.tagName;
    const inside = (r, box) => r.left >= box.left - 0.5 && r.right <= box.right + 0.5 &&
                               r.top >= box.top - 0.5 && r.bottom <= box.bottom + 0.5;
    const viewport = {left: 0, top: 0, right: innerWidth, bottom: innerHeight};
    for (const e of document.querySelectorAll('#titlebar button, #titlebar h1, #tabs [role="tab"]')) {
        const r = e.getBoundingClientRect();
        if (!inside(r, viewport)) problems.push(name(e) + ' is outside the window');
    }
    const content = document.getElementById('content');
    if (content.scrollWidth > content.clientWidth) {
        problems.push('the section is wider than the window by ' +
                      (content.scrollWidth - content.clientWidth) + ' px');
    }
    const c = content.getBoundingClientRect();
    const area = {left: c.left, right: c.left + content.clientWidth, top: -1e9, bottom: 1e9};
    const view = document.getElementById('view-%1');
    const shown = Array.from(view.querySelectorAll(
        'button, input, select, output, label, h2, h3, legend, th, .field-status, .range-end'))
        .filter((e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden');
    for (const e of shown) {
        if (!inside(e.getBoundingClientRect(), area)) problems.push(name(e) + ' is cut off');
    }
    const controls = shown.filter((e) => e.matches('button, input, select, output'));
    for (let i = 0; i < controls.length; ++i) {
        for (let j = i + 1; j < controls.length; ++j) {
            const a = controls[i].getBoundingClientRect();
            const b = controls[j].getBoundingClientRect();
            const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);
            const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
            if (w > 1 && h > 1) problems.push(name(controls[i]) + ' overlaps ' + name(controls[j]));
        }
    }
    return problems;
})())JS")
                                                   .arg(section))
                                     .toArray();
        // Each problem is prefixed with its section so the report says where it was found.
        for (const QJsonValue& problem : found) {
            problems.append(section + ": " + problem.toString());
        }
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
}

// --- hot keys ---------------------------------------------------------------------------------

void PageLooksTest::hotKeyOfTheOtherFieldIsRefused_data() {
    // Whether Ctrl+Alt+K comes from the X server through xdotool or as a key event sent to the
    // page.
    QTest::addColumn<bool>("fromTheKeyboard");
    // Through the X server, where the other hot key is grabbed until the field has the keyboard.
    QTest::newRow("pressed on the keyboard") << true;
    // The key reaches the page (as when the other hot key could not be registered).
    QTest::newRow("reaching the page") << false;
}

void PageLooksTest::hotKeyOfTheOtherFieldIsRefused() {
    QFETCH(bool, fromTheKeyboard);
    // Ctrl+Alt+K is taken for show/hide; the test tool field starts with an empty value.
    START({{"showConf", "Ctrl+Alt+K"}, {"testTool", ""}});
    Person p = person();
    DevToolsClient& page = m_client->page();
    QVERIFY(p.waitForText("#set-showConf-status", "^Registered$"));
    QString output;
    const QString pid = QString::number(m_client->pid());
    // The client's windows on screen: the show/hide hot key adds its second window.
    const auto windowsShown = [&] {
        QString ids;
        xdotool({"search", "--onlyvisible", "--pid", pid}, &ids);
        return ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size();
    };
    // X key events go to the focused window, so the client's main window is focused by title, and
    // the page must report the focus.
    if (fromTheKeyboard) {
        QVERIFY2(xdotool({"search", "--sync", "--onlyvisible", "--name",
                          "^Korvanite Gaming Keyboard", "windowfocus", "--sync"},
                         &output) == 0,
                 qPrintable(output));
        QVERIFY(page.waitFor("document.hasFocus()"));
    }
    // Window count before any key, the baseline for both checks below.
    const int windows = windowsShown();
    // A second X connection, used to test whether the client still holds the key grab.
    OtherX11Client other;
    QVERIFY(other.isConnected());
    const unsigned ctrlAlt = OtherX11Client::Control | OtherX11Client::Alt;
    ACT(p.click("#set-testTool"));
    QCOMPARE(p.focused(), QStringLiteral("set-testTool"));
    if (fromTheKeyboard) {
        // The field asks the client to let the hot keys go: another program could take the
        // key now.
        QTRY_COMPARE(other.grabbableLockStates("k", ctrlAlt), 4);
        QVERIFY2(xdotool({"key", "ctrl+alt+k"}, &output) == 0, qPrintable(output));
        QVERIFY(page.waitFor("document.getElementById('set-testTool').value === 'Ctrl+Alt+K'"));
        // No window was added: the key went into the field and did not show or hide anything.
        QCOMPARE(windowsShown(), windows);
    } else {
        // Modifier mask 3 is what the expected "Ctrl+Alt+K" text below requires.
        ACT(p.press(Key{"k", "KeyK", 75, 3}));
    }
    QVERIFY2(p.waitForText("#set-testTool-status",
                           "^Ctrl\\+Alt\\+K is already the hot key for “Show or hide the "
                           "window”: choose other keys\\.$"),
             qPrintable(p.text("#set-testTool-status")));
    QCOMPARE(page.evaluate("document.getElementById('set-testTool-status').dataset.kind"),
             QJsonValue("error"));
    // Neither attribute changes: the refused key is not stored and show/hide keeps it.
    QCOMPARE(confAttribute(m_client->dir(), "testTool"), QString());
    QCOMPARE(confAttribute(m_client->dir(), "showConf"), QStringLiteral("Ctrl+Alt+K"));
    if (fromTheKeyboard) {
        // Out of the field the hot key is the client's again.
        ACT(p.click("#set-language"));
        // Once the focus leaves the field, no lock state is free for another client: the client
        // holds the grab again.
        QTRY_COMPARE(other.grabbableLockStates("k", ctrlAlt), 0);
        QVERIFY2(xdotool({"key", "ctrl+alt+k"}, &output) == 0, qPrintable(output));
        // The same key now shows or hides, adding a window.
        QTRY_VERIFY(windowsShown() > windows);
        // The keyboard row ends here; the rest needs the key to be sent to the page.
        return;
    }

    // Other keys are taken as before.
    ACT(p.click("#set-testTool"));
    ACT(p.press(Key{"j", "KeyJ", 74, 3}));
    QVERIFY(p.waitForText("#set-testTool-status", "^Registered$"));
    QCOMPARE(confAttribute(m_client->dir(), "testTool"), QStringLiteral("Ctrl+Alt+J"));
}

void PageLooksTest::keyWithoutModifierIsRefusedWithItsReason_data() {
    QTest::addColumn<int>("keyCode");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("modifiers");
    // A null value means the page refuses the key; otherwise the text expected in the conf file.
    QTest::addColumn<QString>("stored");  // empty: refused in the page

    // Mask 0: no modifier; the rows name 8 as Shift and 4 as Super.
    QTest::newRow("a letter") << 75 << "k"
                              << "KeyK" << 0 << QString();
    QTest::newRow("Shift and a letter") << 75 << "K"
                                        << "KeyK" << 8 << QString();
    QTest::newRow("a digit") << 55 << "7"
                             << "Digit7" << 0 << QString();
    // Function keys, Pause and keys with Super are accepted alone and stored.
    QTest::newRow("a function key alone") << 116 << "F5"
                                          << "F5" << 0 << "F5";
    QTest::newRow("Pause alone") << 19 << "Pause"
                                 << "Pause" << 0 << "Pause";
    QTest::newRow("Super and a letter") << 75 << "k"
                                        << "KeyK" << 4 << "Meta+K";
}

void PageLooksTest::keyWithoutModifierIsRefusedWithItsReason() {
    QFETCH(int, keyCode);
    QFETCH(QString, key);
    QFETCH(QString, code);
    QFETCH(int, modifiers);
    QFETCH(QString, stored);
    // An empty hot key, so an accepted key is the only thing that can change the attribute.
    START({{"showConf", ""}});
    Person p = person();
    ACT(p.click("#set-showConf"));
    ACT(p.press(Key{key, code, keyCode, modifiers}));
    if (stored.isEmpty()) {
        QVERIFY2(p.waitForText("#set-showConf-status",
                               "^A hot key needs Ctrl, Alt or Super; only F1–F24, Pause, Print "
                               "and the media keys work alone\\.$"),
                 qPrintable(p.text("#set-showConf-status")));
        // Nothing was sent: the client answers in order, so once a later request is answered
        // an answer to the key would have replaced the explanation.
        ACT(p.click("#check-update"));
        // Once this later answer has arrived, an answer to the key would already have replaced the
        // status.
        QVERIFY(p.waitForText("#about-status", "^Checking for updates"));
        QVERIFY(p.text("#set-showConf-status").startsWith(QStringLiteral("A hot key needs")));
        QCOMPARE(confAttribute(m_client->dir(), "showConf"), QString());
    } else {
        // The client writes the file; it is polled until it holds the expected text.
        QTRY_COMPARE_WITH_TIMEOUT(confAttribute(m_client->dir(), "showConf"), stored, kUiTimeoutMs);
        // Either answer counts: the client replied, whether or not the grab succeeded.
        QVERIFY2(p.waitForText("#set-showConf-status", "^(Registered|Not registered)"),
                 qPrintable(p.text("#set-showConf-status")));
    }
}

ZELK_GUI_TEST_MAIN(PageLooksTest)
#include "tst_pagelooks.moc"
