// Finder patterns found by their nesting instead of their run proportions: a
// dark stone whose only neighbour is a light ring, which is enclosed by a
// dark ring. The nesting survives any perspective, shear and rotation, where
// the 1:1:3:1:1 runs along rows and columns do not. Each pattern comes with
// the corners of its stone and of the square inside its dark ring, which
// place it in the symbol's module grid.
#ifndef VELLUM_QR_NESTED_FINDER_H
#define VELLUM_QR_NESTED_FINDER_H

#include <cstdint>

namespace vellum::qr {

struct Corner {
    double x, y;  // pixel-index coordinates (pixel centres are whole numbers)
};

struct NestedFinder {
    double cx, cy;     // centre of the stone
    double side;       // square root of the ring's inner area, in pixels
    Corner inner[4];   // the stone's corners (module square 2..5), in turning order
    Corner outer[4];   // the light ring's outer corners (module square 1..6), same order
    int darkGrey;      // mean grey of the stone
    int lightGrey;     // mean grey of the light ring
};

constexpr int kMaxNestedFinders = 12;

// Labels the binarized image (0 dark, 255 light; dark regions 8-connected,
// light ones 4-connected) and writes up to `capacity` nested finder
// patterns, the largest first; returns how many (none for a binarization
// with more than one run of pixels per four pixels: texture or noise). grey
// supplies the patterns' grey levels.
int FindNestedFinders(const uint8_t* grey, const uint8_t* binarized, int width, int height, int stride,
                      NestedFinder* out, int capacity);

}  // namespace vellum::qr

#endif
