#include "update/LzmaRawDecoder.h"

#include <lzma.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint32_t kMinimumDictionary = 4096;

}  // namespace

LzmaRawDecoder::Result LzmaRawDecoder::decode(QByteArrayView properties, QByteArrayView stream,
                                              qint64 outputSize) {
    Result result;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_ret ret = lzma_properties_decode(&filters[0], nullptr,
                                          reinterpret_cast<const uint8_t*>(properties.data()),
                                          size_t(properties.size()));
    if (ret != LZMA_OK) {
        result.code = int(ret);
        return result;
    }
    // A match never reaches back past the start of the output, so a dictionary larger than the
    // output is never used; capping it keeps a hostile properties block from allocating gigabytes.
    auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
    options->dict_size = std::min<uint64_t>(
        options->dict_size, std::max<uint64_t>(uint64_t(outputSize), kMinimumDictionary));

    lzma_stream strm = LZMA_STREAM_INIT;
    ret = lzma_raw_decoder(&strm, filters);
    std::free(filters[0].options);
    if (ret != LZMA_OK) {
        result.code = int(ret);
        return result;
    }

    result.output.resize(outputSize);
    strm.next_in = reinterpret_cast<const uint8_t*>(stream.data());
    strm.avail_in = size_t(stream.size());
    strm.next_out = reinterpret_cast<uint8_t*>(result.output.data());
    strm.avail_out = size_t(outputSize);
    while (strm.avail_out > 0) {
        ret = lzma_code(&strm, LZMA_FINISH);
        if (ret != LZMA_OK) {
            break;
        }
    }
    const qint64 produced = outputSize - qint64(strm.avail_out);
    lzma_end(&strm);

    if (produced == outputSize) {
        result.ok = true;
        return result;
    }
    // Input used up (BUF_ERROR) or an end marker before the declared size: a short stream.
    if (ret != LZMA_BUF_ERROR && ret != LZMA_STREAM_END) {
        result.code = int(ret);
    }
    result.output.resize(produced);
    return result;
}
