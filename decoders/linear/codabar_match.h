// The Codabar character matcher: finds the wide bars and spaces by the gaps
// between the sorted widths instead of rounding to modules.
#ifndef VELLUM_LINEAR_CODABAR_MATCH_H
#define VELLUM_LINEAR_CODABAR_MATCH_H

#include <stdint.h>

#include "decoders/linear/symbology.h"

namespace vellum::linear {

// Returns the character (character code, or 'a'..'d' for the start/stop
// characters) or a negative value. outWidth receives the sum of the seven
// widths on success.
int MatchCodabarCharacter(const int32_t* widths, int32_t* outWidth,
                          const PatternDescriptor* pattern, int kind, int direction);

}  // namespace vellum::linear

#endif
