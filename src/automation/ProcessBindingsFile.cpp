#include "automation/ProcessBindingsFile.h"

#include <QFile>
#include <pugixml.hpp>

namespace {

bool fail(QString* error, const QString& reason) {
    if (error) {
        *error = reason;
    }
    return false;
}

}  // namespace

QString processBindingsFilePath(const QString& applicationDir) {
    return applicationDir + QStringLiteral("/view/xml/configuration.xml");
}

bool readProcessBindings(const QString& filePath, ProcessBindings* bindings, QString* error) {
    bindings->clear();
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(error, QStringLiteral("cannot read %1: %2").arg(filePath, file.errorString()));
    }
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return fail(error, QStringLiteral("cannot read %1: %2").arg(filePath, file.errorString()));
    }
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(text.constData(), static_cast<size_t>(text.size()),
                             pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        return fail(error, QStringLiteral("cannot parse %1 at byte %2: %3")
                               .arg(filePath)
                               .arg(parsed.offset)
                               .arg(QString::fromUtf8(parsed.description())));
    }
    pugi::xpath_node_set modes = document.select_nodes("/conf/modeSetting/modes/mode");
    modes.sort();  // document order, so that the last mode naming a program wins
    for (const pugi::xpath_node& match : modes) {
        const pugi::xml_node mode = match.node();
        const QString program = QString::fromUtf8(mode.attribute("bindingProcess").value());
        if (program.isEmpty()) {
            continue;
        }
        bindings->insert(program, QString::fromUtf8(mode.attribute("index").value()));
    }
    return true;
}
