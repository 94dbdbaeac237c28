#include "tools/vellum_decode/grey_image_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <stb/stb_image.h>

namespace vellum_decode {

namespace {

// Lays a sample with the given alpha over white.
inline uint8_t OverWhite(int value, int alpha) {
    return static_cast<uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

}  // namespace

void ConvertToGrey(const uint8_t* samples, int width, int height, int channels,
                   std::vector<uint8_t>* grey) {
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    grey->resize(n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* s = samples + i * static_cast<size_t>(channels);
        int g;
        int alpha = 255;
        if (channels <= 2) {
            g = s[0];
            if (channels == 2) alpha = s[1];
        } else {
            g = (77 * s[0] + 150 * s[1] + 29 * s[2] + 128) >> 8;
            if (channels == 4) alpha = s[3];
        }
        (*grey)[i] = alpha == 255 ? static_cast<uint8_t>(g) : OverWhite(g, alpha);
    }
}

bool LoadGreyImage(const std::string& path, GreyFrame* out, std::string* error) {
    const bool fromStdin = path == "-";
    FILE* f = fromStdin ? stdin : std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = std::strerror(errno);
        return false;
    }
    int w = 0;
    int h = 0;
    int channels = 0;
    uint8_t* data = stbi_load_from_file(f, &w, &h, &channels, 0);
    if (!fromStdin) std::fclose(f);
    if (!data) {
        const char* reason = stbi_failure_reason();
        *error = std::string("not a readable PNG, JPEG, BMP or PGM image") +
                 (reason ? std::string(" (") + reason + ")" : std::string());
        return false;
    }
    if (w <= 0 || h <= 0 || channels < 1 || channels > 4) {
        stbi_image_free(data);
        *error = "image has no pixels";
        return false;
    }
    out->width = w;
    out->height = h;
    ConvertToGrey(data, w, h, channels, &out->pixels);
    stbi_image_free(data);
    return true;
}

}  // namespace vellum_decode
