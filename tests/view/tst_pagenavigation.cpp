// The help page and the title bar's Back and Forward, through the real client and the shipped
// page: Help loads the page in the window, the client's history events enable the buttons, and
// the help page has the bridge and speaks the configured language. A screenshot of the help page
// lands beside the others in artifacts/screenshots/ of the build tree.
#include "BuiltClientAppDir.h"
#include "ClientAppDir.h"
#include "ClientTestMacros.h"
#include "PagePerson.h"
#include "RunningClient.h"
#include "TestFiles.h"

#include <QFileInfo>
#include <QtTest>

namespace {

const char* const kOnMainPage =
    "location.pathname.endsWith('/view/index.html') && typeof window.cefQuery === 'function' && "
    "document.getElementById('status')?.textContent === 'Client is up'";
const char* const kOnHelpPage =
    "location.pathname.endsWith('/view/help.html') && typeof window.cefQuery === 'function' && "
    "document.getElementById('help-title') !== null";

// "back,forward": which of the two title bar buttons are enabled ("on") or disabled ("off").
const char* const kNavigationButtons =
    "['btn-back', 'btn-forward'].map(id => document.getElementById(id).disabled ? 'off' : 'on')"
    ".join(',')";

QByteArray confWithLanguage(const QString& language) {
    QByteArray conf = readFile(QFileInfo(QStringLiteral(ZELK_EXECUTABLE)).path() +
                               QStringLiteral("/Resources/profiles/conf.xml"));
    if (!conf.contains("language=\"\"")) {
        return QByteArray();
    }
    return conf.replace("language=\"\"", "language=\"" + language.toUtf8() + "\"");
}

}  // namespace

class PageNavigationTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { m_client.reset(); }

    void helpOpensAndHistoryGoesBackAndForward();
    void helpPageSpeaksTheChosenLanguage_data();
    void helpPageSpeaksTheChosenLanguage();
    void leavingWithUnwrittenEditsAsksFirst();

private:
    Person person() { return Person(m_client->page()); }
    bool navigationButtonsAre(const QString& state) {
        return m_client->page().waitFor(
            QStringLiteral("%1 === %2")
                .arg(QString::fromLatin1(kNavigationButtons), jsString(state)));
    }
    QString navigationButtons() {
        return m_client->page().evaluate(QString::fromLatin1(kNavigationButtons)).toString();
    }

    std::unique_ptr<RunningClient> m_client;
};

void PageNavigationTest::helpOpensAndHistoryGoesBackAndForward() {
    m_client = std::make_unique<RunningClient>(builtClientAppDir());
    START_CLIENT(*m_client);
    Person p = person();
    DevToolsClient& page = m_client->page();
    // Nothing to go back or forward to on the first page.
    QCOMPARE(navigationButtons(), QStringLiteral("off,off"));

    ACT(p.click("#btn-help"));
    QVERIFY2(page.waitFor(kOnHelpPage), qPrintable(page.lastError()));
    QVERIFY2(navigationButtonsAre("on,off"), qPrintable(navigationButtons()));
    // Its texts come from the language tables (the page holds none of its own).
    QVERIFY2(p.waitForText("#help-modes", "Restore defaults"), qPrintable(p.text("#help-modes")));
    p.setScreenshotDir(QStringLiteral(SCREENSHOT_DIR));
    QVERIFY(p.screenshot(QStringLiteral("help")));

    ACT(p.click("#btn-back"));
    QVERIFY2(page.waitFor(kOnMainPage), qPrintable(page.lastError()));
    QVERIFY2(navigationButtonsAre("off,on"), qPrintable(navigationButtons()));

    ACT(p.click("#btn-forward"));
    QVERIFY2(page.waitFor(kOnHelpPage), qPrintable(page.lastError()));
    QVERIFY2(navigationButtonsAre("on,off"), qPrintable(navigationButtons()));

    // Back again, and the main page works as before: its modes are read.
    ACT(p.click("#btn-back"));
    QVERIFY2(page.waitFor(kOnMainPage), qPrintable(page.lastError()));
    QVERIFY(page.waitFor("document.querySelectorAll('#modes-rows tr').length === 4"));
}

// Configured before the start, or chosen on the Settings page just before Help is opened.
void PageNavigationTest::helpPageSpeaksTheChosenLanguage_data() {
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("back");
    QTest::newRow("none set: English") << ""
                                       << ""
                                       << "en"
                                       << "Help"
                                       << "Back";
    QTest::newRow("configured de-DE") << "de-DE"
                                      << ""
                                      << "de-DE"
                                      << "Hilfe"
                                      << "Zurück";
    QTest::newRow("configured by an alias") << "zh-CN"
                                            << ""
                                            << "zh"
                                            << "帮助"
                                            << "后退";
    QTest::newRow("chosen in the settings") << ""
                                            << "ja"
                                            << "ja"
                                            << "ヘルプ"
                                            << "戻る";
}

void PageNavigationTest::helpPageSpeaksTheChosenLanguage() {
    QFETCH(QString, configured);
    QFETCH(QString, chosen);
    QFETCH(QString, lang);
    QFETCH(QString, title);
    QFETCH(QString, back);
    ClientAppDir::Options options;
    options.confXml = confWithLanguage(configured);
    QVERIFY(!options.confXml->isEmpty());
    m_client = std::make_unique<RunningClient>(builtClientAppDir(options));
    START_CLIENT(*m_client);
    Person p = person();
    DevToolsClient& page = m_client->page();
    if (!chosen.isEmpty()) {
        ACT(p.click("#tab-settings"));
        QVERIFY(page.waitFor("document.querySelectorAll('#set-language option').length > 0"));
        ACT(page.evaluate(QStringLiteral("(() => { const s = document.getElementById("
                                         "'set-language'); s.value = %1; s.dispatchEvent("
                                         "new Event('change')); return true; })()")
                              .arg(jsString(chosen)))
                .toBool());
        QVERIFY(page.waitFor(
            QStringLiteral("document.documentElement.lang === %1").arg(jsString(lang))));
    }

    ACT(p.click("#btn-help"));
    QVERIFY2(page.waitFor(kOnHelpPage), qPrintable(page.lastError()));
    // The page's own start sets the label: static text alone never has one.
    const QString shown =
        QStringLiteral(
            "document.documentElement.lang === %1 && "
            "document.getElementById('help-title').textContent === %2 && "
            "document.getElementById('btn-back').getAttribute('aria-label') === %3")
            .arg(jsString(lang), jsString(title), jsString(back));
    QVERIFY2(page.waitFor(shown),
             qPrintable(page.evaluate("[document.documentElement.lang, "
                                      "document.getElementById('help-title').textContent, "
                                      "document.getElementById('btn-back').getAttribute("
                                      "'aria-label')].join(' | ')")
                            .toString()));
    // Every paragraph has its text from the table, none shows a key.
    QCOMPARE(page.evaluate("Array.from(document.querySelectorAll('#content p[data-i18n]'))"
                           ".filter(e => !e.textContent.trim() || "
                           "e.textContent === e.dataset.i18n).length")
                 .toInt(-1),
             0);
}

// A property edited but not written exists only in this page: Help asks before replacing it.
void PageNavigationTest::leavingWithUnwrittenEditsAsksFirst() {
    m_client = std::make_unique<RunningClient>(builtClientAppDir());
    START_CLIENT(*m_client);
    Person p = person();
    DevToolsClient& page = m_client->page();
    QVERIFY(p.waitForText("#props-status", "^4 properties read\\.$"));
    const QString property = QStringLiteral("#props-rows tr[data-prop-id='2'] input");
    ACT(p.fill(property, "12 34"));
    // Gone with the document if the page were replaced.
    ACT(page.evaluate("window.__sameDocument = true").toBool());

    ACT(p.click("#btn-help"));
    QVERIFY(
        page.waitFor("!document.getElementById('leave-confirm').hidden && "
                     "document.activeElement.id === 'leave-no'"));
    ACT(p.press(Key{"Escape", "Escape", 27}));
    QVERIFY(page.waitFor("document.getElementById('leave-confirm').hidden"));
    QCOMPARE(page.evaluate("window.__sameDocument === true && "
                           "location.pathname.endsWith('/view/index.html')"),
             QJsonValue(true));
    QCOMPARE(
        page.evaluate(QStringLiteral("document.querySelector(%1).value").arg(jsString(property)))
            .toString(),
        QStringLiteral("12 34"));

    ACT(p.click("#btn-help"));
    ACT(p.click("#leave-yes"));
    QVERIFY2(page.waitFor(kOnHelpPage), qPrintable(page.lastError()));
}

QTEST_GUILESS_MAIN(PageNavigationTest)
#include "tst_pagenavigation.moc"
