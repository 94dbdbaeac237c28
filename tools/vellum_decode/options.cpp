/*
 * Turns the command line into an Options value and supplies the usage text. ParseArguments starts
 * from the defaults and walks the arguments once from left to right, leaving symbology lists to
 * ParseSymbologies. Rules that concern the whole line, such as the number of files, are checked
 * after the walk, so options and files may come in any order. The first fault ends parsing with a
 * message in *error, and the options are then only partly filled.
 */
#include "tools/vellum_decode/options.h"

#include <charconv>
#include <string_view>

namespace vellum_decode {

namespace {

// The list replaces the default of all modules, and a later list replaces an earlier one: "-s qr
// -s linear" leaves only linear on. Within one list the names add up, so repeats do no harm.
bool ParseSymbologies(std::string_view list, Options* o, std::string* error) {
    o->linear = o->qr = o->hanxin = o->datamatrix = false;
    if (list.empty()) {
        *error = "--symbology needs a list such as qr,linear,hanxin";
        return false;
    }
    size_t start = 0;
    // With <= an empty last name is still looked at: for "qr," start becomes 3, equal to the size,
    // and the empty name is refused as unknown. With < the trailing comma would pass unnoticed.
    while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const std::string_view name =
            list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (name == "qr") {
            o->qr = true;
        } else if (name == "linear") {
            o->linear = true;
        } else if (name == "hanxin") {
            o->hanxin = true;
        } else if (name == "datamatrix") {
            o->datamatrix = true;
        } else if (name == "all") {
            o->qr = o->linear = o->hanxin = o->datamatrix = true;
        } else {
            *error = "unknown symbology '" + std::string(name) + "' (use qr, linear, hanxin, datamatrix or all)";
            return false;
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return true;
}

}  // namespace

// Returns a string literal, so the caller must not free it. The default of 64000000 pixels is
// written out here and has to be changed together with kDefaultMaxPixels.
const char* UsageText() {
    return "usage: vellum-decode [options] FILE...   (FILE \"-\" reads standard input)\n"
           "Reads PNG, JPEG, BMP and PGM images and prints the text of each symbol found:\n"
           "  FILE<TAB>SYMBOLOGY<TAB>TEXT   (non-printable bytes escaped as \\xHH, \\t, \\n, \\r, \\\\)\n"
           "options:\n"
           "  -s, --symbology LIST   modules to run: qr,linear,hanxin,datamatrix or all\n"
           "                         (default all)\n"
           "  --raw                  write only the bytes of the first symbol found (one FILE)\n"
           "  --module-defaults      use the modules' default parameter blocks instead of the\n"
           "                         camera pipeline's (the pipeline also reads Codabar)\n"
           "  --code39-check         Code 39 must end in a valid mod 43 check character\n"
           "  --code39-full-ascii    read Code 39 as Full ASCII\n"
           "  --itf-check            Interleaved 2 of 5 must end in a valid mod 10 check digit\n"
           "  --no-second-look       only the decoders' first path: no second look where it\n"
           "                         reads nothing (other thresholds, inverted, mirrored, ...)\n"
           "  --max-pixels N         refuse images of more than N pixels (default 64000000)\n"
           "  -h, --help             show this text\n"
           "exit status: 0 every file gave a text, 1 some gave none, 2 unreadable or too large file,\n"
           "out of memory, or bad arguments\n";
}

ParseOutcome ParseArguments(int argc, const char* const* argv, Options* o, std::string* error) {
    *o = Options{};
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // The empty test comes before a[0], which must not be read on an empty view. A lone "-"
        // counts as a file, and LoadGreyImage takes it as standard input even after "--"; a file
        // of that name needs a path such as "./-".
        if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
            if (a.empty()) {
                *error = "empty file name";
                return ParseOutcome::kError;
            }
            o->files.emplace_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
        } else if (a == "-h" || a == "--help") {
            // Help returns at once, so later arguments are not checked and no file is needed, but
            // a fault further left is reported first.
            return ParseOutcome::kHelp;
        } else if (a == "--raw") {
            o->raw = true;
        } else if (a == "--module-defaults") {
            o->moduleDefaults = true;
        } else if (a == "--code39-check") {
            o->code39CheckDigit = true;
        } else if (a == "--code39-full-ascii") {
            o->code39FullAscii = true;
        } else if (a == "--no-second-look") {
            o->secondLook = false;
        } else if (a == "--itf-check") {
            // rfind with position 0 can match only at the start, which makes it a prefix test.
            o->itfCheckDigit = true;
        } else if (a == "--max-pixels" || a.rfind("--max-pixels=", 0) == 0) {
            std::string_view value;
            if (a == "--max-pixels") {
                if (i + 1 >= argc) {
                    *error = "--max-pixels needs a number";
                    return ParseOutcome::kError;
                }
                // The next argument is taken as the value even if it begins with a dash.
                value = argv[++i];
            } else {
                // 13 is the length of "--max-pixels=" with its equals sign.
                value = a.substr(13);
            }
            uint64_t n = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            // from_chars stops at the first character that is not a digit, so the end must be
            // compared too: "64k" parses as 64 but leaves the k and is refused. A sign, an empty
            // value, zero or a number beyond 64 bits is refused as well.
            if (ec != std::errc() || end != value.data() + value.size() || n == 0) {
                *error = "--max-pixels needs a positive number, not '" + std::string(value) + "'";
                return ParseOutcome::kError;
            }
            o->maxPixels = n;
        } else if (a == "-s" || a == "--symbology") {
            if (i + 1 >= argc) {
                *error = std::string(a) + " needs a list such as qr,linear,hanxin";
                return ParseOutcome::kError;
            }
            if (!ParseSymbologies(argv[++i], o, error)) return ParseOutcome::kError;
        } else if (a.rfind("--symbology=", 0) == 0) {
            // 12 is the length of "--symbology="; nothing after it gives an empty list, which
            // ParseSymbologies refuses.
            if (!ParseSymbologies(a.substr(12), o, error)) return ParseOutcome::kError;
        } else {
            *error = "unknown option '" + std::string(a) + "'";
            return ParseOutcome::kError;
        }
    }
    if (o->files.empty()) {
        *error = "no image file given";
        return ParseOutcome::kError;
    }
    // Raw output has no file names or separators, so the bytes of several files could not be told
    // apart.
    if (o->raw && o->files.size() != 1) {
        *error = "--raw takes exactly one image file";
        return ParseOutcome::kError;
    }
    return ParseOutcome::kRun;
}

}  // namespace vellum_decode
