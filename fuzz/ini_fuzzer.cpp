// Any bytes as an INI file: reads never fail or overrun, and a write followed by a read gives
// back what was written while the rest of the file survives.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/lumo-ini-fuzz-" + std::to_string(getpid()) + ".ini";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    char16_t buffer[16];
    lumo::GetProfileString(u"SystemSetting", u"Anime", u"ON", buffer, sizeof buffer / sizeof *buffer, path);
    lumo::GetProfileInt(u"ViewSetting", u"WindowLeft", 0, path);
    const std::u16string before = lumo::GetProfileString(u"ViewSetting", u"SortMethod", u"", path);

    if (!lumo::WriteProfileString(u"ViewSetting", u"FitIn", u" ON", path))
        std::abort();
    if (lumo::GetProfileString(u"ViewSetting", u"FitIn", u"", path) != u"ON")
        std::abort();
    // Another key of the same section is untouched by the write (unless it is the same key).
    if (lumo::GetProfileString(u"ViewSetting", u"SortMethod", u"", path) != before)
        std::abort();
    return 0;
}
