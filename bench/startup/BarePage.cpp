// The bare program the client's start-up is measured against: a Qt WebEngine window that shows a
// page and gives it a query channel (QWebChannel with a one-slot object, and a cefQuery shim over
// it), and nothing else.
//
// usage: bench_bare_page PAGE.html

#include <QApplication>
#include <QFile>
#include <QUrl>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <cstdio>

namespace {

class Echo : public QObject {
    Q_OBJECT
public slots:
    QString query(const QString& request) { return request; }
};

const char kShim[] = R"(
new QWebChannel(qt.webChannelTransport, function (channel) {
    window.cefQuery = function (q) {
        channel.objects.bridge.query(q.request, function (answer) { q.onSuccess(answer); });
        return 1;
    };
});
)";

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_bare_page PAGE.html\n");
        return 2;
    }
    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!channelScript.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench_bare_page: no qwebchannel.js in the resources\n");
        return 1;
    }
    QWebEngineView view;
    QWebEngineScript script;
    script.setName(QStringLiteral("bridge"));
    script.setSourceCode(QString::fromUtf8(channelScript.readAll()) + QString::fromUtf8(kShim));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    view.page()->scripts().insert(script);
    QWebChannel channel;
    Echo echo;
    channel.registerObject(QStringLiteral("bridge"), &echo);
    view.page()->setWebChannel(&channel);
    view.resize(1000, 700);
    view.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    view.show();
    return app.exec();
}

#include "BarePage.moc"
