// Recording a macro where nothing can be recorded (an X server without the RECORD extension):
// the real client answers that recording failed, and the Macros page says so and does not
// pretend to record.
#include "BuiltClientAppDir.h"
#include "ClientAppDir.h"
#include "ClientTestMacros.h"
#include "PagePerson.h"
#include "RunningClient.h"
#include "TestEnvironment.h"

#include <QJsonObject>
#include <QtTest>

class RecordingUnavailablePageTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { m_client.reset(); }

    void pageSaysKeysCannotBeRecorded() {
        m_client = std::make_unique<RunningClient>(builtClientAppDir());
        START_CLIENT(*m_client);
        Person p(m_client->page());
        DevToolsClient& page = m_client->page();

        const QJsonObject started = m_client->ask({{"funcname", "startRecord"}});
        QCOMPARE(started.value("state").toString(), QStringLiteral("failure"));
        QCOMPARE(started.value("code").toInt(-1), 0);
        QCOMPARE(started.value("text").toString(), QStringLiteral("startRecord failed"));

        ACT(p.click("#tab-macros"));
        ACT(p.click("#macro-record"));
        QVERIFY(p.waitForText("#macro-status", "^Keys cannot be recorded here"));
        QCOMPARE(page.evaluate("document.getElementById('macro-record')"
                               ".getAttribute('aria-pressed')"),
                 QJsonValue("false"));
        QVERIFY(page.evaluate("document.getElementById('macro-recording-help').hidden").toBool());
        QVERIFY(page.evaluate("document.getElementById('macro-window-only').hidden").toBool());
    }

private:
    std::unique_ptr<RunningClient> m_client;
};

ZELK_GUI_TEST_MAIN(RecordingUnavailablePageTest)
#include "tst_recordingunavailablepage.moc"
