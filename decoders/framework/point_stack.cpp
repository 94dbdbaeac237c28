// Growable stack of fixed-size elements.
#include "decoders/framework/containers.h"

#include <cstdlib>
#include <cstring>

#include "decoders/framework/container_growth.h"

namespace {
// Widens both factors before multiplying, so the byte offset is not limited to 32 bits.
void* Slot(const PointStack* stack, int32_t index) {
    return static_cast<char*>(stack->data) +
           static_cast<size_t>(index) * static_cast<size_t>(stack->elementSize);
}
}  // namespace

bool PointStackInit(PointStack* stack, int32_t elementSize) {
    // The fields take an empty state before anything can fail, so after a failed start push and
    // pop refuse and PointStackFree has nothing to release. top is the index of the last element,
    // -1 when empty.
    if (!stack) return false;
    stack->data = nullptr;
    stack->elementSize = elementSize;
    stack->top = -1;
    stack->capacity = 0;
    if (elementSize <= 0) return false;
    stack->data = ContainerAllocateElements(CONTAINER_INITIAL_CAPACITY, elementSize);
    if (!stack->data) return false;
    stack->capacity = CONTAINER_INITIAL_CAPACITY;
    return true;
}

bool PointStackPush(PointStack* stack, const void* element) {
    if (!stack || !element || !stack->data || stack->elementSize <= 0) return false;
    const int32_t used = stack->top + 1;
    // Growth comes before top moves, so a failed push leaves the contents as they were, and before
    // Slot is called, because it may replace the data pointer.
    if (used >= stack->capacity &&
        !ContainerDouble(&stack->data, &stack->capacity, used, stack->elementSize)) {
        return false;
    }
    ++stack->top;
    std::memcpy(Slot(stack, stack->top), element, static_cast<size_t>(stack->elementSize));
    return true;
}

bool PointStackPop(PointStack* stack, void* out) {
    if (!stack || !stack->data || stack->top < 0) return false;
    // A null out simply discards the top element. The capacity is kept for later pushes.
    if (out) std::memcpy(out, Slot(stack, stack->top), static_cast<size_t>(stack->elementSize));
    --stack->top;
    return true;
}

void PointStackFree(PointStack* stack) {
    if (!stack) return;
    std::free(stack->data);
    // Cleared so that a second free is harmless and later pushes are refused until the stack is
    // initialised again.
    stack->data = nullptr;
    stack->top = -1;
    stack->capacity = 0;
}
