// Test allocator for the containers: fails every allocation from the n-th on.
#ifndef VELLUM_TESTS_FRAMEWORK_ALLOC_FAILURE_H
#define VELLUM_TESTS_FRAMEWORK_ALLOC_FAILURE_H

#include <cstdlib>

#include "decoders/framework/containers.h"

class FailingAllocator {
public:
    // Allocations number 0 .. okCount-1 succeed, later ones fail.
    explicit FailingAllocator(int okCount) {
        remaining_ = okCount;
        calls_ = 0;
        ContainerSetAllocator(&Allocate);
    }
    ~FailingAllocator() { ContainerSetAllocator(nullptr); }
    FailingAllocator(const FailingAllocator&) = delete;
    FailingAllocator& operator=(const FailingAllocator&) = delete;
    static int Calls() { return calls_; }

private:
    static void* Allocate(size_t bytes) {
        ++calls_;
        if (remaining_ <= 0) return nullptr;
        --remaining_;
        return std::malloc(bytes);
    }
    static inline int remaining_ = 0;
    static inline int calls_ = 0;
};

#endif
