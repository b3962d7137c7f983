// The AVIF, HEIF and JPEG XL decoders live in a module of their own beside the platform library,
// loaded on the first file of those formats: their libraries (and the AV1 and HEVC codecs those
// bring) are most of what a decode worker would otherwise map and initialise at every start. This
// is the table the module hands over and the one place that loads it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "viewer/imaging/codecs/codecs_internal.h"

namespace lumo::codec {

// Bumped whenever the table changes, so a module with another table is refused. The module is built
// and installed with the program, so the types its functions take and give are the program's own.
constexpr uint32_t kHeavyCodecsVersion = 1;
// The module's file name, and the one function it exports: it returns its table.
constexpr const char* kHeavyModuleName = "liblumo_codecs_heavy.so";
constexpr const char* kHeavyCodecsEntry = "lumo_heavy_codecs";

// What the module exports. Its functions throw nothing; objects they make are freed by their
// owners in the loading program, and stay valid because the module is never unloaded.
struct HeavyCodecs {
    uint32_t version;
    std::optional<Bitmap> (*decodeAvif)(Bytes file) noexcept;
    std::optional<Bitmap> (*decodeHeif)(Bytes file) noexcept;
    std::optional<Bitmap> (*decodeJxl)(Bytes file) noexcept;
    std::unique_ptr<FrameSequence> (*openAvifSequence)(Bytes file) noexcept;
    std::unique_ptr<FrameSequence> (*openJxlAnimation)(Bytes file) noexcept;
    bool (*looksLikeJxlAnimation)(Bytes head) noexcept;
    std::unique_ptr<Decoder> (*createAvifDecoder)(SharedBytes file) noexcept;
    std::unique_ptr<Decoder> (*createHeifDecoder)(SharedBytes file) noexcept;
    std::unique_ptr<Decoder> (*createJxlDecoder)(SharedBytes file) noexcept;
};
using HeavyCodecsEntry = const HeavyCodecs* (*)();

// Where the module is looked for: beside the platform library.
std::string HeavyModulePath();
// The module's table, loaded on the first call; nothing when it cannot be loaded (then every file
// of those formats fails to decode), which is said once on standard error.
const HeavyCodecs* HeavyModule();

// The module's `Function` (a member of the table) on `args`; nothing (false) when the module cannot
// be loaded. These are what the decoder entries hold.
template <auto Function, typename... Args>
auto CallHeavy(Args... args) -> decltype((std::declval<const HeavyCodecs&>().*Function)(std::move(args)...))
{
    const HeavyCodecs* heavy = HeavyModule();
    if (heavy == nullptr)
        return {};
    return (heavy->*Function)(std::move(args)...);
}

} // namespace lumo::codec
