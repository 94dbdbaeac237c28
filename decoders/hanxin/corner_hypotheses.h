// Corner hypotheses: assignments of finder-core centres to the corners of
// one symbol, with the symbol's outer edges measured next to them.
#ifndef VELLUM_HANXIN_CORNER_HYPOTHESES_H
#define VELLUM_HANXIN_CORNER_HYPOTHESES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoders/framework/geometry.h"

namespace hx {

struct BinaryImage {
    const uint8_t* pixels;  // 0 dark, 255 light
    int width, height, stride;
    bool Inside(Point p) const { return p.x >= 0 && p.y >= 0 && p.x < width && p.y < height; }
    uint8_t At(Point p) const {
        return pixels[static_cast<std::size_t>(p.y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(p.x)];
    }
};

struct HxEdge {
    Point a{-1, -1};
    Point b{-1, -1};
    bool Measured() const { return !(a.x == -1 && a.y == -1 && b.x == -1 && b.y == -1); }
};

struct HxCandidate {
    Point tl{-1, -1};
    Point tr{-1, -1};
    Point br{-1, -1};
    Point bl{-1, -1};
    HxEdge topEdge;     // outer end of TL's ray, outer end of TR's ray
    HxEdge rightEdge;   // outer end of TR's ray, outer end of BR's ray
    HxEdge bottomEdge;  // outer end of BR's ray, outer end of BL's core run
    HxEdge leftEdge;    // outer end of BL's core run, outer end of TL's ray
    double moduleV = -1.0;
    double moduleH = -1.0;
};

constexpr Point kNoPoint{-1, -1};

// The dark run through centre along (to - from): its length, or -2.
int MeasureDarkRun(const BinaryImage& img, Point centre, Point from, Point to, Point* innerEnd, Point* outerEnd);

// The 3:1:1:1:1 test from the core at centre outwards along (to - from);
// 0 or -2.
int MeasureFinderRay(const BinaryImage& img, Point centre, Point from, Point to, Point* innerEnd,
                     Point* outerEnd, double* module);

// 1 when the ray at centre pointing away from other fails, else 0.
int FinderRayFails(const BinaryImage& img, Point centre, Point other);

int MeasureNormalEdge(const BinaryImage& img, Point a, Point b, HxEdge* edge, double* module);
int MeasureBottomEdge(const BinaryImage& img, Point br, Point bl, HxEdge* edge, double* module);
int MeasureLeftEdge(const BinaryImage& img, Point bl, Point tl, HxEdge* edge, double* module);

// Builds the hypotheses of the points (points on light pixels are dropped)
// in the order they are to be tried; returns their number.
int BuildHypotheses(const BinaryImage& img, std::vector<Point> points, std::vector<HxCandidate>& out);

}  // namespace hx

#endif
