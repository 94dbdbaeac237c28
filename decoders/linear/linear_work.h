// Work buffers of one linear decode call, sized from width + height.
#ifndef VELLUM_LINEAR_WORK_H
#define VELLUM_LINEAR_WORK_H

#include <stdint.h>

#include "decoders/framework/containers.h"
#include "decoders/linear/guard_search.h"
#include "decoders/linear/scan_vote.h"

namespace vellum::linear {

struct LinearWork {
    GuardScratch guard{};
    VoteScratch vote{};
    DynArray pairs[2]{};
    DynArray hits[4]{};
    DynArray lines[4]{};

    // False when memory runs out (everything taken so far is released).
    bool Allocate(int32_t width, int32_t height);
    void ClearLists();
    void Release();
};

}  // namespace vellum::linear

#endif
