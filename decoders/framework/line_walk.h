// One Bresenham walk from a start point towards an end point, a point at a
// time; it may continue past the end in the same direction. The walk of
// TraceLinePoints and SampleAlongLine, for loops that stop early.
#ifndef VELLUM_LINE_WALK_H
#define VELLUM_LINE_WALK_H

#include <cstdint>

#include "decoders/framework/geometry.h"

struct LineWalk {
    int64_t x, y;
    int64_t stepX, stepY;
    int64_t major, minor;
    int64_t error;
    bool xMajor;

    LineWalk(Point from, Point to) : x(from.x), y(from.y) {
        const int64_t dx = static_cast<int64_t>(to.x) - from.x;
        const int64_t dy = static_cast<int64_t>(to.y) - from.y;
        stepX = dx < 0 ? -1 : 1;
        stepY = dy < 0 ? -1 : 1;
        const int64_t adx = dx < 0 ? -dx : dx;
        const int64_t ady = dy < 0 ? -dy : dy;
        xMajor = adx >= ady;
        major = xMajor ? adx : ady;
        minor = xMajor ? ady : adx;
        error = 2 * minor - major;
    }

    int64_t Length() const { return major + 1; }  // points from start to end

    void Advance() {
        if (major == 0) return;  // a walk from a point to itself stays put
        if (error >= 0) {
            if (xMajor) y += stepY; else x += stepX;
            error -= 2 * major;
        }
        error += 2 * minor;
        if (xMajor) x += stepX; else y += stepY;
    }
};

#endif
