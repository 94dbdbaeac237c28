// Candidate reading: three sweeps of scan lines across each candidate, a vote
// per character position, and the symbology's finish once every position is
// settled.
#include "decoders/linear/scan_vote.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "decoders/framework/geometry.h"
#include "decoders/linear/scan_elements.h"
#include "decoders/framework/line_sampling.h"
#include "decoders/linear/symbology.h"

namespace vellum::linear {

namespace {

constexpr int kSettledVotes = 4;
// A settled leader needs this many votes more than its runner-up.
constexpr int kLeadMargin = 2;
// Whole lines that must read exactly the leaders of a symbology without a
// check character.
constexpr int kAgreeingLines = 2;
constexpr int kKeptLines = 16;

double XOnGuard(const GuardLine* g, double y) { return -g->b * y - g->c; }

// The line through (x0, y0) with direction (dx, dy), as a, b, c.
Line LineThrough(double x0, double y0, double dx, double dy) {
    Line l;
    if (dx == 0) {
        l = {1, 0, -x0};
    } else {
        const double k = dy / dx;
        l = {k, -1, y0 - k * x0};
    }
    return l;
}

// Vote state of one sweep.
struct Vote {
    const SymbologyDescriptor* symbology = nullptr;
    int positions = 0;  // D
    int values = 0;     // W
    uint8_t* table = nullptr;  // D rows of W + 1 bytes; the last byte the leader
    int remaining = 0;
    // The current line's values: the pair's value buffer is overwritten by
    // the leaders at every finish attempt, and the line votes on after a
    // failed one.
    uint8_t* line = nullptr;
    int lineSize = 0;
    // Lines that read every position, kept to see whether whole lines agree
    // with the leaders: kKeptLines rows of keptSize bytes, keptLength[i] the
    // positions of row i.
    uint8_t* kept = nullptr;
    int keptSize = 0;
    int keptCount = 0;
    int keptLength[kKeptLines] = {};
};

void FreeVote(Vote& v) {
    std::free(v.table);
    std::free(v.line);
    std::free(v.kept);
    v.table = nullptr;
    v.line = nullptr;
    v.kept = nullptr;
}

// Keeps a copy of a line that read every one of its positions (the oldest
// copy gives way once kKeptLines are held). False when memory runs out.
bool KeepCompleteLine(Vote& v, const uint8_t* line, int positions) {
    for (int p = 0; p < positions; ++p)
        if (line[p] >= v.values) return true;
    if (positions > v.keptSize) {
        auto* grown = static_cast<uint8_t*>(
            std::realloc(v.kept, static_cast<size_t>(positions) * kKeptLines));
        if (grown == nullptr) return false;
        // Rows move to the new row size; the old rows are shorter than it.
        for (int i = kKeptLines - 1; i >= 0 && v.keptSize > 0; --i)
            std::memmove(grown + static_cast<size_t>(i) * positions,
                         grown + static_cast<size_t>(i) * v.keptSize,
                         static_cast<size_t>(v.keptSize));
        v.kept = grown;
        v.keptSize = positions;
    }
    const int row = v.keptCount % kKeptLines;
    std::memcpy(v.kept + static_cast<size_t>(row) * v.keptSize, line, static_cast<size_t>(positions));
    v.keptLength[row] = positions;
    ++v.keptCount;
    return true;
}

// Whether the settled leaders are earned: every leader clearly ahead of its
// runner-up, and, where no check character guards the text, twice as many
// votes as the runner-up and whole lines that read exactly the leaders.
bool LeadersEarned(const Vote& v) {
    const bool unchecked = TextUnchecked(v.symbology->code);
    const size_t row = static_cast<size_t>(v.values) + 1;
    for (int p = 0; p < v.positions; ++p) {
        const uint8_t* r = v.table + row * p;
        const int leader = r[v.values];
        const int lead = r[leader];
        int runnerUp = 0;
        for (int k = 0; k < v.values; ++k)
            if (k != leader && r[k] > runnerUp) runnerUp = r[k];
        if (lead < runnerUp + kLeadMargin) return false;
        if (unchecked && lead < 2 * runnerUp + 1) return false;
    }
    if (!unchecked) return true;
    int agreeing = 0;
    const int held = v.keptCount < kKeptLines ? v.keptCount : kKeptLines;
    for (int i = 0; i < held; ++i) {
        if (v.keptLength[i] != v.positions) continue;
        const uint8_t* line = v.kept + static_cast<size_t>(i) * v.keptSize;
        bool same = true;
        for (int p = 0; p < v.positions && same; ++p) same = line[p] == v.table[row * p + v.values];
        if (same) ++agreeing;
    }
    return agreeing >= kAgreeingLines;
}

bool GrowLine(Vote& v, int positions) {
    if (positions <= v.lineSize) return true;
    auto* grown = static_cast<uint8_t*>(std::realloc(v.line, static_cast<size_t>(positions)));
    if (grown == nullptr) return false;
    v.line = grown;
    v.lineSize = positions;
    return true;
}

bool GrowVote(Vote& v, int positions) {
    const size_t row = static_cast<size_t>(v.values) + 1;
    auto* grown = static_cast<uint8_t*>(std::realloc(v.table, row * static_cast<size_t>(positions)));
    if (grown == nullptr) return false;
    std::memset(grown + row * v.positions, 0, row * static_cast<size_t>(positions - v.positions));
    v.remaining += positions - v.positions;
    v.table = grown;
    v.positions = positions;
    return true;
}

bool GrowValues(CandidatePair* pair, int count) {
    auto* grown = static_cast<uint8_t*>(std::realloc(pair->values, static_cast<size_t>(count)));
    if (grown == nullptr) return false;
    pair->values = grown;
    return true;
}

// The widths of the scan lines of the pair read last, by their place in the
// pair's sweeps. Pairs of different symbologies on the same two guard lines
// (EAN-13 and EAN-8 share their guards) sample the same lines: a line whose
// end points equal those of the line at the same place in the pair before
// has the same samples, so its widths are taken from there. Without memory
// for them, lines are simply measured again.
struct LineMemory {
    struct Entry {
        int32_t x0, y0, x1, y1;
        int count;  // widths; 0 for a line that gave none
        size_t offset;
    };
    // Two generations: 0/1 alternate between the pair before and this one.
    Entry* entries[2] = {nullptr, nullptr};
    int used[2] = {0, 0};
    int capacity[2] = {0, 0};
    int32_t* widths[2] = {nullptr, nullptr};
    size_t widthsUsed[2] = {0, 0};
    size_t widthsCapacity[2] = {0, 0};
    int current = 0;
    bool enabled = true;

    ~LineMemory() {
        for (int g = 0; g < 2; ++g) {
            std::free(entries[g]);
            std::free(widths[g]);
        }
    }
    void NextPair() {
        current ^= 1;
        used[current] = 0;
        widthsUsed[current] = 0;
    }
    // The entry at this place in the pair before, when it has these ends.
    const Entry* Find(int place, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
        if (!enabled) return nullptr;
        const int before = current ^ 1;
        if (place >= used[before]) return nullptr;
        const Entry& e = entries[before][place];
        if (e.x0 != x0 || e.y0 != y0 || e.x1 != x1 || e.y1 != y1) return nullptr;
        return &e;
    }
    const int32_t* WidthsOf(const Entry* e) const { return widths[current ^ 1] + e->offset; }
    // Records this line at the given place; false (nothing kept from here
    // on) when memory runs out or a place was skipped.
    void Keep(int place, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const int32_t* w, int count) {
        if (!enabled || place != used[current]) return;
        const int g = current;
        if (used[g] == capacity[g]) {
            const int grown = capacity[g] > 0 ? 2 * capacity[g] : 64;
            auto* e = static_cast<Entry*>(std::realloc(entries[g], sizeof(Entry) * static_cast<size_t>(grown)));
            if (e == nullptr) return;
            entries[g] = e;
            capacity[g] = grown;
        }
        const size_t need = widthsUsed[g] + static_cast<size_t>(count);
        if (need > widthsCapacity[g]) {
            size_t grown = widthsCapacity[g] > 0 ? 2 * widthsCapacity[g] : 4096;
            while (grown < need) grown *= 2;
            auto* b = static_cast<int32_t*>(std::realloc(widths[g], sizeof(int32_t) * grown));
            if (b == nullptr) return;
            widths[g] = b;
            widthsCapacity[g] = grown;
        }
        if (count > 0) std::memcpy(widths[g] + widthsUsed[g], w, sizeof(int32_t) * static_cast<size_t>(count));
        entries[g][used[g]++] = Entry{x0, y0, x1, y1, count, widthsUsed[g]};
        widthsUsed[g] = need;
    }
};

bool g_lineMemory = true;
bool g_checkLineMemory = false;
int64_t g_linesRemembered = 0;
int64_t g_lineMemoryMismatches = 0;

enum class LineResult { kSkipped, kVoted, kRead, kNoMemory };

struct Reader {
    const uint8_t* image;
    int32_t width, height, stride;
    int pass;
    const VoteScratch& s;
    LineMemory& memory;

    // The widths of the line between the two points into s.widths; 0 for none.
    int Measure(int32_t xStart, int32_t yStart, int32_t xEnd, int32_t yEnd) const {
        const int32_t maxSamples = width + height;
        const int c = SampleAlongLine(image, width, height, stride, xStart, yStart, xEnd, yEnd,
                                      s.samples, 0, maxSamples, 255);
        if (c <= 0) return 0;
        int count = 0;
        int status;
        if (pass == 0) {
            int segmentLength = -1;
            int ranges[kLocalSegments];
            status = ProfileToWidthsLocal(s.samples, c, s.widths, &count, s.edges, &segmentLength,
                                          ranges);
        } else {
            status = ProfileToWidthsBinary(s.samples, c, s.widths, &count, nullptr);
        }
        return status != 0 || count <= 0 ? 0 : count;
    }

    // Samples one scan line (the place-th of its pair) and returns its
    // elements between the guards; *widths points at the line's widths.
    bool Elements(const GuardLine* start, const GuardLine* stop, bool forward, int32_t y,
                  const Line& L, int32_t avgW, int place, const int32_t** widths, int* first,
                  int* n) const {
        const int32_t xs = TruncateToInt(XOnGuard(start, y));
        Point Q;
        if (IntersectLines(L.a, L.b, L.c, 1, stop->b, stop->c, &Q) != 0) return false;
        // A crossing far outside the image is no scan line across the symbol.
        const int32_t reach = 4 * (width + height);
        if (Q.x < -reach || Q.x > reach || Q.y < -reach || Q.y > reach) return false;
        if (xs < -reach || xs > reach) return false;
        int32_t xStart, xEnd, startOffset, stopOffset;
        if (forward) {
            xStart = xs - avgW > 0 ? xs - avgW : 0;
            xEnd = Q.x + avgW < width - 1 ? Q.x + avgW : width - 1;
            startOffset = xs - xStart;
            stopOffset = Q.x - xStart;
        } else {
            xStart = xs + avgW < width - 1 ? xs + avgW : width - 1;
            xEnd = Q.x - avgW > 0 ? Q.x - avgW : 0;
            startOffset = xStart - xs;
            stopOffset = xStart - Q.x;
        }
        const int32_t yStart = LineYAtX(L.a, L.b, L.c, xStart);
        const int32_t yEnd = LineYAtX(L.a, L.b, L.c, xEnd);
        if (std::abs(Q.y - yStart) > stopOffset) {
            startOffset = std::abs(y - yStart);
            stopOffset = std::abs(Q.y - yStart);
        }
        int count = 0;
        const int32_t* w = s.widths;
        if (const LineMemory::Entry* e = memory.Find(place, xStart, yStart, xEnd, yEnd)) {
            ++g_linesRemembered;
            count = e->count;
            w = memory.WidthsOf(e);
            if (g_checkLineMemory) {
                // Measured anyway, to see that the widths taken over are those.
                const int measured = Measure(xStart, yStart, xEnd, yEnd);
                if (measured != count ||
                    (count > 0 && std::memcmp(s.widths, w, sizeof(int32_t) * static_cast<size_t>(count)) != 0))
                    ++g_lineMemoryMismatches;
            }
            memory.Keep(place, xStart, yStart, xEnd, yEnd, w, count);
        } else {
            count = Measure(xStart, yStart, xEnd, yEnd);
            memory.Keep(place, xStart, yStart, xEnd, yEnd, s.widths, count);
        }
        if (count <= 0) return false;
        *widths = w;
        int startElement = -1, stopElement = -1;
        int32_t pos = 0;
        for (int k = 0; k < count; ++k) {
            const int32_t end = pos + w[k];
            if (startOffset >= pos && startOffset <= end) startElement = k;
            if (stopOffset >= pos && stopOffset <= end) stopElement = k;
            pos = end;
        }
        *first = startElement >= 0 ? (startElement & ~1) + 1 : 0;
        const int last = stopElement >= 0 ? ((stopElement + 1) & ~1) : count - 1;
        *n = last - *first;
        if (*n <= 0 || *first + *n > count) return false;
        return true;
    }
};

// Decodes one line and votes; kRead when finish produced the text.
LineResult VoteLine(Vote& vote, CandidatePair* pair, const int32_t* widths, int n) {
    if (vote.symbology == nullptr) {
        const SymbologyEntry* entry = FindSymbology(pair->code);
        if (entry == nullptr) return LineResult::kSkipped;
        const SymbologyDescriptor* d = entry->descriptor;
        if (!d->elementCountOk(n)) return LineResult::kSkipped;
        const int D = d->positionCount(n);
        if (D <= 0) return LineResult::kSkipped;
        if (!GrowValues(pair, D)) return LineResult::kNoMemory;
        std::memset(pair->values, kUnreadable, static_cast<size_t>(D));
        d->decodeLine(widths, n, pair->values);
        const int W = d->valueCount();
        int readable = 0;
        for (int p = 0; p < D; ++p)
            if (pair->values[p] < W) ++readable;
        if (2 * readable <= D) return LineResult::kSkipped;
        vote.symbology = d;
        vote.values = W;
        vote.positions = 0;
        vote.remaining = 0;
        if (!GrowVote(vote, D)) return LineResult::kNoMemory;
        const size_t row = static_cast<size_t>(W) + 1;
        for (int p = 0; p < D; ++p) {
            const uint8_t v = pair->values[p];
            if (v >= W) continue;
            vote.table[row * p + v] = 1;
            vote.table[row * p + W] = v;
        }
        if (!KeepCompleteLine(vote, pair->values, D)) return LineResult::kNoMemory;
        return LineResult::kVoted;
    }
    const SymbologyDescriptor* d = vote.symbology;
    if (!d->elementCountOk(n)) return LineResult::kSkipped;
    const int D2 = d->positionCount(n);
    if (D2 <= 0) return LineResult::kSkipped;
    if (D2 > vote.positions) {
        if (!GrowVote(vote, D2)) return LineResult::kNoMemory;
    }
    if (!GrowValues(pair, vote.positions)) return LineResult::kNoMemory;
    if (!GrowLine(vote, vote.positions)) return LineResult::kNoMemory;
    std::memset(vote.line, kUnreadable, static_cast<size_t>(vote.positions));
    d->decodeLine(widths, n, vote.line);
    const int W = vote.values;
    const size_t row = static_cast<size_t>(W) + 1;
    for (int p = 0; p < D2; ++p) {
        const uint8_t v = vote.line[p];
        if (v >= W) continue;
        uint8_t* r = vote.table + row * p;
        const int old = r[v];
        const int lead = r[r[W]];
        if (old < 255) r[v] = static_cast<uint8_t>(old + 1);
        if (old + 1 > lead) {
            r[W] = v;
            if (lead == kSettledVotes - 1) --vote.remaining;
        }
    }
    // The whole line votes before the leaders are tried, so that a line
    // that fails the check still moves every position it read; the finish
    // runs only on leaders the lines have earned.
    if (!KeepCompleteLine(vote, vote.line, D2)) return LineResult::kNoMemory;
    if (vote.remaining <= 0 && LeadersEarned(vote)) {
        for (int q = 0; q < vote.positions; ++q) pair->values[q] = vote.table[row * q + W];
        const int length = d->finish(&pair->values, vote.positions);
        if (length > 0) {
            pair->textLength = length;
            return LineResult::kRead;
        }
    }
    return LineResult::kVoted;
}

}  // namespace

void SetScanLineMemory(bool on) { g_lineMemory = on; }
int64_t ScanLinesRemembered() { return g_linesRemembered; }
void SetScanLineMemoryCheck(bool on) { g_checkLineMemory = on; }
int64_t ScanLineMemoryMismatches() { return g_lineMemoryMismatches; }

void ReleasePairValues(DynArray pairs[2], const CandidatePair* keep) {
    for (int l = 0; l < 2; ++l) {
        auto* p = static_cast<CandidatePair*>(pairs[l].data);
        for (int32_t i = 0; i < pairs[l].count; ++i) {
            if (&p[i] == keep) continue;
            std::free(p[i].values);
            p[i].values = nullptr;
        }
    }
}

CandidatePair* ScanAndVote(DynArray pairs[2], const uint8_t* image, int32_t width, int32_t height,
                           int32_t stride, int pass, const VoteScratch& scratch) {
    LineMemory memory;
    memory.enabled = g_lineMemory;
    Reader reader{image, width, height, stride, pass, scratch, memory};
    for (int list = 0; list < 2; ++list) {
        const bool forward = list == 0;
        for (int32_t pi = 0; pi < pairs[list].count; ++pi) {
            CandidatePair* pair = &static_cast<CandidatePair*>(pairs[list].data)[pi];
            const GuardLine* s = pair->start;
            const GuardLine* e = pair->stop;
            const double slope = (e->b + s->b) * 0.5;
            const int32_t avgW = (e->meanWidth + s->meanWidth) / 2;
            // The top and bottom of e projected onto s along the mean slope.
            Point p1, p2;
            const Line top = LineThrough(XOnGuard(e, e->minY), e->minY, 1, slope);
            const Line bottom = LineThrough(XOnGuard(e, e->maxY), e->maxY, 1, slope);
            if (IntersectLines(top.a, top.b, top.c, 1, s->b, s->c, &p1) != 0) continue;
            if (IntersectLines(bottom.a, bottom.b, bottom.c, 1, s->b, s->c, &p2) != 0) continue;
            int32_t yLow = p1.y < s->minY ? p1.y : s->minY;
            int32_t yHigh = p2.y > s->maxY ? p2.y : s->maxY;
            yLow = yLow < 0 ? 0 : yLow > height - 1 ? height - 1 : yLow;
            yHigh = yHigh < 0 ? 0 : yHigh > height - 1 ? height - 1 : yHigh;
            if (yLow > yHigh) std::swap(yLow, yHigh);
            const int32_t span = yHigh - yLow;
            memory.NextPair();
            int place = 0;
            for (int sweep : {2, 1, 0}) {
                int32_t yFirst, yLast;
                double dx = 1, dy = slope;
                if (sweep == 2) {
                    yFirst = yHigh - span / 3;
                    yLast = yHigh;
                    const Line aim = LineThrough(XOnGuard(s, yLow), s->minY, 1, slope);
                    Point target;
                    if (IntersectLines(aim.a, aim.b, aim.c, 1, e->b, e->c, &target) != 0) continue;
                    dx = target.x - XOnGuard(s, yFirst);
                    dy = target.y - yFirst;
                } else if (sweep == 1) {
                    yFirst = yLow;
                    yLast = yLow + span / 3;
                    const Line aim = LineThrough(XOnGuard(s, yHigh), s->maxY, 1, slope);
                    Point target;
                    if (IntersectLines(aim.a, aim.b, aim.c, 1, e->b, e->c, &target) != 0) continue;
                    dx = target.x - XOnGuard(s, yLast);
                    dy = target.y - yLast;
                } else {
                    yFirst = yLow + span / 6;
                    yLast = yHigh - span / 6;
                }
                int32_t step = (yLast - yFirst) / 30 + 1;
                if (step > 5) step = 5;
                Vote vote;
                for (int32_t y = yFirst; y <= yLast; y += step) {
                    const double xs = static_cast<double>(TruncateToInt(XOnGuard(s, y)));
                    const Line L = LineThrough(xs, y, dx, dy);
                    int first = 0, n = 0;
                    const int32_t* widths = nullptr;
                    if (!reader.Elements(s, e, forward, y, L, avgW, place++, &widths, &first, &n))
                        continue;
                    const LineResult r = VoteLine(vote, pair, widths + first, n);
                    if (r == LineResult::kRead) {
                        FreeVote(vote);
                        ReleasePairValues(pairs, pair);
                        return pair;
                    }
                    if (r == LineResult::kNoMemory) {
                        FreeVote(vote);
                        ReleasePairValues(pairs, nullptr);
                        return nullptr;
                    }
                }
                FreeVote(vote);
            }
        }
    }
    ReleasePairValues(pairs, nullptr);
    return nullptr;
}

}  // namespace vellum::linear
