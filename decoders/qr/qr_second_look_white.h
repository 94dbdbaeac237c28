// The paper-white look of the second look: for artistic symbols whose dark
// modules are outlines filled with a mid-grey picture, which the histogram
// split cuts in two. Everything clearly darker than the paper's own white
// counts as print; the finder search runs over that binarization, and its
// candidates are sampled in it.
#ifndef VELLUM_QR_SECOND_LOOK_WHITE_H
#define VELLUM_QR_SECOND_LOOK_WHITE_H

#include "decoders/qr/qr_second_look.h"

#include <cstdint>

namespace vellum::qr {

// The level just under the paper white (dark is grey < level), or -1 when the
// frame shows no such print: a light peak holding a good part of the frame,
// a dark class, and a share of mid greys between the histogram split and the
// white that the split would call light. Reads a quarter of the pixels.
int PaperWhiteLevel(const uint8_t* grey, int width, int height, int stride);

// The grey counts PaperWhiteLevel splits: every other pixel of every other
// row, the rows' samples offset by one pixel in turn.
void PaperWhiteSamples(const uint8_t* grey, int width, int height, int stride, int64_t hist[256]);

// Whether PaperWhiteSamples counts into two tables four samples at a time
// instead of one sample at a time (the same counts): on by default, off only
// for tests that compare the two forms.
void SetPaperWhiteShortcuts(bool on);

// The look itself, for a frame the other looks did not read. 1 and *out when
// a symbol was read, 0 when not (also when the frame shows no paper white or
// too few finder-like rows in it), -4. matrix: kMatrixBytes.
int ReadPaperWhite(const uint8_t* grey, int width, int height, int stride, uint8_t* matrix, SecondLookRead* out);

}  // namespace vellum::qr

#endif
