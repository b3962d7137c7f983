// The ten exports of an archive plug-in. Compiled into each plug-in with LUMO_ARCHIVE_HOOK naming
// the function that returns that plug-in's FormatHook; the framework never lets an exception out.
#include <type_traits>

#include "plugins/archive_framework/archive_framework.h"

#ifndef LUMO_ARCHIVE_HOOK
#error "LUMO_ARCHIVE_HOOK must name the plug-in's hook function"
#endif

namespace lumo::archive {
const FormatHook& LUMO_ARCHIVE_HOOK();
}

namespace {
const lumo::archive::FormatHook& Hook()
{
    return lumo::archive::LUMO_ARCHIVE_HOOK();
}
} // namespace

SPH_EXPORT int GetPluginInfo(int infoIndex, char* text, int textCapacity)
{
    return lumo::archive::GetPluginInfo(Hook(), infoIndex, text, textCapacity);
}

SPH_EXPORT int GetPluginInfoW(int infoIndex, char16_t* text, int textCapacity)
{
    return lumo::archive::GetPluginInfoW(Hook(), infoIndex, text, textCapacity);
}

// The file name never decides: only the bytes do.
SPH_EXPORT int IsSupported(const char* /*fileName*/, void* head)
{
    return lumo::archive::IsSupported(Hook(), head);
}

SPH_EXPORT int IsSupportedW(const char16_t* /*fileName*/, void* head)
{
    return lumo::archive::IsSupported(Hook(), head);
}

SPH_EXPORT int GetArchiveInfo(const char* archive, intptr_t offset, unsigned int flags, HLOCAL* listHandle)
{
    return lumo::archive::GetArchiveInfo(Hook(), archive, offset, flags, listHandle);
}

SPH_EXPORT int GetArchiveInfoW(const char16_t* archive, intptr_t offset, unsigned int flags,
                               HLOCAL* listHandle)
{
    return lumo::archive::GetArchiveInfoW(Hook(), archive, offset, flags, listHandle);
}

SPH_EXPORT int GetFileInfo(const char* archive, intptr_t offset, const char* memberName, unsigned int flags,
                           ArchiveEntryInfo* entry)
{
    return lumo::archive::GetFileInfo(Hook(), archive, offset, memberName, flags, entry);
}

SPH_EXPORT int GetFileInfoW(const char16_t* archive, intptr_t offset, const char16_t* memberName,
                            unsigned int flags, ArchiveEntryInfoW* entry)
{
    return lumo::archive::GetFileInfoW(Hook(), archive, offset, memberName, flags, entry);
}

// The progress callback is accepted and never called.
SPH_EXPORT int GetFile(const char* archive, intptr_t entryPosition, void* destination, unsigned int flags,
                       ProgressCallback /*progress*/, intptr_t /*progressData*/)
{
    return lumo::archive::GetFile(Hook(), archive, entryPosition, destination, flags);
}

SPH_EXPORT int GetFileW(const char16_t* archive, intptr_t entryPosition, void* destination,
                        unsigned int flags, ProgressCallback /*progress*/, intptr_t /*progressData*/)
{
    return lumo::archive::GetFileW(Hook(), archive, entryPosition, destination, flags);
}

// Type checks against the contract: a changed signature fails to compile here, not in a host.
static_assert(std::is_same_v<decltype(&GetPluginInfo), GetPluginInfoFn>);
static_assert(std::is_same_v<decltype(&GetPluginInfoW), GetPluginInfoWFn>);
static_assert(std::is_same_v<decltype(&IsSupported), IsSupportedFn>);
static_assert(std::is_same_v<decltype(&IsSupportedW), IsSupportedWFn>);
static_assert(std::is_same_v<decltype(&GetArchiveInfo), GetArchiveInfoFn>);
static_assert(std::is_same_v<decltype(&GetArchiveInfoW), GetArchiveInfoWFn>);
static_assert(std::is_same_v<decltype(&GetFileInfo), GetFileInfoFn>);
static_assert(std::is_same_v<decltype(&GetFileInfoW), GetFileInfoWFn>);
static_assert(std::is_same_v<decltype(&GetFile), GetFileFn>);
static_assert(std::is_same_v<decltype(&GetFileW), GetFileWFn>);
