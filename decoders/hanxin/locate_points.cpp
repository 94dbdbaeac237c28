#include "decoders/hanxin/locate_points.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "decoders/framework/geometry.h"
#include "decoders/hanxin/blob_fill.h"

namespace hx {

namespace {

constexpr uint8_t kDark = 0;
constexpr uint8_t kLight = 255;
// The scan jumps ahead to a wide dark run only when it lies this many
// pixels past the walk: closer, walking there costs less than looking back.
constexpr int kSkipMin = 24;

// The end of the run of value v (0 or 255) from x (x itself when it holds
// the other value): eight pixels at a time, the first differing pixel of a
// word found from its trailing (leading, on big-endian machines) zero bytes.
int RunEnd(const uint8_t* line, int x, int length, uint8_t v) {
    const uint64_t all = v == 0 ? 0 : ~uint64_t{0};
    while (x + 8 <= length) {
        uint64_t word;
        std::memcpy(&word, line + x, 8);
        const uint64_t diff = word ^ all;
        if (diff != 0) {
            const int bit = std::endian::native == std::endian::little ? std::countr_zero(diff) : std::countl_zero(diff);
            return x + bit / 8;
        }
        x += 8;
    }
    while (x < length && line[x] == v) ++x;
    return x;
}

// The start of the run of value v (0 or 255) that ends just before x: the
// smallest p >= floor with line[p..x) all v (x itself when line[x - 1]
// differs), eight pixels at a time from the right.
int RunStartBack(const uint8_t* line, int x, int floor, uint8_t v) {
    const uint64_t all = v == 0 ? 0 : ~uint64_t{0};
    while (x - 8 >= floor) {
        uint64_t word;
        std::memcpy(&word, line + x - 8, 8);
        const uint64_t diff = word ^ all;
        if (diff != 0) {
            // The differing byte at the highest address.
            const int last = std::endian::native == std::endian::little ? 7 - std::countl_zero(diff) / 8
                                                                         : 7 - std::countr_zero(diff) / 8;
            return x - 8 + last + 1;
        }
        x -= 8;
    }
    while (x > floor && line[x - 1] == v) --x;
    return x;
}

// The first x >= from where five dark pixels begin (length when there is
// none): eight start positions at a time, a byte of the OR of five shifted
// words being zero only where five dark pixels follow.
int NextWideDark(const uint8_t* line, int from, int length) {
    int x = from;
    while (x + 12 <= length) {
        uint64_t v = 0;
        for (int k = 0; k < 5; ++k) {
            uint64_t word;
            std::memcpy(&word, line + x + k, 8);
            v |= word;
        }
        // Pixels are 0 or 255: a byte of v is 0 or 255 as well.
        const uint64_t dark = ~v;
        if (dark != 0) {
            const int first = std::endian::native == std::endian::little ? std::countr_zero(dark) / 8
                                                                          : std::countl_zero(dark) / 8;
            return x + first;
        }
        x += 8;
    }
    for (; x + 5 <= length; ++x)
        if ((line[x] | line[x + 1] | line[x + 2] | line[x + 3] | line[x + 4]) == 0) return x;
    return length;
}

// dst (width rows of height bytes) gets src transposed: dst[x * height + y] = src[y * stride + x]. Blocks of 8 x 8
// pixels are transposed as eight 64-bit words (three rounds of swapping
// halves, quarters and bytes); the remainders pixel by pixel.
void TransposeInto(const uint8_t* src, int width, int height, int stride, uint8_t* dst) {
    const size_t step = static_cast<size_t>(stride), h = static_cast<size_t>(height);
    const int fullW = width - width % 8, fullH = height - height % 8;
    for (int y0 = 0; y0 < fullH; y0 += 8) {
        for (int x0 = 0; x0 < fullW; x0 += 8) {
            uint64_t r[8];
            for (int i = 0; i < 8; ++i)
                std::memcpy(&r[i], src + static_cast<size_t>(y0 + i) * step + static_cast<size_t>(x0), 8);
            for (int i = 0; i < 4; ++i) {
                const uint64_t t = ((r[i] >> 32) ^ r[i + 4]) & 0x00000000FFFFFFFFull;
                r[i] ^= t << 32;
                r[i + 4] ^= t;
            }
            for (int i : {0, 1, 4, 5}) {
                const uint64_t t = ((r[i] >> 16) ^ r[i + 2]) & 0x0000FFFF0000FFFFull;
                r[i] ^= t << 16;
                r[i + 2] ^= t;
            }
            for (int i : {0, 2, 4, 6}) {
                const uint64_t t = ((r[i] >> 8) ^ r[i + 1]) & 0x00FF00FF00FF00FFull;
                r[i] ^= t << 8;
                r[i + 1] ^= t;
            }
            for (int k = 0; k < 8; ++k)
                std::memcpy(dst + static_cast<size_t>(x0 + k) * h + static_cast<size_t>(y0), &r[k], 8);
        }
    }
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = src + static_cast<size_t>(y) * step;
        for (int x = y < fullH ? fullW : 0; x < width; ++x) dst[static_cast<size_t>(x) * h + static_cast<size_t>(y)] = row[x];
    }
}

}  // namespace


CLocatePoints::CLocatePoints(const uint8_t* source, int width, int height, int stride)
    : source_(source), width_(width), height_(height), stride_(std::max(stride, width)) {}

void CLocatePoints::Mark(int x, int y, int coreWidth) {
    marks_.push_back({y, x, 2 * coreWidth, static_cast<int>(marks_.size())});
    ++markCount_;
}

bool CLocatePoints::DiagonalTest(int cx, int cy, int dx, int dy) const {
    // Positions along the diagonal are counted in steps from the centre; the
    // steps that stay inside the image are known up front in each direction.
    const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(dy) * stride_ + dx;
    const uint8_t* const c = source_ + static_cast<size_t>(cy) * static_cast<size_t>(stride_) + static_cast<size_t>(cx);
    const int back = std::min(dx > 0 ? cx : width_ - 1 - cx, dy > 0 ? cy : height_ - 1 - cy);
    const int ahead = std::min(dx > 0 ? width_ - 1 - cx : cx, dy > 0 ? height_ - 1 - cy : cy);
    // Far end of the core, walking away from the rings.
    int t = 0;
    while (t <= back && c[-t * step] == kDark) ++t;
    // Towards the rings: the core's remaining pixels, then light, dark,
    // light and dark runs; the boundaries are steps from the centre.
    int a[6] = {t > 0 ? -(t - 1) : 0, 0, 0, 0, 0, 0};
    t = 0;
    while (t <= ahead && c[t * step] != kDark) ++t;
    while (t <= ahead && c[t * step] == kDark) ++t;
    if (t > ahead) return false;
    a[1] = t;
    // The core's run w0 bounds the others: 3:1:1:1:1 needs 2 w0 <= total
    // <= 2.8 w0 and each ring run between total / 14 and 3 total / 14, so
    // a ring run w has 7 w >= w0 and 5 w <= 3 w0. A run past either bound
    // ends the test early, with the answer the full walk would give.
    const int core = a[1] - a[0];
    // A core of 1 or 2 steps leaves its ring runs 1 step each at most, and
    // 2:1:1:1:1 is not 3:1:1:1:1 (14 * 2 < 5 * 6): no such walk passes.
    if (core <= 2 && !plainScan_) return false;
    for (int boundary = 2; boundary <= 5; ++boundary) {
        const bool dark = boundary % 2 == 1;
        const int from = t;
        while (t <= ahead && (c[t * step] == kDark) == dark) {
            ++t;
            if (5 * (t - from) > 3 * core) return false;
        }
        if (t > ahead) return false;
        if (7 * (t - from) < core) return false;
        a[boundary] = t;
    }
    int w[5];
    for (int i = 0; i < 5; ++i) w[i] = std::abs(a[i] - a[i + 1]);
    // The first run counts the core pixel at a0 as well.
    return ClassifyRuns(w) == 2;
}

template <typename Confirm>
void CLocatePoints::ScanLine(const uint8_t* line, int length, Confirm confirm) {
    int b[6] = {0, 0, 0, 0, 0, 0};
    int held = 0;
    int pos = 0;
    // The first place at or after pos where five dark pixels begin.
    int wide = -1;
    bool skippable = true;
    while (pos < length) {
        pos = RunEnd(line, pos, length, kLight);
        // Only triples with a run wider than 4 px at one end are tested, so
        // where the runs held are narrow, the walk goes on two dark runs
        // before the next wide one: the triples in between test nothing,
        // and none of them marks.
        if (skippable && pos < length) {
            if (wide < pos) wide = NextWideDark(line, pos, length);
            if (wide >= length) return;
            if (wide - pos > kSkipMin) {
                const int s = RunStartBack(line, wide, pos, kDark);
                const int p1e = RunStartBack(line, s, pos, kLight);
                if (p1e > pos) {
                    const int p2e = RunStartBack(line, RunStartBack(line, p1e, pos, kDark), pos, kLight);
                    if (p2e > pos) {
                        pos = RunStartBack(line, p2e, pos, kDark);
                        held = 0;
                    }
                }
            }
        }
        const int start = pos;
        pos = RunEnd(line, pos, length, kDark);
        const int n = pos - start;
        if (n <= 0) break;
        if (held == 4) {
            b[4] = start;
            b[5] = pos;
            const int w[5] = {b[1] - b[0], b[2] - b[1], b[3] - b[2], b[4] - b[3], b[5] - b[4]};
            bool marked = false;
            // A core is wider than 4 px: without one the ratios need no test.
            if (w[4] > 4 || w[0] > 4) {
                const int type = ClassifyRuns(w);
                if (type == 1 && w[4] > 4) {
                    marked = confirm(1, (b[4] + b[5]) / 2, w[4]);
                } else if (type == 2 && w[0] > 4) {
                    marked = confirm(2, (b[0] + b[1]) / 2, w[0]);
                }
            }
            if (marked) {
                held = 0;
                skippable = true;
            } else {
                b[0] = b[2];
                b[1] = b[3];
                b[2] = start;
                b[3] = pos;
                skippable = b[1] - b[0] <= 4 && b[3] - b[2] <= 4;
            }
            continue;
        }
        skippable = false;
        // Only a dark run followed by light counts as a boundary pair.
        if (pos < length) {
            b[held] = start;
            b[held + 1] = pos;
            held += 2;
        }
    }
}

void CLocatePoints::ScanRows() {
    for (int y = 0; y < height_; ++y) {
        const uint8_t* row = source_ + static_cast<size_t>(y) * static_cast<size_t>(stride_);
        ScanLine(row, width_, [this, y](int type, int cx, int core) {
            const bool ok = type == 1 ? (DiagonalTest(cx, y, -1, -1) || DiagonalTest(cx, y, -1, 1))
                                      : (DiagonalTest(cx, y, 1, 1) || DiagonalTest(cx, y, 1, -1));
            if (ok) Mark(cx, y, core);
            return ok;
        });
    }
}

void CLocatePoints::ScanColumns() {
    // The columns are scanned as the rows of the transposed image.
    const size_t h = static_cast<size_t>(height_);
    columns_.Reset(static_cast<size_t>(width_) * h);
    TransposeInto(source_, width_, height_, stride_, columns_.data());
    const uint8_t* const columns = columns_.data();
    for (int x = 0; x < width_; ++x) {
        ScanLine(columns + static_cast<size_t>(x) * h, height_, [this, x](int type, int cy, int core) {
            const bool ok = type == 1 ? (DiagonalTest(x, cy, 1, -1) || DiagonalTest(x, cy, -1, -1))
                                      : (DiagonalTest(x, cy, 1, -1) || DiagonalTest(x, cy, 1, 1));
            if (ok) Mark(x, cy, core);
            return ok;
        });
    }
    columns_ = ScratchBytes();  // back to the pool, for the fill's copy
}

template <typename Confirm>
bool CLocatePoints::TestWindow(const RunWindow& r, Confirm confirm) {
    const int w[5] = {r.e0 - r.s0, r.s1 - r.e0, r.e1 - r.s1, r.s2 - r.e1, r.e2 - r.s2};
    const int type = ClassifyRuns(w);
    if (type == 1 && w[4] > 4) return confirm(1, (r.s2 + r.e2) / 2, w[4]);
    if (type == 2 && w[0] > 4) return confirm(2, (r.s0 + r.e0) / 2, w[0]);
    return false;
}

void CLocatePoints::ScanBits() {
    BitLines& rows = dark_;
    rows.PackRows(source_, width_, height_, stride_);
    darkPacked_ = true;
    BitLines columns;
    columns.TransposeOf(rows);
    std::vector<uint64_t> edges(static_cast<size_t>(std::max(rows.words(), columns.words()) + 2));
    // The confirmations of ScanRows and ScanColumns, in their order.
    for (int y = 0; y < height_; ++y) {
        ScanBitLine(rows.line(y), rows.words(), edges.data(), [this, y](const RunWindow& r) {
            return TestWindow(r, [this, y](int type, int cx, int core) {
                const bool ok = type == 1 ? (DiagonalTest(cx, y, -1, -1) || DiagonalTest(cx, y, -1, 1))
                                          : (DiagonalTest(cx, y, 1, 1) || DiagonalTest(cx, y, 1, -1));
                if (ok) Mark(cx, y, core);
                return ok;
            });
        });
    }
    for (int x = 0; x < width_; ++x) {
        ScanBitLine(columns.line(x), columns.words(), edges.data(), [this, x](const RunWindow& r) {
            return TestWindow(r, [this, x](int type, int cy, int core) {
                const bool ok = type == 1 ? (DiagonalTest(x, cy, 1, -1) || DiagonalTest(x, cy, -1, -1))
                                          : (DiagonalTest(x, cy, 1, -1) || DiagonalTest(x, cy, 1, 1));
                if (ok) Mark(x, cy, core);
                return ok;
            });
        });
    }
}

std::vector<CLocatePoints::ScanMark> CLocatePoints::ScanMarks() {
    marks_.clear();
    markCount_ = 0;
    if (plainScan_) {
        ScanRows();
        ScanColumns();
    } else {
        ScanBits();
    }
    std::vector<ScanMark> out;
    for (const MarkAt& m : marks_) out.push_back({m.x, m.y, m.size});
    return out;
}

namespace {

// The windows of two marks (unclamped, so a superset of the clamped ones)
// overlap.
template <typename M>
bool WindowsMeet(const M& a, const M& b) {
    return std::abs(a.x - b.x) <= a.size + b.size && std::abs(a.y - b.y) <= a.size + b.size;
}

}  // namespace

bool CLocatePoints::FewMarks(const MarkAt& m) const {
    // The marks in raster order: those of the window's rows are one stretch
    // of the list. Marks taken already count too (a bound is enough).
    const int x0 = m.x - m.size, x1 = m.x + m.size, y0 = m.y - m.size, y1 = m.y + m.size;
    auto it = std::lower_bound(marks_.begin(), marks_.end(), y0, [](const MarkAt& a, int y) { return a.y < y; });
    int count = 0;
    for (; it != marks_.end() && it->y <= y1; ++it)
        if (it->x >= x0 && it->x <= x1 && ++count > 2) return false;
    return true;
}

void CLocatePoints::DropUnreachable(int y) {
    // Newest first: a waiting fill is kept when a fill from row y on may
    // overlap its window, or a kept later one does (it must run before that).
    chosen_.clear();
    for (size_t k = waiting_.size(); k-- > 0;) {
        const MarkAt& p = marks_[waiting_[k]];
        bool keep = y - p.y <= p.size + maxMarkSize_;
        for (size_t c = 0; c < chosen_.size() && !keep; ++c) keep = WindowsMeet(p, marks_[chosen_[c]]);
        if (keep) chosen_.push_back(waiting_[k]);
    }
    waiting_.assign(chosen_.rbegin(), chosen_.rend());
}

bool CLocatePoints::FillBlob(int x, int y, int radius, Point* centre) {
    BlobWindow window;
    window.x0 = std::max(x - radius, 0);
    window.x1 = std::min(x + radius, width_ - 1);
    window.y0 = std::max(y - radius, 0);
    window.y1 = std::min(y + radius, height_ - 1);
    BlobStats b;
    if (plainFill_) {
        b = 2 * radius + 1 <= kBitFillWindow ? FillBlobBits(work_.data(), stride_, x, y, window)
                                             : FillBlobSpans(work_.data(), stride_, x, y, window, stack_);
    } else {
        FillPlanes planes;
        planes.dark = dark_.line(0);
        planes.marks = markBits_.data();
        planes.filled = filledBits_.data();
        planes.words = dark_.words();
        b = FillBlobPlanes(planes, x, y, window, stack_);
    }
    const int boxW = b.maxX - b.minX + 1, boxH = b.maxY - b.minY + 1;
    if (boxW >= window.x1 - window.x0 + 1 || boxH >= window.y1 - window.y0 + 1) return false;
    if (b.count <= 30 || b.marks <= 2) return false;
    if (2 * static_cast<int64_t>(b.count) <= static_cast<int64_t>(boxW) * boxH) return false;
    centre->x = static_cast<int32_t>(static_cast<double>(b.sumX) / b.count + 0.5);
    centre->y = static_cast<int32_t>(static_cast<double>(b.sumY) / b.count + 0.5);
    return true;
}

bool CLocatePoints::Taken(int x, int y) const {
    if (plainFill_) return work_[static_cast<size_t>(y) * static_cast<size_t>(stride_) + static_cast<size_t>(x)] != kMark;
    const size_t words = static_cast<size_t>(dark_.words());
    return ((filledBits_[static_cast<size_t>(y) * words + static_cast<size_t>(x >> 6)] >> (x & 63)) & 1) != 0;
}

int CLocatePoints::CollectPoints(DynArray* points, int maxPoints) {
    if (plainScan_) {
        ScanRows();
        ScanColumns();
    } else {
        ScanBits();
    }
    if (markCount_ < 2) return -1;
    // A blob is taken only with more than two marks in it.
    if (markCount_ < 3) return points->count;
    // The marks in raster order; where both scans marked one pixel, the
    // column scan's width holds.
    std::sort(marks_.begin(), marks_.end(), [](const MarkAt& a, const MarkAt& b) {
        return a.y != b.y ? a.y < b.y : a.x != b.x ? a.x < b.x : a.order > b.order;
    });
    marks_.erase(std::unique(marks_.begin(), marks_.end(),
                             [](const MarkAt& a, const MarkAt& b) { return a.y == b.y && a.x == b.x; }),
                 marks_.end());
    if (plainFill_) {
        work_.Assign(source_, static_cast<size_t>(height_ - 1) * static_cast<size_t>(stride_) + static_cast<size_t>(width_));
        for (const MarkAt& m : marks_)
            work_[static_cast<size_t>(m.y) * static_cast<size_t>(stride_) + static_cast<size_t>(m.x)] = kMark;
    } else {
        if (!darkPacked_) {
            dark_.PackRows(source_, width_, height_, stride_);
            darkPacked_ = true;
        }
        const size_t words = static_cast<size_t>(dark_.words());
        markBits_.assign(static_cast<size_t>(height_) * words, 0);
        filledBits_.assign(static_cast<size_t>(height_) * words, 0);
        for (const MarkAt& m : marks_)
            markBits_[static_cast<size_t>(m.y) * words + static_cast<size_t>(m.x >> 6)] |= uint64_t{1} << (m.x & 63);
    }
    // A mark whose window holds at most two marks makes a blob that is
    // rejected, but its fill still sets the pixels that a later fill may
    // meet. Such a fill waits and runs only before a fill whose window it
    // may touch, in the order of the marks: a fill reads and writes inside
    // its window alone, so fills with disjoint windows give the same pixels
    // and blobs in either order.
    auto taken = [this](const MarkAt& m) { return Taken(m.x, m.y); };
    maxMarkSize_ = 0;
    for (const MarkAt& m : marks_) maxMarkSize_ = std::max(maxMarkSize_, m.size);
    waiting_.clear();
    size_t dropAt = 32;
    for (size_t i = 0; i < marks_.size(); ++i) {
        if (points->count >= maxPoints) break;
        const MarkAt& m = marks_[i];
        if (!everyFill_ && FewMarks(m)) {
            waiting_.push_back(i);
            ++waitedFills_;
            if (waiting_.size() >= dropAt) {
                DropUnreachable(m.y);
                dropAt = 2 * waiting_.size() + 32;
            }
            continue;
        }
        // The waiting fills this one may meet, and those they may meet
        // that came before them (newest first).
        chosen_.clear();
        for (size_t k = waiting_.size(); k-- > 0;) {
            const MarkAt& p = marks_[waiting_[k]];
            bool hit = WindowsMeet(p, m);
            for (size_t c = 0; c < chosen_.size() && !hit; ++c) hit = WindowsMeet(p, marks_[chosen_[c]]);
            if (hit) {
                chosen_.push_back(waiting_[k]);
                waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(k));
            }
        }
        for (size_t c = chosen_.size(); c-- > 0;) {
            const MarkAt& p = marks_[chosen_[c]];
            Point rejected;
            ++lateFills_;
            if (!taken(p)) FillBlob(p.x, p.y, p.size, &rejected);
        }
        // An earlier blob may have taken this mark.
        if (taken(m)) continue;
        Point centre;
        if (FillBlob(m.x, m.y, m.size, &centre) && !DynArrayPush(points, &centre)) return points->count;
    }
    return points->count;
}

}  // namespace hx
