// Whether the vertical-edge map can make a segment at all: the segment
// stage keeps only regions (8-connected) whose box spans the least extent
// across or down, and on noise and texture no region comes near it. The
// test works on the map's rows as bits and floods only what it must: a
// region that spans minSpan rows crosses a whole band of (minSpan + 1) / 2
// rows from its top row to its bottom row, one that spans minSpan columns a
// strip of as many columns; the bands and strips are flooded from one side,
// and each region that reaches the other side is flooded whole and
// measured.
#ifndef VELLUM_LINEAR_LOCATE_REACH_H
#define VELLUM_LINEAR_LOCATE_REACH_H

#include <stddef.h>
#include <stdint.h>

namespace vellum::linear {

// Bit x % 64 of word x / 64 of row y is set where the map holds an edge
// pixel; rows are wordsPerRow words apart, the bits past the width clear.
struct EdgeBitRows {
    uint64_t* words = nullptr;
    int32_t width = 0, height = 0, wordsPerRow = 0;
};

// Rows of bits for a width x height map; false when memory runs out or a
// side is over 32767 pixels (the decoder's limit).
bool EdgeBitRowsAllocate(EdgeBitRows* rows, int32_t width, int32_t height);
void EdgeBitRowsFree(EdgeBitRows* rows);

// The map's bytes (rowStep apart, non-zero = edge pixel) as bits: the
// whole map, one row of it (width bytes), or a row known to be clear.
void EdgeBitRowsFromMap(const uint8_t* map, size_t rowStep, EdgeBitRows* rows);
void EdgeBitRowFromBytes(const uint8_t* row, int32_t y, EdgeBitRows* rows);
void EdgeBitRowClear(int32_t y, EdgeBitRows* rows);

// Brings the map's bytes (rowStep apart) in line with the bits: rows
// whose bits are all clear are cleared whole (their bytes need not have
// been written), and with clearLone the pixels without a neighbour are
// cleared (in maps whose rows hold no two neighbours: a pixel whose rows
// above and below hold none of x - 1 .. x + 1). The bits keep them: a lone
// pixel spans nothing.
void EdgeBitRowsSettleMap(const EdgeBitRows& bits, bool clearLone, uint8_t* map, size_t rowStep);

// False only when no region of the map spans minSpan pixels across
// (maxX - minX) or down (maxY - minY). True where one may: also for
// minSpan below 3, for maps with two edge pixels side by side in a row (a
// vertical-edge map holds row maxima, never two neighbours), when memory
// runs out and on maps whose regions wind too much to be flooded cheaply.
bool EdgeMapMayHoldSpan(const EdgeBitRows& rows, int32_t minSpan);

}  // namespace vellum::linear

#endif
