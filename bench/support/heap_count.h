// Heap accounting for benchmarks: the program that links heap_count.cpp
// routes malloc and its kin through a counter, so a benchmark can ask how
// far the heap in use rose above its level at the start of a call.
#pragma once

#include <cstddef>

namespace benchheap {

// Starts counting; the level in use now is the baseline.
void Start();
// Stops counting; returns the highest level reached above the baseline, in bytes.
long long Stop();

}  // namespace benchheap
