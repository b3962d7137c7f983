// Any bytes survive the trip to UTF-16 and back, and the buffer forms never overrun.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string wide = lumo::AnsiToWide(bytes);
    if (lumo::WideToAnsi(wide) != bytes)
        std::abort();

    // The same bytes read as UTF-16 units, lone surrogates and all.
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * 2);
    const size_t capacity = size ? data[0] % 32 : 0;
    char narrow[32];
    char16_t back[32];
    const size_t n = lumo::WideToAnsi(units, narrow, capacity);
    if (capacity && (n >= capacity || narrow[n] != '\0'))
        std::abort();
    const size_t m = lumo::AnsiToWide(bytes, back, capacity);
    if (capacity && (m >= capacity || back[m] != u'\0'))
        std::abort();
    lumo::CompareLogical(wide, units);
    lumo::CompareLocaleNoCase(wide, units);
    return 0;
}
