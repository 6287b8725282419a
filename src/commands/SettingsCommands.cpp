#include "commands/SettingsCommands.h"

#include "commands/SettingsHost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString withHotKeyFlag(const QString& value, bool registered) {
    return value + QLatin1Char(',') + QChar(registered ? 1 : 0);
}

}  // namespace

const QVector<CommandEntry<SettingsCommands>>& SettingsCommands::commands() {
    static const QVector<CommandEntry<SettingsCommands>> table = {
        {QStringLiteral("getConf"), {}, &SettingsCommands::getConf},
        {QStringLiteral("closeApp"), {}, &SettingsCommands::closeApp},
    };
    return table;
}

CommandReply SettingsCommands::getConf(const QVariantMap& members) {
    Q_UNUSED(members);
    const QMap<QString, QString> values = m_host.clientValues();
    if (values.isEmpty()) {
        return CommandReply::failure(QStringLiteral("cant find conf.xml"));
    }
    QJsonObject settings;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        QString value = it.value();
        if (it.key() == QLatin1String("showConf") || it.key() == QLatin1String("testTool")) {
            value = withHotKeyFlag(value, m_host.hotKeyRegistered(it.key()));
        }
        settings.insert(it.key(), value);
    }
    return CommandReply::success(
        QString::fromUtf8(QJsonDocument(QJsonArray{settings}).toJson(QJsonDocument::Compact)));
}

CommandReply SettingsCommands::closeApp(const QVariantMap& members) {
    Q_UNUSED(members);
    const QMap<QString, QString> values = m_host.clientValues();
    const auto closeFunc = values.constFind(QStringLiteral("closeFunc"));
    if (closeFunc != values.constEnd()) {
        if (closeFunc.value() == QLatin1String("closeapp")) {
            m_host.closeApplication();
        } else {
            m_host.hideWindow();
        }
    }
    return CommandReply::success(QStringLiteral("modify conf sucess"));
}
