// Any bytes as the viewer's INI file: settings, key bindings and menu texts load without fault and
// stay within their limits. (Writing is left to the INI fuzzer: every write is synced to disk, which
// would slow this one to a crawl.)
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "viewer/app/menu_texts.h"
#include "viewer/core/key_bindings.h"
#include "viewer/core/settings.h"
#include "viewer/resources/menus.h"

namespace {

struct ScratchFile {
    std::string path = "/tmp/lumo-settings-fuzz-" + std::to_string(getpid()) + ".ini";
    ~ScratchFile() { unlink(path.c_str()); }
};

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ScratchFile file;
    if (FILE* f = std::fopen(file.path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    using namespace lumo;
    ViewerSettings s = LoadSettings(file.path);
    Check(s.WICExt.size() <= 259 && s.SpiDir.size() <= 259);
    Check(std::isfinite(s.PrintMargin) && std::isfinite(s.ShowToolTip) && std::isfinite(s.HideToolTip));
    Check(s.ZoomPercent == 100 && s.Rotation == 0 && !s.SlideShowActive && !s.Mirror && !s.FontFile);

    const AcceleratorTable table = BuildAccelerators(file.path);
    Check(table.Size() <= AcceleratorTable::kCapacity);
    for (const AcceleratorEntry& entry : table.Entries()) {
        Check(entry.flags == 1 || entry.flags == 5 || entry.flags == 9 || entry.flags == 17);
        const auto command =
            table.Translate(entry.key, entry.flags == 5, entry.flags == 9, entry.flags == 17);
        Check(entry.key == 0 ? !command.has_value() : command.has_value());
    }

    Menu bar = MainMenu();
    Menu context = ContextMenu();
    ApplyMenuTexts(file.path, bar, context, s);

    return 0;
}
