/*
 * Turns an image file or standard input into a packed 8-bit grey frame. LoadGreyImage gathers the
 * file's bytes, checks the size stb_image reports against the limit, has the samples decoded and
 * passes them to ConvertToGrey, which leaves one byte per pixel. A failure gives false and a
 * reason in *error, and the frame is meant for use only after true.
 */
#include "tools/vellum_decode/grey_image_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <stb/stb_image.h>

namespace vellum_decode {

namespace {

// Lays a sample with the given alpha over white.
inline uint8_t OverWhite(int value, int alpha) {
    // The 127 rounds the division by 255 to the nearest value: black at alpha 128 gives (0 + 32385
    // + 127) / 255 = 127, and alpha 0 gives 255 whatever the sample was.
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
            // The weights add up to 256, so the shift by 8 divides by their sum and white stays
            // 255; pure red gives (19635 + 128) >> 8 = 77.
            g = (77 * s[0] + 150 * s[1] + 29 * s[2] + 128) >> 8;
            if (channels == 4) alpha = s[3];
        }
        (*grey)[i] = alpha == 255 ? static_cast<uint8_t>(g) : OverWhite(g, alpha);
    }
}

namespace {

bool ReadAll(FILE* f, std::vector<uint8_t>* bytes) {
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
    // fread returns 0 both at the end of the input and on an error, so only ferror tells a
    // complete read from a broken one.
    return !std::ferror(f);
}

std::string StbReason(const char* what) {
    const char* reason = stbi_failure_reason();
    if (reason && std::strcmp(reason, "outofmem") == 0) return "out of memory";
    return std::string(what) + (reason ? std::string(" (") + reason + ")" : std::string());
}

}  // namespace

bool LoadGreyImage(const std::string& path, GreyFrame* out, std::string* error, uint64_t maxPixels) {
    // The whole file is read first: its header gives the size, so that an
    // oversized image is refused before its pixels are decoded.
    std::vector<uint8_t> bytes;
    if (path == "-") {
        if (!ReadAll(stdin, &bytes)) {
            *error = std::strerror(errno);
            return false;
        }
    } else {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            *error = std::strerror(errno);
            return false;
        }
        const bool ok = ReadAll(f, &bytes);
        // fclose may change errno, so the read's error is kept before closing.
        const int saved = errno;
        std::fclose(f);
        if (!ok) {
            *error = std::strerror(saved);
            return false;
        }
    }
    // stb_image takes the length as an int, so this check must come before the cast below.
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
        *error = "file too large";
        return false;
    }
    const int length = static_cast<int>(bytes.size());
    int w = 0;
    int h = 0;
    int channels = 0;
    if (!stbi_info_from_memory(bytes.data(), length, &w, &h, &channels)) {
        *error = StbReason("not a readable PNG, JPEG, BMP or PGM image");
        return false;
    }
    if (w <= 0 || h <= 0) {
        *error = "image has no pixels";
        return false;
    }
    const uint64_t pixels = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    if (pixels > maxPixels) {
        *error = "image too large: " + std::to_string(w) + " x " + std::to_string(h) + " pixels, above the limit of " +
                 std::to_string(maxPixels) + " (raise it with --max-pixels)";
        return false;
    }
    uint8_t* data = stbi_load_from_memory(bytes.data(), length, &w, &h, &channels, 0);
    // Swapping with an empty vector releases the file's bytes before the grey buffer is allocated;
    // clear() would keep the capacity.
    std::vector<uint8_t>().swap(bytes);
    if (!data) {
        *error = StbReason("not a readable PNG, JPEG, BMP or PGM image");
        return false;
    }
    if (w <= 0 || h <= 0 || channels < 1 || channels > 4) {
        stbi_image_free(data);
        *error = "image has no pixels";
        return false;
    }
    // The resize in ConvertToGrey can throw, and the stb buffer has no owner that would free it,
    // so the exception is caught here.
    try {
        out->width = w;
        out->height = h;
        ConvertToGrey(data, w, h, channels, &out->pixels);
    } catch (const std::bad_alloc&) {
        stbi_image_free(data);
        *error = "out of memory";
        return false;
    }
    stbi_image_free(data);
    return true;
}

}  // namespace vellum_decode
