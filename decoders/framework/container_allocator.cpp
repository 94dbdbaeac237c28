// The allocation seam of the containers.
#include "decoders/framework/containers.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<ContainerAllocFn> g_allocator{nullptr};
}

void ContainerSetAllocator(ContainerAllocFn fn) { g_allocator.store(fn); }

void* ContainerAllocate(size_t bytes) {
    // Loaded once, so the null test and the call see the same function even if another thread
    // installs a new one.
    const ContainerAllocFn fn = g_allocator.load();
    return fn ? fn(bytes) : std::malloc(bytes);
}
