/*
 * Runs liblzma's raw LZMA1 encoder over a whole buffer in one call. It returns the encoded
 * properties separately from the compressed stream, which carries no container header of its own.
 */
#include "LzmaRawEncoder.h"

#include <lzma.h>

namespace {

constexpr uint32_t kPreset = 6;
constexpr int kChunk = 64 * 1024;

}  // namespace

LzmaRawEncoder::Result LzmaRawEncoder::encode(const QByteArray& input) {
    Result result;
    lzma_options_lzma options;
    // lzma_lzma_preset returns true on failure.
    if (lzma_lzma_preset(&options, kPreset)) {
        result.error = QStringLiteral("unsupported LZMA preset");
        return result;
    }
    // The filter chain must end with an LZMA_VLI_UNKNOWN entry.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    uint32_t propertiesSize = 0;
    // Any size other than 5 is treated as an error, so callers can rely on a fixed-size properties
    // block.
    if (lzma_properties_size(&propertiesSize, &filters[0]) != LZMA_OK || propertiesSize != 5) {
        result.error = QStringLiteral("unexpected LZMA properties size");
        return result;
    }
    result.properties.resize(propertiesSize);
    if (lzma_properties_encode(&filters[0], reinterpret_cast<uint8_t*>(result.properties.data())) !=
        LZMA_OK) {
        result.error = QStringLiteral("cannot encode LZMA properties");
        return result;
    }

    lzma_stream strm = LZMA_STREAM_INIT;
    lzma_ret ret = lzma_raw_encoder(&strm, filters);
    if (ret != LZMA_OK) {
        result.error = QStringLiteral("cannot start LZMA encoder, code %1").arg(int(ret));
        return result;
    }
    strm.next_in = reinterpret_cast<const uint8_t*>(input.constData());
    strm.avail_in = size_t(input.size());
    // Each pass grows the output by 64 KiB, lets lzma_code fill it with LZMA_FINISH, then trims to
    // the bytes written. LZMA_OK means more output is pending, LZMA_STREAM_END means done, and
    // anything else is an error.
    do {
        const qsizetype used = result.stream.size();
        result.stream.resize(used + kChunk);
        strm.next_out = reinterpret_cast<uint8_t*>(result.stream.data() + used);
        strm.avail_out = kChunk;
        ret = lzma_code(&strm, LZMA_FINISH);
        result.stream.resize(used + kChunk - qsizetype(strm.avail_out));
    } while (ret == LZMA_OK);
    // The encoder is freed on both paths before the return code is judged.
    lzma_end(&strm);
    if (ret != LZMA_STREAM_END) {
        result.error = QStringLiteral("LZMA encoding failed, code %1").arg(int(ret));
        return result;
    }
    result.ok = true;
    return result;
}
