/*
 * Registers a small fake host and checks that clipboard and window calls reach it only while it is
 * registered. The registration, the fake clipboard and the window flag outlive a test, so tests
 * put them back before they end.
 */
#include <gtest/gtest.h>

#include "platform/platform.h"

using namespace lumo;

namespace {
std::u16string g_clipboard;
bool g_hasWindow = true;

void SetClipboard(const char16_t* text, size_t length) { g_clipboard.assign(text, length); }
bool ClientArea(int* width, int* height)
{
    *width = 800;
    *height = 600;
    // The size is filled in even when this returns false, so the test shows that the return value
    // alone decides.
    return g_hasWindow;
}
}  // namespace

TEST(HostServices, NothingHappensWithoutAHost)
{
    RegisterHostServices(nullptr);
    HostSetClipboardText(u"lost");
    EXPECT_FALSE(HostActiveClientSize());
}

TEST(HostServices, RegisteredHostServesPlugins)
{
    const HostServices services{&SetClipboard, &ClientArea};
    RegisterHostServices(&services);
    HostSetClipboardText(u"DejaVu Sans\r\nVersion 2.37");
    EXPECT_EQ(g_clipboard, u"DejaVu Sans\r\nVersion 2.37");
    ASSERT_TRUE(HostActiveClientSize());
    EXPECT_EQ(HostActiveClientSize()->width, 800);
    EXPECT_EQ(HostActiveClientSize()->height, 600);

    g_hasWindow = false;  // a host without an active window answers nothing
    EXPECT_FALSE(HostActiveClientSize());
    g_hasWindow = true;

    RegisterHostServices(nullptr);
    g_clipboard.clear();
    HostSetClipboardText(u"after");
    EXPECT_TRUE(g_clipboard.empty());
    EXPECT_FALSE(HostActiveClientSize());
}

TEST(HostServices, ACaptureKeepsTheClipboardTextOfItsThread)
{
    const HostServices services{&SetClipboard, &ClientArea};
    RegisterHostServices(&services);
    // This marker shows later that nothing written during the captures reached the host.
    g_clipboard = u"before";
    {
        HostClipboardCapture outer;
        {
            HostClipboardCapture inner;
            HostSetClipboardText(u"inner");
            EXPECT_EQ(inner.text(), u"inner");
        }
        // The inner capture took its text alone, so the outer one is still empty; of its own two
        // writes the later one stays.
        EXPECT_FALSE(outer.text());
        HostSetClipboardText(u"first");
        HostSetClipboardText(u"last");
        EXPECT_EQ(outer.text(), u"last");
    }
    EXPECT_EQ(g_clipboard, u"before");
    HostSetClipboardText(u"after");
    EXPECT_EQ(g_clipboard, u"after");
    RegisterHostServices(nullptr);
}
