// The module's one export: the table of its decoders, each kept from throwing into the program
// that loaded it (an allocation that fails is a picture that does not decode).
#include "viewer/imaging/codecs/heavy/decoders.h"
#include "viewer/imaging/codecs/heavy_module.h"

namespace lumo::codec::heavy {
namespace {

template <auto Function, typename Result, typename... Args> Result Guarded(Args... args) noexcept
{
    try {
        return Function(std::move(args)...);
    } catch (...) {
        return Result{};
    }
}

} // namespace
} // namespace lumo::codec::heavy

extern "C" __attribute__((visibility("default"))) const lumo::codec::HeavyCodecs* lumo_heavy_codecs()
{
    using namespace lumo;
    using namespace lumo::codec::heavy;
    static const codec::HeavyCodecs table{
        .version = codec::kHeavyCodecsVersion,
        .decodeAvif = Guarded<DecodeAvif, std::optional<Bitmap>, Bytes>,
        .decodeHeif = Guarded<DecodeHeif, std::optional<Bitmap>, Bytes>,
        .decodeJxl = Guarded<DecodeJxl, std::optional<Bitmap>, Bytes>,
        .openAvifSequence = Guarded<OpenAvifSequence, std::unique_ptr<FrameSequence>, Bytes>,
        .openJxlAnimation = Guarded<OpenJxlAnimation, std::unique_ptr<FrameSequence>, Bytes>,
        .looksLikeJxlAnimation = Guarded<LooksLikeJxlAnimation, bool, Bytes>,
        .createAvifDecoder = Guarded<CreateAvifDecoder, std::unique_ptr<Decoder>, SharedBytes>,
        .createHeifDecoder = Guarded<CreateHeifDecoder, std::unique_ptr<Decoder>, SharedBytes>,
        .createJxlDecoder = Guarded<CreateJxlDecoder, std::unique_ptr<Decoder>, SharedBytes>,
    };
    return &table;
}
