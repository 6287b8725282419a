// The profile commands on any XML text, XPath and values. Input fields, split at NUL bytes:
// command number, document A, XPath, value, second value, second XPath, document B.
#include "FuzzFields.h"
#include "commands/CommandDispatcher.h"
#include "commands/CommandTable.h"
#include "commands/ProfileCommands.h"
#include "profiles/ExportFile.h"
#include "profiles/ProfileCache.h"
#include "profiles/ProfileStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {

// One temporary folder holding a.xml and b.xml, with the cache, store, commands and dispatcher
// built over it. Members are built in declaration order, and that order is needed: store takes the
// cache's address and the folder's path, and commands take the store.
struct Profiles {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/fuzz-profiles-XXXXXX")};
    ProfileCache cache;
    ProfileStore store{&cache, dir.path()};
    ProfileCommands commands{&store};
    CommandDispatcher dispatcher;
    QString pathA;
    QString pathB;
    QString exchangeFile;

    Profiles() {
        registerCommandTable(dispatcher, commands);
        for (const char* name : {"a.xml", "b.xml"}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            // Each file starts as "<root/>", which is 7 bytes. A short or failed write aborts,
            // because every later input would otherwise run against a broken setup.
            if (!file.open(QIODevice::WriteOnly) || file.write("<root/>") != 7) {
                std::abort();
            }
        }
        // Both names are dereferenced without a check, so the store must accept them. These
        // canonical paths are the ones storeText writes to on every run.
        pathA = *store.canonicalProfilePath(QStringLiteral("a.xml"));
        pathB = *store.canonicalProfilePath(QStringLiteral("b.xml"));
        exchangeFile = dir.filePath(QStringLiteral("import.pfd"));
    }
};

// Built on first call and shared by every input, so the folder and its files outlive single runs.
Profiles& profiles() {
    static Profiles instance;
    return instance;
}

// Indexes 0 to 8 pick a command. Index 7, modifyReplaceProfileEx, reads its source from the
// exchange file written below instead of b.xml.
const char* const kCommands[] = {
    "queryProfile",         "nodeCounterProfile",     "modifyProfile",
    "modifyProfileEx",      "modifyRemoveProfile",    "modifyAddProfile",
    "modifyReplaceProfile", "modifyReplaceProfileEx", "queryHexByte",
};
constexpr int kCommandCount = sizeof(kCommands) / sizeof(kCommands[0]);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Profiles& p = profiles();
    const QList<QByteArray> f = fuzzFields(data, size, 7);
    // The first byte modulo kCommandCount + 1, which is 10, picks 0 to 9, and 9 means fillHexCode
    // alone. For example, byte 0x41 (65) gives 65 % 10 = 5, which is modifyAddProfile. An empty
    // first field picks 0.
    const int choice =
        f[0].isEmpty() ? 0 : static_cast<unsigned char>(f[0][0]) % (kCommandCount + 1);
    const QString documentA = QString::fromUtf8(f[1]);
    const QString xpath = QString::fromUtf8(f[2]);
    const QString value = QString::fromUtf8(f[3]);
    const QString value2 = QString::fromUtf8(f[4]);
    const QString xpath2 = QString::fromUtf8(f[5]);
    const QString documentB = QString::fromUtf8(f[6]);

    if (choice == kCommandCount) {
        ProfileCommands::fillHexCode(value, value2);
        return 0;
    }
    // Both documents are stored on every run, so each command works on this input's text rather
    // than on edits left by the previous input.
    p.store.storeText(p.pathA, documentA);
    p.store.storeText(p.pathB, documentB);
    // The seventh field is also wrapped in the exchange format and written to import.pfd.
    // srcFilePath then names that file.
    if (choice == 7) {
        QFile file(p.exchangeFile);
        const QByteArray bytes = ExportFile::encode(f[6]);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size()) {
            std::abort();
        }
    }
    // One member map serves every command. Each command reads only the names it needs, so several
    // names carry the same fuzzed strings.
    const QVariantMap members{
        {QStringLiteral("filePath"), QStringLiteral("a.xml")},
        {QStringLiteral("srcFilePath"), choice == 7 ? p.exchangeFile : QStringLiteral("b.xml")},
        {QStringLiteral("desFilePath"), QStringLiteral("a.xml")},
        {QStringLiteral("xpath"), xpath},
        {QStringLiteral("srcXpath"), xpath2},
        {QStringLiteral("desXpath"), xpath},
        {QStringLiteral("attribute"), value},
        {QStringLiteral("attributeValue"), value2},
        {QStringLiteral("addNodeName"), xpath2},
        {QStringLiteral("subTreeString"), value},
        {QStringLiteral("args"), value},
    };
    p.dispatcher.dispatch(QString::fromLatin1(kCommands[choice]), members);
    // The edited text must be a document the commands can query again.
    p.dispatcher.dispatch(QStringLiteral("nodeCounterProfile"),
                          {{QStringLiteral("filePath"), QStringLiteral("a.xml")},
                           {QStringLiteral("xpath"), QStringLiteral("//*")}});
    return 0;
}
