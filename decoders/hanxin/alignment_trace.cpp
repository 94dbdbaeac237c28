#include "decoders/hanxin/alignment_trace.h"

namespace hx {

bool BuildTracedCells(const BinaryImage& /*img*/, const HxCandidate& /*c*/, const HxVersionInfo& /*info*/,
                      std::vector<HxCell>& cells) {
    cells.clear();
    return false;
}

}  // namespace hx
