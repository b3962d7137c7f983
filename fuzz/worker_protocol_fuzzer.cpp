// Any datagram a worker (or the viewer) may be sent: each parser either refuses it or gives a
// message that encodes and parses back to itself.
#include <cstdlib>
#include <span>

#include "viewer/worker/protocol.h"

namespace {

template <class Parse> void RoundTrip(std::span<const uint8_t> bytes, Parse parse)
{
    const auto message = parse(bytes);
    if (message && parse(lumo::worker::Encode(*message)) != message)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace lumo::worker;
    const std::span<const uint8_t> bytes(data, size);
    RoundTrip(bytes, [](auto b) { return ParseStart(b); });
    RoundTrip(bytes, [](auto b) { return ParseReady(b); });
    RoundTrip(bytes, [](auto b) { return ParseDecode(b); });
    RoundTrip(bytes, [](auto b) { return ParseCancel(b); });
    RoundTrip(bytes, [](auto b) { return ParseAnswer(b); });
    RoundTrip(bytes, [](auto b) { return ParseColours(b); });
    return 0;
}
