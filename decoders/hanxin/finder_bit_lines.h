// The finder scans on a binarized image packed as bits (1 dark, 0 light),
// 64 pixels to a word: run boundaries are found a word at a time, and only
// the runs next to a wide dark run are ever looked at.
#ifndef VELLUM_HANXIN_FINDER_BIT_LINES_H
#define VELLUM_HANXIN_FINDER_BIT_LINES_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hx {

// count lines of length pixels, words() words each; the bits past a line's
// end are light, and there is always at least one of them.
class BitLines {
public:
    // The rows of a binarized image (0 dark, anything else light).
    void PackRows(const uint8_t* source, int width, int height, int stride);
    // The columns of rows (rows.count() pixels long).
    void TransposeOf(const BitLines& rows);

    int count() const { return count_; }
    int length() const { return length_; }
    int words() const { return words_; }
    const uint64_t* line(int i) const { return bits_.data() + static_cast<size_t>(i) * static_cast<size_t>(words_); }

private:
    void Resize(int count, int length);
    std::vector<uint64_t> bits_;
    int count_ = 0, length_ = 0, words_ = 0;
};

// Three dark runs in a line, [s, e) each: the light runs lie between them.
struct RunWindow {
    int s0, e0, s1, e1, s2, e2;
};

// Hands test the windows of three consecutive dark runs that may hold a
// finder pattern, in the order of their last runs; test returns true when it
// marked a core, and then no window that shares a run with that one is
// handed on. A window is handed only when a dark run wider than 4 px at one
// end (the finder test needs a core that wide) has light and dark runs
// within the bounds its width sets for a ring run.
// scratch: space for words + 2 words.
template <typename Test>
void ScanBitLine(const uint64_t* line, int words, uint64_t* scratch, Test test);


}  // namespace hx

#include "decoders/hanxin/finder_bit_lines_inl.h"

#endif
