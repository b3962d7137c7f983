#include "viewer/qt/plugin_host_services.h"

#include <QClipboard>
#include <QGuiApplication>

#include <mutex>

#include "platform/platform.h"
#include "viewer/qt/qt_text.h"

namespace lumo {
namespace {

// The platform's table takes plain functions, so the picture layer they answer from is kept
// beside it, for as long as the services are registered; a plug-in call that took the table just
// before they went finds none.
std::mutex g_answeringMutex;
const PictureService* g_answering = nullptr;

void SetClipboardText(const char16_t* text, size_t length)
{
    if (text != nullptr) {
        QGuiApplication::clipboard()->setText(ToQt(std::u16string_view(text, length)));
    }
}

bool ActiveClientSize(int* width, int* height)
{
    const std::lock_guard lock(g_answeringMutex);
    const std::optional<Size> size = g_answering != nullptr ? g_answering->viewSize() : std::nullopt;
    if (!size) {
        return false;
    }
    *width = size->width;
    *height = size->height;
    return true;
}

} // namespace

PluginHostServices::PluginHostServices(const PictureService& pictures)
{
    {
        const std::lock_guard lock(g_answeringMutex);
        g_answering = &pictures;
    }
    const HostServices services{&SetClipboardText, &ActiveClientSize};
    RegisterHostServices(&services);
}

PluginHostServices::~PluginHostServices()
{
    RegisterHostServices(nullptr);
    const std::lock_guard lock(g_answeringMutex);
    g_answering = nullptr;
}

} // namespace lumo
