// The merge and join of the edge segment stage against their plain forms,
// which meet every pair of segments: lists short and long (the long ones
// go through the index of starts), segments scattered, in collinear chains
// that merge, side by side like the edges of bars, and with gaps that join;
// the same segments in the same order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "decoders/framework/edge_segments.h"

namespace {

// True when point p lies less than 2 pixels from the line through a and b. The cross product is
// that distance times the length, so no division is needed: for (0,0)-(10,0), a point 1 off gives
// 10 < 20 and passes, one 2 off gives 20 < 20 and fails. When a and b coincide, both sides are 0
// and nothing is near.
bool PlainNearLine(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t px, int32_t py) {
    const double len = std::sqrt(static_cast<double>(bx - ax) * (bx - ax) + static_cast<double>(by - ay) * (by - ay));
    const double cross = std::fabs(static_cast<double>(int64_t{bx - ax} * (py - ay) - int64_t{by - ay} * (px - ax)));
    return cross < 2.0 * len;
}

// Reference merge: a segment whose end lies close to another's start takes over that one's end, if
// both inner points lie near the line from first start to last end. Each merge removes one
// segment, so the passes end, at the latest when one is left.
void PlainMerge(std::vector<Segment>& s, int32_t distance) {
    const int64_t d2 = int64_t{distance} * distance;
    bool changed = true;
    while (changed) {
        changed = false;
        for (int32_t i = 0; i < static_cast<int32_t>(s.size()); ++i) {
            // k counts steps onward from i and wraps round, so 1 to size - 1 meets each other
            // segment and never i itself.
            int32_t k = 1;
            while (k < static_cast<int32_t>(s.size())) {
                const auto count = static_cast<int32_t>(s.size());
                const int32_t j = (i + k) % count;
                Segment& S = s[static_cast<size_t>(i)];
                const Segment T = s[static_cast<size_t>(j)];
                const int64_t dx = T.x0 - S.x1, dy = T.y0 - S.y1;
                if (dx * dx + dy * dy < d2 && PlainNearLine(S.x0, S.y0, T.x1, T.y1, S.x1, S.y1) &&
                    PlainNearLine(S.x0, S.y0, T.x1, T.y1, T.x0, T.y0)) {
                    S.x1 = T.x1;
                    S.y1 = T.y1;
                    // The last segment fills the hole, which changes the order the later steps
                    // see. S got its new end first, so the copy is right even when S is itself the
                    // last one.
                    s[static_cast<size_t>(j)] = s.back();
                    s.pop_back();
                    // S was the last and has just moved to slot j: with 4 segments, i = 3 and j =
                    // 1, it goes on as i = 1. k stays, as the slots have shifted.
                    if (i == count - 1) i = j;
                    changed = true;
                    continue;
                }
                ++k;
            }
        }
    }
}

// Reference join: appends a segment spanning S, the gap and T, and keeps both originals. A
// distance of zero or less joins nothing; without that exit, squaring would turn -5 into 25.
void PlainJoin(std::vector<Segment>& s, int32_t distance) {
    if (distance <= 0) return;
    const int64_t d2 = int64_t{distance} * distance;
    // Taken before the loop, so joined segments added at the end are not joined again.
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
            if (i == j) continue;
            // Copies, because push_back below may move the vector's storage.
            const Segment S = s[i], T = s[j];
            const int64_t gx = T.x0 - S.x1, gy = T.y0 - S.y1;
            if (gx * gx + gy * gy >= d2) continue;
            const int64_t sdx = S.x1 - S.x0, sdy = S.y1 - S.y0, tdx = T.x1 - T.x0, tdy = T.y1 - T.y0;
            // The gap must lead forward along S, and T must run the same general way. Touching
            // ends have a gap of 0 and are passed over here.
            if (gx * sdx + gy * sdy <= 0 || sdx * tdx + sdy * tdy <= 0) continue;
            if (!PlainNearLine(S.x0, S.y0, T.x1, T.y1, S.x1, S.y1) ||
                !PlainNearLine(S.x0, S.y0, T.x1, T.y1, T.x0, T.y0))
                continue;
            const int64_t ldx = std::llabs(static_cast<long long>(T.x1 - S.x0));
            const int64_t ldy = std::llabs(static_cast<long long>(T.y1 - S.y0));
            // On each axis the two pieces must cover at least two thirds of the joined span. Two
            // pieces of 10 with a gap of 10 just pass (60 against 60); a gap of 11 fails (60
            // against 62).
            if (3 * (std::llabs(sdx) + std::llabs(tdx)) < 2 * ldx) continue;
            if (3 * (std::llabs(sdy) + std::llabs(tdy)) < 2 * ldy) continue;
            s.push_back(Segment{S.x0, S.y0, T.x1, T.y1});
        }
}

// Owns a DynArray filled from a vector, so each call under test changes its own copy of the input.
struct List {
    DynArray a{};
    explicit List(const std::vector<Segment>& s) {
        DynArrayInit(&a, sizeof(Segment));
        for (const Segment& g : s) DynArrayPush(&a, &g);
    }
    ~List() { DynArrayFree(&a); }
    std::vector<Segment> Get() const {
        const auto* p = static_cast<const Segment*>(a.data);
        return std::vector<Segment>(p, p + a.count);
    }
};

// Compares position by position, ends included, so a different order or a reversed segment counts
// as a difference.
bool Same(const std::vector<Segment>& a, const std::vector<Segment>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x0 != b[i].x0 || a[i].y0 != b[i].y0 || a[i].x1 != b[i].x1 || a[i].y1 != b[i].y1) return false;
    return true;
}

TEST(EdgeSegmentPairs, MergeAndJoinMeetTheSamePairsAsThePlainForms) {
    uint32_t seed = 31u;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int32_t>(seed >> 8);
    };
    int merged = 0, joined = 0, long_lists = 0;
    for (int k = 0; k < 200; ++k) {
        const int kind = k % 5;  // 0 scattered, 1 chains, 2 bars side by side, 3 mixed, 4 rows
        // Every third list has 0 to 19 segments, the rest 32 to 251. As 3 and 5 share no factor,
        // each kind comes in both lengths.
        const int n = k % 3 == 0 ? next() % 20 : 32 + next() % 220;
        std::vector<Segment> s;
        for (int i = 0; i < n; ++i) {
            const int32_t x = next() % 400 - 40, y = next() % 300 - 30;
            if (kind == 0 || (kind == 3 && i % 2 == 0)) {
                s.push_back(Segment{x, y, x + next() % 61 - 30, y + next() % 61 - 30});
            } else if (kind == 1 || kind == 3) {
                // Pieces of a line with small gaps or overlaps, either way round.
                const int32_t dx = next() % 7 - 3, len = 10 + next() % 30;
                int32_t at = y;
                for (int piece = 0; piece < 3 && static_cast<int>(s.size()) < n; ++piece) {
                    const int32_t gap = next() % 14 - 3;
                    Segment g{x + dx * (at - y) / 10, at, x + dx * (at + len - y) / 10, at + len};
                    // A turned piece swaps start and end, so it no longer meets its neighbours end
                    // to start.
                    if (next() % 2) g = Segment{g.x1, g.y1, g.x0, g.y0};
                    s.push_back(g);
                    at += len + gap;
                }
            } else if (kind == 4) {
                // Flat pieces, rightward or leftward, whose gaps are just
                // inside or just outside the distances tried.
                const int32_t gaps[4] = {4, 5, 19, 20};
                const bool leftward = next() % 2 != 0;
                int32_t at = x;
                for (int piece = 0; piece < 3 && static_cast<int>(s.size()) < n; ++piece) {
                    const int32_t len = 8 + next() % 20;
                    const int32_t dy = next() % 3 - 1;
                    s.push_back(leftward ? Segment{-at, y + dy, -(at + len), y + dy} : Segment{at, y + dy, at + len, y + dy});
                    // The distance test is strict: at 5, a gap of 4 passes even with the rows 2
                    // apart (16 + 4 < 25) while 5 fails; 19 and 20 do the same for distance 20.
                    at += len + gaps[next() % 4];
                }
            } else {
                // Upright edges a few pixels apart, alternating direction.
                const int32_t bx = (i * 3) % 390, top = next() % 5, bottom = 200 + next() % 5;
                // One edge ends about where the next starts, so many pairs pass the distance test
                // and must be refused by the line test: the line between their outer ends is short
                // and the inner ends lie about 200 away.
                s.push_back(i % 2 ? Segment{bx, top, bx, bottom} : Segment{bx, bottom, bx, top});
            }
        }
        // Only the mixed kind can overshoot, since its scattered segments are added without
        // checking the size.
        if (static_cast<int>(s.size()) > n) s.resize(static_cast<size_t>(n));
        long_lists += n >= 32;
        for (const int32_t distance : {5, 20}) {
            std::vector<Segment> expected = s;
            PlainMerge(expected, distance);
            List list(s);
            ASSERT_EQ(MergeEdgeSegments(&list.a, distance), static_cast<int32_t>(expected.size())) << k;
            ASSERT_TRUE(Same(list.Get(), expected)) << "merge, list " << k << " distance " << distance;
            merged += expected.size() < s.size();
            // The join on the merged list (as the stage runs them) and on
            // the list as it came (pieces with gaps to join).
            for (const bool afterMerge : {true, false}) {
                std::vector<Segment> joinedExpected = afterMerge ? expected : s;
                PlainJoin(joinedExpected, distance);
                List joinList(afterMerge ? expected : s);
                ASSERT_EQ(JoinEdgeSegments(&joinList.a, distance), static_cast<int32_t>(joinedExpected.size())) << k;
                ASSERT_TRUE(Same(joinList.Get(), joinedExpected))
                    << "join, list " << k << " distance " << distance << " after merge " << afterMerge;
                joined += joinedExpected.size() > (afterMerge ? expected.size() : s.size());
            }
        }
    }
    // These floors keep the comparison from passing on lists where nothing happens.
    EXPECT_GT(long_lists, 80);
    EXPECT_GT(merged, 30);  // lists where segments did merge
    EXPECT_GT(joined, 30);  // and where gaps were joined
}

}  // namespace
