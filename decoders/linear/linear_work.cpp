// Allocation and release of the work buffers of one decode call.
#include "decoders/linear/linear_work.h"

#include <cstdlib>

namespace vellum::linear {

// Takes, empties and gives back the buffers that the stages of one decode call share. Allocate
// comes first and Release last; ClearLists runs between passes and leaves the scratch buffers in
// place. When Allocate fails it has already called Release, so the caller has nothing to undo.
bool LinearWork::Allocate(int32_t width, int32_t height) {
    size_t n = static_cast<size_t>(width) + static_cast<size_t>(height);
    // malloc(0) may return null, which would look like running out of memory for an empty image.
    if (n == 0) n = 1;
    guard.samples = static_cast<uint8_t*>(std::malloc(2 * n));
    guard.points = static_cast<Point*>(std::malloc(2 * n * sizeof(Point)));
    guard.widths = static_cast<int32_t*>(std::malloc(2 * n * sizeof(int32_t)));
    guard.edges = static_cast<int32_t*>(std::malloc(2 * n * sizeof(int32_t)));
    guard.left = static_cast<Point*>(std::malloc(n * sizeof(Point)));
    guard.middle = static_cast<Point*>(std::malloc(n * sizeof(Point)));
    guard.right = static_cast<Point*>(std::malloc(n * sizeof(Point)));
    guard.lineSamples = static_cast<uint8_t*>(std::malloc(n));
    guard.lastWidths = static_cast<int32_t*>(std::malloc(2 * n * sizeof(int32_t)));
    guard.lastSamples = static_cast<uint8_t*>(std::malloc(2 * n));
    // Borrowed, not owned: voting overwrites the guard search's samples, widths and edges, and
    // Release frees them through guard alone.
    vote.samples = guard.samples;
    vote.widths = guard.widths;
    vote.edges = guard.edges;
    bool ok = guard.samples && guard.points && guard.widths && guard.edges && guard.left &&
              guard.middle && guard.right && guard.lineSamples && guard.lastWidths &&
              guard.lastSamples;
    // The init call stands before && ok so that it runs even after a failure; Release goes over
    // all these arrays.
    for (DynArray& a : pairs) ok = DynArrayInit(&a, sizeof(CandidatePair)) && ok;
    for (DynArray& a : hits) ok = DynArrayInit(&a, sizeof(GuardHit)) && ok;
    for (DynArray& a : lines) ok = DynArrayInit(&a, sizeof(GuardLine)) && ok;
    if (!ok) Release();
    return ok;
}

void LinearWork::ClearLists() {
    for (DynArray& a : pairs) DynArrayClear(&a);
    for (DynArray& a : hits) DynArrayClear(&a);
    for (DynArray& a : lines) DynArrayClear(&a);
}

void LinearWork::Release() {
    std::free(guard.samples);
    std::free(guard.points);
    std::free(guard.widths);
    std::free(guard.edges);
    std::free(guard.left);
    std::free(guard.middle);
    std::free(guard.right);
    std::free(guard.lineSamples);
    std::free(guard.lastWidths);
    std::free(guard.lastSamples);
    // Nulls the freed pointers, so a second Release does no harm to them, and drops the borrowed
    // ones in vote.
    guard = GuardScratch{};
    vote = VoteScratch{};
    for (DynArray& a : pairs) DynArrayFree(&a);
    for (DynArray& a : hits) DynArrayFree(&a);
    for (DynArray& a : lines) DynArrayFree(&a);
}

}  // namespace vellum::linear
