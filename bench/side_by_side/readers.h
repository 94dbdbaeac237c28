// The two readers of the side-by-side benchmark, each behind one call that
// decodes a grey frame and says what it read.
#pragma once

#include <string>
#include <vector>

#include "bench/side_by_side/frame_sets.h"

namespace sbs {

struct ReadOutcome {
    bool found = false;
    std::string text;     // the first text read (bytes as the reader gives them)
    int status = 0;       // ours: the last module's status
    // Corners of what the comparator read (pixel coordinates), when it gives them.
    std::vector<int> corners;
};

// kLinear, kHanXin: that one of our modules alone (their side stays all formats).
enum class Formats { kQr, kAll, kLinear, kHanXin };

// Our modules through their contract, as the frame pipeline runs them: a handle
// per frame, a private copy of the pixels per module (decode may rewrite
// them). kAll runs linear, QR, Han Xin (and Data Matrix when present) in the
// pipeline's order and stops at the first text.
ReadOutcome ReadOurs(const Frame& frame, Formats formats, std::vector<uint8_t>* scratch);

// The comparator library (ZXing-cpp, through its public ReadBarcode call) with
// QR only or all its formats; no rotation or downscaling.
ReadOutcome ReadTheirs(const Frame& frame, Formats formats);

}  // namespace sbs
