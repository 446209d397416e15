/*
 * Parses the converter's arguments with getopt_long into a ParseResult. Options fill the optional
 * fields of CliOptions, and the remaining arguments become the inputs. The first bad value,
 * unknown option or missing argument ends parsing with a one-line error. -h ends it at once with a
 * help result, whatever follows. kUsageText is the text shown for both help and errors.
 */
#include "cli_options.h"

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "convert/output_format.h"

const char kUsageText[] =
    "Usage: palomarix-convert [-f jpg|png|bmp] [-q QUALITY] [--no-exif] [-o OUTDIR] [-j JOBS] "
    "INPUT...\n"
    "Converts HEIF photos (.heic, .heif, .hif) to JPEG, PNG or BMP files.\n"
    "\n"
    "  -f, --format FORMAT  output format: jpg, png or bmp\n"
    "  -q, --quality N      JPEG quality, 0 to 100\n"
    "      --no-exif        leave the photo's Exif data out of JPEG files\n"
    "      --exif           keep the photo's Exif data in JPEG files\n"
    "  -o, --output OUTDIR  folder for the converted files, created if missing\n"
    "  -j, --jobs N         how many files to convert at the same time, 1 to 64 (default 3)\n"
    "  -h, --help           show this help and exit\n"
    "\n"
    "Format, quality, Exif and output folder default to the choices last made in the\n"
    "Palomarix window (jpg, 90, Exif kept, the Heic folder in your pictures folder).\n"
    "\n"
    "INPUT is a HEIF file, converted whatever its extension, or a folder, whose entries\n"
    "ending in .heic, .heif or .hif, in any letter case, are converted (sub-folders are\n"
    "not entered).\n"
    "Each file is written as OUTDIR/NAME.FORMAT, NAME being the input's name up to its\n"
    "last \".\"; an existing file of that name is replaced.\n"
    "\n"
    "Exit status: 0 when every file was converted, 1 when any failed, 2 for a usage error.\n";

namespace {

// Long-only codes start above every byte value, so they cannot clash with a short option letter.
enum LongOnly { kNoExif = 256, kExif };

bool ParseInteger(const char* text, int low, int high, int& value) {
    // Requiring a leading digit rejects signs and spaces that strtol would accept: "-3" and " 3"
    // both fail.
    if (!text || !std::isdigit(static_cast<unsigned char>(*text))) return false;
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    // errno catches overflow of long, *end rejects trailing text such as "3x", and the range keeps
    // the cast to int exact.
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
    value = static_cast<int>(parsed);
    return true;
}

}  // namespace

ParseResult ParseCommandLine(int argc, char** argv) {
    static const option kLongOptions[] = {
        {"format", required_argument, nullptr, 'f'}, {"quality", required_argument, nullptr, 'q'},
        {"no-exif", no_argument, nullptr, kNoExif},  {"exif", no_argument, nullptr, kExif},
        {"output", required_argument, nullptr, 'o'}, {"jobs", required_argument, nullptr, 'j'},
        {"help", no_argument, nullptr, 'h'},         {nullptr, 0, nullptr, 0},
    };
    ParseResult result;
    // fail marks the result as a usage error and returns a copy of it, so each case can simply
    // return its call.
    auto fail = [&](std::string error) {
        result.kind = ParseResult::kUsageError;
        result.error = std::move(error);
        return result;
    };

    optind = 0;  // also resets getopt's state, so the parser can run more than once
    opterr = 0;  // the errors are reported with the usage text instead
    for (;;) {
        // The leading ':' makes getopt_long return ':' rather than '?' for a missing value, and
        // the ':' case below handles it.
        const int option = ::getopt_long(argc, argv, ":f:q:o:j:h", kLongOptions, nullptr);
        if (option == -1) break;
        switch (option) {
            case 'f': {
                const std::string format = optarg;
                // The format text is only validated here; it is stored exactly as given.
                if (!ParseOutputFormat(format)) {
                    return fail("unknown format '" + format + "' (use jpg, png or bmp)");
                }
                result.options.format = format;
                break;
            }
            case 'q': {
                // The bounds come from kMinJpegQuality and kMaxJpegQuality, which the error
                // message repeats.
                const auto quality = ParseJpegQuality(optarg);
                if (!quality) {
                    return fail("quality must be a whole number from " +
                                std::to_string(kMinJpegQuality) + " to " +
                                std::to_string(kMaxJpegQuality) + ", not '" + std::string(optarg) +
                                "'");
                }
                result.options.quality = *quality;
                break;
            }
            // When both --exif and --no-exif appear, the later one wins.
            case kNoExif:
                result.options.keepExif = false;
                break;
            case kExif:
                result.options.keepExif = true;
                break;
            case 'o':
                // An empty -o value is refused; any other text is kept as given.
                if (!*optarg) return fail("the output folder must not be empty");
                result.options.outputFolder = optarg;
                break;
            case 'j':
                // ParseInteger writes jobs only on success, so the default of 3 stays unless a
                // valid value replaces it.
                if (!ParseInteger(optarg, 1, 64, result.options.jobs)) {
                    return fail("jobs must be a whole number from 1 to 64, not '" +
                                std::string(optarg) + "'");
                }
                break;
            case 'h':
                result.kind = ParseResult::kHelp;
                return result;
            case ':':
                // After a missing value, argv[optind - 1] is the option itself: "-j" as the last
                // argument gives "option '-j' needs a value".
                return fail(std::string("option '") + argv[optind - 1] + "' needs a value");
            default: {
                // optopt holds an unknown short letter; for an unknown long option it is 0, so the
                // name is taken from argv instead, e.g. "--foo".
                const bool shortOption = optopt > 0 && optopt < 256 && std::isprint(optopt);
                const std::string name =
                    shortOption ? std::string("-") + static_cast<char>(optopt) : argv[optind - 1];
                return fail("unknown option '" + name + "'");
            }
        }
    }
    // By default getopt_long moves non-options to the end, so inputs may sit between options.
    for (int i = optind; i < argc; ++i) result.options.inputs.emplace_back(argv[i]);
    if (result.options.inputs.empty()) return fail("no input file or folder given");
    return result;
}
