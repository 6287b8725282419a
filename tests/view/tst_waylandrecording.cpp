// Recording a macro in a Wayland session whose keyboards the user may not read (this machine has
// no /dev/input at all): the real client under its own compositor records its own window only,
// and the Macros page says so and how to record everywhere.
#include "BuiltClientAppDir.h"
#include "ClientAppDir.h"
#include "ClientTestMacros.h"
#include "PagePerson.h"
#include "RunningClient.h"
#include "TestEnvironment.h"

#include <QJsonObject>
#include <QtTest>

class WaylandRecordingTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { m_client.reset(); }

    void pageExplainsThatOnlyItsWindowIsRecorded() {
        m_client = std::make_unique<RunningClient>(builtClientAppDir());
        START_CLIENT(*m_client);
        Person p(m_client->page());
        DevToolsClient& page = m_client->page();
        // Clicked from the page's script, without opening the Macros tab: on a compositor without
        // a seat the client ends on a dispatched pointer event and on a tab switch.
        const auto click = [&page](const char* id) {
            return page
                .evaluate(QStringLiteral("document.getElementById('%1').click(), true")
                              .arg(QLatin1String(id)))
                .toBool();
        };
        const char* const explanationHidden = "document.getElementById('macro-window-only').hidden";

        QVERIFY(page.evaluate(explanationHidden).toBool());
        ACT(click("macro-record"));
        QVERIFY2(p.waitForText("#macro-status", "^Recording"), qPrintable(m_client->output()));
        QVERIFY(page.waitFor(QStringLiteral("!%1").arg(explanationHidden)));
        const QString explanation = p.text("#macro-window-only");
        QVERIFY2(explanation.startsWith("Only keys typed into this window are recorded"),
                 qPrintable(explanation));
        QVERIFY2(explanation.contains("“input” group") && explanation.contains("udev rule"),
                 qPrintable(explanation));
        const QJsonObject scope = m_client->ask({{"funcname", "recordScope"}});
        QCOMPARE(scope.value("state").toString(), QStringLiteral("success"));
        QCOMPARE(scope.value("text").toString(), QStringLiteral("window"));

        ACT(click("macro-record"));
        QVERIFY(p.waitForText("#macro-status", "^Recording stopped"));
        QVERIFY(page.evaluate(explanationHidden).toBool());
    }

private:
    std::unique_ptr<RunningClient> m_client;
};

ZELK_GUI_TEST_MAIN(WaylandRecordingTest)
#include "tst_waylandrecording.moc"
