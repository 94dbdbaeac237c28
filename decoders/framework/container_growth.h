/* Growth step shared by DynArray and PointStack. */
#ifndef VELLUM_CONTAINER_GROWTH_H
#define VELLUM_CONTAINER_GROWTH_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Allocates capacity elements of elementSize bytes; null on failure or when
 * the size does not fit. */
void* ContainerAllocateElements(int32_t capacity, int32_t elementSize);
/* Moves the used elements of *data into a block of twice *capacity; on failure
 * returns false and leaves both untouched. */
bool ContainerDouble(void** data, int32_t* capacity, int32_t used, int32_t elementSize);

#ifdef __cplusplus
}
#endif

#endif
