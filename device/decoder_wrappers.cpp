/*
 * Runs one grey frame through a decoder module and hands the text back as a heap copy. Each
 * Run...Decoder wrapper picks its module's accessor from a process-wide atomic slot, prepares the
 * parameter block and leaves the rest to RunDecoderModule, which goes through create, decode,
 * copy, freeResults and destroy in that order. InstallDecoderModules swaps the slots, and a null
 * slot makes its wrapper return false.
 */
#include "device/decoder_wrappers.h"

#include "device/pipeline_params.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<DecoderModuleAccessor> g_linear{&GetLinearDecoderModule};
std::atomic<DecoderModuleAccessor> g_qr{&GetQrDecoderModule};
std::atomic<DecoderModuleAccessor> g_hanXin{&GetHanXinDecoderModule};
std::atomic<DecoderModuleAccessor> g_dataMatrix{&GetDataMatrixDecoderModule};

// The slot is loaded once into a local, so the null test and the call see the same pointer even if
// another thread installs a source in between.
const DecoderModule* Resolve(const std::atomic<DecoderModuleAccessor>& accessor) {
    DecoderModuleAccessor get = accessor.load();
    return get != nullptr ? get() : nullptr;
}

}  // namespace

DecoderModuleSource DefaultDecoderModules() {
    return DecoderModuleSource{&GetLinearDecoderModule, &GetQrDecoderModule, &GetHanXinDecoderModule,
                               &GetDataMatrixDecoderModule};
}

DecoderModuleSource InstallDecoderModules(DecoderModuleSource source) {
    // Each slot is exchanged atomically, but the four together are not: a thread decoding
    // meanwhile may meet the new linear accessor and still the old qr one.
    DecoderModuleSource previous{g_linear.exchange(source.linear), g_qr.exchange(source.qr),
                                 g_hanXin.exchange(source.hanXin), g_dataMatrix.exchange(source.dataMatrix)};
    return previous;
}

DecoderModuleSource CurrentDecoderModules() {
    return DecoderModuleSource{g_linear.load(), g_qr.load(), g_hanXin.load(), g_dataMatrix.load()};
}

bool RunDecoderModule(const DecoderModule* module, void* params, BYTE* pixels, std::int32_t width,
                      std::int32_t height, char** text, std::int32_t* length) {
    if (text == nullptr || length == nullptr) return false;
    *text = nullptr;
    *length = 0;
    // All four entries are required before create runs, so a handle or result can't be obtained
    // without the means to release it.
    if (module == nullptr || module->magic != DECODER_MODULE_MAGIC || module->create == nullptr ||
        module->destroy == nullptr || module->decode == nullptr || module->freeResults == nullptr)
        return false;
    if (pixels == nullptr || width <= 0 || height <= 0) return false;

    void* handle = module->create();
    if (handle == nullptr) return false;

    // The record borrows the caller's pixels, which must stay valid until decode returns. Stride
    // equals width, so rows have no padding: a 640 x 480 frame is 307200 bytes.
    ImageRecord image{};
    image.magic = IMAGE_RECORD_MAGIC;
    image.pixelFormat = PIXEL_FORMAT_GREY8;
    image.symbology = 0;
    image.width = static_cast<uint32_t>(width);
    image.stride = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    image.pixels = pixels;

    DecodeResult* result = nullptr;
    const int32_t status = module->decode(handle, params, &image, &result, nullptr);
    bool found = false;
    // A length of 0 still counts as found and yields a one-byte copy holding just the zero.
    if (status >= 0 && result != nullptr && result->text != nullptr && result->length >= 0) {
        const auto n = static_cast<std::size_t>(result->length);
        auto* copy = static_cast<char*>(std::malloc(n + 1));
        if (copy != nullptr) {
            // Copied by length, so zero bytes inside the text survive; for length 5, six bytes are
            // allocated and copy[5] is the terminator.
            std::memcpy(copy, result->text, n);
            copy[n] = 0;
            *text = copy;
            *length = result->length;
            found = true;
        }
    }
    // Whatever the module handed out goes back to it, success or not.
    if (result != nullptr) module->freeResults(result, 1);
    // Reached on every path once create has succeeded; a return added above would leak the handle.
    module->destroy(handle);
    return found;
}

bool RunLinearDecoder(BYTE* pixels, std::int32_t width, std::int32_t height, char** text,
                      std::int32_t* length) {
    LinearParams params = PipelineLinearParams();
    return RunDecoderModule(Resolve(g_linear), &params, pixels, width, height, text, length);
}

bool RunQrDecoder(BYTE* pixels, std::int32_t width, std::int32_t height, char** text, std::int32_t* length) {
    QrParams params = PipelineQrParams();
    return RunDecoderModule(Resolve(g_qr), &params, pixels, width, height, text, length);
}

bool RunHanXinDecoder(BYTE* pixels, std::int32_t width, std::int32_t height, char** text,
                      std::int32_t* length) {
    std::uint32_t params = HANXIN_PARAMS_WORD;
    return RunDecoderModule(Resolve(g_hanXin), &params, pixels, width, height, text, length);
}

bool RunDataMatrixDecoder(BYTE* pixels, std::int32_t width, std::int32_t height, char** text,
                          std::int32_t* length) {
    return RunDecoderModule(Resolve(g_dataMatrix), nullptr, pixels, width, height, text, length);
}
