// Any archive member name becomes a plain file name that cannot leave the temp folder.
#include <cstdlib>
#include <string>

#include "viewer/imaging/temp_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string plain = lumo::PlainMemberName(std::string(reinterpret_cast<const char*>(data), size));
    if (plain.empty() || plain.size() > 255 || plain.front() == '.')
        std::abort();
    for (char c : plain) {
        if (c == '/' || c == '\\' || c == '\0' || static_cast<unsigned char>(c) < 0x20)
            std::abort();
    }
    // Already plain names stay as they are.
    if (lumo::PlainMemberName(plain) != plain)
        std::abort();
    return 0;
}
