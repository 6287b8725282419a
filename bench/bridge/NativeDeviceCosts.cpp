/*
 * Times each native stage of a device read and write on its own: parsing the two query texts,
 * turning the write's data member into bytes, turning a buffer into a hex list, the handler's
 * library read and write, and then the dispatcher with PageRouter::answer handling each whole
 * request. Every stage goes through timeEach, which makes untimed warm-up calls first and reduces
 * the remaining calls to SampleStats in microseconds. The write request is parsed once up front to
 * get its PARAMDATA member and fill a buffer, so the byte, hex and write steps use the data the
 * page sends.
 */
#include "NativeDeviceCosts.h"

#include "browser/QueryCallback.h"
#include "commands/CommandDispatcher.h"
#include "commands/PageRequest.h"
#include "device/DeviceLibrary.h"
#include "device/DeviceMembers.h"
#include "device/devices_handler.h"
#include "page/PageRouter.h"

#include <chrono>
#include <optional>
#include <vector>

namespace {

// The first 50 calls of every step are not sampled, so lazy set-up and cold caches do not land in
// the figures.
constexpr int kWarmup = 50;

// Keeps the compiler from dropping work whose result is not otherwise used.
volatile qint64 g_sink = 0;

template <typename Step>
SampleStats timeEach(int iterations, Step step) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> samples;
    samples.reserve(iterations);
    // i starts at -kWarmup, so iterations 100 makes 150 calls and keeps 100 samples; iterations 0
    // keeps none, and SampleStats::of then returns all zeros.
    for (int i = -kWarmup; i < iterations; ++i) {
        const Clock::time_point start = Clock::now();
        g_sink = g_sink + step();
        const Clock::time_point end = Clock::now();
        if (i >= 0) {
            samples.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
    }
    return SampleStats::of(std::move(samples));
}

}  // namespace

DeviceNativeCosts measureDeviceNativeCosts(const CommandDispatcher& dispatcher,
                                           devices_handler& handler, const DeviceRequests& requests,
                                           int iterations) {
    DeviceNativeCosts costs;
    costs.iterations = iterations;
    const std::optional<PageRequest> write = PageRequest::parse(requests.write);
    // If either text fails to parse, only iterations is set and every timing stays zero; passing
    // this check is also what lets the lambdas below dereference parse results unchecked.
    if (!write || !PageRequest::parse(requests.read)) {
        return costs;
    }
    const QVariant data = write->members.value(QStringLiteral("PARAMDATA"));
    DeviceBuffer buffer{};
    const std::optional<QByteArray> bytes = DeviceMembers::bytes(data, requests.size);
    // When the data member gives no bytes, the buffer stays zero-filled and the hex and write
    // steps still run on it.
    if (bytes) {
        std::copy(bytes->cbegin(), bytes->cend(), buffer.begin());
    }

    costs.parseRead =
        timeEach(iterations, [&] { return PageRequest::parse(requests.read)->members.size(); });
    costs.parseWrite =
        timeEach(iterations, [&] { return PageRequest::parse(requests.write)->members.size(); });
    costs.dataBytes =
        timeEach(iterations, [&] { return DeviceMembers::bytes(data, requests.size)->size(); });
    costs.hexList = timeEach(iterations, [&] {
        return DeviceMembers::hexByteList(buffer.data(), requests.size).size();
    });
    DeviceBuffer readBack{};
    costs.libraryRead = timeEach(iterations, [&] {
        const std::optional<int> result =
            handler.read(readBack, requests.hardwareId, requests.size, requests.address);
        // Adding the first byte read keeps the buffer contents, not only the return code, in the
        // sink.
        return qint64(result.value_or(-1)) + readBack[0];
    });
    costs.libraryWrite = timeEach(iterations, [&] {
        return qint64(handler.write(requests.hardwareId, buffer, requests.size, requests.address)
                          .value_or(-1));
    });
    // What the page router does with a page command once its turn comes.
    const auto handle = [&dispatcher](const QString& request) {
        // The callback has no bridge, so the answer is built as the window builds it and then goes
        // nowhere.
        PageRouter::answer(dispatcher.dispatchRequest(request),
                           QueryCallbackPtr::create(nullptr, QString(), 0, false));
        return qint64(1);
    };
    costs.windowRead = timeEach(iterations, [&] { return handle(requests.read); });
    costs.windowWrite = timeEach(iterations, [&] { return handle(requests.write); });
    return costs;
}
