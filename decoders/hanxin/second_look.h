// The second look of the Han Xin module: what runs in a frame where the first
// path read nothing. Other binarizations of the grey frame (a larger-window
// local mean that also evens out light falloff and shadows), light-on-dark
// and mirrored symbols, a 2x enlargement for modules below two pixels, and
// module sampling with thresholds taken from the finder patterns' own grey
// levels. Every text comes out of the same symbol decoder (Reed-Solomon,
// structural information, data modes) as the first path's.
#ifndef VELLUM_HANXIN_SECOND_LOOK_H
#define VELLUM_HANXIN_SECOND_LOOK_H

#include <cstdint>
#include <vector>

#include "decoders/framework/geometry.h"
#include "decoders/hanxin/corner_hypotheses.h"
#include "decoders/hanxin/version_table.h"

namespace hx {

// A grey image with stride == width.
struct GreyView {
    const uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

// Reads the grey frame (stride == width, at least 16 x 16); 0 with the text,
// or -2.
int SecondLook(const uint8_t* grey, int width, int height, std::vector<uint8_t>& text);

// --- stages, in files of their own -----------------------------------------

// Local-mean binarization: a pixel is dark (0) when it is darker than 15/16
// of the mean around it (over 4 x 4-pixel blocks, about radius pixels each
// way), else light (255). A ratio, not a difference, so that light falloff and
// shadows, which scale the levels, do not move the decision.
void BinarizeLocalMean(const GreyView& grey, int radius, uint8_t* out);
// The same binarization, pixel for pixel, from a summed-area table walked
// block by block (the reference the running sums and vector steps of
// BinarizeLocalMean are checked against).
void BinarizeLocalMeanPlain(const GreyView& grey, int radius, uint8_t* out);

// The local mean in two steps: the thresholds of every block first, then
// the rows asked for (those with y % every == 0, without those with
// y % skip == 0 when skip > 0), so that a frame can be judged on some rows
// before the others are made.
class LocalMeanBinarizer {
public:
    LocalMeanBinarizer(const GreyView& grey, int radius);
    void Rows(uint8_t* out, int every, int skip) const;

private:
    GreyView grey_;
    int blockColumns_ = 0;
    std::vector<uint8_t> thresholds_;  // one per block, block rows in turn
};

// Divides each pixel by the local light level (the brightest pixels within
// about 24 px), bringing the light modules to one level; out has the grey
// image's size.
void FlattenLight(const GreyView& grey, uint8_t* out);

// 255 - v for every pixel of in, into out (may be in itself): one pass
// where a copy and an inversion in place would take two.
void InvertPixels(const uint8_t* in, size_t count, uint8_t* out);

// Left-right mirror of a width x height image into out.
void MirrorRows(const uint8_t* in, int width, int height, uint8_t* out);

// Bilinear 2x enlargement of the region [left, right) x [top, bottom) of the
// grey image into out ((right - left) * 2 by (bottom - top) * 2).
void Enlarge2x(const GreyView& grey, int left, int top, int right, int bottom, uint8_t* out);

// Evidence of finder patterns in a binarized image: row runs in the ratio
// 1:1:1:1:3 or 3:1:1:1:1 whose core also has a plausible vertical run,
// repeated in consecutive rows at the same place; each such streak counts as
// one core. dark and light count the cores on light and on dark ground that
// also show their rings along the column, loose all of them (blur merges
// thin rings); small cores (modules under about 2.7 px) are listed by
// polarity, rings or not, for the enlargement.
struct FinderEvidence {
    int dark = 0, light = 0;
    int loose[2] = {0, 0};  // cores by polarity, rings along the column or not
    // Small cores by polarity (0 dark, 1 light): their centres and the sum
    // of their widths.
    std::vector<Point> small[2];
    int smallWidth[2] = {0, 0};
    // Small cores by polarity that also show their rings along the column.
    int smallRings[2] = {0, 0};
    // Dark cores that stand alone inside their inner ring (the box of their
    // row and column runs, half a module wider, holds hardly a dark pixel on
    // its outline), and those of them with rings along the column as well.
    int alone = 0, aloneRings = 0;
    // The same for the light cores.
    int aloneLight = 0, aloneLightRings = 0;
};
FinderEvidence ScanFinderEvidence(const uint8_t* binary, int width, int height);
// The same with the row runs found pixel by pixel and the cheap tests before
// the ratio test run window by window (the reference the vectorised run
// search and window tests of ScanFinderEvidence are checked against).
FinderEvidence ScanFinderEvidencePlain(const uint8_t* binary, int width, int height);

// True when the small cores are light gaps between dark strokes, not a
// dark-on-light symbol: a symbol's data modules give small cores of both
// polarities, while bars, Data Matrix modules and text give small light cores
// by the dozen and hardly a dark one, none with its rings along the column
// (more than four light ones per dark one, and no ringed dark one).
bool LightGapsOnly(const FinderEvidence& ev);

// True when the small light cores show their rings along the column often
// enough for a light-on-dark symbol's finder and data cores: one in five
// where they look like light gaps only (LightGapsOnly), one in ten beside
// small dark cores. The light gaps between dark strokes and the modules of
// a light-on-dark QR symbol show them more rarely.
bool RingedLightCores(const FinderEvidence& ev);

// True when single-pixel runs make more than 15 % of the pixels of every
// eighth row (the rows with y % kNoiseRowStep == 0, the only ones read):
// pixel noise, in which every view would find only noise.
constexpr int kNoiseRowStep = 8;
bool LooksLikePixelNoise(const uint8_t* binary, int width, int height);

struct Region {
    int left = 0, top = 0, right = 0, bottom = 0;  // [left, right) x [top, bottom)
};

// The part of the frame worth enlarging for the small cores of one polarity
// (0 dark, 1 light, 2 both): the box of the cores, with trim without the
// outermost tenth on each side (strays of noise and texture), widened by the
// distance from the cores to a turned symbol's corners and a quiet zone.
// False when fewer than two cores.
bool SmallCoreRegion(const FinderEvidence& ev, int polarity, bool trim, int width, int height, Region* region);

// Resamples the module values at the sampled module centres from the grey
// image with a threshold interpolated between the four finder patterns'
// own dark and light levels. False when no finder pattern could be measured.
bool SampleWithFinderLevels(const GreyView& grey, const HxVersionInfo& info, const std::vector<Point>& points,
                            std::vector<uint8_t>& modules);

// Resamples the module values against the mean grey of the module centres in
// the 7 x 7 modules around each.
bool SampleWithModuleMean(const GreyView& grey, int size, const std::vector<Point>& points,
                          std::vector<uint8_t>& modules);

// One view of the frame: a binarized image and the grey image it came from
// (same geometry). Finder cores, hypotheses and the reading of each, with the
// grey resampling after the binarized sampling; 0 with the text, or -2.
// hypotheses (may be null) receives the number of corner hypotheses built.
// invertGrey: the view reads the grey levels light for dark (an inverted
// copy is made only once a hypothesis comes to the grey resampling).
int ReadView(const uint8_t* binary, const GreyView& grey, std::vector<uint8_t>& text, int* hypotheses = nullptr,
             bool invertGrey = false);

}  // namespace hx

#endif
