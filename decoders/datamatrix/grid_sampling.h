// The module grid of a located symbol: the projective map from grid
// coordinates onto the symbol's four outer corners, the choice of the size
// whose finder and timing edges match the image best, and the sampling of
// every module.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoders/datamatrix/binarize.h"
#include "decoders/datamatrix/components.h"
#include "decoders/datamatrix/symbol_sizes.h"

namespace dm {

// The outer corners of an upright symbol: the finder's corner is bottomLeft,
// its arms end at topLeft and bottomRight.
struct SymbolQuad {
    Vec2 topLeft;
    Vec2 topRight;
    Vec2 bottomRight;
    Vec2 bottomLeft;
};

class GridMap {
public:
    GridMap(const SymbolQuad& quad, int rows, int cols);
    // Image position of grid point (col, row), both in modules. Inline:
    // every module and every timing step maps a point.
    Vec2 Map(double col, double row) const {
        const double u = col / cols_, v = row / rows_;
        double w = g_ * u + h_ * v + 1;
        if (std::fabs(w) < 1e-9) w = 1e-9;
        return Vec2{(a_ * u + b_ * v + c_) / w, (d_ * u + e_ * v + f_) / w};
    }
    // Map(c0 + (c1 - c0) * t, r0 + (r1 - r0) * t) for t = i / steps,
    // i = first .. first + n - 1, into x[] and y[]; the same arithmetic as
    // Map, written so that it vectorises.
    void MapLine(double c0, double r0, double c1, double r1, int steps, int first, int n, double* x,
                 double* y) const {
        for (int k = 0; k < n; ++k) {
            const double t = static_cast<double>(first + k) / steps;
            const double u = (c0 + (c1 - c0) * t) / cols_, v = (r0 + (r1 - r0) * t) / rows_;
            double w = g_ * u + h_ * v + 1;
            w = std::fabs(w) < 1e-9 ? 1e-9 : w;
            x[k] = (a_ * u + b_ * v + c_) / w;
            y[k] = (d_ * u + e_ * v + f_) / w;
        }
    }

private:
    double a_, b_, c_, d_, e_, f_, g_, h_;
    int rows_;
    int cols_;
};

struct SizeHypothesis {
    int sizeIndex;  // into the symbol size table
    double score;   // border match, 0..1
};

// Whether the size's proportions fit the quad's (within a factor 1.43) and its
// modules would be at least 0.9 pixels.
bool FitsProportions(const SymbolQuad& quad, const SymbolSize& size);

// The sizes whose proportions fit the quad, best border match first; only
// those scoring at least minScore.
std::vector<SizeHypothesis> RankSizes(const BinaryImage& image, const SymbolQuad& quad, double minScore);

// Border match of the quad for a size (0..1).
double QuadBorderScore(const BinaryImage& image, const SymbolQuad& quad, int rows, int cols);

// Moves each edge of the quad in and out by fractions of a module while the
// border match improves (blur and thin quiet zones shift fitted edges).
// Returns the final match.
double RefineQuad(const BinaryImage& image, SymbolQuad* quad, int rows, int cols);

// rows x cols modules sampled at the module centres (1 = dark).
std::vector<uint8_t> SampleModules(const BinaryImage& image, const SymbolQuad& quad, int rows, int cols);

// The grey frame the binary image came from.
struct GreyView {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// rows x cols modules from the grey levels at the module centres
// (bilinear), split at the level midway between the finder's modules and the
// timing edges' light modules: blur leaves small light modules grey, which a
// threshold taken over a wide neighbourhood calls dark. inverted: the
// symbol is light on dark. False when finder and timing show no contrast.
bool SampleModulesGrey(const GreyView& grey, const SymbolQuad& quad, int rows, int cols, bool inverted,
                       std::vector<uint8_t>* modules);

// Moves each edge of the quad by tenths of a module while the grey contrast
// of the border (its light modules minus its dark ones, at the module
// centres) grows: blurred edges binarize a fraction of a module off.
void RefineQuadGrey(const GreyView& grey, SymbolQuad* quad, int rows, int cols, bool inverted);

// The same, with the module centres taken from the timing edges: the runs
// along the top timing row give the column centres, those along the right
// timing column the row centres (labels wrapped round a cylinder, print
// stretched unevenly). False when a timing edge does not show one run per
// module.
bool SampleModulesAlongTiming(const BinaryImage& image, const SymbolQuad& quad, int rows, int cols,
                              std::vector<uint8_t>* modules);

}  // namespace dm
