// Services that the running viewer lends to plug-ins (clipboard, active window size). The viewer
// registers them once; plug-ins call in from the viewer's thread, but the table is guarded anyway
// because registration and a plug-in call may come from different threads in other hosts.
#include <mutex>

#include "platform/platform.h"

namespace lumo {
namespace {

std::mutex g_mutex;
HostServices g_services{};

HostServices Current()
{
    std::lock_guard lock(g_mutex);
    return g_services;
}

}  // namespace

void RegisterHostServices(const HostServices* services)
{
    std::lock_guard lock(g_mutex);
    g_services = services ? *services : HostServices{};
}

void HostSetClipboardText(std::u16string_view text)
{
    const HostServices services = Current();
    if (services.setClipboardText)
        services.setClipboardText(text.data(), text.size());
}

std::optional<ClientSize> HostActiveClientSize()
{
    const HostServices services = Current();
    ClientSize size{};
    if (!services.activeClientSize || !services.activeClientSize(&size.width, &size.height))
        return std::nullopt;
    return size;
}

}  // namespace lumo
