#include "viewer/imaging/codecs/heavy_module.h"

#include <dlfcn.h>

#include <cstdio>

#include "platform/platform.h"

namespace lumo::codec {
namespace {

const HeavyCodecs* Load()
{
    const std::string path = HeavyModulePath();
    // RTLD_LOCAL: the module's libraries and our own helpers inside it stay out of the program's
    // symbol lookups.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = ::dlerror();
        std::fprintf(stderr, "lumo: no AVIF, HEIF or JPEG XL decoding: %s\n", why ? why : path.c_str());
        return nullptr;
    }
    const auto entry = reinterpret_cast<HeavyCodecsEntry>(::dlsym(module, kHeavyCodecsEntry));
    const HeavyCodecs* codecs = entry ? entry() : nullptr;
    if (codecs == nullptr || codecs->version != kHeavyCodecsVersion) {
        std::fprintf(stderr, "lumo: no AVIF, HEIF or JPEG XL decoding: %s is of another build\n",
                     path.c_str());
        ::dlclose(module);
        return nullptr;
    }
    // Never closed: the decoders and frame readers it made may be held until the process ends.
    return codecs;
}

} // namespace

std::string HeavyModulePath()
{
    // Worked out once: the worker asks before its sandbox is up, so the load after it touches no
    // other file.
    static const std::string path = PlatformFolder() + "/" + kHeavyModuleName;
    return path;
}

const HeavyCodecs* HeavyModule()
{
    static const HeavyCodecs* const codecs = Load();
    return codecs;
}

} // namespace lumo::codec
