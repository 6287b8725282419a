/*
 * Carries out the page's profile commands, found by name in a static table. Most commands pass the
 * page path through ProfileStore to get a canonical path, load and parse that file into a pugixml
 * document, select nodes with the "xpath" member, and then read those nodes or edit them and store
 * the whole document back under the same path. An unreadable profile file gets no answer. A
 * refused path, unparsable text or an unusable XPath gets the command's failure text. Edits that
 * may select nested elements act only on the outermost ones. Exported and imported exchange files
 * go through ExportFile, not the store.
 */
#include "commands/ProfileCommands.h"

#include "base/LogCategories.h"
#include "profiles/ExportFile.h"
#include "profiles/XmlDocument.h"

#include <functional>
#include <unordered_set>
#include <vector>

namespace {

// The page receives these texts word for word as the command's failure reply.
const QString kQueryFailed = QStringLiteral("queryProfile load xml file failed!");
const QString kCounterFailed = QStringLiteral("nodeCounterProfile load xml file failed!");
const QString kModifyFailed = QStringLiteral("modifyProfile load xml file failed!");
const QString kModifyExFailed = QStringLiteral("modifyProfileEx load xml file failed!");
const QString kReplaceFailed = QStringLiteral("modifyReplaceProfile load xml file failed!");
const QString kSaveAsFailed = QStringLiteral("saveXmlAs load xml file failed!");
const QString kSaveAsWriteFailed = QStringLiteral("saveXmlAs desFilePath is failed!");
// Only for a path that leads outside the application directory: an unreadable file is not
// answered at all.
const QString kResetFailed = QStringLiteral("resetProfile load xml file failed!");

// A missing member reads as an empty string and is passed on like any other value, whether to path
// resolution, XPath or splitting.
QString member(const QVariantMap& members, const char* name) {
    return members.value(QLatin1String(name)).toString();
}

// A profile named by the page: its canonical path and parsed document.
struct LoadedProfile {
    // Refused means the store gave no canonical path. Unreadable means the store could not load
    // the text. Unparsable means the text was read but did not parse. Ready means document holds
    // the tree. Unreadable is the default, so notReady gives no answer for a profile that was
    // never loaded.
    enum class Status { Refused, Unreadable, Unparsable, Ready };
    Status status = Status::Unreadable;
    QString path;
    pugi::xml_document document;
};

// The path is recorded even when loading fails. Callers check for Ready before using document, so
// a tree left over from a failed parse is never used.
void loadProfile(ProfileStore* store, const QString& canonicalPath, LoadedProfile* profile) {
    profile->path = canonicalPath;
    const std::optional<QString> text = store->load(canonicalPath);
    if (!text) {
        profile->status = LoadedProfile::Status::Unreadable;
        return;
    }
    profile->status = XmlDocument::parse(*text, &profile->document)
                          ? LoadedProfile::Status::Ready
                          : LoadedProfile::Status::Unparsable;
}

// A page path goes through canonicalProfilePath first. A path it rejects never reaches load, so
// its status is Refused and not Unreadable, and the page gets a failure instead of silence.
void loadPageProfile(ProfileStore* store, const QString& pagePath, LoadedProfile* profile) {
    const std::optional<QString> path = store->canonicalProfilePath(pagePath);
    if (!path) {
        profile->status = LoadedProfile::Status::Refused;
        return;
    }
    loadProfile(store, *path, profile);
}

// What an unready profile answers: nothing for a file that cannot be read, the command's failure
// for a text that does not parse or a path that leads outside the application directory.
CommandReply notReady(const LoadedProfile& profile, const QString& failure) {
    return profile.status == LoadedProfile::Status::Unreadable ? CommandReply::none()
                                                               : CommandReply::failure(failure);
}

// The selected elements that are not inside another selected element. Emptying or removing an
// element frees its descendants, so a selected descendant must not be touched afterwards.
std::vector<pugi::xml_node> outermostElements(const pugi::xpath_node_set& selected) {
    // The selected element handles are collected first, so the ancestor walk below can test
    // membership in constant time. Attribute results have a null node and are left out.
    std::unordered_set<pugi::xml_node_struct*> chosen;
    for (const pugi::xpath_node& result : selected) {
        if (result.node()) {
            chosen.insert(result.node().internal_object());
        }
    }
    std::vector<pugi::xml_node> outermost;
    for (const pugi::xpath_node& result : selected) {
        const pugi::xml_node element = result.node();
        if (!element) {
            continue;
        }
        bool nested = false;
        // Climbs every ancestor up to the document node. For a selection {a, a/b, c}, the element
        // a/b finds a in chosen and is dropped, which leaves {a, c} in selection order.
        for (pugi::xml_node up = element.parent(); up && !nested; up = up.parent()) {
            nested = chosen.count(up.internal_object()) > 0;
        }
        if (!nested) {
            outermost.push_back(element);
        }
    }
    return outermost;
}

// Loads the profile named by the member pathMember, selects with its "xpath" member and runs
// work on the selection. An unreadable file ends the command without an answer; a refused path,
// a text that does not parse, or an XPath that does not compile, ends it with failure.
template <typename Selection>
CommandReply withSelection(
    ProfileStore* store, const QVariantMap& members, const char* pathMember, const QString& failure,
    std::optional<Selection> (*select)(const pugi::xml_node&, const QString&),
    const std::function<CommandReply(LoadedProfile&, const Selection&)>& work) {
    LoadedProfile profile;
    loadPageProfile(store, member(members, pathMember), &profile);
    if (profile.status != LoadedProfile::Status::Ready) {
        return notReady(profile, failure);
    }
    const std::optional<Selection> selected = select(profile.document, member(members, "xpath"));
    if (!selected) {
        return CommandReply::failure(failure);
    }
    // work gets the loaded profile, so editing commands can store profile.document back under
    // profile.path.
    return work(profile, *selected);
}

CommandReply withAllSelected(
    ProfileStore* store, const QVariantMap& members, const char* pathMember, const QString& failure,
    const std::function<CommandReply(LoadedProfile&, const pugi::xpath_node_set&)>& work) {
    return withSelection(store, members, pathMember, failure, &XmlDocument::selectAll, work);
}

CommandReply withFirstSelected(
    ProfileStore* store, const QVariantMap& members, const char* pathMember, const QString& failure,
    const std::function<CommandReply(LoadedProfile&, const pugi::xpath_node&)>& work) {
    return withSelection(store, members, pathMember, failure, &XmlDocument::selectFirst, work);
}

// first_child is read again after each removal, instead of walking siblings, so no handle to a
// removed child is ever followed. The loop ends when the node has no children left.
void removeAllChildren(pugi::xml_node node) {
    while (pugi::xml_node child = node.first_child()) {
        node.remove_child(child);
    }
}

// Appends deep copies in source order, after any children target already has. source is left
// unchanged, so the same sub-tree can be copied into several targets.
void appendCopiesOfChildren(pugi::xml_node target, const pugi::xml_node& source) {
    for (const pugi::xml_node& child : source.children()) {
        target.append_copy(child);
    }
}

}  // namespace

const QVector<CommandEntry<ProfileCommands>>& ProfileCommands::commands() {
    // Each entry ties a funcname to its listed member names and its handler. The table is built
    // once, on the first call, and shared by every later call.
    static const QVector<CommandEntry<ProfileCommands>> table = {
        {QStringLiteral("queryProfile"), {"filePath", "xpath"}, &ProfileCommands::queryProfile},
        {QStringLiteral("nodeCounterProfile"),
         {"filePath", "xpath"},
         &ProfileCommands::nodeCounterProfile},
        {QStringLiteral("modifyProfile"),
         {"filePath", "xpath", "attribute", "attributeValue"},
         &ProfileCommands::modifyProfile},
        {QStringLiteral("modifyProfileEx"),
         {"filePath", "xpath", "subTreeString"},
         &ProfileCommands::modifyProfileEx},
        {QStringLiteral("modifyRemoveProfile"),
         {"filePath", "xpath"},
         &ProfileCommands::modifyRemoveProfile},
        {QStringLiteral("modifyAddProfile"),
         {"filePath", "xpath", "attribute", "attributeValue"},
         &ProfileCommands::modifyAddProfile},
        {QStringLiteral("modifyReplaceProfile"),
         {"srcFilePath", "desFilePath", "srcXpath", "desXpath"},
         &ProfileCommands::modifyReplaceProfile},
        {QStringLiteral("modifyReplaceProfileEx"),
         {"srcFilePath", "desFilePath", "srcXpath", "desXpath"},
         &ProfileCommands::modifyReplaceProfileEx},
        {QStringLiteral("resetProfile"),
         {"srcFilePath", "desFilePath"},
         &ProfileCommands::resetProfile},
        {QStringLiteral("queryHexByte"),
         {"filePath", "xpath", "args"},
         &ProfileCommands::queryHexByte},
        {QStringLiteral("savexml"), {}, &ProfileCommands::savexml},
        {QStringLiteral("saveXmlAs"),
         {"srcFilePath", "desFilePath", "xpath"},
         &ProfileCommands::saveXmlAs},
    };
    return table;
}

CommandReply ProfileCommands::queryProfile(const QVariantMap& members) {
    // Joins the serialized text of every selected node with no separator. Attribute results are
    // skipped, and a selection without nodes answers success with an empty string.
    return withAllSelected(m_store, members, "filePath", kQueryFailed,
                           [](LoadedProfile&, const pugi::xpath_node_set& selected) {
                               QString output;
                               for (const pugi::xpath_node& result : selected) {
                                   if (result.node()) {
                                       output += XmlDocument::serializeNode(result.node());
                                   }
                               }
                               return CommandReply::success(output);
                           });
}

CommandReply ProfileCommands::nodeCounterProfile(const QVariantMap& members) {
    return withFirstSelected(m_store, members, "filePath", kCounterFailed,
                             [](LoadedProfile&, const pugi::xpath_node& selected) {
                                 int count = 0;
                                 // Counts direct children of every kind, including text and
                                 // comments, but not deeper descendants. A null selected node,
                                 // such as an attribute result, gives 0.
                                 for (pugi::xml_node child = selected.node().first_child(); child;
                                      child = child.next_sibling()) {
                                     ++count;
                                 }
                                 return CommandReply::success(QString::number(count));
                             });
}

CommandReply ProfileCommands::modifyProfile(const QVariantMap& members) {
    // Names drop empty parts but values keep them, so an attribute can be set to an empty value.
    // Pairs are matched by index, and the shorter list decides how many there are. For attribute
    // "a;b" and attributeValue "1;", the pairs are a=1 and b="".
    const QStringList names = member(members, "attribute").split(';', Qt::SkipEmptyParts);
    const QStringList values = member(members, "attributeValue").split(';', Qt::KeepEmptyParts);
    // Converted to UTF-8 once, because pugixml takes char strings and the same pairs are applied
    // to every selected element.
    QVector<QByteArray> utf8Names, utf8Values;
    for (int i = 0; i < names.size() && i < values.size(); ++i) {
        utf8Names.append(names.at(i).toUtf8());
        utf8Values.append(values.at(i).toUtf8());
    }
    return withAllSelected(
        m_store, members, "filePath", kModifyFailed,
        [&](LoadedProfile& profile, const pugi::xpath_node_set& selected) {
            for (const pugi::xpath_node& result : selected) {
                pugi::xml_node element = result.node();
                // Only attributes the element already has are changed. A name it lacks gives a
                // null attribute and is skipped, never added.
                for (int i = 0; element && i < utf8Names.size(); ++i) {
                    if (pugi::xml_attribute attribute =
                            element.attribute(utf8Names.at(i).constData())) {
                        attribute.set_value(utf8Values.at(i).constData());
                    }
                }
            }
            // store is called even when nothing matched or nothing changed.
            m_store->store(profile.path, profile.document);
            return CommandReply::success(QStringLiteral("modifyProfile success!"));
        });
}

CommandReply ProfileCommands::modifyProfileEx(const QVariantMap& members) {
    // A sub-tree that is not well-formed is used as far as the parser got.
    pugi::xml_document subTree;
    XmlDocument::parse(member(members, "subTreeString"), &subTree);
    return withAllSelected(
        m_store, members, "filePath", kModifyExFailed,
        [&](LoadedProfile& profile, const pugi::xpath_node_set& selected) {
            // The outer element is emptied first, so a selected inner element would already be
            // freed. Each remaining element then gets its own copy of the sub-tree's top-level
            // nodes.
            for (pugi::xml_node element : outermostElements(selected)) {
                removeAllChildren(element);
                appendCopiesOfChildren(element, subTree);
            }
            m_store->store(profile.path, profile.document);
            return CommandReply::success(QStringLiteral("modifyProfileEx success"));
        });
}

CommandReply ProfileCommands::modifyRemoveProfile(const QVariantMap& members) {
    return withAllSelected(
        m_store, members, "filePath", kModifyFailed,
        [&](LoadedProfile& profile, const pugi::xpath_node_set& selected) {
            for (pugi::xml_node element : outermostElements(selected)) {
                // Removing an outermost element takes its selected descendants with it, so they
                // are never removed a second time.
                element.parent().remove_child(element);
            }
            m_store->store(profile.path, profile.document);
            return CommandReply::success(QStringLiteral("modifyRemoveProfile success"));
        });
}

CommandReply ProfileCommands::modifyAddProfile(const QVariantMap& members) {
    const QStringList names = member(members, "attribute").split(';', Qt::SkipEmptyParts);
    // Unlike modifyProfile, empty values are skipped here as well. So attribute "x;y" with
    // attributeValue "1;;2" pairs x=1 and y=2.
    const QStringList values = member(members, "attributeValue").split(';', Qt::SkipEmptyParts);
    // The name of the new element. One element with this name is appended as the last child of
    // every selected element.
    const QByteArray nodeName = member(members, "addNodeName").toUtf8();
    return withAllSelected(
        m_store, members, "filePath", kModifyFailed,
        [&](LoadedProfile& profile, const pugi::xpath_node_set& selected) {
            for (const pugi::xpath_node& result : selected) {
                pugi::xml_node element = result.node();
                if (!element) {
                    continue;
                }
                // Where the element cannot hold children, append_child gives a null node, and the
                // attribute calls on it have no effect.
                pugi::xml_node added = element.append_child(nodeName.constData());
                for (int i = 0; i < names.size() && i < values.size(); ++i) {
                    added.append_attribute(names.at(i).toUtf8().constData())
                        .set_value(values.at(i).toUtf8().constData());
                }
            }
            m_store->store(profile.path, profile.document);
            return CommandReply::success(QStringLiteral("modifyAddProfile success"));
        });
}

CommandReply ProfileCommands::modifyReplaceProfile(const QVariantMap& members) {
    // Both paths must be accepted before either file is read. If either path is refused, the
    // command fails.
    const std::optional<QString> sourcePath =
        m_store->canonicalProfilePath(member(members, "srcFilePath"));
    const std::optional<QString> destinationPath =
        m_store->canonicalProfilePath(member(members, "desFilePath"));
    if (!sourcePath || !destinationPath) {
        return CommandReply::failure(kReplaceFailed);
    }
    // Both files are read here only to tell an unreadable file (no answer) from an unparsable one
    // (failure). loadProfile reads them again below to parse them.
    if (!m_store->load(*sourcePath) || !m_store->load(*destinationPath)) {
        return CommandReply::none();
    }
    LoadedProfile destination, source;
    loadProfile(m_store, *destinationPath, &destination);
    loadProfile(m_store, *sourcePath, &source);
    if (destination.status != LoadedProfile::Status::Ready ||
        source.status != LoadedProfile::Status::Ready) {
        return CommandReply::failure(kReplaceFailed);
    }
    const auto sourceNode = XmlDocument::selectFirst(source.document, member(members, "srcXpath"));
    const auto destinationNode =
        XmlDocument::selectFirst(destination.document, member(members, "desXpath"));
    if (!sourceNode || !destinationNode) {
        return CommandReply::failure(kReplaceFailed);
    }
    // An attribute result has a null node. In that case the target is still removed, but nothing
    // is put in its place.
    const pugi::xml_node replacement = sourceNode->node();
    pugi::xml_node target = destinationNode->node();
    if (target) {
        pugi::xml_node parent = target.parent();
        // The previous sibling is taken before removal and serves as the anchor for the copy.
        // Without one, the target was the first child, so the copy is prepended. Either way the
        // copy lands where the target was: children x, target, y become x, copy, y.
        pugi::xml_node previous = target.previous_sibling();
        parent.remove_child(target);
        if (replacement) {
            if (previous) {
                parent.insert_copy_after(replacement, previous);
            } else {
                parent.prepend_copy(replacement);
            }
        }
    }
    // Only the destination is stored; the source document is only read.
    m_store->store(destination.path, destination.document);
    return CommandReply::success(QStringLiteral("modifyReplaceProfile success"));
}

CommandReply ProfileCommands::modifyReplaceProfileEx(const QVariantMap& members) {
    // Only the destination goes through the store. srcFilePath names an exchange file read by
    // ExportFile, and if that file is unreadable or unparsable the command fails instead of giving
    // no answer.
    LoadedProfile destination;
    loadPageProfile(m_store, member(members, "desFilePath"), &destination);
    if (destination.status != LoadedProfile::Status::Ready) {
        return notReady(destination, kReplaceFailed);
    }
    const std::optional<QByteArray> xml = ExportFile::read(member(members, "srcFilePath"));
    pugi::xml_document imported;
    if (!xml || !XmlDocument::parseUtf8(*xml, &imported)) {
        return CommandReply::failure(kReplaceFailed);
    }
    const auto destinationNode =
        XmlDocument::selectFirst(destination.document, member(members, "desXpath"));
    if (!destinationNode) {
        return CommandReply::failure(kReplaceFailed);
    }
    if (pugi::xml_node target = destinationNode->node()) {
        removeAllChildren(target);
        // The children of the imported document's first top-level node replace the target's
        // children. The target element and its attributes are kept.
        appendCopiesOfChildren(target, imported.first_child());
    }
    m_store->store(destination.path, destination.document);
    return CommandReply::success(QStringLiteral("modifyReplaceProfile success"));
}

CommandReply ProfileCommands::resetProfile(const QVariantMap& members) {
    const std::optional<QString> sourcePath =
        m_store->canonicalProfilePath(member(members, "srcFilePath"));
    const std::optional<QString> destinationPath =
        m_store->canonicalProfilePath(member(members, "desFilePath"));
    if (!sourcePath || !destinationPath) {
        return CommandReply::failure(kResetFailed);
    }
    // The source text is copied over the destination exactly as it is, with neither file parsed.
    // Both files must be readable, and if either is not, there is no answer.
    const std::optional<QString> source = m_store->load(*sourcePath);
    if (!source || !m_store->load(*destinationPath)) {
        return CommandReply::none();
    }
    m_store->storeText(*destinationPath, *source);
    return CommandReply::success(QStringLiteral("resetProfile success"));
}

QString ProfileCommands::fillHexCode(const QString& code, const QString& args) {
    // Without any "%" the code comes back unchanged, even when args are given.
    if (!code.contains(QLatin1Char('%'))) {
        return code;
    }
    // Arguments skip empty parts but fields keep them, so field positions stay fixed. For code
    // "A0,%,%,FF,%" and args "1,2,3", the result is "A0,1,2,FF,%": only fields 0 to 3 are
    // examined, and the third argument goes unused.
    const QStringList arguments = args.split(QLatin1Char(','), Qt::SkipEmptyParts);
    QStringList fields = code.split(QLatin1Char(','), Qt::KeepEmptyParts);
    int next = 0;
    // Stops after four fields, at the last field, or when the arguments run out. A field is filled
    // only if it is exactly "%".
    for (int i = 0; i < 4 && i < fields.size() && next < arguments.size(); ++i) {
        if (fields.at(i) == QLatin1String("%")) {
            fields[i] = arguments.at(next++);
        }
    }
    return fields.join(QLatin1Char(','));
}

CommandReply ProfileCommands::queryHexByte(const QVariantMap& members) {
    return withFirstSelected(
        m_store, members, "filePath", kModifyFailed,
        [&members](LoadedProfile&, const pugi::xpath_node& selected) {
            // A missing "code" attribute, or a null node, gives an empty string, which fillHexCode
            // returns unchanged.
            const QString code = QString::fromUtf8(selected.node().attribute("code").value());
            return CommandReply::success(fillHexCode(code, member(members, "args")));
        });
}

CommandReply ProfileCommands::savexml(const QVariantMap& members) {
    Q_UNUSED(members);
    // An empty cache and a failed flush both give no answer. The success text is sent only after
    // flush reports ok.
    ProfileCache& cache = m_store->cache();
    if (cache.isEmpty()) {
        return CommandReply::none();
    }
    const FlushResult result = cache.flush();
    if (!result.ok) {
        return CommandReply::none();
    }
    return CommandReply::success(QStringLiteral("save xml success"));
}

CommandReply ProfileCommands::saveXmlAs(const QVariantMap& members) {
    return withFirstSelected(
        m_store, members, "srcFilePath", kSaveAsFailed,
        [&members](LoadedProfile&, const pugi::xpath_node& selected) {
            pugi::xml_document exported;
            // An attribute result has a null node, so an empty document is written.
            if (selected.node()) {
                exported.append_copy(selected.node());
            }
            QString error;
            // desFilePath is handed to ExportFile as given, without going through the profile
            // store. The reason for a failed write is only logged; the page gets the fixed failure
            // text.
            if (!ExportFile::write(member(members, "desFilePath"),
                                   XmlDocument::serializeDocumentUtf8(exported), &error)) {
                qCWarning(lcCommands) << error;
                return CommandReply::failure(kSaveAsWriteFailed);
            }
            return CommandReply::success(QStringLiteral("saveXmlAs success"));
        });
}
