#include "decoders/qr/qr_finder_evidence.h"

#include "decoders/qr/qr_finder.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellum::qr {

namespace {

constexpr int kMaxPlaces = kEvidencePlaces;

// Off only in tests that compare the look's shortcuts with its plain form.
std::atomic<bool> g_shortcuts{true};
// Finder size (seven modules) in pixels below which a frame full of places
// is speckle: modules of two pixels.
constexpr int kSpeckleSize = 14;

using Place = FinderPlace;

bool SizesAgree(const Place& p, const Place& q) { return p.size <= 2 * q.size && q.size <= 2 * p.size; }
bool Apart(int64_t squared, int size) {
    const int64_t s = size;
    return squared >= 4 * s * s && squared <= 900 * s * s;
}

// Three places of about one size where a symbol's finder patterns sit:
// two about as far from the third, at about a right angle, and at least
// twice a finder's size away (a version 1 symbol's finders are 14
// modules apart, a finder 7 wide), at most 30 times (version 40: 170).
// True when `accept` takes one of them.
template <class Accept>
bool ForEachTriple(const Place* at, int count, const Accept& accept) {
    if (count < 3) return false;
    for (int a = 0; a < count; ++a)
        for (int b = 0; b < count; ++b) {
            if (b == a || !SizesAgree(at[a], at[b])) continue;
            const int64_t abx = at[b].x - at[a].x, aby = at[b].y - at[a].y;
            const int64_t ab = abx * abx + aby * aby;
            if (!Apart(ab, at[a].size)) continue;
            for (int c = b + 1; c < count; ++c) {
                if (c == a || !SizesAgree(at[a], at[c]) || !SizesAgree(at[b], at[c])) continue;
                const int64_t acx = at[c].x - at[a].x, acy = at[c].y - at[a].y;
                const int64_t ac = acx * acx + acy * acy;
                if (!Apart(ac, at[a].size)) continue;
                // Legs within a factor of two, the angle within 60 to 120
                // degrees (|cos| <= 1/2).
                if (ab > 4 * ac || ac > 4 * ab) continue;
                const int64_t dot = abx * acx + aby * acy;
                if (4 * dot * dot <= ab * ac && accept(&at[a], &at[b], &at[c])) return true;
            }
        }
    return false;
}

struct Places {
    Place at[kMaxPlaces];
    int count = 0;

    // A confirmed spot near a place already known belongs to it: the rows of
    // one finder's centre stone all confirm at about the same column.
    void Add(int x, int y, int size, bool square) {
        for (int i = 0; i < count; ++i) {
            Place& p = at[i];
            const int reach = std::max(p.size, size) / 2 + 1;
            if (std::abs(p.x - x) <= reach && std::abs(p.y - y) <= reach) {
                p.square = p.square || square;
                return;
            }
        }
        if (count < kMaxPlaces) at[count++] = Place{x, y, size, square};
    }

    bool Full() const { return count == kMaxPlaces; }

    // Places everywhere, most of them the size of a few pixels: speckle of a
    // binarized texture, sensor noise or print, whose search finds hundreds
    // of finder-like specks and no symbol.
    bool Speckle() const {
        if (!Full()) return false;
        int sizes[kMaxPlaces];
        for (int i = 0; i < count; ++i) sizes[i] = at[i].size;
        std::nth_element(sizes, sizes + count / 2, sizes + count);
        return sizes[count / 2] < kSpeckleSize;
    }

    bool Triple() const {
        return !Speckle() && ForEachTriple(at, count, [](const Place*, const Place*, const Place*) { return true; });
    }

};

bool DarkAt(const DarkRule& r, int x, int y) {
    const size_t at = static_cast<size_t>(y) * r.stride + x;
    if (r.bin != nullptr) return r.bin[at] == 0;
    if (r.map != nullptr)
        return r.grey[at] < r.map->level[static_cast<size_t>(y / r.map->block) * r.map->columns + x / r.map->block];
    return r.grey[at] < r.level;
}

// The runs up and down the column x from row y, whose pixel has colour
// `dark`: the centre run (*centreTop its first row) and the two runs beyond
// it on each side, each at most `limit` long. A run cut by the frame's edge
// ends there (a symbol without its quiet zone); the runs next to the centre
// must be whole. The runs other than the centre are held to `outerLimit`,
// and with `tightOuter` to what Tight allows beside the centre found and a
// column at most twice `limit` tall.
template <class DarkFn>
bool ColumnRuns(const DarkFn& darkAt, int height, int x, int y, bool dark, int limit, int outerLimit,
                bool tightOuter, int32_t runs[5], int* centreTop) {
    int up[2] = {0, 0}, down[2] = {0, 0};
    int centre = 1;
    int yy = y - 1;
    while (yy >= 0 && darkAt(x, yy) == dark) {
        if (++centre > limit) return false;
        --yy;
    }
    *centreTop = yy + 1;
    const int above = yy;
    yy = y + 1;
    while (yy < height && darkAt(x, yy) == dark) {
        if (++centre > limit) return false;
        ++yy;
    }
    const int below = yy;
    if (tightOuter) {
        // Tight holds the centre to three sevenths of the column within
        // half a module and a pixel: the column is at most (14 c + 14) / 3
        // tall, and each run but the centre at most a quarter of that and a
        // pixel.
        outerLimit = std::min(outerLimit, std::min(2 * limit, (14 * centre + 14) / 3) / 4 + 1);
    }
    yy = above;
    for (int k = 0; k < 2; ++k) {
        const bool colour = k == 0 ? !dark : dark;
        while (yy >= 0 && darkAt(x, yy) == colour) {
            if (++up[k] > outerLimit) return false;
            --yy;
        }
        if (up[k] == 0) return false;
        if (yy < 0 && k == 0) return false;
    }
    yy = below;
    for (int k = 0; k < 2; ++k) {
        const bool colour = k == 0 ? !dark : dark;
        while (yy < height && darkAt(x, yy) == colour) {
            if (++down[k] > outerLimit) return false;
            ++yy;
        }
        if (down[k] == 0) return false;
        if (yy >= height && k == 0) return false;
    }
    runs[0] = up[1];
    runs[1] = up[0];
    runs[2] = centre;
    runs[3] = down[0];
    runs[4] = down[1];
    return true;
}

// Runs in finder proportions, 1:1:3:1:1 within about half a module each
// (a pixel on small modules).
bool Tight(const int32_t r[5]) {
    const int total = r[0] + r[1] + r[2] + r[3] + r[4];
    // In sevenths of a pixel: a module is `total`.
    for (int k = 0; k < 5; ++k) {
        const int want = k == 2 ? 3 * total : total;
        const int slack = (k == 2 ? total * 3 / 2 : total * 3 / 4) + 7;
        if (std::abs(7 * r[k] - want) > slack) return false;
    }
    return true;
}

// The runs through (x, y) along (dx, dy): the centre run, whose colour is
// `dark`, and two runs each way, each at most `limit` long. A run cut by the
// frame's edge ends there; the runs next to the centre must be whole.
// The plain form, which tests every step against the frame's four edges.
template <class DarkFn>
bool PlainLineRuns(const DarkFn& darkAt, int width, int height, int x, int y, int dx, int dy, bool dark, int limit,
              int32_t runs[5]) {
    int side[2][2] = {{0, 0}, {0, 0}};
    int centre = 1;
    for (int s = 0; s < 2; ++s) {
        const int sx = s == 0 ? -dx : dx, sy = s == 0 ? -dy : dy;
        int xx = x + sx, yy = y + sy;
        auto inside = [&] { return xx >= 0 && yy >= 0 && xx < width && yy < height; };
        while (inside() && darkAt(xx, yy) == dark) {
            if (++centre > limit) return false;
            xx += sx;
            yy += sy;
        }
        for (int k = 0; k < 2; ++k) {
            const bool colour = k == 0 ? !dark : dark;
            while (inside() && darkAt(xx, yy) == colour) {
                if (++side[s][k] > limit) return false;
                xx += sx;
                yy += sy;
            }
            if (side[s][k] == 0 || (k == 0 && !inside())) return false;
        }
    }
    runs[0] = side[0][1];
    runs[1] = side[0][0];
    runs[2] = centre;
    runs[3] = side[1][0];
    runs[4] = side[1][1];
    return true;
}

// Steps from coordinate v along s (-1, 0, 1) that stay inside [0, size),
// counted from the first; 0 when the first step leaves.
int StepsInside(int v, int s, int size) {
    if (s == 0) return v >= 0 && v < size ? std::numeric_limits<int>::max() : 0;
    const int first = v + s;
    if (first < 0 || first >= size) return 0;
    return s > 0 ? size - 1 - v : v;
}

// PlainLineRuns with the steps left inside the frame counted down instead
// of tested against its edges: the same runs, the same answer.
template <class DarkFn>
bool LineRuns(const DarkFn& darkAt, int width, int height, int x, int y, int dx, int dy, bool dark, int limit,
              int32_t runs[5]) {
    if (!g_shortcuts.load(std::memory_order_relaxed))
        return PlainLineRuns(darkAt, width, height, x, y, dx, dy, dark, limit, runs);
    int side[2][2] = {{0, 0}, {0, 0}};
    int centre = 1;
    for (int s = 0; s < 2; ++s) {
        const int sx = s == 0 ? -dx : dx, sy = s == 0 ? -dy : dy;
        int xx = x + sx, yy = y + sy;
        int left = std::min(StepsInside(x, sx, width), StepsInside(y, sy, height));
        while (left > 0 && darkAt(xx, yy) == dark) {
            if (++centre > limit) return false;
            xx += sx;
            yy += sy;
            --left;
        }
        for (int k = 0; k < 2; ++k) {
            const bool colour = k == 0 ? !dark : dark;
            while (left > 0 && darkAt(xx, yy) == colour) {
                if (++side[s][k] > limit) return false;
                xx += sx;
                yy += sy;
                --left;
            }
            if (side[s][k] == 0 || (k == 0 && left <= 0)) return false;
        }
    }
    runs[0] = side[0][1];
    runs[1] = side[0][0];
    runs[2] = centre;
    runs[3] = side[1][0];
    runs[4] = side[1][1];
    return true;
}

// The row's pixels as 1 dark / 0 light.
void DarkRow(const DarkRule& r, int y, uint8_t* flags, uint8_t* levels) {
    const uint8_t* g = r.grey + static_cast<size_t>(y) * r.stride;
    const int w = r.width;
    if (r.bin != nullptr) {
        const uint8_t* b = r.bin + static_cast<size_t>(y) * r.stride;
        for (int x = 0; x < w; ++x) flags[x] = b[x] == 0 ? 1 : 0;
        return;
    }
    if (r.map != nullptr) {
        const uint8_t* row = r.map->level + static_cast<size_t>(y / r.map->block) * r.map->columns;
        for (int bx = 0; bx < r.map->columns; ++bx) {
            const int x0 = bx * r.map->block, x1 = std::min(w, x0 + r.map->block);
            for (int x = x0; x < x1; ++x) levels[x] = row[bx];
        }
        for (int x = 0; x < w; ++x) flags[x] = g[x] < levels[x] ? 1 : 0;
        return;
    }
    const uint8_t level = static_cast<uint8_t>(std::clamp(r.level, 0, 255));
    if (r.level > 255) {
        for (int x = 0; x < w; ++x) flags[x] = 1;
        return;
    }
    for (int x = 0; x < w; ++x) flags[x] = g[x] < level ? 1 : 0;
}

}  // namespace

int SquareFinderLines(const DarkRule& r, int x, int y, int limit) {
    if (x < 0 || y < 0 || x >= r.width || y >= r.height || !DarkAt(r, x, y)) return 0;
    static constexpr int kDirections[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    auto darkAt = [&](int px, int py) { return DarkAt(r, px, py); };
    int lines = 0;
    for (const auto& d : kDirections) {
        int32_t runs[5];
        if (LineRuns(darkAt, r.width, r.height, x, y, d[0], d[1], true, limit, runs) && Tight(runs)) ++lines;
    }
    return lines;
}

namespace {

// The row scan and cross-checks of LookForFinders with one way of telling
// dark pixels (the rule's kind is fixed for the whole scan).
template <class DarkFn>
FinderEvidence LookWith(const DarkRule& r, const DarkFn& darkAt) {
    FinderEvidence e{};
    const int w = r.width;
    std::vector<uint8_t> flags(static_cast<size_t>(w) * 2);
    std::vector<int32_t> runs(static_cast<size_t>(w) + 1), starts(static_cast<size_t>(w) + 1);
    Places places[2];
    const int maxModule = w / 21;
    for (int y = 2; y + 2 < r.height; y += 3) {
        DarkRow(r, y, flags.data(), flags.data() + w);
        const uint8_t* f = flags.data();
        // Run starts: eight pixels at a time skipped while they match the
        // one before, otherwise without a branch per pixel (busy rows of
        // print or texture change colour every few pixels).
        starts[0] = 0;
        int count = 1;
        int x = 1;
#if defined(__SSE2__)
        // Sixty-four pixels at a time: bit k of `dark` is pixel x + k's
        // flag, and a run starts where a bit differs from the one below it.
        {
            uint64_t below = f[0];
            const __m128i zero = _mm_setzero_si128();
            for (; x + 64 <= w; x += 64) {
                uint64_t dark = 0;
                for (int q = 0; q < 4; ++q) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + x + 16 * q));
                    const uint32_t light = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
                    dark |= static_cast<uint64_t>(light ^ 0xffffu) << (16 * q);
                }
                uint64_t changes = dark ^ ((dark << 1) | below);
                below = dark >> 63;
                while (changes != 0) {
                    starts[count++] = x + std::countr_zero(changes);
                    changes &= changes - 1;
                }
            }
        }
#endif
        for (; x + 8 <= w; x += 8) {
            uint64_t here, before;
            std::memcpy(&here, f + x, 8);
            std::memcpy(&before, f + x - 1, 8);
            if (here == before) continue;
            for (int k = x; k < x + 8; ++k) {
                starts[count] = k;
                count += f[k] != f[k - 1] ? 1 : 0;
            }
        }
        for (; x < w; ++x) {
            starts[count] = x;
            count += f[x] != f[x - 1] ? 1 : 0;
        }
        for (int i = 0; i + 1 < count; ++i) runs[i] = starts[i + 1] - starts[i];
        runs[count - 1] = w - starts[count - 1];
        bool hit[2] = {false, false};
        // Run i is dark when its parity matches the first run's.
        for (int i = 0; i + 4 < count; ++i) {
            // The centre run holds two fifths of the middle three at least in
            // finder proportions: most runs of a busy row fail here, cheaply.
            if (3 * runs[i + 2] < 2 * (runs[i + 1] + runs[i + 3])) continue;
            if (!IsFinderRatio(runs.data() + i, maxModule)) continue;
            const bool dark = ((i & 1) == 0) == (f[0] == 1);
            const int p = dark ? 0 : 1;
            hit[p] = true;
            if (places[p].Full()) continue;
            const int size = runs[i] + runs[i + 1] + runs[i + 2] + runs[i + 3] + runs[i + 4];
            const int cx = starts[i + 2] + runs[i + 2] / 2;
            int32_t column[5];
            int top = 0;
            // A column in finder proportions is at most twice the row's
            // size tall (the test below), and each run but the centre is then
            // at most a quarter of that and a pixel (Tight): a longer run
            // fails the spot whatever the rest, and the walk stops at it.
            const bool shortcuts = g_shortcuts.load(std::memory_order_relaxed);
            const int outerLimit = shortcuts ? std::min(size, size / 2 + 1) : size;
            if (!ColumnRuns(darkAt, r.height, cx, y, dark, size, outerLimit, shortcuts, column, &top) ||
                !Tight(column))
                continue;
            const int tall = column[0] + column[1] + column[2] + column[3] + column[4];
            if (2 * tall < size || tall > 2 * size) continue;
            const int cy = top + column[2] / 2;
            // Across again through the centre, and along a diagonal: every
            // line through the centre of concentric squares cuts them in the
            // same proportions.
            int32_t across[5], diagonal[5];
            if (!LineRuns(darkAt, r.width, r.height, cx, cy, 1, 0, dark, size, across) || !Tight(across)) continue;
            if (!LineRuns(darkAt, r.width, r.height, cx, cy, 1, 1, dark, size, diagonal) || !Tight(diagonal))
                continue;
            int32_t other[5];
            const bool square = LineRuns(darkAt, r.width, r.height, cx, cy, 1, -1, dark, size, other) && Tight(other);
            places[p].Add(cx, cy, (size + tall) / 2, square);
        }
        e.rows[0] += hit[0] ? 1 : 0;
        e.rows[1] += hit[1] ? 1 : 0;
        // Both polarities full of places: the rest of the frame would only
        // add rows to a count that is far past its mark.
        if (places[0].Full() && places[1].Full()) break;
    }
    for (int p = 0; p < 2; ++p) {
        e.places[p] = places[p].count;
        e.triple[p] = places[p].Triple();
        e.speckle[p] = places[p].Speckle();
        e.full[p] = places[p].Full();
        std::copy(places[p].at, places[p].at + places[p].count, e.at[p]);
    }
    return e;
}

}  // namespace

void SetFinderEvidenceShortcuts(bool on) { g_shortcuts.store(on, std::memory_order_relaxed); }

FinderEvidence LookForFinders(const DarkRule& r) {
    if (r.width < 5 || r.height < 5) return FinderEvidence{};
    if (r.bin != nullptr) {
        const uint8_t* bin = r.bin;
        const size_t stride = static_cast<size_t>(r.stride);
        return LookWith(r, [bin, stride](int x, int y) { return bin[static_cast<size_t>(y) * stride + x] == 0; });
    }
    if (r.map != nullptr) {
        // The local-mean map's block of every column and row, so that a
        // pixel's level takes no division.
        std::vector<uint16_t> blockOfX(static_cast<size_t>(r.width)), blockOfY(static_cast<size_t>(r.height));
        for (int x = 0; x < r.width; ++x) blockOfX[x] = static_cast<uint16_t>(x / r.map->block);
        for (int y = 0; y < r.height; ++y) blockOfY[y] = static_cast<uint16_t>(y / r.map->block);
        const uint16_t* bx = blockOfX.data();
        const uint16_t* by = blockOfY.data();
        return LookWith(r, [&r, bx, by](int x, int y) {
            return r.grey[static_cast<size_t>(y) * r.stride + x] <
                   r.map->level[static_cast<size_t>(by[y]) * r.map->columns + bx[x]];
        });
    }
    if (r.level > 255) return LookWith(r, [](int, int) { return true; });
    const uint8_t level = static_cast<uint8_t>(std::clamp(r.level, 0, 255));
    const uint8_t* grey = r.grey;
    const size_t stride = static_cast<size_t>(r.stride);
    return LookWith(r, [grey, stride, level](int x, int y) { return grey[static_cast<size_t>(y) * stride + x] < level; });
}

bool TripleBeyond(const FinderEvidence& e, int p, const KnownFinders& known) {
    if (!e.triple[p]) return false;
    auto atCentre = [](const Place& place, const Point& c) {
        const int reach = std::max(2, place.size / 3);
        return std::abs(place.x - c.x) <= reach && std::abs(place.y - c.y) <= reach;
    };
    auto readBefore = [&](const Place* a, const Place* b, const Place* c) {
        for (int i = 0; i < known.tripleCount; ++i) {
            const Point* t = known.triples[i];
            // Each place at a distinct centre of the triple.
            const Place* ps[3] = {a, b, c};
            int order[3] = {0, 1, 2};
            do {
                if (atCentre(*ps[0], t[order[0]]) && atCentre(*ps[1], t[order[1]]) && atCentre(*ps[2], t[order[2]]))
                    return true;
            } while (std::next_permutation(order, order + 3));
        }
        return false;
    };
    auto inView = [&](const Place& q, int v) {
        const int reach = std::max(2, q.size / 3);
        for (int k = 0; k < known.viewPlaces[v]; ++k) {
            const Place& s = known.views[v][k];
            if (std::abs(s.x - q.x) <= reach && std::abs(s.y - q.y) <= reach && SizesAgree(s, q)) return true;
        }
        return false;
    };
    auto searchedBefore = [&](const Place* a, const Place* b, const Place* c) {
        for (int v = 0; v < known.viewCount; ++v)
            if (inView(*a, v) && inView(*b, v) && inView(*c, v)) return true;
        return false;
    };
    return ForEachTriple(e.at[p], e.places[p], [&](const Place* a, const Place* b, const Place* c) {
        const int square = (a->square ? 1 : 0) + (b->square ? 1 : 0) + (c->square ? 1 : 0);
        return square >= 2 && !readBefore(a, b, c) && !searchedBefore(a, b, c);
    });
}

}  // namespace vellum::qr
