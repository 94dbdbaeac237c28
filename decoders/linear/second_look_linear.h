// The second look of the linear module: what the decode call tries where the
// first path (locate, guards, pairing, voting on the grey and the binarized
// image) read nothing. Switched by DecoderSecondLookEnabled().
#ifndef VELLUM_LINEAR_SECOND_LOOK_LINEAR_H
#define VELLUM_LINEAR_SECOND_LOOK_LINEAR_H

#include <stdint.h>

#include "decoders/framework/module_contract.h"
#include "decoders/linear/linear_work.h"
#include "decoders/linear/second_look_lines.h"

namespace vellum::linear {

// The first path over one image: locate, then the grey and the binarized
// pass (the image is binarized in place before the second). When
// keepOriginal is given, a copy of the image as it came is made there before
// it is binarized (malloc-owned; null when no second pass ran). Returns the
// last status; *read is the pair read, or null.
int32_t ReadByPasses(uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                     const LinearParams& block, LinearWork& work, uint8_t** keepOriginal,
                     CandidatePair** read);

// The result record of a text (consumed), with the UPC-A reporting rule.
int32_t MakeResult(int32_t code, uint8_t* text, int32_t length, const LinearParams& block,
                   ImageRecord* image, DecodeResult** result);

// The second look over the image as it came (not changed), after the first
// path ended with firstStatus. 0 with *out set, 1 when it found nothing, -4
// when memory runs out.
int32_t LinearSecondLook(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                         const LinearParams& block, int32_t firstStatus, AgreedText* out);

}  // namespace vellum::linear

#endif
