/* Growable containers of fixed-size elements used by every decoder.
 * Both start with room for 50 elements and double when full. Memory comes
 * from malloc unless a test installs another allocator. */
#ifndef VELLUM_CONTAINERS_H
#define VELLUM_CONTAINERS_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CONTAINER_INITIAL_CAPACITY 50

typedef struct DynArray {
    void* data;
    int32_t elementSize; /* bytes */
    int32_t count;
    int32_t capacity; /* elements */
} DynArray;

typedef struct PointStack {
    void* data;
    int32_t elementSize; /* bytes */
    int32_t top;         /* index of the top element, -1 when empty */
    int32_t capacity;    /* elements */
} PointStack;

bool DynArrayInit(DynArray* array, int32_t elementSize);
/* Copies the element in at the end; false (array unchanged) when a full array
 * cannot grow. */
bool DynArrayPush(DynArray* array, const void* element);
void DynArrayClear(DynArray* array);
void DynArrayFree(DynArray* array);

static inline void* DynArrayAt(const DynArray* array, int32_t index) {
    return (char*)array->data + (size_t)index * (size_t)array->elementSize;
}

bool PointStackInit(PointStack* stack, int32_t elementSize);
bool PointStackPush(PointStack* stack, const void* element);
/* Copies the top element out (out may be null) and removes it; false when
 * empty. */
bool PointStackPop(PointStack* stack, void* out);
void PointStackFree(PointStack* stack);

/* Allocation seam for tests: installs the function that the containers and
 * the other primitives needing scratch memory (tile threshold map, linear
 * system) take their blocks from; null restores malloc. Blocks are released
 * with free. */
typedef void* (*ContainerAllocFn)(size_t bytes);
void ContainerSetAllocator(ContainerAllocFn fn);
void* ContainerAllocate(size_t bytes);

#ifdef __cplusplus
}
#endif

#endif
