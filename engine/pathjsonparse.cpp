#include "pathjsonparse.h"

#include "cleansearchpath.h"
#include "guisecondlevel.h"
#include "guitoplevel.h"
#include "searchcentraldispatcher.h"
#include "searchpathmanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

// A rules file is a few kilobytes; anything this large is not one.
constexpr qint64 kMaxRulesFileSize = 64 * 1024 * 1024;

QString RuleText(const QJsonObject& entry, const QString& key)
{
    const QJsonValue value = entry.value(key);
    if (!value.isObject()) {
        return QString();
    }
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson());
}

} // namespace

PathJsonParse::PathJsonParse(QObject* parent) : QObject(parent) {}

void PathJsonParse::Parse()
{
    const QString file_name = QCoreApplication::applicationDirPath() + QStringLiteral("/path.json");
    QFile file(file_name);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "打开路径文件错误" << file_name << file.errorString();
        return;
    }
    if (file.size() > kMaxRulesFileSize) {
        qCritical() << "path.json文件解析错误" << file_name << "size" << file.size();
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        qCritical() << "path.json文件解析错误" << file_name << error.errorString() << "offset" << error.offset;
        return;
    }

    const QJsonValue body = doc.object().value(QStringLiteral("body"));
    if (body.isObject()) {
        LoadModules(body.toObject());
    }
    SearchPathManager::GetInstance()->SortSearchPaths();
    emit parse_finished();
}

void PathJsonParse::LoadModules(const QJsonObject& body)
{
    SearchCentralDispatcher* dispatcher = SearchCentralDispatcher::GetInstance();
    SearchPathManager* queue = SearchPathManager::GetInstance();

    // QJsonObject::keys() is in ascending key order, which is the module order.
    const QStringList keys = body.keys();
    for (const QString& key : keys) {
        const QJsonValue module_value = body.value(key);
        if (!module_value.isObject()) {
            continue;
        }
        const QJsonObject module = module_value.toObject();
        GuiTopLevel* top = dispatcher->CreateTopLevel(key, module.value(QStringLiteral("name")).toString());

        const QJsonValue groups = module.value(QStringLiteral("modules"));
        if (!groups.isArray()) {
            continue;
        }
        for (const QJsonValue& group_value : groups.toArray()) {
            if (!group_value.isObject()) {
                continue;
            }
            const QJsonObject group = group_value.toObject();
            const QString group_name = group.value(QStringLiteral("name")).toString();
            GuiSecondLevel* second = top->CreateSecondLevel(group_name);

            const QJsonValue entries = group.value(QStringLiteral("paths"));
            if (!entries.isArray()) {
                continue;
            }
            for (const QJsonValue& entry_value : entries.toArray()) {
                if (!entry_value.isObject()) {
                    continue;
                }
                const QJsonObject entry = entry_value.toObject();
                const QJsonValue paths = entry.value(QStringLiteral("path"));
                if (!paths.isArray()) {
                    continue;
                }
                const int order = entry.value(QStringLiteral("order")).toInt(0);
                const int version = entry.value(QStringLiteral("version")).toInt(0);
                const bool no_checked = entry.value(QStringLiteral("no_checked")).toBool(false);
                const QString name = entry.value(QStringLiteral("name")).toString();
                const QString suffix = entry.value(QStringLiteral("suffix")).toString();
                const QString dir_rule = RuleText(entry, QStringLiteral("dir_rule"));
                const QString file_rule = RuleText(entry, QStringLiteral("file_rule"));

                for (const QJsonValue& path_value : paths.toArray()) {
                    const QString path = path_value.toString();
                    CleanSearchPath* record = second->CreateCleanSearchPath(order, name, QDir::cleanPath(path),
                                                                            suffix, version, group_name);
                    record->m_check_state = no_checked ? 0 : 2;
                    if (!dir_rule.isEmpty()) {
                        record->m_dir_rule = dir_rule;
                    }
                    if (!file_rule.isEmpty()) {
                        record->m_file_rule = file_rule;
                    }
                    if (path == QLatin1String("registry") && name == QStringLiteral("软件卸载")) {
                        record->m_registry = QStringLiteral("registry");
                    }
                    queue->PushSearchPath(record);
                    ++dispatcher->m_search_path_count;
                }
            }
        }
    }
    queue->SortSearchPaths();
    qDebug() << "解析path.json文件结束，需要搜索路径数目:" << queue->SearchPathCount();
}
