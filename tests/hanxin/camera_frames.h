// Rendered camera-like frames of Han Xin symbols, one recipe per class of
// difficulty (small modules, inverted, mirrored, light falloff, blur,
// perspective, rotation, uneven light and a camera-like mix). The unit tests
// use a few frames of each class, the benchmark many; both use the same
// recipe, so their figures compare.
#pragma once

#include <string>

#include "tests/support/symbol_render.h"

namespace hxt {

enum class FrameClass {
    kSmallModules,  // modules of 1.4 .. 1.95 px, versions 1 .. 84
    kInverted,      // light modules on a dark ground
    kMirrored,      // the symbol seen from behind
    kFalloff,       // radial light falloff to 0.1 at the symbol's corners, versions 40 .. 60
    kBlur,          // Gaussian blur sigma 1.7, versions 40 .. 60
    kPerspective,   // corners moved by up to 12 % of the symbol's side
    kRotation38,    // rotated by 38 degrees
    kUnevenLight,   // a linear shadow from 0.25 to 1.0 across the symbol
    kCameraMix,     // any angle, mild perspective, blur, noise and shadow
    kCount
};

const char* FrameClassName(FrameClass c);

struct ClassFrame {
    vt::GreyImage image;
    std::string text;
    int version = 0;
    int level = 0;
    double modulePx = 0;
};

// Frame `index` of the class (deterministic). Versions run over 1 .. 84
// (40 .. 60 for falloff and blur), levels over 1 .. 4. False when zint
// refuses the symbol.
bool MakeClassFrame(FrameClass c, int index, ClassFrame* out);

// Frames without a symbol: 0 noise, 1 checkerboard texture, 2 random
// rectangles, 3 stripes, 4 flat grey; index picks the seed.
vt::GreyImage MakeEmptyFrame(int kind, int index);

}  // namespace hxt
