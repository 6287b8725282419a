/*
 * Exercises the profile commands through a harness that writes files into an application
 * directory, sends JSON requests and exposes the profile cache the commands share. Table-driven
 * rows send one request and check four things: the reply's ok flag and text, the cached text of
 * named files, the exact list of dirty paths, and that the files on disk are unchanged. Edits live
 * only in the cache until savexml writes them. Further tests pin how paths are resolved: several
 * spellings and symlinks of one file share one cache entry, and a path that resolves outside the
 * application directory is refused. Export and import files the user chooses may lie anywhere. The
 * export file format is checked through ExportFile, and fillHexCode is called directly.
 */
#include "ProfileCommandHarness.h"
#include "TestFiles.h"

#include "profiles/ExportFile.h"

#include <QTemporaryDir>
#include <QtTest>

using Files = QMap<QString, QByteArray>;
using Texts = QMap<QString, QString>;
// Registering these map types lets QTest table columns carry them.
Q_DECLARE_METATYPE(Files)
Q_DECLARE_METATYPE(Texts)

namespace {

// After the first edit a profile is reserialized: it starts with this declaration and is indented
// with tabs. doc() builds that expected text.
const QString kDeclaration = QStringLiteral("<?xml version=\"1.0\"?>\n");

QString doc(const QString& body) {
    return kDeclaration + body;
}

// A relative target resolves from the link's own directory. So "profiles/p.xml" linked at
// dir/alias.xml points at dir/profiles/p.xml.
bool makeLink(const QString& target, const QString& link) {
    return QFile::link(target, link);
}

}  // namespace

class ProfileCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void command_data();
    void command();
    void unreadableProfileIsNeverAnswered_data();
    void unreadableProfileIsNeverAnswered();
    void profileIsReadOncePerPath();
    void spellingsOfOneFileShareOneEntry_data();
    void spellingsOfOneFileShareOneEntry();
    void storeKeyOfAPagePath_data();
    void storeKeyOfAPagePath();
    void climbingPathsAreRefused_data();
    void climbingPathsAreRefused();
    void userChosenExchangeFilesMayLieAnywhere_data();
    void userChosenExchangeFilesMayLieAnywhere();
    void exportThenImportGivesEqualChildren();
    void importFailureChangesNothing_data();
    void importFailureChangesNothing();
    void exportToUnwritablePathFails();
    void resetThenSaveWritesTheSourceText();
    void savexmlWithUnwritablePathKeepsEverythingDirty();
    void savexmlWithEmptyCacheIsNotAnswered();
    void fillHexCode_data();
    void fillHexCode();
};

// Only the files named in "cached" are checked against the cache. "dirty" is compared in order
// after being turned into absolute paths.
void ProfileCommandsTest::command_data() {
    QTest::addColumn<Files>("files");
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<Texts>("cached");  // expected cache texts by file name
    QTest::addColumn<QStringList>("dirty");

    // Two b elements. Only the first has y, which lets rows show what happens to a missing
    // attribute.
    const Files twoB{{"p.xml", "<a><b x=\"1\" y=\"0\"/><b x=\"2\"/></a>"}};
    const QString modify =
        R"J({"funcname":"modifyProfile","filePath":"p.xml","xpath":"%1","attribute":"%2","attributeValue":"%3"})J";

    // No b has z, so nothing is set and no attribute is created. Even so, the file counts as
    // edited: it is reserialized and marked dirty.
    QTest::newRow("modifyProfile never creates an attribute")
        << twoB << modify.arg("//b", "z", "9") << true << "modifyProfile success!"
        << Texts{{"p.xml", doc("<a>\n\t<b x=\"1\" y=\"0\" />\n\t<b x=\"2\" />\n</a>\n")}}
        << QStringList{"p.xml"};
    // Names are paired with values by position and applied to every match. Both b get x=7, but the
    // second b has no y, so y=8 is not created there.
    QTest::newRow("modifyProfile with two names and two values")
        << twoB << modify.arg("//b", "x;y", "7;8") << true << "modifyProfile success!"
        << Texts{{"p.xml", doc("<a>\n\t<b x=\"7\" y=\"8\" />\n\t<b x=\"7\" />\n</a>\n")}}
        << QStringList{"p.xml"};
    // Empty names are dropped but empty values are kept. "x;;y" gives the names x and y, and
    // "7;;8" gives the values 7, "" and 8. Pairing them by position gives x=7 and y="", and the 8
    // goes unused.
    QTest::newRow("modifyProfile drops empty names but keeps empty values")
        << twoB << modify.arg("//b[1]", "x;;y", "7;;8") << true << "modifyProfile success!"
        << Texts{{"p.xml", doc("<a>\n\t<b x=\"7\" y=\"\" />\n\t<b x=\"2\" />\n</a>\n")}}
        << QStringList{"p.xml"};
    // With one value for two names, x becomes 5 and y, having no value, keeps its 0.
    QTest::newRow("modifyProfile with fewer values than names")
        << twoB << modify.arg("//b[1]", "x;y", "5") << true << "modifyProfile success!"
        << Texts{{"p.xml", doc("<a>\n\t<b x=\"5\" y=\"0\" />\n\t<b x=\"2\" />\n</a>\n")}}
        << QStringList{"p.xml"};
    // Reserializing drops the leading comment and replaces the two-space indentation with tabs.
    QTest::newRow("a leading comment is lost at the first edit")
        << Files{{"p.xml", "<!-- hand made -->\n<a>\n  <b x=\"1\"/>\n</a>\n"}}
        << modify.arg("//b", "x", "2") << true << "modifyProfile success!"
        << Texts{{"p.xml", doc("<a>\n\t<b x=\"2\" />\n</a>\n")}} << QStringList{"p.xml"};
    // A failed XPath gives the load failure text. The cached text stays the raw file, and nothing
    // becomes dirty.
    QTest::newRow("an XPath that does not compile changes nothing")
        << twoB << modify.arg("//b[", "x", "2") << false << "modifyProfile load xml file failed!"
        << Texts{{"p.xml", QString::fromUtf8(twoB["p.xml"])}} << QStringList();
    // A profile that cannot be parsed is still held in the cache as its raw text, but it is never
    // marked dirty.
    QTest::newRow("an unparsable profile is not marked")
        << Files{{"p.xml", "<a><b></a>"}} << modify.arg("//b", "x", "2") << false
        << "modifyProfile load xml file failed!" << Texts{{"p.xml", "<a><b></a>"}} << QStringList();

    // The query answer is each matched node serialized and followed by a newline. The cache keeps
    // the unedited raw text.
    QTest::newRow("queryProfile of two siblings")
        << twoB << R"J({"funcname":"queryProfile","filePath":"p.xml","xpath":"/a/b"})J" << true
        << "<b x=\"1\" y=\"0\" />\n<b x=\"2\" />\n"
        << Texts{{"p.xml", QString::fromUtf8(twoB["p.xml"])}} << QStringList();
    // An attribute match yields no node to print, so the reply is empty but ok.
    QTest::newRow("queryProfile of an attribute answers nothing")
        << twoB << R"J({"funcname":"queryProfile","filePath":"p.xml","xpath":"//b/@x"})J" << true
        << "" << Texts() << QStringList();
    // Child elements are indented with a tab, while text inside an element stays inline.
    QTest::newRow("queryProfile of a sub-tree")
        << Files{{"p.xml", "<a><k n=\"1\"><m>text</m><e/></k></a>"}}
        << R"J({"funcname":"queryProfile","filePath":"p.xml","xpath":"//k"})J" << true
        << "<k n=\"1\">\n\t<m>text</m>\n\t<e />\n</k>\n"
        << Texts() << QStringList();
    QTest::newRow("queryProfile with a broken XPath")
        << twoB << R"J({"funcname":"queryProfile","filePath":"p.xml","xpath":"///"})J" << false
        << "queryProfile load xml file failed!" << Texts() << QStringList();
    // An XPath that evaluates to a number rather than a node set fails just as a broken XPath
    // does.
    QTest::newRow("queryProfile of an XPath that is no node set")
        << twoB << R"J({"funcname":"queryProfile","filePath":"p.xml","xpath":"count(//b)"})J"
        << false << "queryProfile load xml file failed!" << Texts() << QStringList();

    // The whitespace-only text between children is not counted, so only b, c and d count, giving
    // 3.
    QTest::newRow("nodeCounterProfile ignores indentation")
        << Files{{"p.xml", "<a>\n    <b/>\n    <c/>\n    <d/>\n</a>\n"}}
        << R"J({"funcname":"nodeCounterProfile","filePath":"p.xml","xpath":"/a"})J" << true << "3"
        << Texts() << QStringList();
    // The text "t", the element b and the CDATA section each count, giving 3.
    QTest::newRow("nodeCounterProfile counts text and CDATA")
        << Files{{"p.xml", "<a>t<b/><![CDATA[c]]></a>"}}
        << R"J({"funcname":"nodeCounterProfile","filePath":"p.xml","xpath":"/a"})J" << true << "3"
        << Texts() << QStringList();
    // With no match the count is 0, and the reply is still ok.
    QTest::newRow("nodeCounterProfile of nothing")
        << twoB << R"J({"funcname":"nodeCounterProfile","filePath":"p.xml","xpath":"//zz"})J"
        << true << "0" << Texts() << QStringList();

    // The code attribute's % fields are filled in order from args: the second field gets 0xAA and
    // the fourth gets 0xBB.
    QTest::newRow("queryHexByte with placeholders")
        << Files{{"p.xml", "<a><key code=\"0x01,%,0x03,%\"/></a>"}}
        << R"J({"funcname":"queryHexByte","filePath":"p.xml","xpath":"//key","args":"0xAA,0xBB"})J"
        << true << "0x01,0xAA,0x03,0xBB" << Texts() << QStringList();
    QTest::newRow("queryHexByte without placeholders")
        << Files{{"p.xml", "<a><key code=\"0x01,0x02\"/></a>"}}
        << R"J({"funcname":"queryHexByte","filePath":"p.xml","xpath":"//key","args":"0xAA"})J"
        << true << "0x01,0x02" << Texts() << QStringList();

    // Without addNodeName, the new child is named ":anonymous". The names "k;;j" reduce to k and
    // j, which pair with the values v and w.
    QTest::newRow("modifyAddProfile without a node name")
        << Files{{"p.xml", "<a/>"}}
        << R"J({"funcname":"modifyAddProfile","filePath":"p.xml","xpath":"/a","attribute":"k;;j","attributeValue":"v;w"})J"
        << true << "modifyAddProfile success"
        << Texts{{"p.xml", doc("<a>\n\t<:anonymous k=\"v\" j=\"w\" />\n</a>\n")}}
        << QStringList{"p.xml"};
    // addNodeName names the new child, which is appended under each match.
    QTest::newRow("modifyAddProfile with a node name")
        << Files{{"p.xml", "<a><b/></a>"}}
        << R"J({"funcname":"modifyAddProfile","filePath":"p.xml","xpath":"//b","attribute":"k","attributeValue":"v","addNodeName":"n"})J"
        << true << "modifyAddProfile success"
        << Texts{{"p.xml", doc("<a>\n\t<b>\n\t\t<n k=\"v\" />\n\t</b>\n</a>\n")}}
        << QStringList{"p.xml"};

    // The union selects b, the c inside b, and an attribute no node has. Removing b first takes c
    // with it, and the row still succeeds with only d left.
    QTest::newRow("modifyRemoveProfile of nested selections")
        << Files{{"p.xml", "<a><b><c/></b><d/></a>"}}
        << R"J({"funcname":"modifyRemoveProfile","filePath":"p.xml","xpath":"//b | //c | //b/@q"})J"
        << true << "modifyRemoveProfile success" << Texts{{"p.xml", doc("<a>\n\t<d />\n</a>\n")}}
        << QStringList{"p.xml"};

    // The parsed subTreeString replaces every existing child of the match.
    QTest::newRow("modifyProfileEx replaces the children")
        << Files{{"p.xml", "<a><b><old/></b></a>"}}
        << R"J({"funcname":"modifyProfileEx","filePath":"p.xml","xpath":"//b","subTreeString":"<n1/><n2 v=\"1\"/>"})J"
        << true << "modifyProfileEx success"
        << Texts{{"p.xml", doc("<a>\n\t<b>\n\t\t<n1 />\n\t\t<n2 v=\"1\" />\n\t</b>\n</a>\n")}}
        << QStringList{"p.xml"};
    // Both b match, but the inner b is inside the outer one. Replacing the outer b's children
    // removes the inner b, so only a single b holding n remains.
    QTest::newRow("modifyProfileEx of nested selections")
        << Files{{"p.xml", "<a><b><b><old/></b></b></a>"}}
        << R"J({"funcname":"modifyProfileEx","filePath":"p.xml","xpath":"//b","subTreeString":"<n/>"})J"
        << true << "modifyProfileEx success"
        << Texts{{"p.xml", doc("<a>\n\t<b>\n\t\t<n />\n\t</b>\n</a>\n")}} << QStringList{"p.xml"};

    // s.xml is the source and d.xml is the destination.
    const Files pair{{"s.xml", "<s><k id=\"new\"/></s>"},
                     {"d.xml", "<d><x/><k id=\"old\"/><y/></d>"}};
    // A copy of the source node takes the destination node's place between x and y. The source
    // stays raw and clean, and only d.xml is dirty.
    QTest::newRow("modifyReplaceProfile puts the copy in the old node's place")
        << pair
        << R"J({"funcname":"modifyReplaceProfile","srcFilePath":"s.xml","desFilePath":"d.xml","srcXpath":"//k","desXpath":"//k"})J"
        << true << "modifyReplaceProfile success"
        << Texts{{"d.xml", doc("<d>\n\t<x />\n\t<k id=\"new\" />\n\t<y />\n</d>\n")},
                 {"s.xml", "<s><k id=\"new\"/></s>"}}
        << QStringList{"d.xml"};
    // The copy replaces x, the first child, and the old k stays after it.
    QTest::newRow("modifyReplaceProfile of a first child")
        << pair
        << R"J({"funcname":"modifyReplaceProfile","srcFilePath":"s.xml","desFilePath":"d.xml","srcXpath":"//k","desXpath":"//x"})J"
        << true << "modifyReplaceProfile success"
        << Texts{{"d.xml", doc("<d>\n\t<k id=\"new\" />\n\t<k id=\"old\" />\n\t<y />\n</d>\n")}}
        << QStringList{"d.xml"};
    // When srcXpath matches nothing, the destination match is removed and nothing is put in its
    // place.
    QTest::newRow("modifyReplaceProfile without a source node removes the destination")
        << pair
        << R"J({"funcname":"modifyReplaceProfile","srcFilePath":"s.xml","desFilePath":"d.xml","srcXpath":"//none","desXpath":"//y"})J"
        << true << "modifyReplaceProfile success"
        << Texts{{"d.xml", doc("<d>\n\t<x />\n\t<k id=\"old\" />\n</d>\n")}}
        << QStringList{"d.xml"};
}

void ProfileCommandsTest::command() {
    QFETCH(Files, files);
    QFETCH(QString, request);
    QFETCH(bool, ok);
    QFETCH(QString, reply);
    QFETCH(Texts, cached);
    QFETCH(QStringList, dirty);

    // Each row gets a fresh harness, so neither files nor cache entries carry over from earlier
    // rows.
    ProfileCommandHarness harness;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        harness.writeFile(it.key(), it.value());
    }
    const ProfileCommandHarness::Reply answer = harness.send(request);
    QVERIFY(answer.answered);
    QCOMPARE(answer.ok, ok);
    // Every row expects code 0, whether it passes or fails.
    QCOMPARE(answer.code, 0);
    QCOMPARE(answer.text, reply);
    for (auto it = cached.constBegin(); it != cached.constEnd(); ++it) {
        QCOMPARE(harness.cache().text(harness.path(it.key())), it.value());
    }
    QStringList expectedDirty;
    for (const QString& name : dirty) {
        expectedDirty.append(harness.path(name));
    }
    // Dirty paths are absolute, so the expected names are mapped through harness.path before the
    // comparison.
    QCOMPARE(harness.cache().dirtyPaths(), expectedDirty);
    // Edits stay in memory until saved.
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        QCOMPARE(harness.readFile(it.key()), it.value());
    }
}

// Each request here either names a file the cache cannot load or lacks a member it needs.
// modifyProfile without "attribute" is one such case.
void ProfileCommandsTest::unreadableProfileIsNeverAnswered_data() {
    QTest::addColumn<QString>("request");
    QTest::newRow("missing file")
        << R"J({"funcname":"queryProfile","filePath":"absent.xml","xpath":"/a"})J";
    QTest::newRow("missing destination")
        << R"J({"funcname":"modifyReplaceProfile","srcFilePath":"p.xml","desFilePath":"absent.xml","srcXpath":"/a","desXpath":"/a"})J";
    QTest::newRow("missing reset source")
        << R"J({"funcname":"resetProfile","srcFilePath":"absent.xml","desFilePath":"p.xml"})J";
    QTest::newRow("missing member")
        << R"J({"funcname":"modifyProfile","filePath":"p.xml","xpath":"/a","attributeValue":"1"})J";
    QTest::newRow("a directory is no profile")
        << R"J({"funcname":"queryProfile","filePath":".","xpath":"/a"})J";
}

void ProfileCommandsTest::unreadableProfileIsNeverAnswered() {
    QFETCH(QString, request);
    ProfileCommandHarness harness;
    harness.writeFile(QStringLiteral("p.xml"), "<a x=\"1\"/>");
    // An unreadable profile or a request with a missing member gets no answer at all, unlike the
    // rows above that are answered with a failure text.
    QVERIFY(!harness.send(request).answered);
    QVERIFY(harness.cache().dirtyPaths().isEmpty());
}

// The file is read only on first use. After p.xml is rewritten on disk, the query still returns
// v=1 from the cache.
void ProfileCommandsTest::profileIsReadOncePerPath() {
    ProfileCommandHarness harness;
    harness.writeFile(QStringLiteral("p.xml"), "<a v=\"1\"/>");
    const QString query = R"J({"funcname":"queryProfile","filePath":"p.xml","xpath":"/a"})J";
    QCOMPARE(harness.send(query).text, QStringLiteral("<a v=\"1\" />\n"));
    harness.writeFile(QStringLiteral("p.xml"), "<a v=\"2\"/>");
    QCOMPARE(harness.send(query).text, QStringLiteral("<a v=\"1\" />\n"));
    // Another spelling of the same file is the same entry.
    QCOMPARE(
        harness.send(R"J({"funcname":"queryProfile","filePath":"./p.xml","xpath":"/a"})J").text,
        QStringLiteral("<a v=\"1\" />\n"));
}

// Each row names one file in two ways. An edit through one spelling must land in the same entry as
// an edit through the other.
void ProfileCommandsTest::spellingsOfOneFileShareOneEntry_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("dot segment") << "profiles/p.xml"
                                 << "./profiles/p.xml";
    QTest::newRow("dot-dot segment") << "profiles/p.xml"
                                     << "profiles/../profiles/p.xml";
    // The path climbs out of a folder that does not exist and still resolves to profiles/p.xml.
    QTest::newRow("through a folder that does not exist") << "profiles/p.xml"
                                                          << "view/../profiles/p.xml";
    QTest::newRow("doubled slash") << "profiles//p.xml"
                                   << "profiles/p.xml";
    // A leading slash is taken as relative to the application directory, not as the filesystem
    // root.
    QTest::newRow("leading slash") << "/profiles/p.xml"
                                   << "profiles/p.xml";
    QTest::newRow("symlink to the file") << "alias.xml"
                                         << "profiles/p.xml";
    QTest::newRow("symlinked folder") << "profiles/p.xml"
                                      << "linked/p.xml";
    QTest::newRow("two odd spellings") << "./linked/./p.xml"
                                       << "alias.xml";
}

// If the two spellings gave separate entries, the second would load x=0 y=0 from disk and set y=2.
// Saving both would then leave only one of the two edits. The expected x=1 y=2 shows that there is
// one entry.
void ProfileCommandsTest::spellingsOfOneFileShareOneEntry() {
    QFETCH(QString, first);
    QFETCH(QString, second);

    ProfileCommandHarness harness;
    QVERIFY(QDir(harness.dir()).mkdir(QStringLiteral("profiles")));
    harness.writeFile(QStringLiteral("profiles/p.xml"), "<a x=\"0\" y=\"0\"/>");
    // Both links are relative: alias.xml points at the file and linked points at the profiles
    // folder.
    QVERIFY(makeLink(QStringLiteral("profiles/p.xml"), harness.path(QStringLiteral("alias.xml"))));
    QVERIFY(makeLink(QStringLiteral("profiles"), harness.path(QStringLiteral("linked"))));

    const QString modify =
        R"J({"funcname":"modifyProfile","filePath":"%1","xpath":"/a","attribute":"%2","attributeValue":"%3"})J";
    QCOMPARE(harness.send(modify.arg(first, "x", "1")).text,
             QStringLiteral("modifyProfile success!"));
    QCOMPARE(harness.send(modify.arg(second, "y", "2")).text,
             QStringLiteral("modifyProfile success!"));
    QCOMPARE(harness.send(R"J({"funcname":"savexml"})J").text, QStringLiteral("save xml success"));

    QCOMPARE(harness.readFile(QStringLiteral("profiles/p.xml")),
             QByteArray("<?xml version=\"1.0\"?>\n<a x=\"1\" y=\"2\" />\n"));
    // The links are still links: the real file was written, not a copy in a link's place.
    QVERIFY(QFileInfo(harness.path(QStringLiteral("alias.xml"))).isSymLink());
    QVERIFY(QFileInfo(harness.path(QStringLiteral("linked"))).isSymLink());
    // Saving leaves nothing beside p.xml in its folder, hidden files included.
    QCOMPARE(QDir(harness.path(QStringLiteral("profiles")))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("p.xml")});
}

// The expected key is relative to the canonical application directory, and an empty key stands for
// that directory itself.
void ProfileCommandsTest::storeKeyOfAPagePath_data() {
    QTest::addColumn<QString>("pagePath");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("key");  // relative to the application directory

    QTest::newRow("existing file") << "profiles/p.xml" << true << "profiles/p.xml";
    QTest::newRow("new file") << "profiles/new.xml" << true << "profiles/new.xml";
    QTest::newRow("new file in a symlinked folder")
        << "linked/new.xml" << true << "profiles/new.xml";
    QTest::newRow("new file in new folders") << "a/b/new.xml" << true << "a/b/new.xml";
    // pending.xml links to profiles/later.xml, which does not exist yet. The path is accepted and
    // resolves to the link's target.
    QTest::newRow("link to a file not there yet") << "pending.xml" << true << "profiles/later.xml";
    QTest::newRow("the folder itself") << "." << true << "";
    // loop.xml and loop2.xml point at each other, so the path never resolves and is refused.
    QTest::newRow("symlink loop") << "loop.xml" << false << "";
    QTest::newRow("climbs above") << "../p.xml" << false << "";
    QTest::newRow("climbs above and back") << "profiles/../../x/p.xml" << false << "";
    // escape.xml points at ../later.xml, outside the root and not yet there. The path is refused
    // even though no file exists.
    QTest::newRow("link to a file outside not there yet") << "escape.xml" << false << "";
}

void ProfileCommandsTest::storeKeyOfAPagePath() {
    QFETCH(QString, pagePath);
    QFETCH(bool, accepted);
    QFETCH(QString, key);

    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    // The expected keys are built from the canonical root, since the temporary directory's own
    // path may pass through a symlink.
    const QString root = QFileInfo(parent.path()).canonicalFilePath() + QStringLiteral("/app");
    QVERIFY(QDir().mkpath(root + QStringLiteral("/profiles")));
    QFile file(root + QStringLiteral("/profiles/p.xml"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // An empty p.xml is enough, because only path resolution is tested here.
    file.close();
    QVERIFY(makeLink(QStringLiteral("profiles"), root + QStringLiteral("/linked")));
    QVERIFY(makeLink(QStringLiteral("profiles/later.xml"), root + QStringLiteral("/pending.xml")));
    QVERIFY(makeLink(QStringLiteral("loop2.xml"), root + QStringLiteral("/loop.xml")));
    QVERIFY(makeLink(QStringLiteral("loop.xml"), root + QStringLiteral("/loop2.xml")));
    QVERIFY(makeLink(QStringLiteral("../later.xml"), root + QStringLiteral("/escape.xml")));

    ProfileCache cache;
    // Named through a link, the application directory still gives canonical keys.
    QVERIFY(makeLink(root, parent.filePath(QStringLiteral("app-link"))));
    // The store is handed the path through app-link, yet the expected keys below use root. This
    // shows that the store resolves its own directory canonically.
    const ProfileStore store(&cache, parent.filePath(QStringLiteral("app-link")));
    const std::optional<QString> resolved = store.canonicalProfilePath(pagePath);
    QCOMPARE(resolved.has_value(), accepted);
    if (accepted) {
        // For example, "linked/new.xml" resolves to root + "/profiles/new.xml", and "." resolves
        // to root itself.
        QCOMPARE(*resolved, key.isEmpty() ? root : root + QLatin1Char('/') + key);
    }
}

// {app} is replaced in the test body with the name of the application directory. Each row must be
// answered with the failure text of its command.
void ProfileCommandsTest::climbingPathsAreRefused_data() {
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("reply");

    const QString query = R"J({"funcname":"queryProfile","filePath":"%1","xpath":"/a"})J";
    const QString queryFailed = QStringLiteral("queryProfile load xml file failed!");
    QTest::newRow("parent folder") << query.arg("../outside.xml") << queryFailed;
    QTest::newRow("down then two up") << query.arg("view/../../outside.xml") << queryFailed;
    QTest::newRow("absolute-looking") << query.arg("/../outside.xml") << queryFailed;
    // The path leaves the directory and re-enters it by name, reaching the inside file p.xml, and
    // it is still refused.
    QTest::newRow("out and back in") << query.arg("../{app}/p.xml") << queryFailed;
    QTest::newRow("symlink to a file outside") << query.arg("escape.xml") << queryFailed;
    QTest::newRow("symlinked folder outside") << query.arg("escape/outside.xml") << queryFailed;
    QTest::newRow("symlink to a file outside not there yet")
        << query.arg("pending.xml") << queryFailed;

    const QString modifyFailed = QStringLiteral("modifyProfile load xml file failed!");
    QTest::newRow("nodeCounterProfile")
        << R"J({"funcname":"nodeCounterProfile","filePath":"../outside.xml","xpath":"/a"})J"
        << "nodeCounterProfile load xml file failed!";
    QTest::newRow("modifyProfile")
        << R"J({"funcname":"modifyProfile","filePath":"../outside.xml","xpath":"/a","attribute":"x","attributeValue":"overwritten"})J"
        << modifyFailed;
    QTest::newRow("modifyProfile through a symlink")
        << R"J({"funcname":"modifyProfile","filePath":"escape.xml","xpath":"/a","attribute":"x","attributeValue":"overwritten"})J"
        << modifyFailed;
    QTest::newRow("modifyProfileEx")
        << R"J({"funcname":"modifyProfileEx","filePath":"../outside.xml","xpath":"/a","subTreeString":"<c/>"})J"
        << "modifyProfileEx load xml file failed!";
    QTest::newRow("modifyRemoveProfile")
        << R"J({"funcname":"modifyRemoveProfile","filePath":"../outside.xml","xpath":"//b"})J"
        << modifyFailed;
    QTest::newRow("modifyAddProfile")
        << R"J({"funcname":"modifyAddProfile","filePath":"../outside.xml","xpath":"/a","attribute":"k","attributeValue":"v"})J"
        << modifyFailed;
    // Several commands, queryHexByte among them, answer with modifyProfile's failure text, and the
    // table keeps that text as it is.
    QTest::newRow("queryHexByte")
        << R"J({"funcname":"queryHexByte","filePath":"../outside.xml","xpath":"/a","args":"1"})J"
        << modifyFailed;

    const QString replaceFailed = QStringLiteral("modifyReplaceProfile load xml file failed!");
    QTest::newRow("modifyReplaceProfile from outside")
        << R"J({"funcname":"modifyReplaceProfile","srcFilePath":"../outside.xml","desFilePath":"p.xml","srcXpath":"//b","desXpath":"//b"})J"
        << replaceFailed;
    QTest::newRow("modifyReplaceProfile into outside")
        << R"J({"funcname":"modifyReplaceProfile","srcFilePath":"p.xml","desFilePath":"../outside.xml","srcXpath":"//b","desXpath":"//b"})J"
        << replaceFailed;
    // The import command answers with modifyReplaceProfile's failure text.
    QTest::newRow("modifyReplaceProfileEx into outside")
        << R"J({"funcname":"modifyReplaceProfileEx","srcFilePath":"{dir}/in.pfd","desFilePath":"../outside.xml","srcXpath":"x","desXpath":"//b"})J"
        << replaceFailed;

    const QString resetFailed = QStringLiteral("resetProfile load xml file failed!");
    QTest::newRow("resetProfile from outside")
        << R"J({"funcname":"resetProfile","srcFilePath":"../outside.xml","desFilePath":"p.xml"})J"
        << resetFailed;
    QTest::newRow("resetProfile onto outside")
        << R"J({"funcname":"resetProfile","srcFilePath":"p.xml","desFilePath":"../outside.xml"})J"
        << resetFailed;
    QTest::newRow("resetProfile onto a symlink outside")
        << R"J({"funcname":"resetProfile","srcFilePath":"p.xml","desFilePath":"escape.xml"})J"
        << resetFailed;

    QTest::newRow("saveXmlAs from outside")
        << R"J({"funcname":"saveXmlAs","srcFilePath":"../outside.xml","desFilePath":"{dir}/out.pfd","xpath":"/a"})J"
        << "saveXmlAs load xml file failed!";
}

// The parent directory holds outside.xml next to the application directory. Links inside lead to
// that file, to the parent directory, and to a file in the parent that does not exist.
void ProfileCommandsTest::climbingPathsAreRefused() {
    QFETCH(QString, request);
    QFETCH(QString, reply);

    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    const QString outside = parent.filePath(QStringLiteral("outside.xml"));
    // The word "outside" marks this text. The inside p.xml says "inside", which does not contain
    // that word.
    const QByteArray outsideText = "<a x=\"outside\"><b/></a>";
    QFile outsideFile(outside);
    QVERIFY(outsideFile.open(QIODevice::WriteOnly));
    QCOMPARE(outsideFile.write(outsideText), outsideText.size());
    outsideFile.close();

    ProfileCommandHarness harness(parent.path());
    const QString app = QFileInfo(harness.dir()).fileName();
    harness.writeFile(QStringLiteral("p.xml"), "<a x=\"inside\"><b/></a>");
    harness.writeFile(QStringLiteral("in.pfd"), ExportFile::encode("<b><c/></b>"));
    QVERIFY(makeLink(outside, harness.path(QStringLiteral("escape.xml"))));
    QVERIFY(makeLink(parent.path(), harness.path(QStringLiteral("escape"))));
    QVERIFY(makeLink(parent.filePath(QStringLiteral("later.xml")),
                     harness.path(QStringLiteral("pending.xml"))));
    const QStringList parentEntries =
        QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // This records the parent's entries before the request, so that later checks can show nothing
    // was created there.
    QCOMPARE(parentEntries, QStringList({app, QStringLiteral("outside.xml")}));

    const ProfileCommandHarness::Reply answer =
        harness.send(request.replace(QStringLiteral("{app}"), app));
    QVERIFY(answer.answered);
    QVERIFY(!answer.ok);
    QCOMPARE(answer.code, 0);
    QCOMPARE(answer.text, reply);

    // The outside text never entered the cache, and nothing was exported from it.
    for (const QString& text : harness.cache().texts()) {
        QVERIFY2(!text.contains(QLatin1String("outside")), qPrintable(text));
    }
    QVERIFY(harness.cache().dirtyPaths().isEmpty());
    // saveXmlAs from outside must not leave an export behind.
    QVERIFY(!QFile::exists(harness.path(QStringLiteral("out.pfd"))));

    // A save writes the application directory's own files and nothing outside it.
    QCOMPARE(
        harness
            .send(
                R"J({"funcname":"modifyProfile","filePath":"p.xml","xpath":"/a","attribute":"x","attributeValue":"saved"})J")
            .text,
        QStringLiteral("modifyProfile success!"));
    // A save after a real edit writes p.xml. The outside file, the parent's entries and
    // escape.xml's link target all stay as they were.
    QCOMPARE(harness.send(R"J({"funcname":"savexml"})J").text, QStringLiteral("save xml success"));
    QCOMPARE(harness.readFile(QStringLiteral("p.xml")),
             QByteArray("<?xml version=\"1.0\"?>\n<a x=\"saved\">\n\t<b />\n</a>\n"));
    QCOMPARE(readFile(outside), outsideText);
    QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             parentEntries);
    QCOMPARE(QFileInfo(harness.path(QStringLiteral("escape.xml"))).symLinkTarget(), outside);
}

// Export and import paths come from the user, so unlike profile paths they are not confined to the
// application directory.
void ProfileCommandsTest::userChosenExchangeFilesMayLieAnywhere_data() {
    QTest::addColumn<QString>("exportPath");
    QTest::addColumn<QString>("importPath");
    QTest::newRow("beside the application directory") << "{parent}/shared.pfd"
                                                      << "{parent}/shared.pfd";
    QTest::newRow("spelled through the application directory") << "{dir}/../shared.pfd"
                                                               << "{dir}/../shared.pfd";
}

void ProfileCommandsTest::userChosenExchangeFilesMayLieAnywhere() {
    QFETCH(QString, exportPath);
    QFETCH(QString, importPath);

    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    ProfileCommandHarness harness(parent.path());
    // Only {parent} is replaced here. {dir} is sent to the harness as written.
    exportPath.replace(QStringLiteral("{parent}"), parent.path());
    importPath.replace(QStringLiteral("{parent}"), parent.path());
    harness.writeFile(QStringLiteral("p.xml"), "<a><mode n=\"1\"><key code=\"1\"/></mode></a>");
    harness.writeFile(QStringLiteral("q.xml"), "<a><mode n=\"9\"><other/></mode></a>");

    const QString exportRequest =
        R"J({"funcname":"saveXmlAs","srcFilePath":"p.xml","desFilePath":"%1","xpath":"//mode"})J";
    QCOMPARE(harness.send(exportRequest.arg(exportPath)).text, QStringLiteral("saveXmlAs success"));
    // The export holds only the selected mode subtree, with the declaration and tab indentation.
    const std::optional<QByteArray> inner =
        ExportFile::decode(readFile(parent.filePath(QStringLiteral("shared.pfd"))));
    QVERIFY(inner);
    QCOMPARE(
        *inner,
        QByteArray("<?xml version=\"1.0\"?>\n<mode n=\"1\">\n\t<key code=\"1\" />\n</mode>\n"));

    const QString importRequest =
        R"J({"funcname":"modifyReplaceProfileEx","srcFilePath":"%1","desFilePath":"q.xml","srcXpath":"x","desXpath":"//mode"})J";
    // The destination mode keeps its own n="9", and its children are replaced with the imported
    // key.
    QCOMPARE(harness.send(importRequest.arg(importPath)).text,
             QStringLiteral("modifyReplaceProfile success"));
    // Kept out of the macro: moc's preprocessor reads the "//" in the raw string as a comment.
    const QString query = R"J({"funcname":"queryProfile","filePath":"q.xml","xpath":"//mode"})J";
    QCOMPARE(harness.send(query).text,
             QStringLiteral("<mode n=\"9\">\n\t<key code=\"1\" />\n</mode>\n"));
}

// The round trip includes a text node between elements, so mixed content is covered.
void ProfileCommandsTest::exportThenImportGivesEqualChildren() {
    ProfileCommandHarness harness;
    harness.writeFile(QStringLiteral("p.xml"),
                      "<a><mode n=\"1\"><key code=\"1\"/>text<key code=\"2\"/></mode></a>");
    harness.writeFile(QStringLiteral("q.xml"), "<a><mode n=\"9\"><other/></mode></a>");
    const ProfileCommandHarness::Reply exported = harness.send(
        R"J({"funcname":"saveXmlAs","srcFilePath":"p.xml","desFilePath":"{dir}/out.pfd","xpath":"//mode"})J");
    QCOMPARE(exported.text, QStringLiteral("saveXmlAs success"));
    // Exporting only reads p.xml, so nothing becomes dirty.
    QVERIFY(harness.cache().dirtyPaths().isEmpty());

    const QByteArray file = harness.readFile(QStringLiteral("out.pfd"));
    // The exported file starts with the four-byte magic that the "wrong magic" row below reverses.
    QCOMPARE(file.left(4), QByteArray("\x0A\x0B\x0C\x0D", 4));
    const std::optional<QByteArray> inner = ExportFile::decode(file);
    QVERIFY(inner);
    // The text node stays inline between the two keys and is not indented.
    QCOMPARE(*inner, QByteArray("<?xml version=\"1.0\"?>\n<mode n=\"1\">\n\t<key code=\"1\" />"
                                "text<key code=\"2\" />\n</mode>\n"));

    const ProfileCommandHarness::Reply imported = harness.send(
        R"J({"funcname":"modifyReplaceProfileEx","srcFilePath":"{dir}/out.pfd","desFilePath":"q.xml","srcXpath":"x","desXpath":"//mode"})J");
    QCOMPARE(imported.text, QStringLiteral("modifyReplaceProfile success"));
    const QString children =
        harness.send(R"J({"funcname":"queryProfile","filePath":"q.xml","xpath":"//mode/node()"})J")
            .text;
    const QString original =
        harness.send(R"J({"funcname":"queryProfile","filePath":"p.xml","xpath":"//mode/node()"})J")
            .text;
    // The import carries every child, text included, so the destination's children print the same
    // as the source's.
    QCOMPARE(children, original);
    QCOMPARE(harness.cache().dirtyPaths(), QStringList{harness.path(QStringLiteral("q.xml"))});
}

// Each file is a damaged or empty export. The rows are built from valid encodings, so only the
// damage named in the row differs.
void ProfileCommandsTest::importFailureChangesNothing_data() {
    QTest::addColumn<QByteArray>("file");
    const QByteArray good = ExportFile::encode("<m><k/></m>");
    QTest::newRow("wrong magic") << QByteArray("\x0D\x0C\x0B\x0A", 4) + good.mid(4);
    QTest::newRow("magic only") << good.left(4);
    QTest::newRow("truncated array") << good.left(good.size() - 3);
    QTest::newRow("length beyond the file") << good.left(4) + QByteArray("\x7f\xff\xff\xff", 4);
    QTest::newRow("bad Base64") << ExportFile::encode("x").left(8) + QByteArray("*!*!");
    QTest::newRow("unparsable XML") << ExportFile::encode("<m><k></m>");
    QTest::newRow("empty XML") << ExportFile::encode("");
    QTest::newRow("empty file") << QByteArray();
}

// Each bad file fails with the same reply, and the destination's cached text stays raw and clean.
void ProfileCommandsTest::importFailureChangesNothing() {
    QFETCH(QByteArray, file);
    ProfileCommandHarness harness;
    harness.writeFile(QStringLiteral("q.xml"), "<a><mode><other/></mode></a>");
    harness.writeFile(QStringLiteral("in.pfd"), file);
    const ProfileCommandHarness::Reply reply = harness.send(
        R"J({"funcname":"modifyReplaceProfileEx","srcFilePath":"{dir}/in.pfd","desFilePath":"q.xml","srcXpath":"x","desXpath":"//mode"})J");
    QVERIFY(reply.answered);
    QVERIFY(!reply.ok);
    QCOMPARE(reply.code, 0);
    QCOMPARE(reply.text, QStringLiteral("modifyReplaceProfile load xml file failed!"));
    QCOMPARE(harness.cache().text(harness.path(QStringLiteral("q.xml"))),
             QStringLiteral("<a><mode><other/></mode></a>"));
    QVERIFY(harness.cache().dirtyPaths().isEmpty());
}

// Directories missing from the export path are not created, and the failure has its own text.
void ProfileCommandsTest::exportToUnwritablePathFails() {
    ProfileCommandHarness harness;
    harness.writeFile(QStringLiteral("p.xml"), "<a><b/></a>");
    const ProfileCommandHarness::Reply reply = harness.send(
        R"J({"funcname":"saveXmlAs","srcFilePath":"p.xml","desFilePath":"{dir}/no/such/dir/x.pfd","xpath":"//b"})J");
    QVERIFY(reply.answered);
    QVERIFY(!reply.ok);
    QCOMPARE(reply.text, QStringLiteral("saveXmlAs desFilePath is failed!"));
}

// A reset copies the source's text as it is, apart from line endings: CRLF becomes LF, no
// declaration is added, and "<b v=\"default\"/>" keeps its original form.
void ProfileCommandsTest::resetThenSaveWritesTheSourceText() {
    ProfileCommandHarness harness;
    harness.writeFile(QStringLiteral("default.xml"), "<a>\r\n<b v=\"default\"/>\r\n</a>\r\n");
    harness.writeFile(QStringLiteral("user.xml"), "<a><b v=\"mine\"/></a>");
    QCOMPARE(
        harness
            .send(
                R"J({"funcname":"resetProfile","srcFilePath":"default.xml","desFilePath":"user.xml"})J")
            .text,
        QStringLiteral("resetProfile success"));
    QCOMPARE(harness.send(R"J({"funcname":"savexml"})J").text, QStringLiteral("save xml success"));
    QCOMPARE(harness.readFile(QStringLiteral("user.xml")),
             QByteArray("<a>\n<b v=\"default\"/>\n</a>\n"));
    QVERIFY(harness.cache().dirtyPaths().isEmpty());
}

// The entry stored under gone/ cannot be written while gone does not exist.
void ProfileCommandsTest::savexmlWithUnwritablePathKeepsEverythingDirty() {
    ProfileCommandHarness harness;
    harness.writeFile(QStringLiteral("p.xml"), "<a x=\"1\"/>");
    harness.cache().store(harness.path(QStringLiteral("gone/q.xml")), QStringLiteral("<q/>"));
    harness.send(
        R"J({"funcname":"modifyProfile","filePath":"p.xml","xpath":"/a","attribute":"x","attributeValue":"2"})J");
    // A failed save is not answered, and it leaves both p.xml and gone/q.xml dirty.
    QVERIFY(!harness.send(R"J({"funcname":"savexml"})J").answered);
    QCOMPARE(harness.cache().dirtyPaths().size(), 2);
    QVERIFY(QDir(harness.dir()).mkdir(QStringLiteral("gone")));
    // Once the folder exists, the same save succeeds and writes the earlier edit of p.xml.
    QCOMPARE(harness.send(R"J({"funcname":"savexml"})J").text, QStringLiteral("save xml success"));
    QCOMPARE(harness.readFile(QStringLiteral("p.xml")),
             QByteArray("<?xml version=\"1.0\"?>\n<a x=\"2\" />\n"));
}

// With nothing cached there is nothing to save, and the request gets no answer.
void ProfileCommandsTest::savexmlWithEmptyCacheIsNotAnswered() {
    ProfileCommandHarness harness;
    QVERIFY(!harness.send(R"J({"funcname":"savexml"})J").answered);
}

// Only a field that is exactly "%" and lies among the first four comma-separated fields is filled.
// Each such field takes the next non-empty argument.
void ProfileCommandsTest::fillHexCode_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("filled");
    QTest::newRow("second and fourth") << "1,%,3,%"
                                       << "a,b"
                                       << "1,a,3,b";
    QTest::newRow("no placeholder") << "1,2,3,4"
                                    << "a"
                                    << "1,2,3,4";
    // The fifth field is beyond the first four, so its "%" is kept.
    QTest::newRow("only the first four fields") << "%,2,3,4,%"
                                                << "a,b"
                                                << "a,2,3,4,%";
    // Once the arguments run out, the remaining placeholders stay as they are.
    QTest::newRow("fewer arguments than placeholders") << "%,%,%"
                                                       << "a"
                                                       << "a,%,%";
    // The arguments ",a,,b," give only a and b, which fill the two fields in order.
    QTest::newRow("empty arguments are dropped") << "%,%"
                                                 << ",a,,b,"
                                                 << "a,b";
    QTest::newRow("fewer than four fields") << "%"
                                            << "a"
                                            << "a";
    // The empty fields are kept in place, and only the third field, which is exactly "%", takes z.
    QTest::newRow("empty fields are kept") << "1,,%,,"
                                           << "z"
                                           << "1,,z,,";
    // "0x%" is not exactly "%", so it is left as it is, and the second field takes a.
    QTest::newRow("placeholder inside a field is text") << "0x%,%"
                                                        << "a"
                                                        << "0x%,a";
}

void ProfileCommandsTest::fillHexCode() {
    QFETCH(QString, code);
    QFETCH(QString, args);
    QFETCH(QString, filled);
    // fillHexCode is called directly, with no harness or cache.
    QCOMPARE(ProfileCommands::fillHexCode(code, args), filled);
}

// These tests need no GUI, so QTEST_GUILESS_MAIN runs them without one.
QTEST_GUILESS_MAIN(ProfileCommandsTest)
#include "tst_profilecommands.moc"
