// Grey loading of corpus photographs through stb_image.
#include "tests/linear/corpus_image.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace lt {

bool LoadGrey(const std::string& path, vt::GreyImage* out) {
    int w = 0, h = 0, channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &channels, 3);
    if (data == nullptr) return false;
    *out = vt::GreyImage(w, h, 0);
    for (int i = 0; i < w * h; ++i) {
        const double y = 0.299 * data[3 * i] + 0.587 * data[3 * i + 1] + 0.114 * data[3 * i + 2];
        out->pixels[static_cast<size_t>(i)] = static_cast<uint8_t>(y + 0.5);
    }
    stbi_image_free(data);
    return true;
}

}  // namespace lt
