// The grey frames of the side-by-side benchmark: rendered symbols in
// camera-like frames, frames without any symbol, the known worst cases and the
// shared photographs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sbs {

struct Frame {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // stride == width
};

struct FrameSet {
    std::string name;
    std::vector<Frame> frames;
};

// Rendered symbols: "qr", "hanxin", "linear", "datamatrix" (each a few dozen
// camera-like 640 x 480 frames: module sizes from 1.5 px, blur, noise,
// perspective, uneven light). Deterministic.
FrameSet RenderedSet(const std::string& symbology);

// Frames without any symbol: flat, gradients, textures, noise, text-like
// strokes. Deterministic.
FrameSet SyntheticEmptySet();

// Known worst cases: a frame tiled with QR symbols whose data are scrambled
// (finder patterns everywhere, no decodable symbol) and a version 35 inverted
// QR symbol.
FrameSet WorstCaseSet();

// Every photograph under corpusDir/<folder>/ (as it is), in file-name order.
FrameSet PhotographSet(const std::string& corpusDir);

// Scales a frame down (box filter) so that it fits maxW x maxH; frames that
// fit already are returned unchanged.
Frame FitInto(const Frame& frame, int maxW, int maxH);

}  // namespace sbs
