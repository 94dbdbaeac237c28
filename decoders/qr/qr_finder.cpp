#include "decoders/qr/qr_finder.h"

#include "decoders/framework/image_ops.h"
#include "decoders/qr/qr_candidates.h"
#include "decoders/qr/qr_fill_reach.h"
#include "decoders/qr/qr_mark_plane.h"
#include "decoders/qr/qr_finder_scratch.h"
#include "decoders/qr/qr_next_mark.h"
#include "decoders/qr/qr_region_fill.h"
#include "decoders/qr/qr_run_hits.h"
#include "decoders/qr/qr_run_windows.h"
#include "decoders/qr/qr_stack_cover.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vellum::qr {

namespace {

// kRowVisited: in the columns' marks, a pixel the rows' tracking visited.
constexpr uint8_t kHStart = 128, kHEnd = 64, kVStart = 32, kVEnd = 16, kVisited = 1, kRowVisited = 2;
constexpr uint8_t kFilled = 127;

struct Stack {
    int32_t used;
    int32_t lines;
    int32_t left, top, right, bottom;
    RunPositions at;  // of the stack's first hit
    int32_t line;
};

// The horizontal stacks whose top is one row: [first, end) in list order.
struct RowStacks {
    int32_t first, end;
    int32_t bottom;      // lowest bottom among them, -1 without any
    int32_t lastCentre;  // the last one's first centre run start
    int32_t from;        // first of them at or right of the last window tried
    int32_t fromCentre;  // its first centre run start (the walk reads no stack)
    int32_t tallest;     // most rows a stack of them spans, less one
    int32_t longest;     // longest first centre run among them
};

struct Extent {
    int32_t centre;
    int32_t left, right, top, bottom;
};

struct Search {
    FinderLocator* l;
    // Rows' marks by row, columns' marks by column.
    MarkPlane rowMarks, columnMarks;
    Extent* extents = nullptr;
    size_t extentBytes = 0;
    RowStacks* rows = nullptr;
    uint64_t* reach = nullptr;
    uint8_t* column = nullptr;
    int32_t* runStart = nullptr;
    int32_t* passing = nullptr;
    uint8_t* scratch = nullptr;  // the window of the fill being tried
    size_t scratchBytes = 0;
    DynArray hHits{}, vHits{}, hStacks{}, vStacks{};
    DynArray points{};
    DynArray usedOthers{};
    DynArray rowVisited{};  // Point: the pixels the rows' tracking visited
    StackCover cover;  // the horizontal stacks' boxes
    FillReach fillReach;  // made at the first fill
    bool wholePlane = false;  // the plane made whole, else row by row
    int fills = 0;
    bool ok = true;

    ~Search() {
        GiveFinderBlock(kBlockExtents, extents, extentBytes);
        std::free(rows);
        std::free(reach);
        rowMarks.Release();
        columnMarks.Release();
        std::free(column);
        std::free(runStart);
        std::free(passing);
        std::free(scratch);
        GiveFinderArray(kBlockHits, &hHits);
        GiveFinderArray(kBlockHits, &vHits);
        GiveFinderArray(kBlockRowStacks, &hStacks);
        GiveFinderArray(kBlockColumnStacks, &vStacks);
        DynArrayFree(&points);
        DynArrayFree(&usedOthers);
        GiveFinderArray(kBlockVisited, &rowVisited);
    }
};

// Room in `array` for `more` elements past its count (capacity doubled as
// DynArrayPush doubles it); false when it cannot grow. The hits and stacks
// are written field by field straight into the list: a record built aside
// and copied in whole is read back before its stores have landed, which
// stalls.
template <typename T>
bool Reserve(DynArray* array, int more) {
    if (array->data == nullptr || array->elementSize != static_cast<int32_t>(sizeof(T))) return false;
    const int64_t need = static_cast<int64_t>(array->count) + more;
    if (need <= array->capacity) return true;
    int64_t capacity = array->capacity > 0 ? array->capacity : 1;
    while (capacity < need) capacity *= 2;
    if (capacity > INT32_MAX) return false;
    auto* block = static_cast<T*>(std::malloc(static_cast<size_t>(capacity) * sizeof(T)));
    if (block == nullptr) return false;
    if (array->count > 0) std::memcpy(block, array->data, static_cast<size_t>(array->count) * sizeof(T));
    std::free(array->data);
    array->data = block;
    array->capacity = static_cast<int32_t>(capacity);
    return true;
}

// Appends the hits of one line (row or column) to `hits`.
bool ScanLine(Search& s, const uint8_t* line, int length, int index, int maxModule, DynArray* hits,
              bool horizontal) {
    const int runs = RunStarts(line, length, s.runStart);
    if (runs < 5) return true;
    const int windows = FinderRatioWindowsOfStarts(s.runStart, runs, maxModule, s.passing);
    if (windows == 0) return true;
    if (!Reserve<RunHit>(hits, windows + kRunHitSpill)) return false;
    RunHit* const slots = static_cast<RunHit*>(hits->data) + hits->count;
    hits->count += windows;
    MarkPlane& plane = horizontal ? s.rowMarks : s.columnMarks;
    plane.Dirty(index);
    WriteRunHits(s.passing, windows, s.runStart, index, slots, plane.Line(index), horizontal ? kHStart : kVStart,
                 horizontal ? kHEnd : kVEnd);
    return true;
}

// Follows the centre runs of every hit across the following lines. The
// columns' pass also skips hits whose centre run begins or ends on a pixel
// the rows' pass visited (which the rows' pass lists, for the columns' marks).
// One form per direction: the direction's bits become constants, and the
// columns' loop carries none of the rows' visit listing.
template <bool horizontal>
bool TrackHits(Search& s, const DynArray& hits, DynArray* stacks) {
    FinderLocator* l = s.l;
    const int lines = horizontal ? l->height : l->width;
    const uint8_t startBit = horizontal ? kHStart : kVStart;
    const uint8_t endBit = horizontal ? kHEnd : kVEnd;
    MarkPlane& plane = horizontal ? s.rowMarks : s.columnMarks;
    // The lists' fields in locals, else the marks' byte stores (which could
    // alias them) load them again for every hit; `kept` is the stacks' count.
    const RunHit* const hitList = static_cast<const RunHit*>(hits.data);
    Stack* stackList = nullptr;  // set by the first hit's Reserve
    int32_t kept = stacks->count, room = 0;
    for (int h = 0, hitCount = hits.count; h < hitCount; ++h) {
        const RunHit& hit = hitList[h];
        int j = hit.at.centre, k = hit.at.centreEnd - 1;
        {
            const uint8_t* own = plane.Line(hit.line);
            if ((own[j] | own[k]) & (kVisited | kRowVisited)) continue;
        }
        int bestLeft = j, bestRight = k;
        int last = hit.line;
        for (int line = hit.line + 1; line < lines; ++line) {
            uint8_t* marks = plane.Line(line);
            // Both ends looked up before either is tested: one branch.
            const int nj = NextMark(marks, j, startBit);
            const int nk = NextMark(marks, k, endBit);
            if ((nj | nk) < 0) break;
            j = nj;
            k = nk;
            marks[j] |= kVisited;
            marks[k] |= kVisited;
            if constexpr (horizontal) {
                // Fails the search: the stacks' count is not read then.
                if (s.rowVisited.count + 2 > s.rowVisited.capacity && !Reserve<Point>(&s.rowVisited, 2)) return false;
                Point* v = static_cast<Point*>(s.rowVisited.data) + s.rowVisited.count;
                v[0] = Point{j, line};
                v[1] = Point{k, line};
                s.rowVisited.count += 2;
            }
            if (k - j > bestRight - bestLeft) {
                bestLeft = j;
                bestRight = k;
            }
            last = line;
        }
        const int count = last - hit.line + 1;
        // The stack is written whether it is kept or not, and kept by
        // counting it (on noise whether it is kept is a coin toss).
        if (kept >= room) {
            stacks->count = kept;
            if (!Reserve<Stack>(stacks, 1)) return false;
            stackList = static_cast<Stack*>(stacks->data), room = stacks->capacity;
        }
        Stack* st = stackList + kept;
        kept += count * 10 >= hit.end - hit.at.first ? 1 : 0;
        st->used = 0;
        st->lines = count;
        if (horizontal) {
            st->left = bestLeft;
            st->right = bestRight;
            st->top = hit.line;
            st->bottom = last;
        } else {
            st->top = bestLeft;
            st->bottom = bestRight;
            st->left = hit.line;
            st->right = last;
        }
        st->at = hit.at;
        st->line = hit.line;
    }
    stacks->count = kept;
    return true;
}

bool Overlap(const Stack& h, const Stack& v) {
    return h.left < v.right && v.left < h.right && h.top < v.bottom && v.top < h.bottom;
}

struct Region {
    uint8_t* window;
    int ww, wh, ox, oy;
    int count;
    Box box;
    int64_t sx, sy;
};

// The centre fill up to light pixels. A region that reaches the window's
// border is no finder pattern (RegionPlausible rejects it before reading
// anything else of the fill, and the window is dropped): the fill stops
// there with count -1. False when the seed stack cannot grow.
bool FillCentre(Search& s, Region* r) {
    RegionSums sums;
    if (!FillRegionSums(r->window, r->ww, r->wh, r->ww / 2, r->wh / 2, kFilled, 255, true, &s.points, &sums))
        return false;
    if (sums.reachedBorder) {
        r->count = -1;
        r->box = Box{0, 0, r->ww - 1, r->wh - 1};
        r->sx = r->sy = 0;
        return true;
    }
    r->count = static_cast<int>(sums.count);
    r->box = sums.box;
    r->sx = sums.sx;
    r->sy = sums.sy;
    return true;
}

// Column stacks from which on the crossing pass makes the cover plane: the
// plane's clearing and painting cost more than the walks it saves where
// there are a few hundred stacks (a symbol's frame), noise has thousands.
constexpr int kCoverStacks = 256;

bool g_usePlanes = true;
bool g_wholePlane = false;

// Copies a window around (cx, cy) into the search's scratch window and
// flood-fills its centre's dark region.
// Returns false on memory failure; region.count < 0 when the fill failed.
bool FillWindow(Search& s, int cx, int cy, int ww, int wh, Region* r) {
    FinderLocator* l = s.l;
    if (l->fillBudget != nullptr) --*l->fillBudget;
    // Most fills are turned down: they fill one scratch window, and only a
    // record gets a window of its own (MakeRecord).
    const size_t bytes = static_cast<size_t>(ww) * wh;
    if (bytes > s.scratchBytes) {
        std::free(s.scratch);
        s.scratch = static_cast<uint8_t*>(std::malloc(bytes));
        s.scratchBytes = s.scratch != nullptr ? bytes : 0;
        if (s.scratch == nullptr) return false;
    }
    r->window = s.scratch;
    r->ww = ww;
    r->wh = wh;
    r->ox = cx - ww / 2;
    r->oy = cy - wh / 2;
    // A fill that reaches the window's border is turned down at once
    // (FillCentre): the bit plane tells without the copy and the fill. A
    // search of a symbol makes a few dozen fills, one of texture or noise
    // thousands, nearly all of which reach the border.
    if (++s.fills == 1 && g_usePlanes) {
        if (s.wholePlane)
            s.fillReach.Build(l->image, l->width, l->height, l->stride);
        else
            s.fillReach.BuildOnDemand(l->image, l->width, l->height, l->stride);
    }
    if (s.fillReach.Reaches(r->ox, r->oy, ww, wh, ww / 2, wh / 2) == FillReach::kYes) {
        r->count = -1;
        r->box = Box{0, 0, ww - 1, wh - 1};
        r->sx = r->sy = 0;
        return true;
    }
    if (r->ox >= 0 && r->oy >= 0 && r->ox + ww <= l->width && r->oy + wh <= l->height)
        CopyInnerWindow(r->window, ww, wh, l->image + static_cast<size_t>(r->oy) * l->stride + r->ox, l->stride);
    else
        CopyWindowAround(r->window, ww, wh, cx, cy, l->image, l->width, l->height, l->stride, 255);
    if (!FillCentre(s, r)) {
        r->window = nullptr;
        return false;
    }
    return true;
}

// Acceptance of a filled region: enough points, clear of the window border,
// not too elongated (factor 3, or 2 for one-direction records), not too big.
bool RegionPlausible(const FinderLocator* l, const Region& r, int aspect) {
    if (r.count < 9) return false;
    if (r.box.minX <= 0 || r.box.minY <= 0 || r.box.maxX >= r.ww - 1 || r.box.maxY >= r.wh - 1)
        return false;
    const int w = r.box.maxX - r.box.minX + 1, h = r.box.maxY - r.box.minY + 1;
    if (aspect * w < h || aspect * h < w) return false;
    return w <= 7 * l->width / 21 && h <= 7 * l->height / 21;
}

uint8_t WindowAt(const Region& r, int x, int y) {
    const int wx = x - r.ox, wy = y - r.oy;
    if (wx < 0 || wy < 0 || wx >= r.ww || wy >= r.wh) return 255;
    return r.window[static_cast<size_t>(wy) * r.ww + wx];
}

// False when the record's window cannot be allocated.
bool MakeRecord(FinderLocator* l, Region& r, bool merged, double weight) {
    const size_t bytes = static_cast<size_t>(r.ww) * r.wh;
    auto* window = static_cast<uint8_t*>(std::malloc(bytes));
    if (window == nullptr) return false;
    std::memcpy(window, r.window, bytes);
    r.window = nullptr;
    FinderPattern& f = l->finders[l->finderCount++];
    InitFinderPattern(&f);
    f.window = window;
    f.windowWidth = r.ww;
    f.windowHeight = r.wh;
    f.merged = merged ? 1 : 0;
    f.weight = weight;
    f.left = r.box.minX + r.ox;
    f.right = r.box.maxX + r.ox;
    f.top = r.box.minY + r.oy;
    f.bottom = r.box.maxY + r.oy;
    SetFinderCentre(&f, r.count > 0 ? r.count : 1, r.sx, r.sy, r.ox, r.oy);
    return true;
}

bool Light(const FinderLocator* l, int x, int y) {
    if (x < 0 || y < 0 || x >= l->width || y >= l->height) return true;
    return l->image[static_cast<size_t>(y) * l->stride + x] != 0;
}

bool Full(const FinderLocator* l) {
    return (l->recordLimit > 0 && l->finderCount >= l->recordLimit) || (l->fillBudget != nullptr && *l->fillBudget <= 0);
}

bool CrossingPass(Search& s, DynArray& hs, DynArray& vs) {
    FinderLocator* l = s.l;
    // Horizontal stacks are made in the order of their first rows (their
    // tops), and within a row in the order of their first hits' centre runs
    // (at.centre increasing). A stack that ends below v.top starts at most
    // `tallest` rows above it. Its box lies within 2 * (bottom - top) pixels
    // of its first centre run on either side (tracking moves each end by at
    // most two pixels a row), so within one top row only the stacks whose
    // at.centre lies in a window around v's columns (widened by the row's
    // tallest stack and longest centre run) can overlap v, and every one of
    // them is still tested in full, in list order.
    const Stack* hsData = static_cast<const Stack*>(hs.data);
    // The centre starts and boxes of the horizontal stacks, packed: most
    // pairs tried do not overlap, and the test reads nothing else.
    GiveFinderBlock(kBlockExtents, s.extents, s.extentBytes);
    s.extents = static_cast<Extent*>(
        TakeFinderBlock(kBlockExtents, sizeof(Extent) * static_cast<size_t>(hs.count > 0 ? hs.count : 1), &s.extentBytes));
    if (s.extents == nullptr) return false;
    std::free(s.rows);
    s.rows = static_cast<RowStacks*>(std::malloc(sizeof(RowStacks) * (static_cast<size_t>(l->height) + 1)));
    if (s.rows == nullptr) return false;
    // Per top row: the range of its stacks, the lowest bottom among them
    // (-1: none), so that rows whose stacks all end above v.top are passed
    // over, the last centre run start (rows whose stacks all start left of
    // the window around v are passed over too), and the tallest stack and
    // longest centre run, which bound how far a box strays from its centre.
    {
        int i = 0;
        for (int y = 0; y <= l->height; ++y) {
            while (i < hs.count && hsData[i].top < y) ++i;
            s.rows[y] = RowStacks{i, i, -1, INT32_MIN, i, INT32_MAX, 0, 0};
            if (y > 0) s.rows[y - 1].end = i;
        }
        s.rows[l->height].end = hs.count;
    }
    const bool useCover = g_usePlanes && vs.count >= kCoverStacks;
    if (useCover && !s.cover.Reset(l->width, l->height)) return false;
    int tallest = 0;
    for (int i = 0; i < hs.count; ++i) {
        const Stack& h = hsData[i];
        s.extents[i] = Extent{h.at.centre, h.left, h.right, h.top, h.bottom};
        if (useCover) s.cover.Add(h.left, h.right, h.top, h.bottom);
        if (h.bottom - h.top > tallest) tallest = h.bottom - h.top;
        if (h.top < 0 || h.top > l->height) continue;
        RowStacks& row = s.rows[h.top];
        if (h.bottom > row.bottom) row.bottom = h.bottom;
        if (h.bottom - h.top > row.tallest) row.tallest = h.bottom - h.top;
        if (h.at.centreEnd - h.at.centre > row.longest) row.longest = h.at.centreEnd - h.at.centre;
    }
    for (int y = 0; y <= l->height; ++y) {
        RowStacks& r = s.rows[y];
        if (r.end > r.first) {
            r.lastCentre = s.extents[r.end - 1].centre;
            r.fromCentre = s.extents[r.first].centre;
        }
    }
    // reach[t], bit d: the stacks of row t - d include one that ends below
    // row t (d < tallest < 64), so the rows above v.top worth a look are
    // read off reach[v.top].
    std::free(s.reach);
    s.reach = nullptr;
    if (tallest < 64) {
        s.reach = static_cast<uint64_t*>(std::calloc(static_cast<size_t>(l->height) + 1, sizeof(uint64_t)));
        if (s.reach == nullptr) return false;
        for (int y = 0; y < l->height; ++y)
            for (int t = y + 1; t < s.rows[y].bottom && t <= l->height; ++t) s.reach[t] |= uint64_t{1} << (t - y);
    }
    // Only a fill (the budget) and a record (the limit) change Full(l): it is
    // asked again after each.
    bool full = Full(l);
    int lastLeft = INT32_MIN;
    for (int vi = 0; vi < vs.count && !full; ++vi) {
        Stack& v = *static_cast<Stack*>(DynArrayAt(&vs, vi));
        const int yEnd = v.bottom < l->height ? v.bottom : l->height;
        // The vertical stacks come column by column: v.left never decreases,
        // and with it every row's window start (a decrease, which the order
        // rules out, takes a binary search instead of the walk).
        const bool forward = v.left >= lastLeft;
        if (forward) lastLeft = v.left;
        // No horizontal stack's box overlaps v's (most column stacks of
        // noise): none of the rows below would pick one.
        if (useCover && !s.cover.Meets(v.left, v.right, v.top, v.bottom)) continue;
        bool done = false;
        // Tries the stacks of top row y (0 <= y < yEnd <= height); false on
        // memory failure.
        auto tryRow = [&](int y) {
            RowStacks& row = s.rows[y];
            // Overlap needs left < v.right and v.left < right, with
            // at.centre - 2 * tallest <= left and right <= at.centre + longest - 1 + 2 * tallest.
            const int lowCentre = v.left - row.longest - 2 * row.tallest;
            // No stack of this row reaches v, or none starts at lowCentre or
            // later (a row without stacks has bottom -1 and v.top >= 0).
            if ((row.bottom <= v.top) | (row.lastCentre < lowCentre)) return true;
            const int highCentre = v.right + 2 * row.tallest;  // exclusive
            int lo = row.first;
            const int hiEnd = row.end;
            // The first stack of the row whose centre run starts at
            // lowCentre or later, walked on from where the last v left it.
            if (forward) {
                lo = row.from;
                int centre = row.fromCentre;
                while (centre < lowCentre) centre = s.extents[++lo].centre;  // row.lastCentre >= lowCentre stops it
                row.from = lo;
                row.fromCentre = centre;
                // No stack of the row starts inside the window.
                if (centre >= highCentre) return true;
            } else if (s.extents[lo].centre < lowCentre) {
                const Extent* base = s.extents + lo;
                int n = hiEnd - lo;
                while (n > 1) {
                    const int half = n >> 1;
                    base = base[half - 1].centre < lowCentre ? base + half : base;
                    n -= half;
                }
                lo = static_cast<int>(base - s.extents) + (base->centre < lowCentre ? 1 : 0);
            }
            // Up to 32 stacks at a time, those whose boxes overlap v's are
            // listed first (no branch per stack: on noise whether a box
            // overlaps is a coin toss), then tried in list order.
            int hi = lo;
            while (hi < hiEnd && !full && !done) {
                int picked[32];
                int n = 0;
                const int chunkEnd = hiEnd - hi < 32 ? hiEnd : hi + 32;
                bool ended = false;
                for (; hi < chunkEnd; ++hi) {
                    const Extent& e = s.extents[hi];
                    if (e.centre >= highCentre) {
                        ended = true;
                        break;
                    }
                    picked[n] = hi;
                    n += (e.left < v.right) & (v.left < e.right) & (e.top < v.bottom) & (v.top < e.bottom);
                }
                for (int p = 0; p < n && !full; ++p) {
                    Stack& h = *static_cast<Stack*>(DynArrayAt(&hs, picked[p]));
                    if (h.used) continue;
                    const int ix0 = h.left > v.left ? h.left : v.left;
                    const int ix1 = h.right < v.right ? h.right : v.right;
                    const int iy0 = h.top > v.top ? h.top : v.top;
                    const int iy1 = h.bottom < v.bottom ? h.bottom : v.bottom;
                    const int cx = (ix0 + ix1) / 2, cy = (iy0 + iy1) / 2;
                    if (Light(l, cx, cy)) continue;
                    const int uw = (h.right > v.right ? h.right : v.right) - (h.left < v.left ? h.left : v.left) + 1;
                    const int uh = (h.bottom > v.bottom ? h.bottom : v.bottom) - (h.top < v.top ? h.top : v.top) + 1;
                    Region r{};
                    if (!FillWindow(s, cx, cy, 3 * uw, 3 * uh, &r)) return false;
                    full = Full(l);
                    bool accept = RegionPlausible(l, r, 3);
                    bool merged = false;
                    if (accept) {
                        merged = WindowAt(r, h.at.first, h.line) == kFilled;
                        if (!merged) {
                            const int w = r.box.maxX - r.box.minX + 1, hh = r.box.maxY - r.box.minY + 1;
                            accept = w <= 3 * l->width / 21 && hh <= 3 * l->height / 21 && w <= r.ww / 2 &&
                                     hh <= r.wh / 2;
                        }
                    }
                    if (!accept) continue;
                    h.used = 1;
                    v.used = 1;
                    if (!MakeRecord(l, r, merged, merged ? 0.8 : 1.0)) return false;
                    full = Full(l);
                    done = true;
                    break;
                }
                if (ended) break;
            }
            return true;
        };
        // Rows in order: those above v.top whose stacks reach below it, then
        // v's own rows.
        int y = v.top - tallest > 0 ? v.top - tallest : 0;
        if (s.reach != nullptr) {
            for (uint64_t above = s.reach[v.top]; above != 0 && !done && !full;) {
                const int d = 63 - std::countl_zero(above);
                above &= ~(uint64_t{1} << d);
                if (!tryRow(v.top - d)) return false;
            }
            y = v.top;
        }
        for (; y < yEnd && !done && !full; ++y)
            if (!tryRow(y)) return false;
    }
    return true;
}

bool SinglePass(Search& s, DynArray& mine, DynArray& others, bool horizontal) {
    FinderLocator* l = s.l;
    // Spent budget or full records (noise spends its fills before the
    // columns' pass): the loop below would not try a stack.
    if (Full(l)) return true;
    // Only the other direction's used stacks can stop one of mine, and this
    // pass marks none of them: they are gathered once, in their order (by
    // first line: left for vertical, top for horizontal).
    DynArrayClear(&s.usedOthers);
    for (int o = 0; o < others.count; ++o) {
        const Stack& ot = *static_cast<const Stack*>(DynArrayAt(&others, o));
        if (ot.used && !DynArrayPush(&s.usedOthers, &ot)) return false;
    }
    const Stack* od = static_cast<const Stack*>(s.usedOthers.data);
    const int usedCount = s.usedOthers.count;
    for (int i = 0; i < mine.count && !Full(l); ++i) {
        Stack& st = *static_cast<Stack*>(DynArrayAt(&mine, i));
        if (st.used || st.lines <= 2) continue;
        // Only a prefix of the sorted used stacks can overlap.
        const int limit = horizontal ? st.right : st.bottom;
        bool crossesUsed = false;
        for (int o = 0; o < usedCount && !crossesUsed; ++o) {
            const Stack& ot = od[o];
            if ((horizontal ? ot.left : ot.top) >= limit) break;
            if (horizontal ? Overlap(st, ot) : Overlap(ot, st)) crossesUsed = true;
        }
        if (crossesUsed) {
            st.used = 1;
            continue;
        }
        const int cx = (st.left + st.right) / 2, cy = (st.top + st.bottom) / 2;
        if (Light(l, cx, cy)) continue;
        const int side = horizontal ? (st.right - st.left + 1) * 3 : (st.bottom - st.top + 1) * 3;
        Region r{};
        if (!FillWindow(s, cx, cy, side, side, &r)) return false;
        bool accept = RegionPlausible(l, r, 2);
        if (accept) {
            if (horizontal)
                accept = WindowAt(r, st.at.first, st.line) == kFilled && WindowAt(r, st.at.last, st.line) == kFilled;
            else
                accept = WindowAt(r, st.line, st.at.first) == kFilled && WindowAt(r, st.line, st.at.last) == kFilled;
        }
        if (!accept) {
            continue;
        }
        st.used = 1;
        if (!MakeRecord(l, r, true, 0.6)) return false;
    }
    return true;
}

void ReleaseFinders(FinderLocator* l) {
    for (int i = 0; i < l->finderCount; ++i) ReleaseFinderPattern(&l->finders[i]);
    std::free(l->finders);
    l->finders = nullptr;
    l->finderCount = 0;
}

}  // namespace

void FinderSearchUsePlanes(bool use) { g_usePlanes = use; }
void FinderSearchWholePlane(bool whole) { g_wholePlane = whole; }

void InitFinderPattern(FinderPattern* f) {
    std::memset(f, 0, sizeof *f);
    f->cx = f->cy = -1;
    f->left = f->top = f->right = f->bottom = -1;
    f->windowWidth = f->windowHeight = -1;
    f->moduleWidth = f->moduleHeight = -1.0;
}

void CopyFinderPattern(FinderPattern* to, const FinderPattern& from) {
    *to = from;
    to->borrowed = 1;
}

void ReleaseFinderPattern(FinderPattern* f) {
    if (f->borrowed == 0) std::free(f->window);
    f->window = nullptr;
}

void SetFinderCentre(FinderPattern* f, int64_t n, int64_t sx, int64_t sy, int ox, int oy) {
    const int64_t fx = (n + 512 * sx) / (2 * n), fy = (n + 512 * sy) / (2 * n);
    f->cx256 = static_cast<int32_t>(256 * static_cast<int64_t>(ox) + fx);
    f->cy256 = static_cast<int32_t>(256 * static_cast<int64_t>(oy) + fy);
    f->cx = static_cast<int32_t>(ox + (fx + 128) / 256);
    f->cy = static_cast<int32_t>(oy + (fy + 128) / 256);
}

void InitFinderLocator(FinderLocator* l, const uint8_t* binarized, int width, int height, int stride) {
    std::memset(l, 0, sizeof *l);
    l->image = binarized;
    l->width = width;
    l->height = height;
    l->stride = stride < width ? width : stride;
}

void ReleaseFinderLocator(FinderLocator* l) {
    ReleaseCandidates(l);
    ReleaseFinders(l);
}

namespace {

// The search itself; *busy tells whether its frame was busy (noise, dense
// texture), where the lists run to hundreds of kilobytes.
int Find(FinderLocator* l, bool* busy) {
    Search s;
    s.l = l;
    const int w = l->width, h = l->height;
    // One plane of marks at a time: the rows' go before the columns' come.
    const size_t markBytes = std::max(MarkPlane::Bytes(h, w), MarkPlane::Bytes(w, h));
    const bool marks = s.rowMarks.Allocate(h, w, markBytes);
    s.column = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(kStripColumns) * h));
    const size_t runs = static_cast<size_t>(w) + h;
    // The starts and the last run's end, padded for the block scan and the
    // wide window test (which reads, and ignores, entries past the end).
    s.runStart = static_cast<int32_t*>(
        std::calloc(runs + 1 + (kRunStartPadding > kRunStartWindowPadding ? kRunStartPadding : kRunStartWindowPadding),
                    sizeof(int32_t)));
    s.passing = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * runs));
    if (!marks || s.column == nullptr || s.runStart == nullptr || s.passing == nullptr)
        return -4;
    if (!TakeFinderArray(kBlockHits, &s.hHits, sizeof(RunHit)) ||
        !TakeFinderArray(kBlockRowStacks, &s.hStacks, sizeof(Stack)) ||
        !TakeFinderArray(kBlockColumnStacks, &s.vStacks, sizeof(Stack)) || !DynArrayInit(&s.points, sizeof(Point)) ||
        !DynArrayInit(&s.usedOthers, sizeof(Stack)) || !TakeFinderArray(kBlockVisited, &s.rowVisited, sizeof(Point)))
        return -4;

    for (int y = 2; y <= h - 3; ++y)
        if (!ScanLine(s, l->image + static_cast<size_t>(y) * l->stride, w, y, w / 21, &s.hHits, true))
            return -4;
    if (!TrackHits<true>(s, s.hHits, &s.hStacks)) return -4;
    s.rowMarks.Release();
    if (!s.columnMarks.Allocate(w, h, markBytes)) return -4;
    {
        // In locals: the byte stores could alias the plane's and the list's
        // fields. The columns written are marked dirty once, as a range.
        const Point* const seen = static_cast<const Point*>(s.rowVisited.data);
        uint8_t* const column0 = s.columnMarks.Line(0);
        const size_t pitch = s.columnMarks.pitch;
        int first = INT32_MAX, last = -1;
        for (int i = 0, n = s.rowVisited.count; i < n; ++i) {
            const Point p = seen[i];
            column0[static_cast<size_t>(p.x) * pitch + static_cast<size_t>(p.y)] |= kRowVisited;
            first = p.x < first ? p.x : first;
            last = p.x > last ? p.x : last;
        }
        if (last >= first) {
            s.columnMarks.Dirty(first);
            s.columnMarks.Dirty(last);
        }
    }
    GiveFinderArray(kBlockVisited, &s.rowVisited);
    // The stacks hold what is needed further on: the rows' hit array, grown
    // to the rows' count, takes the columns' hits.
    DynArrayClear(&s.hHits);
    std::swap(s.hHits, s.vHits);
    // Columns are scanned in strips of kStripColumns, transposed into s.column (one
    // run of h bytes per column) with row-wise reads.
    for (int x0 = 2; x0 <= w - 3; x0 += kStripColumns) {
        const int columns = w - 2 - x0 < kStripColumns ? w - 2 - x0 : kStripColumns;
        TransposeStrip(l->image + x0, l->stride, h, columns, s.column);
        for (int k = 0; k < columns; ++k)
            if (!ScanLine(s, s.column + static_cast<size_t>(k) * h, h, x0 + k, h / 21, &s.vHits, false)) return -4;
    }
    if (!TrackHits<false>(s, s.vHits, &s.vStacks)) return -4;
    GiveFinderArray(kBlockHits, &s.vHits);
    *busy = s.vStacks.count >= kBusyColumnStacks;

    const int stacks = s.hStacks.count + s.vStacks.count;
    if (stacks < 2) return -5;
    // Every record takes at least one stack, and the search stops at the
    // record limit.
    const int room = l->recordLimit > 0 && l->recordLimit < stacks ? l->recordLimit : stacks;
    l->finders = static_cast<FinderPattern*>(std::calloc(static_cast<size_t>(room), sizeof(FinderPattern)));
    if (l->finders == nullptr) return -4;
    l->finderCount = 0;
    s.wholePlane = g_wholePlane || s.vStacks.count >= kBusyColumnStacks;
    if (!CrossingPass(s, s.hStacks, s.vStacks) || !SinglePass(s, s.hStacks, s.vStacks, true) ||
        !SinglePass(s, s.vStacks, s.hStacks, false)) {
        ReleaseFinders(l);
        return -4;
    }
    return l->finderCount;
}

}  // namespace

int FindFinderPatterns(FinderLocator* l) {
    if (l == nullptr) return -5;
    ReleaseCandidates(l);
    ReleaseFinders(l);
    if (l->image == nullptr || l->width <= 0 || l->height <= 0) return -5;
    bool busy = false;
    const int found = Find(l, &busy);
    // The blocks are kept for the next search only after a busy frame, where
    // taking them fresh costs hundreds of page faults; after any other frame
    // they go back to the heap, so that they do not add to what the rest of
    // the decode takes.
    if (!busy) ReleaseKeptFinderBlocks();
    return found;
}

}  // namespace vellum::qr
