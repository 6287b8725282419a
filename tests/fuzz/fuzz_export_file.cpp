// The profile exchange file (".pfd"): magic, data stream byte array, Base64 of the XML.
#include "profiles/ExportFile.h"
#include "profiles/XmlDocument.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<QByteArray> xml = ExportFile::decode(bytes);
    if (!xml) {
        return 0;
    }
    // What decodes encodes back to a file that decodes to the same text.
    if (ExportFile::decode(ExportFile::encode(*xml)) != xml) {
        std::abort();
    }
    pugi::xml_document document;
    if (XmlDocument::parseUtf8(*xml, &document)) {
        XmlDocument::serializeDocumentUtf8(document);
    }
    return 0;
}
