// Services that the running viewer lends to plug-ins (clipboard, active window size). The viewer
// registers them once; plug-ins call in from the viewer's thread and from its read-ahead thread,
// so the table is guarded.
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

static thread_local HostClipboardCapture* t_capture = nullptr;

HostClipboardCapture::HostClipboardCapture() : outer_(t_capture)
{
    t_capture = this;
}

HostClipboardCapture::~HostClipboardCapture()
{
    t_capture = outer_;
}

void HostSetClipboardText(std::u16string_view text)
{
    if (t_capture != nullptr) {
        t_capture->text_ = std::u16string(text);
        return;
    }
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
