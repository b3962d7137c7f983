// Any bytes given to the picture and preview exports as memory input: no crash, no leak, and on
// success exactly the bitmap pair of the small canvas the settings ask for.
#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "platform/platform.h"
#include "plugin_api/plugin_api.h"

extern "C" int GetPictureW(const char16_t* source, intptr_t offsetOrSize, unsigned int flags,
                           HLOCAL* infoHandle, HLOCAL* bitsHandle, ProgressCallback progress,
                           intptr_t progressData);
extern "C" int GetPreviewW(const char16_t* source, intptr_t offsetOrSize, unsigned int flags,
                           HLOCAL* infoHandle, HLOCAL* bitsHandle, ProgressCallback progress,
                           intptr_t progressData);

// fontconfig keeps a few blocks of its configuration for the life of the process.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

void Check(int code, HLOCAL info, HLOCAL bits, int width, int height)
{
    if (code != ResultOk)
        return;
    const auto* header = static_cast<const BitmapInfoHeader*>(LocalLock(info));
    if (!header || header->biWidth != width || header->biHeight != height || header->biBitCount != 24)
        std::abort();
    if (LocalSize(bits) != static_cast<size_t>(height) * ((3 * width + 3) & ~3))
        std::abort();
    LocalUnlock(info);
    if (LocalFree(info) || LocalFree(bits))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The plug-in reads the settings file named after the program that holds it: this one.
    const std::string ini = lumo::ModulePath(reinterpret_cast<const void*>(&GetPictureW));
    std::ofstream(ini.substr(0, ini.rfind('.') == std::string::npos || ini.rfind('.') < ini.rfind('/')
                                    ? ini.size()
                                    : ini.rfind('.')) +
                  ".ini")
        << "[SystemSetting]\nProcTTC=ON\nCopyFontName=ON\nCopyVersion=ON\nCopyCopyright=ON\n"
           "[ViewSetting]\nBmpWidth=96\nBmpHeight=64\nAutoRuler=OFF\nTextWrap=ON\nDisplayInLoadedFont=AUTO\n"
           "UnderlineInstalledFont=ON\nFontNamePt=14\nStrPtArray=8,14\n"
           "[PreviewSetting]\nBmpWidth=48\nBmpHeight=32\n";
    FcInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HLOCAL info = nullptr, bits = nullptr;
    const char16_t* source = reinterpret_cast<const char16_t*>(data);
    int code = GetPictureW(source, static_cast<intptr_t>(size), InputMemory, &info, &bits, nullptr, 0);
    Check(code, info, bits, 96, 64);
    info = bits = nullptr;
    code = GetPreviewW(source, static_cast<intptr_t>(size), InputMemory, &info, &bits, nullptr, 0);
    Check(code, info, bits, 48, 32);
    return 0;
}
