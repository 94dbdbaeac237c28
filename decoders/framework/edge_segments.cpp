// Edge segment extraction: grouping edge pixels, fitting, straightness test,
// merging and joining.
#include "decoders/framework/edge_segments.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "decoders/framework/edge_region_boxes.h"
#include "decoders/framework/edge_region_fill.h"
#include "decoders/framework/edge_segment_starts.h"
#include "decoders/framework/image_ops.h"
#include "decoders/framework/line_fitting.h"

namespace {

Segment* Segments(DynArray* list) { return static_cast<Segment*>(list->data); }

int64_t Cross(int64_t ax, int64_t ay, int64_t bx, int64_t by) { return ax * by - ay * bx; }

// |cross| of P against the line A->B is below 2 * |AB|: P within 2 pixels.
bool NearLine(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t px, int32_t py) {
    const double len = std::sqrt(static_cast<double>(bx - ax) * (bx - ax) +
                                 static_cast<double>(by - ay) * (by - ay));
    const double cross = std::fabs(static_cast<double>(Cross(bx - ax, by - ay, px - ax, py - ay)));
    return cross < 2.0 * len;
}

void RemoveAt(DynArray* list, int32_t index) {
    Segment* s = Segments(list);
    s[index] = s[list->count - 1];
    --list->count;
}

// Whether every pixel of the region's box is an edge pixel (then they are
// all one region, this one: its points are the box's pixels).
bool SolidBox(const uint8_t* map, size_t rowStep, const EdgeRegionBox& r) {
    const size_t w = static_cast<size_t>(r.maxX - r.minX + 1);
    const uint8_t* row = map + static_cast<size_t>(r.seedY) * rowStep + r.minX;
    if (w == 1) {
        for (int32_t y = r.seedY; y <= r.maxY; ++y, row += rowStep)
            if (row[0] == 0) return false;
        return true;
    }
    if (w <= 4) {
        // Upright bars: boxes a few pixels wide and many rows tall, each
        // row's bytes tested in place (a library search per row costs more).
        for (int32_t y = r.seedY; y <= r.maxY; ++y, row += rowStep) {
            bool clear = false;
            for (size_t x = 0; x < w; ++x) clear |= row[x] == 0;
            if (clear) return false;
        }
        return true;
    }
    for (int32_t y = r.seedY; y <= r.maxY; ++y, row += rowStep)
        if (std::memchr(row, 0, w) != nullptr) return false;
    return true;
}

int64_t LengthSquared(const Segment& s) {
    const int64_t dx = s.x1 - s.x0;
    const int64_t dy = s.y1 - s.y0;
    return dx * dx + dy * dy;
}

}  // namespace

extern "C" {

int32_t GradientOctant(int32_t sx, int32_t sy) {
    if (sy >= 0 && sx >= sy) return 1;
    if (sx >= 0 && sx < sy) return 2;
    if (sx < 0 && -sx < sy) return 3;
    if (sy >= 0 && sx <= -sy) return 4;
    if (sy < 0 && sx <= sy) return 5;
    if (sy < sx && sx < 0) return 6;
    if (sy < 0 && sx >= 0 && sx < -sy) return 7;
    return 8;
}

int32_t SobelGradients(const uint8_t* image, int32_t width, int32_t height, int32_t stride,
                       int16_t* gx, int16_t* gy) {
    if (image == nullptr || gx == nullptr || gy == nullptr || width < 0 || height < 0)
        return EDGE_SEGMENTS_BAD_ARGUMENT;
    const size_t w = static_cast<size_t>(width);
    const size_t rowStep = static_cast<size_t>(stride > width ? stride : width);
    std::memset(gx, 0, sizeof(int16_t) * w * static_cast<size_t>(height));
    std::memset(gy, 0, sizeof(int16_t) * w * static_cast<size_t>(height));
    for (int32_t y = 1; y + 1 < height; ++y) {
        const uint8_t* up = image + static_cast<size_t>(y - 1) * rowStep;
        const uint8_t* mid = up + rowStep;
        const uint8_t* down = mid + rowStep;
        for (int32_t x = 1; x + 1 < width; ++x) {
            const int l = x - 1, r = x + 1;
            const int sx = 2 * (mid[l] - mid[r]) + up[l] + down[l] - up[r] - down[r];
            const int sy = 2 * (up[x] - down[x]) + up[l] + up[r] - down[l] - down[r];
            gx[static_cast<size_t>(y) * w + x] = static_cast<int16_t>(sx);
            gy[static_cast<size_t>(y) * w + x] = static_cast<int16_t>(sy);
        }
    }
    return EDGE_SEGMENTS_OK;
}

}  // extern "C"

namespace {

// Whether T continues S: T's start closer than the merge distance to S's
// end (checked by the caller), both on the line from S's start to T's end.
bool Continues(const Segment& S, const Segment& T) {
    return NearLine(S.x0, S.y0, T.x1, T.y1, S.x1, S.y1) &&
           NearLine(S.x0, S.y0, T.x1, T.y1, T.x0, T.y0);
}

// Lists shorter than this meet every pair: cheaper than sorting them.
constexpr int32_t kIndexedFrom = 32;

// Whether any segment continues another: only then does a merge pass
// change the list (a pass that merges nothing meets every pair once).
// True also for short lists and when memory for the index runs out.
bool AnyContinues(DynArray* list, int32_t distance) {
    const int32_t n = list->count;
    if (n < kIndexedFrom) return true;
    const Segment* s = Segments(list);
    EdgeSegmentStarts starts;
    if (!starts.Build(s, n)) return true;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t m = starts.Near(s, s[i].x1, s[i].y1, distance, i);
        for (int32_t k = 0; k < m; ++k)
            if (Continues(s[i], s[starts.found[k]])) return true;
    }
    return false;
}

}  // namespace

extern "C" {

int32_t MergeEdgeSegments(DynArray* list, int32_t distance) {
    if (list == nullptr || list->data == nullptr) return 0;
    const int64_t d2 = static_cast<int64_t>(distance) * distance;
    // Most lists have no pair to merge (bars far apart, texture): the
    // passes below would meet every pair to find that out.
    if (d2 == 0 || !AnyContinues(list, distance)) return list->count;
    bool changed = true;
    while (changed) {
        changed = false;
        for (int32_t i = 0; i < list->count; ++i) {
            int32_t k = 1;
            while (k < list->count) {
                Segment* s = Segments(list);
                const int32_t j = (i + k) % list->count;
                Segment& S = s[i];
                const Segment& T = s[j];
                const int64_t dx = T.x0 - S.x1;
                const int64_t dy = T.y0 - S.y1;
                if (dx * dx + dy * dy < d2 && Continues(S, T)) {
                    S.x1 = T.x1;
                    S.y1 = T.y1;
                    const int32_t last = list->count - 1;
                    RemoveAt(list, j);
                    if (i == last) i = j;
                    changed = true;
                    continue;
                }
                ++k;
            }
        }
    }
    return list->count;
}

int32_t JoinEdgeSegments(DynArray* list, int32_t distance) {
    if (list == nullptr || list->data == nullptr) return 0;
    if (distance <= 0) return list->count;
    const int64_t d2 = static_cast<int64_t>(distance) * distance;
    const int32_t n = list->count;
    // Each segment's end meets only the starts within the distance, in
    // list order (the order the joined segments are appended in); every
    // other pair would fail the distance test. Without memory for the
    // index (and on short lists) every pair is met.
    EdgeSegmentStarts starts;
    const bool indexed = n >= kIndexedFrom && starts.Build(Segments(list), n);
    for (int32_t i = 0; i < n; ++i) {
        const Segment end = Segments(list)[i];
        const int32_t m = indexed ? starts.Near(Segments(list), end.x1, end.y1, distance, i) : n;
        for (int32_t k = 0; k < m; ++k) {
            const int32_t j = indexed ? starts.found[k] : k;
            if (i == j) continue;
            const Segment S = Segments(list)[i];
            const Segment T = Segments(list)[j];
            const int64_t gx = T.x0 - S.x1;
            const int64_t gy = T.y0 - S.y1;
            if (gx * gx + gy * gy >= d2) continue;
            const int64_t sdx = S.x1 - S.x0, sdy = S.y1 - S.y0;
            const int64_t tdx = T.x1 - T.x0, tdy = T.y1 - T.y0;
            if (gx * sdx + gy * sdy <= 0) continue;
            if (sdx * tdx + sdy * tdy <= 0) continue;
            if (!Continues(S, T)) continue;
            const int64_t ldx = std::llabs(static_cast<long long>(T.x1 - S.x0));
            const int64_t ldy = std::llabs(static_cast<long long>(T.y1 - S.y0));
            if (3 * (std::llabs(sdx) + std::llabs(tdx)) < 2 * ldx) continue;
            if (3 * (std::llabs(sdy) + std::llabs(tdy)) < 2 * ldy) continue;
            const Segment joined = {S.x0, S.y0, T.x1, T.y1};
            if (!DynArrayPush(list, &joined)) return EDGE_SEGMENTS_NO_MEMORY;
        }
    }
    return list->count;
}

}  // extern "C"

namespace {

// The extraction proper; sumGradients(points, n, box, &sumX, &sumY) adds up
// the Sobel gradients of a region's points (box: their bounding box), or of
// every pixel of the box where points is null (a solid box).
template <typename SumGradients>
int32_t Extract(uint8_t* edgeMap, int32_t width, int32_t height, int32_t stride,
                const SumGradients& sumGradients, int32_t minLength, int32_t mergeDistance,
                int32_t joinDistance, int32_t minKeep, DynArray* out) {
    const int32_t before = out->count;
    const size_t rowStep = static_cast<size_t>(stride > width ? stride : width);
    DynArray points;
    if (!DynArrayInit(&points, sizeof(Point))) return EDGE_SEGMENTS_NO_MEMORY;
    EdgeRegionFill fill;
    fill.map = edgeMap;
    fill.width = width;
    fill.height = height;
    fill.rowStep = rowStep;
    // Regions are filled (their points listed) only where their box can
    // make a segment (the others are left out of the list as soon as they
    // are whole, and cleared with the whole map at the end).
    EdgeRegionBoxes regions;
    const auto release = [&] {
        EdgeRegionBoxesFree(&regions);
        EdgeRegionFillFree(&fill);
        DynArrayFree(&points);
    };
    if (!FindEdgeRegionBoxes(edgeMap, width, height, rowStep, minLength, &regions)) {
        release();
        return EDGE_SEGMENTS_NO_MEMORY;
    }
    for (int32_t c = 0; c < regions.count; ++c) {
        const EdgeRegionBox& region = regions.regions[c];
        // Boxes too small to make a segment were left out of the list.
        if (region.parent != c) continue;  // joined into an earlier region
        // A solid box is one region whose fill lists each of its pixels
        // once: its fit has a closed form, its farthest point from a line is
        // at a corner and its gradients are summed over the box, so it is
        // not filled (the map is cleared at the end). Boxes too large for
        // exact moments are filled.
        Box box{region.minX, region.seedY, region.maxX, region.maxY};
        int32_t spanX = box.maxX - box.minX;
        int32_t spanY = box.maxY - box.minY;
        Line boxLine;
        const bool closed = SolidBox(edgeMap, rowStep, region) &&
                            FitLineOfSolidBox(box.minX, box.minY, box.maxX, box.maxY,
                                              spanX > spanY ? 0 : 1, &boxLine) == 0;
        const Point* p = nullptr;
        int32_t np = 0;
        if (closed) {
            np = (spanX + 1) * (spanY + 1);
        } else {
            DynArrayClear(&points);
            const int32_t n = EdgeRegionFillRun(&fill, region.seedX, region.seedY, &points, &box);
            if (n < 0) {
                release();
                out->count = before;
                return EDGE_SEGMENTS_NO_MEMORY;
            }
            spanX = box.maxX - box.minX;
            spanY = box.maxY - box.minY;
            p = static_cast<const Point*>(points.data);
            np = points.count;
        }
        const auto fit = [&](int32_t xOnY, Line* line) {
            if (closed) {
                *line = boxLine;
                return true;
            }
            return FitLineLeastSquares(p, np, xOnY, line) == 0;
        };
        // The segment's ends; which one comes first (the edge's
        // polarity) is decided once it has proved straight, as the
        // straightness test does not depend on it.
        Line line;
        Segment seg;
        const bool flat = spanX > spanY;
        if (flat) {
            if (!fit(0, &line)) continue;
            const int32_t ya = LineYAtX(line.a, line.b, line.c, box.minX);
            const int32_t yb = LineYAtX(line.a, line.b, line.c, box.maxX);
            seg = {box.minX, ya, box.maxX, yb};
        } else {
            if (!fit(1, &line)) continue;
            const int32_t xa = LineXAtY(line.a, line.b, line.c, box.minY);
            const int32_t xb = LineXAtY(line.a, line.b, line.c, box.maxY);
            seg = {xa, box.minY, xb, box.maxY};
        }
        // Every point within t pixels of the segment's line.
        const int64_t L2 = LengthSquared(seg);
        const auto offset = [&seg](int32_t x, int32_t y) {
            return std::llabs(static_cast<long long>(
                static_cast<int64_t>(x) * (seg.y1 - seg.y0) +
                static_cast<int64_t>(y) * (seg.x0 - seg.x1) +
                static_cast<int64_t>(seg.y0) * seg.x1 - static_cast<int64_t>(seg.y1) * seg.x0));
        };
        int64_t E = 0;
        if (closed) {
            // The offset is affine in x and y: its largest magnitude over
            // the box is at a corner.
            const int32_t xs[2] = {box.minX, box.maxX};
            const int32_t ys[2] = {box.minY, box.maxY};
            for (const int32_t x : xs)
                for (const int32_t y : ys) {
                    const int64_t e = offset(x, y);
                    if (e > E) E = e;
                }
        } else {
            for (int32_t i = 0; i < np; ++i) {
                const int64_t e = offset(p[i].x, p[i].y);
                if (e > E) E = e;
            }
        }
        int64_t t = np / 20;
        if (t > 3) t = 3;
        if (static_cast<double>(E) * static_cast<double>(E) >
            static_cast<double>(t * t) * static_cast<double>(L2))
            continue;
        int64_t sumX = 0, sumY = 0;
        sumGradients(p, np, box, &sumX, &sumY);
        const auto clamp32 = [](int64_t v) {
            return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < -INT32_MAX ? -INT32_MAX : v);
        };
        const int32_t o = GradientOctant(clamp32(sumX), clamp32(sumY));
        const bool reversed = flat ? o <= 4 : (o == 4 || o == 5 || o == 6);
        if (reversed) seg = {seg.x1, seg.y1, seg.x0, seg.y0};
        if (!DynArrayPush(out, &seg)) {
            release();
            out->count = before;
            return EDGE_SEGMENTS_NO_MEMORY;
        }
    }
    release();
    for (int32_t y = 0; y < height; ++y)
        std::memset(edgeMap + static_cast<size_t>(y) * rowStep, 0, static_cast<size_t>(width));
    MergeEdgeSegments(out, mergeDistance);
    if (JoinEdgeSegments(out, joinDistance) < 0) {
        out->count = before;
        return EDGE_SEGMENTS_NO_MEMORY;
    }
    const int64_t keep2 = static_cast<int64_t>(minKeep) * minKeep;
    for (int32_t i = 0; i < out->count;) {
        if (LengthSquared(Segments(out)[i]) < keep2) RemoveAt(out, i);
        else ++i;
    }
    return out->count;
}

}  // namespace

extern "C" {

int32_t ExtractEdgeSegments(uint8_t* edgeMap, int32_t width, int32_t height, int32_t stride,
                            const int16_t* gx, const int16_t* gy, int32_t minLength,
                            int32_t mergeDistance, int32_t joinDistance, int32_t minKeep,
                            DynArray* out) {
    if (edgeMap == nullptr || gx == nullptr || gy == nullptr || out == nullptr ||
        out->data == nullptr || width < 0 || height < 0)
        return EDGE_SEGMENTS_BAD_ARGUMENT;
    const size_t w = static_cast<size_t>(width);
    const auto sum = [gx, gy, w](const Point* p, int32_t n, const Box& box, int64_t* sumX,
                                 int64_t* sumY) {
        if (p == nullptr) {
            for (int32_t y = box.minY; y <= box.maxY; ++y)
                for (int32_t x = box.minX; x <= box.maxX; ++x) {
                    const size_t i = static_cast<size_t>(y) * w + static_cast<size_t>(x);
                    *sumX += gx[i];
                    *sumY += gy[i];
                }
            return;
        }
        for (int32_t k = 0; k < n; ++k) {
            const size_t i = static_cast<size_t>(p[k].y) * w + static_cast<size_t>(p[k].x);
            *sumX += gx[i];
            *sumY += gy[i];
        }
    };
    return Extract(edgeMap, width, height, stride, sum, minLength, mergeDistance, joinDistance,
                   minKeep, out);
}

int32_t ExtractEdgeSegmentsOfImage(uint8_t* edgeMap, int32_t width, int32_t height,
                                   int32_t stride, const uint8_t* image, int32_t imageStride,
                                   int32_t minLength, int32_t mergeDistance,
                                   int32_t joinDistance, int32_t minKeep, DynArray* out) {
    if (edgeMap == nullptr || image == nullptr || out == nullptr || out->data == nullptr ||
        width < 0 || height < 0)
        return EDGE_SEGMENTS_BAD_ARGUMENT;
    const size_t rowStep = static_cast<size_t>(imageStride > width ? imageStride : width);
    const auto sobel = [image, rowStep](int32_t x, int32_t y, int64_t& sumX, int64_t& sumY) {
        const uint8_t* mid = image + static_cast<size_t>(y) * rowStep;
        const uint8_t* up = mid - rowStep;
        const uint8_t* down = mid + rowStep;
        const int l = x - 1, r = x + 1;
        sumX += 2 * (mid[l] - mid[r]) + up[l] + down[l] - up[r] - down[r];
        sumY += 2 * (up[x] - down[x]) + up[l] + up[r] - down[l] - down[r];
    };
    const auto sum = [sobel, image, rowStep, width, height](const Point* p, int32_t n,
                                                            const Box& box, int64_t* sumX,
                                                            int64_t* sumY) {
        int64_t sx = 0, sy = 0;
        // Border pixels have no gradient (as SobelGradients leaves them);
        // a region clear of the border needs no test per point.
        if (p == nullptr) {
            // A solid box: its pixels off the border. Across a row the x
            // differences of the Sobel sum telescope to the box's two sides,
            // down a column the y differences to its top and bottom.
            const int32_t x0 = box.minX >= 1 ? box.minX : 1;
            const int32_t y0 = box.minY >= 1 ? box.minY : 1;
            const int32_t x1 = box.maxX + 1 < width ? box.maxX : width - 2;
            const int32_t y1 = box.maxY + 1 < height ? box.maxY : height - 2;
            if (x0 <= x1 && y0 <= y1) {
                const auto at = [image, rowStep](int32_t x, int32_t y) -> int64_t {
                    return image[static_cast<size_t>(y) * rowStep + static_cast<size_t>(x)];
                };
                const auto sides = [&](int32_t y) {
                    return at(x0 - 1, y) + at(x0, y) - at(x1, y) - at(x1 + 1, y);
                };
                const auto ends = [&](int32_t x) {
                    return at(x, y0 - 1) + at(x, y0) - at(x, y1) - at(x, y1 + 1);
                };
                // Each row's sides weigh 1, 2, 1 in the rows above, at and
                // below it: four times the rows' sum, corrected at the top
                // and bottom rows.
                int64_t rows = 0;
                const uint8_t* p = image + static_cast<size_t>(y0) * rowStep;
                if (x0 == x1) {  // a box one pixel wide: its own pixel cancels
                    for (int32_t y = y0; y <= y1; ++y, p += rowStep)
                        rows += int32_t{p[x0 - 1]} - p[x1 + 1];
                } else {
                    for (int32_t y = y0; y <= y1; ++y, p += rowStep)
                        rows += int32_t{p[x0 - 1]} + p[x0] - p[x1] - p[x1 + 1];
                }
                sx += 4 * rows + sides(y0 - 1) + sides(y1 + 1) - sides(y0) - sides(y1);
                int64_t prev = ends(x0 - 1), cur = ends(x0);
                for (int32_t x = x0; x <= x1; ++x) {
                    const int64_t next = ends(x + 1);
                    sy += prev + 2 * cur + next;
                    prev = cur;
                    cur = next;
                }
            }
        } else if (box.minX >= 1 && box.minY >= 1 && box.maxX + 1 < width &&
                   box.maxY + 1 < height) {
            for (int32_t k = 0; k < n; ++k) sobel(p[k].x, p[k].y, sx, sy);
        } else {
            for (int32_t k = 0; k < n; ++k)
                if (p[k].x >= 1 && p[k].y >= 1 && p[k].x + 1 < width && p[k].y + 1 < height)
                    sobel(p[k].x, p[k].y, sx, sy);
        }
        *sumX += sx;
        *sumY += sy;
    };
    return Extract(edgeMap, width, height, stride, sum, minLength, mergeDistance, joinDistance,
                   minKeep, out);
}

}  // extern "C"
