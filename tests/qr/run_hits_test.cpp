// The line scan's hit records and centre-run marks, written eight entries at
// a time, against the same written field by field: random windows over
// random runs, lines long and short, the last window at the end of the runs.
#include "decoders/qr/qr_run_hits.h"
#include "decoders/qr/qr_run_windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace vellum::qr;

TEST(RunHits, TheWideFormWritesWhatThePlainOneWrites) {
    std::mt19937 rng(41);
    int hitsSeen = 0;
    for (int k = 0; k < 400; ++k) {
        const int runs = 5 + static_cast<int>(rng() % (k % 3 == 0 ? 300 : 40));
        std::vector<int32_t> starts(static_cast<size_t>(runs) + 1 + kRunStartWindowPadding, 0);
        starts[0] = static_cast<int32_t>(rng() % 20);
        for (int i = 1; i <= runs; ++i) starts[i] = starts[i - 1] + 1 + static_cast<int32_t>(rng() % (k % 2 ? 4 : 60));
        const int length = starts[runs] + 1;
        // Every even window or a random choice of them, the last one included.
        std::vector<int32_t> passing;
        for (int i = 0; i + 4 < runs; i += 2)
            if (k % 4 == 0 || rng() % 3 == 0 || i + 6 >= runs) passing.push_back(i);
        const int count = static_cast<int>(passing.size());
        hitsSeen += count;
        const int line = static_cast<int>(rng() % 5000);
        const uint8_t startBit = k % 2 ? 128 : 32, endBit = k % 2 ? 64 : 16;
        std::vector<RunHit> hits[2];
        std::vector<uint8_t> marks[2];
        for (int wide = 0; wide < 2; ++wide) {
            RunHitsUseWide(wide == 1);
            hits[wide].assign(static_cast<size_t>(count + kRunHitSpill), RunHit{{-1, -1, -1, -1}, -1, -1});
            marks[wide].assign(static_cast<size_t>(length), 1);
            WriteRunHits(passing.data(), count, starts.data(), line, hits[wide].data(), marks[wide].data(), startBit,
                         endBit);
        }
        RunHitsUseWide(true);
        for (int w = 0; w < count; ++w) {
            const RunHit &a = hits[1][static_cast<size_t>(w)], &b = hits[0][static_cast<size_t>(w)];
            const int i = passing[static_cast<size_t>(w)];
            EXPECT_EQ(b.at.first, starts[i]);
            EXPECT_EQ(b.end, starts[i + 5]);
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "case " << k << " hit " << w;
        }
        EXPECT_EQ(marks[1], marks[0]) << "case " << k;
    }
    EXPECT_GT(hitsSeen, 5000);
}

}  // namespace
