/* A minimal archive plug-in in plain C: one member whose bytes it hands over in a moveable block. */
#include <string.h>

#include "plugin_api/plugin_api.h"

/* 13 bytes with the terminating zero; the sizes below use sizeof kMember - 1, which is 12. */
static const char kMember[] = "member bytes";

SPH_EXPORT int GetPluginInfo(int infoIndex, char *text, int textCapacity)
{
    if (infoIndex != 0 || textCapacity <= 0)
        return 0;
    /* strncpy writes no terminator when it cuts the text, so the last byte is set separately. */
    strncpy(text, PLUGIN_TYPE_ARCHIVE, (size_t)textCapacity - 1);
    text[textCapacity - 1] = 0;
    return 4;
}

SPH_EXPORT int IsSupported(const char *fileName, void *head)
{
    (void)fileName;
    /* The handle test comes first, because memcmp would follow a handle as if it were an address. */
    return !LUMO_HEAD_IS_HANDLE(head) && memcmp(head, "TEST", 4) == 0;
}

SPH_EXPORT int GetArchiveInfo(const char *archive, intptr_t offset, unsigned int flags, HLOCAL *listHandle)
{
    (void)archive;
    (void)offset;
    if ((flags & InputMask) != InputFile)
        return ResultNotImplemented;
    /* LHND zero-fills both records, so the second keeps an empty method and ends the list. */
    HLOCAL list = LocalAlloc(LHND, 2 * sizeof(ArchiveEntryInfo));
    if (!list)
        return ResultNoMemory;
    ArchiveEntryInfo *entries = (ArchiveEntryInfo *)LocalLock(list);
    strcpy(entries[0].method, "raw");
    /* A token that GetFile compares with, not an offset into the archive. */
    entries[0].position = 7;
    entries[0].originalSize = entries[0].compressedSize = sizeof kMember - 1;
    strcpy(entries[0].fileName, "member.bin");
    LocalUnlock(list);
    *listHandle = list;
    return ResultOk;
}

SPH_EXPORT int GetFile(const char *archive, intptr_t entryPosition, void *destination, unsigned int flags,
                       ProgressCallback progress, intptr_t progressData)
{
    (void)archive;
    (void)progress;
    (void)progressData;
    if ((flags & OutputMask) != OutputMemory)
        return ResultNotImplemented;
    /* The refusals come before the write to destination, so a refused call leaves it as it was. */
    if (entryPosition != 7)
        return ResultUnsupported;
    HLOCAL block = LocalAlloc(LMEM_MOVEABLE, sizeof kMember - 1);
    if (!block)
        return ResultNoMemory;
    memcpy(LocalLock(block), kMember, sizeof kMember - 1);
    LocalUnlock(block);
    *(HLOCAL *)destination = block;
    return ResultOk;
}
