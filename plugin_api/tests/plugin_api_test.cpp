// The layout and flag assertions of plugin_api.h run when this file compiles as C++ (handoff_plugin.c
// and handoff_host.c compile it as C). What is left to check at run time is the head rule.
#include <gtest/gtest.h>

#include "plugin_api/plugin_api.h"

TEST(PluginApi, HeadValueWithBits16To31ClearIsAFileHandle)
{
    struct Case {
        uintptr_t value;
        bool handle;
    };
    const Case cases[] = {
        {0x0, true},           {0x3, true},           {0x1234, true},
        {0xFFFF, true},        {0x10000, false},      {0x12340000, false},
        {0x80000000, false},   {0x7FFF00001234, true},  // only bits 16-31 decide
        {0x7FFF12345678, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LUMO_HEAD_IS_HANDLE(c.value), c.handle) << std::hex << c.value;
}
