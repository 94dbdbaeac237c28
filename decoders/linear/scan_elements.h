// Turning the samples of one scan line into element widths: alternating light
// and dark runs, element 0 being the light run at the start of the line.
#ifndef VELLUM_LINEAR_SCAN_ELEMENTS_H
#define VELLUM_LINEAR_SCAN_ELEMENTS_H

#include <stdint.h>

namespace vellum::linear {

inline constexpr int kWidthsBadArgument = -5;
inline constexpr int kWidthsNoEdge = -7;
inline constexpr int kWidthsNoMemory = -4;
inline constexpr int kLocalSegments = 20;

// For binarized lines (0 dark, 255 light). widths needs room for count entries.
int ProfileToWidthsBinary(const uint8_t* samples, int count, int32_t* widths,
                          int* elementCount, int* span);

// Thresholds from the range of the whole line. widths and scratch need room
// for count entries each.
int ProfileToWidthsGlobal(const uint8_t* samples, int count, int32_t* widths,
                          int* elementCount, int32_t* scratch);

// Thresholds from the range of 20 segments of the line. *segmentLength = -1
// makes it measure the segment ranges afresh (set it before each new line).
int ProfileToWidthsLocal(const uint8_t* samples, int count, int32_t* widths,
                         int* elementCount, int32_t* scratch, int* segmentLength,
                         int segmentRanges[kLocalSegments]);

// The same two without the sixteen-sample steps (the peak listing and the
// segment ranges one sample at a time): the forms the fast ones must equal.
int ProfileToWidthsGlobalPlain(const uint8_t* samples, int count, int32_t* widths,
                               int* elementCount, int32_t* scratch);
int ProfileToWidthsLocalPlain(const uint8_t* samples, int count, int32_t* widths,
                              int* elementCount, int32_t* scratch, int* segmentLength,
                              int segmentRanges[kLocalSegments]);

}  // namespace vellum::linear

#endif
