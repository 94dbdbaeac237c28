// Following the alignment pattern of symbols of version 4 and above to find
// the control grid of the module sampling.
#ifndef VELLUM_HANXIN_ALIGNMENT_TRACE_H
#define VELLUM_HANXIN_ALIGNMENT_TRACE_H

#include <vector>

#include "decoders/hanxin/corner_hypotheses.h"
#include "decoders/hanxin/module_sampling.h"
#include "decoders/hanxin/version_table.h"

namespace hx {

// Builds the (m + 1) x (m + 1) cells of the symbol from its traced control
// grid; false when no tracing origin succeeds.
bool BuildTracedCells(const BinaryImage& img, const HxCandidate& c, const HxVersionInfo& info,
                      std::vector<HxCell>& cells);

}  // namespace hx

#endif
