// Reading one character from a run of element widths: the widths are rounded
// to whole modules in up to five ways and the best pattern that the
// symbology's lookup accepts wins.
#ifndef VELLUM_LINEAR_CHARACTER_MATCH_H
#define VELLUM_LINEAR_CHARACTER_MATCH_H

#include <stdint.h>

#include "decoders/linear/symbology.h"

namespace vellum::linear {

// The largest pattern: the Interleaved 2 of 5 start with its first pair.
inline constexpr int kMaxPatternElements = 16;

// Returns the character value (>= 0) or -1. Direction 1 reads the widths in
// array order, any other value in reverse. outWidth (may be null) receives the
// width of one character in pixels, only on success.
int MatchCharacter(const int32_t* widths, int32_t* outWidth, const PatternDescriptor* pattern,
                   int kind, int direction);

// 0 when no two neighbouring elements are ordered one way in modules and the
// other way in the scaled widths, else -1.
int CheckWidthOrder(const int* modules, const int64_t* scaledWidths, int n);

// Elements and modules covered by a read of the given kind.
int PatternElements(const PatternDescriptor* pattern, int kind);
int PatternModules(const PatternDescriptor* pattern, int kind);

}  // namespace vellum::linear

#endif
