// updpkg: builds and inspects update packages.
//   updpkg build <folder> <version> <out.pkg> [--sign <private.pem>]
//   updpkg list <pkg> [--key <public.pem>]
//   updpkg keygen <private.pem> <public.pem>

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include "PackageSigner.h"
#include "UpdatePackageBuilder.h"
#include "update/UpdatePackageReader.h"
#include "update/UpdatePayloadReader.h"

namespace {

// Exit code 2 marks a usage error; every other failure returns 1.
int usage(QTextStream& err) {
    err << "usage: updpkg build <folder> <version> <out.pkg> [--sign <private.pem>]\n"
           "       updpkg list <pkg> [--key <public.pem>]\n"
           "       updpkg keygen <private.pem> <public.pem>\n";
    return 2;
}

// readAll can fail after a successful open, so the error is checked again.
bool readWhole(const QString& path, QByteArray* bytes, QTextStream& err) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err << "updpkg: cannot read " << path << ": " << file.errorString() << "\n";
        return false;
    }
    *bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        err << "updpkg: cannot read " << path << ": " << file.errorString() << "\n";
        return false;
    }
    return true;
}

bool writeWhole(const QString& path, const QByteArray& bytes, QTextStream& err) {
    // QSaveFile writes to a temporary file and replaces the path only on commit, so a failed or
    // short write leaves any existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        err << "updpkg: cannot write " << path << ": " << file.errorString() << "\n";
        return false;
    }
    return true;
}

int keygen(const QString& privatePath, const QString& publicPath, QTextStream& err) {
    QByteArray privateKey;
    QByteArray publicKey;
    QString error;
    if (!PackageSigner::generateKeyPair(&privateKey, &publicKey, &error)) {
        err << "updpkg: " << error << "\n";
        return 1;
    }
    // Short-circuits: the public key is not written if writing the private key failed, but a
    // private key already written stays if writing the public one fails.
    return writeWhole(privatePath, privateKey, err) && writeWhole(publicPath, publicKey, err) ? 0
                                                                                              : 1;
}

int build(const QString& folder, const QString& version, const QString& outPath,
          const QString& privateKeyPath, QTextStream& out, QTextStream& err) {
    QList<UpdatePackageBuilder::Entry> entries;
    QString error;
    if (!UpdatePackageBuilder::entriesFromFolder(folder, &entries, &error)) {
        err << "updpkg: " << error << "\n";
        return 1;
    }
    // A folder with no files passes entriesFromFolder but is refused here.
    if (entries.isEmpty()) {
        err << "updpkg: " << folder << " holds no files\n";
        return 1;
    }
    QByteArray package;
    if (!UpdatePackageBuilder::package(UpdatePackageBuilder::payload(version, entries), &package,
                                       &error)) {
        err << "updpkg: " << error << "\n";
        return 1;
    }
    // Signing comes after package() has written the hash, because the signed range includes the
    // hash.
    if (!privateKeyPath.isEmpty()) {
        QByteArray privateKey;
        if (!readWhole(privateKeyPath, &privateKey, err)) {
            return 1;
        }
        if (!PackageSigner::sign(&package, privateKey, &error)) {
            err << "updpkg: " << error << "\n";
            return 1;
        }
    }
    // Nothing is written until building and any signing have both succeeded.
    if (!writeWhole(outPath, package, err)) {
        return 1;
    }
    out << "built " << outPath << ": " << entries.size() << " files, version " << version << "\n";
    return 0;
}

int list(const QString& path, const QString& publicKeyPath, QTextStream& out, QTextStream& err) {
    QByteArray package;
    QByteArray publicKey;
    // The key file is read only when one was named; otherwise an empty publicKey is passed on.
    if (!readWhole(path, &package, err) ||
        (!publicKeyPath.isEmpty() && !readWhole(publicKeyPath, &publicKey, err))) {
        return 1;
    }
    QByteArray payload;
    const UnpackResult read = UpdatePackageReader::readPayload(package, &payload, publicKey);
    if (!read.ok()) {
        // An empty message from readPayload is reported as a too-short package.
        err << "updpkg: "
            << (read.message.isEmpty() ? QStringLiteral("package is too short") : read.message)
            << "\n";
        return 1;
    }
    out << "hash: ok\n";
    // The signature line is printed only when a key was supplied to the check.
    if (!publicKey.isEmpty()) {
        out << "signature: ok\n";
    }
    UpdatePayloadReader reader(payload);
    QString version;
    quint32 count = 0;
    if (reader.readVersion(&version) != QDataStream::Ok ||
        reader.readFileCount(&count) != QDataStream::Ok) {
        err << "updpkg: payload has no version and file count\n";
        return 1;
    }
    out << "version: " << version << "\nfiles: " << count << "\n";
    // The count comes from the payload itself, and reading stops with an error at the first entry
    // that cannot be read.
    for (quint32 i = 0; i < count; ++i) {
        UpdatePayloadReader::Entry entry;
        if (reader.readEntry(&entry) != QDataStream::Ok) {
            err << "updpkg: entry " << i << " cannot be read\n";
            return 1;
        }
        // Each line is the size, a tab, then the path.
        out << entry.size << "\t" << entry.path << "\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    // value(1) gives an empty string when no command is given, which falls through to usage.
    const QString command = args.value(1);
    // Each form is matched by exact argument count, with the optional flag at a fixed position;
    // any other shape prints usage.
    if (command == QLatin1String("build") && args.size() == 5) {
        return build(args.at(2), args.at(3), args.at(4), {}, out, err);
    }
    if (command == QLatin1String("build") && args.size() == 7 &&
        args.at(5) == QLatin1String("--sign")) {
        return build(args.at(2), args.at(3), args.at(4), args.at(6), out, err);
    }
    if (command == QLatin1String("list") && args.size() == 3) {
        return list(args.at(2), {}, out, err);
    }
    if (command == QLatin1String("list") && args.size() == 5 &&
        args.at(3) == QLatin1String("--key")) {
        return list(args.at(2), args.at(4), out, err);
    }
    if (command == QLatin1String("keygen") && args.size() == 4) {
        return keygen(args.at(2), args.at(3), err);
    }
    return usage(err);
}
