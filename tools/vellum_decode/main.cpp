// vellum-decode: decodes barcodes and QR / Han Xin / Data Matrix codes in image files with
// the system's own decoder modules.
#include <cstdio>
#include <string>

#include "decoders/framework/second_look.h"
#include "tools/vellum_decode/decode_runner.h"
#include "tools/vellum_decode/grey_image_file.h"
#include "tools/vellum_decode/options.h"
#include "tools/vellum_decode/text_escape.h"

using namespace vellum_decode;

// Files are handled one by one, and a bad one does not stop the rest. Texts go to stdout and
// messages to stderr, so the output can be piped.
int main(int argc, char** argv) {
    Options options;
    std::string error;
    switch (ParseArguments(argc, argv, &options, &error)) {
        case ParseOutcome::kHelp:
            std::fputs(UsageText(), stdout);
            return 0;
        case ParseOutcome::kError:
            std::fprintf(stderr, "vellum-decode: %s\n%s", error.c_str(), UsageText());
            return 2;
        case ParseOutcome::kRun:
            break;
    }

    // DecodeGreyFrame does not look at this option, so it has to be set before the first image is
    // decoded.
    DecoderSetSecondLook(options.secondLook ? 1 : 0);
    int status = 0;
    for (const std::string& file : options.files) {
        GreyFrame frame;
        if (!LoadGreyImage(file, &frame, &error, options.maxPixels)) {
            std::fprintf(stderr, "vellum-decode: cannot read %s: %s\n", file.c_str(), error.c_str());
            status = 2;
            continue;
        }
        bool outOfMemory = false;
        const std::vector<DecodedText> texts = DecodeGreyFrame(frame, options, &outOfMemory);
        // Texts found by other modules are still printed below, but the status becomes 2.
        if (outOfMemory) {
            // Not "no symbol": the image was not searched to its end.
            std::fprintf(stderr, "vellum-decode: %s: out of memory while decoding %d x %d pixels\n",
                         file.c_str(), frame.width, frame.height);
            status = 2;
        }
        if (texts.empty()) {
            if (outOfMemory) continue;
            std::fprintf(stderr, "vellum-decode: %s: no symbol found\n", file.c_str());
            // The worst status wins: 1 never replaces a 2 from an earlier file, while a later 2
            // replaces a 1.
            if (status == 0) status = 1;
            continue;
        }
        // Only the first text in module order is written, with no newline or escaping;
        // ParseArguments has made sure there is a single file.
        if (options.raw) {
            const std::string& b = texts.front().bytes;
            std::fwrite(b.data(), 1, b.size(), stdout);
            continue;
        }
        const std::string name = EscapeText(file);
        for (const DecodedText& t : texts) {
            const std::string line = name + '\t' + t.symbology + '\t' + EscapeText(t.bytes) + '\n';
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
    }
    // Buffered output may reach its target only now, so a failure here, such as a full disk,
    // overrides the status gathered so far.
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "vellum-decode: cannot write the output\n");
        return 2;
    }
    return status;
}
