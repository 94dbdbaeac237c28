// Perspective sampling shared by the QR readers: the sampler context, grid
// mappings from module to image positions, grey and nearest-pixel samplers,
// the read through a fourth (bottom-right) corner, and matrix-record decoding.
#ifndef VELLUM_QR_SAMPLING_H
#define VELLUM_QR_SAMPLING_H

#include "decoders/framework/geometry.h"
#include "decoders/framework/module_contract.h"
#include "decoders/qr/qr_bitstream.h"
#include "decoders/qr/qr_candidates.h"

#include <cstdint>

namespace vellum::qr {

constexpr int kMatrixSide = 179;
constexpr int kMatrixBytes = kMatrixSide * kMatrixSide;

// The perspective map through four point pairs: h maps module (X, Y) to image
// u = (h0 X + h1 Y + h2) / w, v = (h3 X + h4 Y + h5) / w, w = h6 X + h7 Y + 1.
// Returns the linear solver's status (0 when solved).
int SolveHomography(const double image[8], const double module[8], double h[8]);

struct GridCell {
    double weight;
    int32_t x, y;    // image position
    int32_t mx, my;  // module position
};

struct AlignmentMemo;

struct SamplerContext {
    const uint8_t* grey;
    const uint8_t* binarized;
    int32_t width, height, stride;
    SymbolCandidate candidate;
    int32_t version;
    double* points;    // kMatrixBytes (x, y) pairs
    uint8_t* samples;  // kMatrixBytes bytes
    int32_t k;         // alignment coordinates
    int32_t coords[7];
    GridCell grid[49];
    AlignmentMemo* alignments;  // searches already made on this frame, or null
};

// points/samples allocated; false on memory failure.
bool InitSamplerContext(SamplerContext* c, const uint8_t* grey, const uint8_t* binarized, int width,
                        int height, int stride, const SymbolCandidate& candidate);
void ReleaseSamplerContext(SamplerContext* c);

// Projective map sending the module points (half-module units) to the image
// points, evaluated at (2c + 1, 2r + 1). 0, -2, -5.
int MapQuadGrid(const double image[8], const double module[8], int columns, int rows, double* xs,
                double* ys);
// The same with module points in whole modules, evaluated at (c, r), rounded.
int MapQuadPoints(const Point image[4], const Point module[4], int columns, int rows, Point* out);

void SampleGreyBilinear(const uint8_t* grey, int width, int height, int stride, const double* xs,
                        const double* ys, int count, uint8_t* out, uint8_t fill);
void SampleNearest(const uint8_t* image, int width, int height, int stride, const Point* points,
                   int count, uint8_t* out, uint8_t fill);

// Samples the symbol through TL, TR, BL and the outer bottom-right corner
// into matrix (N x N); 0 when a copy of it decodes, -9 otherwise.
int ReadWithCorner(SamplerContext* c, uint8_t* matrix, int cornerX, int cornerY);

// Samples with the corner mapped to half-module point (cornerModule,
// cornerModule) of the version-1 bordered frame; 0 when it decodes.
int ReadVersionOneWithCorner(SamplerContext* c, uint8_t* matrix, int cornerX, int cornerY,
                             int cornerModule);

// Trial decode of a copy of an N x N matrix.
bool TrialDecode(const uint8_t* matrix, int version);

int DecodeMatrixRecord(ModuleMatrix* record, uint8_t** text, int* length, AppendInfo* append);

// Corner readers.
int FindCornerByEdges(const SymbolCandidate& c, const uint8_t* binarized, int width, int height,
                      int stride, Point* p, Point* q);
int ReadEdgeCorner(SamplerContext* c, uint8_t* matrix);
int ReadVersionOne(SamplerContext* c, uint8_t* matrix);
int ReadVersionOneByEdgeSlide(SamplerContext* c, uint8_t* matrix);

}  // namespace vellum::qr

#endif
