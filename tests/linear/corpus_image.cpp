// Corpus photographs are loaded exactly as vellum-decode loads them, so these
// tests see the same grey frames as the corpus report.
#include "tests/linear/corpus_image.h"

#include "tools/vellum_decode/grey_image_file.h"

namespace lt {

bool LoadGrey(const std::string& path, vt::GreyImage* out) {
    vellum_decode::GreyFrame grey;
    std::string error;
    if (!vellum_decode::LoadGreyImage(path, &grey, &error)) return false;
    *out = vt::GreyImage(grey.width, grey.height, 0);
    out->pixels = std::move(grey.pixels);
    return true;
}

}  // namespace lt
