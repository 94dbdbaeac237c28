// Union-find over the runs of an edge map: bounding boxes of its 8-connected
// groups, and the small ones cleared.
#include "decoders/framework/edge_group_sieve.h"

#include <cstdlib>
#include <cstring>

namespace {

struct Run {
    int32_t x0, x1;  // inclusive
    // Index of another run of the group, or the run's own index at the root.
    int32_t parent;
    int32_t minX, maxX, minY, maxY;  // the group's box, kept at its root
};

struct Runs {
    Run* data = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    ~Runs() { std::free(data); }

    bool Add(int32_t x0, int32_t x1, int32_t y) {
        if (count == capacity) {
            const int32_t next = capacity > 0 ? (capacity > INT32_MAX / 2 ? -1 : 2 * capacity) : 1024;
            if (next < 0) return false;
            // On failure realloc leaves the old block alone; data still owns it and the destructor
            // frees it.
            auto* grown = static_cast<Run*>(std::realloc(data, sizeof(Run) * static_cast<size_t>(next)));
            if (grown == nullptr) return false;
            data = grown;
            capacity = next;
        }
        data[count] = Run{x0, x1, count, x0, x1, y, y};
        ++count;
        return true;
    }

    // Each step points a run at its grandparent, which shortens the path for later calls.
    int32_t Find(int32_t i) {
        while (data[i].parent != i) {
            data[i].parent = data[data[i].parent].parent;
            i = data[i].parent;
        }
        return i;
    }

    void Unite(int32_t a, int32_t b) {
        a = Find(a);
        b = Find(b);
        if (a == b) return;
        // The lower index becomes the root, so a parent never has a higher index than its run.
        // Only the root's box is merged; the box left at b goes stale.
        if (b < a) {
            const int32_t t = a;
            a = b;
            b = t;
        }
        Run& r = data[a];
        const Run& o = data[b];
        r.minX = o.minX < r.minX ? o.minX : r.minX;
        r.maxX = o.maxX > r.maxX ? o.maxX : r.maxX;
        r.minY = o.minY < r.minY ? o.minY : r.minY;
        r.maxY = o.maxY > r.maxY ? o.maxY : r.maxY;
        data[b].parent = a;
    }
};

}  // namespace

// The first pass only reads the map and joins runs; clearing waits for the second, when each
// root's box is final. That is also why running out of memory leaves the map unchanged.
int32_t ClearSmallEdgeGroups(uint8_t* map, int32_t width, int32_t height, size_t rowStep,
                             int32_t minLength) {
    if (width <= 0 || height <= 0) return 0;
    Runs runs;
    auto* rowStart = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (static_cast<size_t>(height) + 1)));
    if (rowStart == nullptr) return -4;
    int32_t prevBegin = 0, prevEnd = 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = map + static_cast<size_t>(y) * rowStep;
        // Row y owns the runs from rowStart[y] up to rowStart[y + 1]; the extra entry at height
        // closes the last row.
        rowStart[y] = runs.count;
        int32_t j = prevBegin;  // first run of the row above that may touch
        for (int32_t x = 0; x < width; ++x) {
            // Edge pixels are sparse: skip eight clear bytes at a time.
            while (x + 8 <= width) {
                uint64_t word;
                std::memcpy(&word, row + x, sizeof word);
                if (word != 0) break;
                x += 8;
            }
            if (x >= width) break;
            if (row[x] == 0) continue;
            int32_t end = x;
            while (end + 1 < width && row[end + 1] != 0) ++end;
            if (!runs.Add(x, end, y)) {
                std::free(rowStart);
                return -4;
            }
            const int32_t id = runs.count - 1;
            // Runs of the row above overlapping [x - 1, end + 1] join the group.
            while (j < prevEnd && runs.data[j].x1 < x - 1) ++j;
            // Walks on with k and leaves j in place, since one run above may touch several runs
            // here: with 2..10 above, both 0..3 and 8..9 join it.
            for (int32_t k = j; k < prevEnd && runs.data[k].x0 <= end + 1; ++k) runs.Unite(id, k);
            x = end;
        }
        prevBegin = rowStart[y];
        prevEnd = runs.count;
    }
    rowStart[height] = runs.count;
    int32_t left = 0;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = map + static_cast<size_t>(y) * rowStep;
        for (int32_t i = rowStart[y]; i < rowStart[y + 1]; ++i) {
            const Run& g = runs.data[runs.Find(i)];
            // The differences are one less than the pixel spans: with minLength 5, a box 5 pixels
            // wide and high (4 < 5) is cleared, while one 6 pixels wide stays.
            if (g.maxX - g.minX < minLength && g.maxY - g.minY < minLength) {
                const Run& r = runs.data[i];
                std::memset(row + r.x0, 0, static_cast<size_t>(r.x1 - r.x0 + 1));
            } else {
                // Counts runs, not groups, so a kept group adds one for each of its runs.
                ++left;
            }
        }
    }
    std::free(rowStart);
    return left;
}
