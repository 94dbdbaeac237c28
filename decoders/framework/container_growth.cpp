/*
 * Allocates element blocks with checked sizes and doubles a block by allocating, copying the used
 * part and freeing the old one.
 */
#include "decoders/framework/container_growth.h"

#include <cstdlib>
#include <cstring>

#include "decoders/framework/containers.h"

void* ContainerAllocateElements(int32_t capacity, int32_t elementSize) {
    if (capacity <= 0 || elementSize <= 0) return nullptr;
    // Two positive 32-bit factors cannot overflow 64 bits, so the check below sees the true size.
    const uint64_t bytes = static_cast<uint64_t>(capacity) * static_cast<uint64_t>(elementSize);
    if (bytes > static_cast<uint64_t>(PTRDIFF_MAX)) return nullptr;
    return ContainerAllocate(static_cast<size_t>(bytes));
}

bool ContainerDouble(void** data, int32_t* capacity, int32_t used, int32_t elementSize) {
    if (*capacity > INT32_MAX / 2) return false;
    // A capacity of 0 stays 0, which the allocation refuses, so the call fails.
    const int32_t grown = *capacity * 2;
    void* block = ContainerAllocateElements(grown, elementSize);
    if (!block) return false;
    if (used > 0) {
        std::memcpy(block, *data, static_cast<size_t>(used) * static_cast<size_t>(elementSize));
    }
    std::free(*data);
    *data = block;
    *capacity = grown;
    return true;
}
