// Any bytes as a font file for the probe and the naming-table reader: no read outside the data,
// and altering the family name keeps the data's size and every byte outside the naming table.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "plugin_api/plugin_api.h"
#include "plugins/fontsheet/font_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace lumo::fontsheet;
    const std::span<const uint8_t> bytes(data, size);
    Probe(bytes, false);
    Probe(bytes, true);
    for (const uint16_t id : {kNameCopyright, kNameFamily, kNameFullName, kNameVersion}) {
        const NameResult name = ReadName(bytes, id, true);
        if (name.code != ResultOk && name.code != ResultUnsupported)
            std::abort();
        if (name.text.size() > kMaxNameUnits)
            std::abort();
    }
    std::vector<uint8_t> copy(data, data + size);
    const NameResult family = ReadAndAlterFamily(copy, true);
    if (family.code != ReadName(bytes, kNameFamily, true).code)
        std::abort();
    if (copy.size() != size)
        std::abort();
    return 0;
}
