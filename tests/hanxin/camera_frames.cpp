/*
 * Renders symbol frames with controlled defects, and frames without a symbol, for tests.
 * MakeClassFrame derives version, level and text from the index, has them encoded, sets geometry
 * and colours for the class in one switch, renders, and applies light, blur and noise in a second
 * switch. Both switches draw from one Lcg, so the order of draws is part of each recipe: an added
 * or moved draw changes the values after it. Noise takes separate seeds computed from the index,
 * so the same class and index ask for the same frame again.
 */
#include "tests/hanxin/camera_frames.h"

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace hxt {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A small deterministic generator: the frames must not depend on the
// standard library's distributions.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : s_(seed * 2654435761u + 12345u) {}
    // The top 24 bits divided by 2^24 fit a double exactly, so the largest result is
    // 16777215/16777216 and 1.0 is never reached.
    double Unit() {  // [0, 1)
        s_ = s_ * 1664525u + 1013904223u;
        return static_cast<double>(s_ >> 8) / 16777216.0;
    }
    double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }

private:
    uint32_t s_;
};

// Adding 0.5 before the truncating cast rounds to nearest: 127.6 becomes 128.1, then 128. The
// clamp must precede the cast, since converting an out-of-range double to uint8_t is undefined.
uint8_t Clamp(double v) { return static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0)); }

// Brightness factor f(x, y) applied to every pixel.
template <typename F>
void Modulate(vt::GreyImage& img, F factor) {
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) img.at(x, y) = Clamp(img.at(x, y) * factor(x + 0.5, y + 0.5));
}

}  // namespace

// The name becomes part of the encoded text in MakeClassFrame, so renaming a class also changes
// its symbols.
const char* FrameClassName(FrameClass c) {
    switch (c) {
        case FrameClass::kSmallModules: return "modules<2px";
        case FrameClass::kInverted: return "inverted";
        case FrameClass::kMirrored: return "mirrored";
        case FrameClass::kFalloff: return "falloff0.9";
        case FrameClass::kBlur: return "blur1.7";
        case FrameClass::kPerspective: return "perspective";
        case FrameClass::kRotation38: return "rotation38";
        case FrameClass::kUnevenLight: return "unevenlight";
        case FrameClass::kCameraMix: return "cameramix";
        case FrameClass::kCount: break;
    }
    return "?";
}

bool MakeClassFrame(FrameClass c, int index, ClassFrame* out) {
    // Classes lie 1000 seeds apart, so seeds stay distinct for indices below 1000; MakeEmptyFrame
    // starts at 9000, above the last class.
    Lcg rng(static_cast<uint32_t>(static_cast<int>(c) * 1000 + index));
    const bool midVersions = c == FrameClass::kFalloff || c == FrameClass::kBlur;
    // The steps 8 and 29 share no factor with 21 and 84, so consecutive indices visit every
    // version once before repeating: 40, 48, 56, 43 or 1, 30, 59, 4. The index must not be
    // negative, or the remainder could be too.
    out->version = midVersions ? 40 + (index * 8) % 21 : 1 + (index * 29) % 84;
    out->level = 1 + index % 4;
    out->text = std::string("HX ") + FrameClassName(c) + " " + std::to_string(index);
    vt::ZintOptions o;
    o.option1 = out->level;
    o.option2 = out->version;
    vt::SymbolMatrix m;
    if (!vt::EncodeSymbol(BARCODE_HANXIN, out->text, o, &m)) return false;

    const double span = m.width + 8.0;  // with the quiet zone
    // Largest module size that keeps symbol and quiet zone within 450 px. A width of 189 gives 450
    // / 197 = 2.28 px; a width of 23 would give 14.5, so the cap of 6 applies.
    const double fit = 450.0 / span;
    vt::Placement p;
    p.modulePx = std::min(6.0, fit);
    p.angleDeg = 90.0 * (index % 4);
    const double cx = 320, cy = 240;
    switch (c) {
        case FrameClass::kSmallModules:
            p.modulePx = std::min(fit, rng.Range(1.4, 1.95));
            break;
        case FrameClass::kInverted:
            p.dark = 230;
            p.light = 30;
            p.background = 45;
            break;
        case FrameClass::kMirrored:
            p.mirror = true;
            break;
        case FrameClass::kFalloff:
        case FrameClass::kBlur:
        case FrameClass::kUnevenLight:
            break;
        case FrameClass::kPerspective: {
            // The side is at most 0.85 * 450 = 382.5 px, so two opposite corners each pushed out
            // by 12 % (45.9 px) still span only 474 px.
            p.modulePx = std::min(6.0, 0.85 * fit);
            const double side = span * p.modulePx;
            for (double& d : p.cornerOffset) d = rng.Range(-0.12, 0.12) * side;
            break;
        }
        case FrameClass::kRotation38:
            p.angleDeg = 38.0 + 90.0 * (index % 4);
            // A square turned by 38 degrees needs cos 38 + sin 38 = 1.404 times its side, which
            // the divisor 1.41 covers.
            p.modulePx = std::min(6.0, fit / 1.41);
            break;
        case FrameClass::kCameraMix: {
            p.angleDeg = rng.Range(0.0, 360.0);
            p.modulePx = std::min(4.0, 0.95 * fit / 1.41);
            const double side = span * p.modulePx;
            for (double& d : p.cornerOffset) d = rng.Range(-0.05, 0.05) * side;
            p.dark = 45;
            p.light = 205;
            p.background = 170;
            break;
        }
        case FrameClass::kCount:
            return false;
    }
    out->modulePx = p.modulePx;
    out->image = vt::RenderToFrame(m, p);
    const double half = 0.5 * m.width * p.modulePx;
    switch (c) {
        case FrameClass::kFalloff: {
            // Squared distance from centre to symbol corner. The factor is 1 at the centre, 0.55
            // at the middle of an edge and 0.1 at a corner; the max keeps it from going negative
            // farther out.
            const double r2max = 2.0 * half * half;
            Modulate(out->image, [&](double x, double y) {
                const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                return std::max(0.1, 1.0 - 0.9 * r2 / r2max);
            });
            break;
        }
        case FrameClass::kBlur:
            vt::GaussianBlur(out->image, 1.7);
            break;
        case FrameClass::kUnevenLight:
        case FrameClass::kCameraMix: {
            const double a = rng.Range(0.0, 2.0 * kPi);
            const double ux = std::cos(a), uy = std::sin(a);
            const double lo = c == FrameClass::kUnevenLight ? 0.25 : 0.55;
            Modulate(out->image, [&](double x, double y) {
                // Projection on the light direction, scaled so that t runs from 0 to 1 over one
                // symbol side. At the centre t is 0.5, giving 0.625 for uneven light and 0.775 for
                // the mix.
                const double t = std::clamp(((x - cx) * ux + (y - cy) * uy) / (2.0 * half) + 0.5, 0.0, 1.0);
                return lo + (1.0 - lo) * t;
            });
            if (c == FrameClass::kCameraMix) {
                // Noise comes last; blurring after it would smooth the grain away.
                vt::GaussianBlur(out->image, 0.9);
                vt::AddNoise(out->image, 6, static_cast<uint32_t>(index + 77));
            }
            break;
        }
        default:
            break;
    }
    return true;
}

vt::GreyImage MakeEmptyFrame(int kind, int index) {
    vt::GreyImage img(640, 480, 150);
    Lcg rng(static_cast<uint32_t>(9000 + kind * 100 + index));
    switch (kind) {
        case 0:
            vt::AddNoise(img, 60, static_cast<uint32_t>(index + 1));
            break;
        case 1: {
            const int cell = 2 + index % 6;
            for (int y = 0; y < img.height; ++y)
                for (int x = 0; x < img.width; ++x) img.at(x, y) = ((x / cell + y / cell) % 2) != 0 ? 30 : 220;
            break;
        }
        case 2:
            for (int r = 0; r < 300; ++r) {
                // Separate initializers fix the order of the draws; as arguments of one call they
                // could be evaluated in either order.
                const int x0 = static_cast<int>(rng.Range(0, 640)), y0 = static_cast<int>(rng.Range(0, 480));
                const int w = static_cast<int>(rng.Range(2, 40)), h = static_cast<int>(rng.Range(2, 40));
                const uint8_t v = rng.Unit() < 0.5 ? 20 : 235;
                for (int y = y0; y < std::min(480, y0 + h); ++y)
                    for (int x = x0; x < std::min(640, x0 + w); ++x) img.at(x, y) = v;
            }
            vt::GaussianBlur(img, 0.7);
            break;
        case 3: {
            const double period = 3.0 + index % 9;
            for (int y = 0; y < img.height; ++y)
                for (int x = 0; x < img.width; ++x)
                    img.at(x, y) = Clamp(128 + 100 * std::sin((x + 0.3 * y) * 2 * kPi / period));
            break;
        }
        default:
            break;
    }
    return img;
}

}  // namespace hxt
