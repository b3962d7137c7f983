/* A host written against plugin_api.h alone: it loads a plug-in, takes over the blocks the
 * plug-in allocated, reads them and frees them. Exit status 0 only when every step holds. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "plugin_api/plugin_api.h"

/* CHECK adds to this and carries on, so one run can report several failures; main turns the count
   into the exit status. */
static int failures = 0;
#define CHECK(cond)                                                         \
    do {                                                                    \
        if (!(cond)) {                                                      \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                     \
        }                                                                   \
    } while (0)

static int Continue(int progress, int total, intptr_t data)
{
    (void)progress;
    (void)total;
    (void)data;
    return 0;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: handoff_host PLUGIN\n");
        return 2;
    }
    /* RTLD_NOW resolves the plug-in's undefined functions at load, so a missing one fails here and
       not in the middle of a check. */
    void *module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    GetPluginInfoFn info = (GetPluginInfoFn)dlsym(module, "GetPluginInfo");
    IsSupportedFn supported = (IsSupportedFn)dlsym(module, "IsSupported");
    GetArchiveInfoFn list = (GetArchiveInfoFn)dlsym(module, "GetArchiveInfo");
    GetFileFn get = (GetFileFn)dlsym(module, "GetFile");
    CHECK(info && supported && list && get);
    /* With an export missing, the later steps would call through a null pointer. */
    if (failures)
        return 1;

    char type[PLUGIN_TYPE_CAPACITY] = {0};
    CHECK(info(0, type, PLUGIN_TYPE_CAPACITY) == 4);
    CHECK(memcmp(type, PLUGIN_TYPE_ARCHIVE, PLUGIN_TYPE_CAPACITY) == 0);

    static char head[PLUGIN_HEAD_SIZE] = "TEST";
    /* The macro judges by bits 16-31 of the address alone, so the buffer must not lie where those
       bits are all zero. */
    CHECK(!LUMO_HEAD_IS_HANDLE(head));
    CHECK(supported("x.test", head) == 1);

    HLOCAL listHandle = NULL;
    CHECK(list("x.test", 0, InputFile, &listHandle) == ResultOk);
    /* One member plus the terminator record. */
    CHECK(LocalSize(listHandle) == 2 * sizeof(ArchiveEntryInfo));
    const ArchiveEntryInfo *entries = (const ArchiveEntryInfo *)LocalLock(listHandle);
    CHECK(entries != NULL);
    if (entries) {
        CHECK(strcmp(entries[0].fileName, "member.bin") == 0);
        CHECK(entries[1].method[0] == 0); /* the terminator, zero-filled by LHND */
        HLOCAL data = NULL;
        CHECK(get("x.test", (intptr_t)entries[0].position, &data, InputFile | OutputMemory, Continue, 0) == ResultOk);
        /* 12 bytes: the size leaves out the text's terminating zero, and the block must be exactly
           that large. */
        CHECK(LocalSize(data) == entries[0].originalSize);
        const char *bytes = (const char *)LocalLock(data);
        CHECK(bytes && memcmp(bytes, "member bytes", 12) == 0);
        /* The single lock is given back, so the count drops to 0; LocalFree then answers NULL for
           success. */
        CHECK(LocalUnlock(data) == 0);
        CHECK(LocalFree(data) == NULL);
        /* Freed: every later use is refused instead of touching memory. */
        CHECK(LocalLock(data) == NULL);
        CHECK(LocalSize(data) == 0);
        /* A failed LocalFree returns the handle it was given. */
        CHECK(LocalFree(data) == data);
    }
    CHECK(LocalUnlock(listHandle) == 0);
    CHECK(LocalFree(listHandle) == NULL);

    /* A marker that is neither null nor a block from the plug-in, so that a write to it shows,
       even a null. */
    HLOCAL refused = (HLOCAL)1;
    CHECK(get("x.test", 8, &refused, OutputMemory, Continue, 0) == ResultUnsupported);
    CHECK(refused == (HLOCAL)1); /* failure hands nothing over */

    dlclose(module);
    if (failures == 0)
        printf("handoff: all checks passed\n");
    return failures ? 1 : 0;
}
