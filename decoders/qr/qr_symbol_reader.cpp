/*
 * Turns a candidate of three finder patterns into text. ReadSymbolCandidate first requires format
 * information that checks, then gets up to two versions to try, and samples and decodes the grid
 * for each until one yields text. The format and version checks read single modules from the
 * binarized plane, walking from finder centres along the symbol's own axes, so a rotated symbol
 * needs no special case. In these reads 1 is dark, 0 is light and 2 lies outside the frame. A
 * finder of weight 0 counts as absent, and the top-left one is indispensable.
 */
#include "decoders/qr/qr_symbol_reader.h"

#include "decoders/qr/qr_alignment.h"
#include "decoders/qr/qr_golay.h"
#include "decoders/qr/qr_matrix_decode.h"
#include "decoders/qr/qr_sampling.h"
#include "decoders/qr/qr_status.h"

#include <cmath>
#include <cstring>

namespace vellum::qr {

namespace {

// Bit k unmasks word[k], so the lowest bit goes with the first module read.
constexpr int kFormatMask = 0x5412;

// A direction between two points with its length, worked out once for the
// many moves along it.
struct Dir {
    double dx, dy, len;

    static Dir Between(double x1, double y1, double x2, double y2) {
        const double dx = x2 - x1, dy = y2 - y1;
        return Dir{dx, dy, std::sqrt(dx * dx + dy * dy)};
    }
};

// Walks from a finder centre: `along` modules in one direction, then
// `across` modules in another, and reads the module there.
struct Walker {
    const ReaderContext& c;
    Dir right, up;

    // The two axes come from separate corner pairs and need not be perpendicular. up points from
    // BL to TL, so a negative distance along it goes down the symbol.
    explicit Walker(const ReaderContext& ctx) : c(ctx) {
        const Point* k = c.candidate.corners;  // TL, TR, BL, TL
        right = Dir::Between(double(k[0].x), double(k[0].y), double(k[1].x), double(k[1].y));
        up = Dir::Between(double(k[2].x), double(k[2].y), double(k[0].x), double(k[0].y));
    }
    // A step of `distance` pixels along d from (*x, *y); none along a
    // direction of length 0.
    void Move(const Dir& d, double distance, double* x, double* y) const {
        if (d.len == 0.0) return;
        *x += distance * d.dx / d.len;
        *y += distance * d.dy / d.len;
    }
};

// A module outside the frame counts as light and is left to the error correction, but more than
// five of them reject the word. The corrected bits are dropped; only the verdict is used.
bool ValidFormat(const uint8_t word[15]) {
    uint8_t f[15];
    int unknown = 0;
    for (int k = 0; k < 15; ++k) {
        if (word[k] == 2) ++unknown;
        f[k] = static_cast<uint8_t>((word[k] == 1 ? 1 : 0) ^ ((kFormatMask >> k) & 1));
    }
    if (unknown > 5) return false;
    return CorrectFormatBits(f);
}

double Dist(const FinderPattern& a, const FinderPattern& b) {
    const double dx = a.cx - b.cx, dy = a.cy - b.cy;
    return std::sqrt(dx * dx + dy * dy);
}

// Version block beside the bottom-left (bottomLeft = true) or top-right
// finder pattern.
int ReadVersionBlock(const ReaderContext& c, bool bottomLeft) {
    const Walker w(c);
    const FinderPattern& f = bottomLeft ? c.candidate.bl : c.candidate.tr;
    const double mw = f.moduleWidth, mh = f.moduleHeight;
    static constexpr double kOffsets[3] = {0.0, -0.3, 0.3};
    const SymbolCandidate& s = c.candidate;
    const double dL = Dist(s.tl, s.bl), dT = Dist(s.tl, s.tr);
    const double mL = (s.tl.moduleHeight + s.bl.moduleHeight) / 2;
    const double mT = (s.tl.moduleWidth + s.tr.moduleWidth) / 2;
    int status = kNoVersionBlock;
    // Each pass shifts the three-module side of the block by 0.3 module one way or the other, for
    // a finder size or centre that is slightly off. The first pass that survives every check gives
    // the version.
    for (double off : kOffsets) {
        uint8_t bits[18];
        std::memset(bits, 2, sizeof bits);
        if (bottomLeft) {
            for (int r = 0; r < 3; ++r) {
                double rx = f.cx, ry = f.cy;
                // The block's rows lie 7, 6 and 5 modules above the finder centre, its columns
                // from 3 left to 2 right. The module 7 up and 3 left is bits[0].
                w.Move(w.up, (7 - r - off) * mh, &rx, &ry);
                for (int col = 0; col < 6; ++col) {
                    double x = rx, y = ry;
                    w.Move(w.right, (col - 3) * mw, &x, &y);
                    bits[3 * col + r] = static_cast<uint8_t>(SampleModuleBit(c, x, y));
                }
            }
        } else {
            for (int col = 0; col < 3; ++col) {
                double cx = f.cx, cy = f.cy;
                // The same block transposed: columns 7, 6 and 5 to the left of the centre, rows
                // from 3 up to 2 down, so row and column swap places in the index.
                w.Move(w.right, -(7 - col - off) * mw, &cx, &cy);
                for (int r = 0; r < 6; ++r) {
                    double x = cx, y = cy;
                    w.Move(w.up, (3 - r) * mh, &x, &y);
                    bits[3 * r + col] = static_cast<uint8_t>(SampleModuleBit(c, x, y));
                }
            }
        }
        int unknown = 0;
        for (uint8_t& b : bits)
            if (b == 2) {
                ++unknown;
                b = 0;
            }
        if (unknown > 6) {
            status = kTooManyOutside;
            continue;
        }
        if (!CorrectVersionBits(bits)) {
            status = kNotCorrectable;
            continue;
        }
        int v = 0;
        // The version is the top six bits, highest first: version 7 has bits 14, 13 and 12 set.
        for (int k = 17; k >= 12; --k) v = v * 2 + bits[k];
        if (v < 7 || v > 40) {
            status = kVersionMismatch;
            continue;
        }
        // Finder centres of version v are 4v + 10 modules apart. Version 7 with modules of 3
        // pixels expects 114 pixels and accepts 91.2 to 142.5, which turns away a word that
        // corrected to a valid version by chance.
        const double e = (4.0 * v + 10) * (bottomLeft ? mL : mT);
        const double d = bottomLeft ? dL : dT;
        if (d < 0.8 * e || d > 1.25 * e) {
            status = kVersionMismatch;
            continue;
        }
        return v;
    }
    (void)status;
    return kNoVersionBlock;
}

}  // namespace

int SampleModuleBit(const ReaderContext& c, double x, double y) {
    // The negated comparisons also catch NaN. With x at most width - 1, rounding to the nearest
    // pixel cannot leave the row.
    if (!(x >= 0) || !(y >= 0) || x > c.width - 1 || y > c.height - 1) return 2;
    const int px = static_cast<int>(x + 0.5), py = static_cast<int>(y + 0.5);
    return c.binarized[static_cast<size_t>(py) * c.stride + px] == 0 ? 1 : 0;
}

// Tells only whether a readable format word exists; its contents are not passed on. The word
// stands in the symbol twice: a is the copy around the top-left finder, b the one split between
// the top-right and bottom-left finders.
int CheckFormatInformation(const ReaderContext& c) {
    const SymbolCandidate& s = c.candidate;
    if (s.tl.weight == 0.0) return kTopLeftAbsent;
    const Walker w(c);
    static constexpr double kOffsets[3] = {0.0, -0.3, 0.3};
    for (double off : kOffsets) {
        uint8_t a[15], b[15];
        std::memset(a, 2, sizeof a);
        std::memset(b, 2, sizeof b);
        {
            double bx = s.tl.cx, by = s.tl.cy;
            w.Move(w.right, (5 + off) * s.tl.moduleWidth, &bx, &by);
            // Row -3 is skipped because the timing pattern crosses there; kRight leaves out 3 for
            // the same reason.
            static constexpr int kUp[8] = {3, 2, 1, 0, -1, -2, -4, -5};
            for (int k = 0; k < 8; ++k) {
                double x = bx, y = by;
                w.Move(w.up, kUp[k] * s.tl.moduleHeight, &x, &y);
                a[k] = static_cast<uint8_t>(SampleModuleBit(c, x, y));
            }
            bx = s.tl.cx;
            by = s.tl.cy;
            w.Move(w.up, -(5 + off) * s.tl.moduleHeight, &bx, &by);
            static constexpr int kRight[7] = {4, 2, 1, 0, -1, -2, -3};
            for (int k = 0; k < 7; ++k) {
                double x = bx, y = by;
                w.Move(w.right, kRight[k] * s.tl.moduleWidth, &x, &y);
                a[8 + k] = static_cast<uint8_t>(SampleModuleBit(c, x, y));
            }
        }
        if (s.tr.weight != 0.0) {
            double bx = s.tr.cx, by = s.tr.cy;
            w.Move(w.up, -(5 + off) * s.tr.moduleHeight, &bx, &by);
            for (int k = 0; k < 8; ++k) {
                double x = bx, y = by;
                w.Move(w.right, (3 - k) * s.tr.moduleWidth, &x, &y);
                b[k] = static_cast<uint8_t>(SampleModuleBit(c, x, y));
            }
        }
        if (s.bl.weight != 0.0) {
            double bx = s.bl.cx, by = s.bl.cy;
            w.Move(w.right, (5 + off) * s.bl.moduleWidth, &bx, &by);
            for (int k = 0; k < 7; ++k) {
                double x = bx, y = by;
                w.Move(w.up, (3 - k) * s.bl.moduleHeight, &x, &y);
                b[8 + k] = static_cast<uint8_t>(SampleModuleBit(c, x, y));
            }
        }
        uint8_t mix1[15], mix2[15];
        for (int k = 0; k < 15; ++k) {
            // Joins halves of the two copies, so a word survives damage to a different half of
            // each. With the top-right finder absent, b has eight unknowns and fails, but mix1 can
            // still pass.
            mix1[k] = k < 8 ? a[k] : b[k];
            mix2[k] = k < 8 ? b[k] : a[k];
        }
        if (ValidFormat(a) || ValidFormat(b) || ValidFormat(mix1) || ValidFormat(mix2)) return 0;
    }
    return kNoFormatWord;
}

VersionResult DetermineVersion(const ReaderContext& c) {
    VersionResult r{0, -1};
    const SymbolCandidate& s = c.candidate;
    if (s.tl.weight == 0.0) {
        r.primary = kTopLeftAbsent;
        return r;
    }
    auto spacing = [](const FinderPattern& a, const FinderPattern& b, double ma, double mb) {
        if (b.weight == 0.0) return 0;
        const double m = (ma + mb) / 2;
        if (!(m > 0)) return 0;
        // Inverts the 4v + 10 spacing and rounds: centres 22 modules apart give (22 - 10) / 4 = 3.
        // An absent finder or a module size that is not positive gives 0.
        return static_cast<int>((Dist(a, b) / m - 10) * 0.25 + 0.5);
    };
    int vL = spacing(s.tl, s.bl, s.tl.moduleHeight, s.bl.moduleHeight);
    const int vT = spacing(s.tl, s.tr, s.tl.moduleWidth, s.tr.moduleWidth);
    int v = 0;
    if (vL < 1) {
        vL = vT;
        v = vT >= 1 ? vT : 0;
    } else {
        // The left side's estimate is preferred; a differing one from the top, if 1 to 6, is kept
        // as the second try.
        if (vT > 0 && vT != vL && vT <= 6) r.alternative = vT;
        v = vL;
    }
    if (v >= 1 && v <= 6) {
        r.primary = v;
        return r;
    }
    // Reached for an estimate of 7 or more, where symbols carry version blocks, and also when
    // neither spacing gave one.
    int a = s.bl.weight != 0.0 ? ReadVersionBlock(c, true) : 0;
    const int b = s.tr.weight != 0.0 ? ReadVersionBlock(c, false) : 0;
    if (a <= 0) {
        a = b;
        if (b <= 0) {
            r.primary = kVersionMismatch;
            return r;
        }
    } else if (b > 0 && b != a && b >= 7 && b <= 40) {
        // Both blocks are readable but disagree: the bottom-left one leads and the other replaces
        // any alternative taken from the spacing.
        r.alternative = b;
    }
    r.primary = a >= 7 && a <= 40 ? a : kVersionMismatch;
    return r;
}

bool ReadSymbolCandidate(const uint8_t* grey, const uint8_t* binarized, int width, int height, int stride,
                         const SymbolCandidate& candidate, uint8_t* matrix, uint8_t** text, int* length,
                         AppendInfo* append, int* samplings, AlignmentMemo* alignments) {
    ReaderContext c{grey, binarized, width, height, stride < width ? width : stride, candidate};
    // With no sampling left the candidate is not read whatever its format.
    if (samplings != nullptr && *samplings <= 0) return false;
    if (CheckFormatInformation(c) != 0) return false;
    // Spent once per candidate, even if both versions are then sampled.
    if (samplings != nullptr) --*samplings;
    const VersionResult v = DetermineVersion(c);
    const int versions[2] = {v.primary, v.alternative};
    SamplerContext sampler;
    if (!InitSamplerContext(&sampler, grey, binarized, width, height, c.stride, candidate)) return false;
    sampler.alignments = alignments;
    bool ok = false;
    for (int version : versions) {
        // Skips the negative status codes and an unset alternative, so an alternative is still
        // tried when primary holds an error.
        if (version < 1 || version > 40) continue;
        if (SampleQrSymbol(&sampler, version, matrix) != 0) continue;
        uint8_t* out = nullptr;
        int len = 0;
        // *text and *length are written only on success, whereas matrix is reused by each version
        // tried.
        if (DecodeQrModuleMatrix(matrix, version, &out, &len, append) == 0) {
            *text = out;
            *length = len;
            ok = true;
            break;
        }
    }
    ReleaseSamplerContext(&sampler);
    return ok;
}

}  // namespace vellum::qr
