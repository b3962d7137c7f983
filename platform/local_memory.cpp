// Local-memory blocks shared by the viewer and every plug-in. One registry in this shared object
// knows every live block, so a handle from any module can be checked before it is used: a null,
// unknown or already freed handle is refused instead of corrupting the heap.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "plugin_api/plugin_api.h"

namespace {

struct Block {
    void* data;
    size_t size;
    unsigned lockCount;
};

struct Registry {
    std::mutex mutex;
    std::unordered_map<uintptr_t, Block> blocks;
    // Moveable handles are odd numbers, so they can never equal a fixed block's address (which
    // malloc aligns), and they are never reused, so a stale handle stays recognisably dead.
    uintptr_t nextMoveable = 0x10001;
};

Registry& TheRegistry()
{
    // Never destroyed: plug-ins may free blocks while the process is shutting down.
    static Registry* registry = new Registry;
    return *registry;
}

}  // namespace

extern "C" {

HLOCAL LocalAlloc(unsigned int flags, size_t bytes)
{
    if (bytes > static_cast<size_t>(PTRDIFF_MAX))
        return nullptr;  // no object can be that large
    // A zero-byte request still gets a distinct block, as callers compare handles.
    void* data = (flags & LMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
    if (!data)
        return nullptr;
    Registry& registry = TheRegistry();
    try {
        std::lock_guard lock(registry.mutex);
        uintptr_t handle = reinterpret_cast<uintptr_t>(data);
        if (flags & LMEM_MOVEABLE) {
            handle = registry.nextMoveable;
            registry.nextMoveable += 2;
        }
        registry.blocks.emplace(handle, Block{data, bytes, 0});
        return reinterpret_cast<HLOCAL>(handle);
    } catch (...) {  // the map could not grow
        std::free(data);
        return nullptr;
    }
}

void* LocalLock(HLOCAL handle)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.blocks.find(reinterpret_cast<uintptr_t>(handle));
    if (it == registry.blocks.end())
        return nullptr;
    ++it->second.lockCount;
    return it->second.data;
}

int LocalUnlock(HLOCAL handle)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.blocks.find(reinterpret_cast<uintptr_t>(handle));
    if (it == registry.blocks.end() || it->second.lockCount == 0)
        return 0;
    return --it->second.lockCount != 0;
}

HLOCAL LocalFree(HLOCAL handle)
{
    Registry& registry = TheRegistry();
    void* data = nullptr;
    {
        std::lock_guard lock(registry.mutex);
        auto it = registry.blocks.find(reinterpret_cast<uintptr_t>(handle));
        if (it == registry.blocks.end())
            return handle;
        data = it->second.data;
        registry.blocks.erase(it);
    }
    std::free(data);
    return nullptr;
}

size_t LocalSize(HLOCAL handle)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.blocks.find(reinterpret_cast<uintptr_t>(handle));
    return it == registry.blocks.end() ? 0 : it->second.size;
}

}  // extern "C"
