// Growable array of fixed-size elements.
#include "decoders/framework/containers.h"

#include <cstdlib>
#include <cstring>

#include "decoders/framework/container_growth.h"

// After a failure data is null and capacity 0 (unless array itself is null), so DynArrayPush
// refuses the array and DynArrayFree may still be called.
bool DynArrayInit(DynArray* array, int32_t elementSize) {
    if (!array) return false;
    array->data = nullptr;
    array->elementSize = elementSize;
    array->count = 0;
    array->capacity = 0;
    if (elementSize <= 0) return false;
    array->data = ContainerAllocateElements(CONTAINER_INITIAL_CAPACITY, elementSize);
    if (!array->data) return false;
    array->capacity = CONTAINER_INITIAL_CAPACITY;
    return true;
}

bool DynArrayPush(DynArray* array, const void* element) {
    if (!array || !element || !array->data || array->elementSize <= 0) return false;
    if (array->count >= array->capacity &&
        !ContainerDouble(&array->data, &array->capacity, array->count, array->elementSize)) {
        return false;
    }
    // The element must not lie in this array's own block: growing has freed the old block before
    // this copy reads it.
    std::memcpy(DynArrayAt(array, array->count), element, static_cast<size_t>(array->elementSize));
    ++array->count;
    return true;
}

void DynArrayClear(DynArray* array) {
    // The block and its capacity stay, so refilling up to that size allocates nothing.
    if (array) array->count = 0;
}

void DynArrayFree(DynArray* array) {
    if (!array) return;
    std::free(array->data);
    array->data = nullptr;
    array->count = 0;
    array->capacity = 0;
}
