/*
 * Builds one table of the zoom command's options, each row holding an option's spellings, help,
 * completion kind and an Apply function that checks the given text and stores it in a
 * TZoomOptions. CliOptions builds the table on its first call and hands out the same constant rows
 * from then on. FindCliOption looks a row up by name, while the help text, the man page and the
 * completion scripts walk the rows in table order, so a row added in MakeOptions reaches them all.
 * Bad values leave the parsers as EUsageError. Help texts carry line breaks and kNoBreak marks,
 * which each writer turns into its own form.
 */
#include "Options.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "look/ViewFilter.h"
#include "zoom/MakeZooming.h"
#include "zoom/ZoomParameters.h"

namespace velmora::cli {

namespace {

// Accepts text only when strtoll consumes all of it and the value lies within lo and hi, both
// included. A leading sign is allowed, so "+5" reads as 5, while "5x", " 5" and "" are refused.
int64_t ParseInteger(const std::string& option, const std::string& text, int64_t lo, int64_t hi)
{
    // strtoll sets errno on overflow but never clears it, so an ERANGE left by an earlier call
    // would make a good number look out of range.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // strtoll skips leading white space, and for empty text it leaves end on the terminator just
    // as a complete number does. Neither case shows in *end, so both are tested here.
    const bool blank = text.empty() || std::isspace(static_cast<unsigned char>(text[0]));
    if (blank || *end != '\0' || errno == ERANGE || value < lo || value > hi)
        throw EUsageError(option + ": expected a whole number from " + std::to_string(lo) + " to " +
                          std::to_string(hi) + ", got '" + text + "'");
    return value;
}

// range: lo and hi as --help writes them ("0 to 1").
long double ParseReal(const std::string& option, const std::string& text, long double lo, long double hi,
                      const std::string& range)
{
    char* end = nullptr;
    // No errno test is needed for overflow: strtold then returns an infinity, which fails the
    // range comparison as long as lo and hi are finite.
    const long double value = std::strtold(text.c_str(), &end);
    const bool blank = text.empty() || std::isspace(static_cast<unsigned char>(text[0]));
    // NaN fails both comparisons, so it is refused with the rest.
    if (blank || *end != '\0' || !(value >= lo && value <= hi))
        throw EUsageError(option + ": expected a number from " + range + ", got '" + text + "'");
    return value;
}

TPoint ParseAspect(const std::string& text)
{
    // The match is exact and case-sensitive. The names are repeated in the error message below and
    // in the --aspect row's help and completion words, so a new shape has to be added in all of
    // these places.
    static const struct {
        const char* Name;
        TPoint Aspect;
    } kAspects[] = {{"original", {0, 0}}, {"1:1", {1, 1}}, {"4:3", {4, 3}},   {"3:4", {3, 4}},
                    {"3:2", {3, 2}},      {"2:3", {2, 3}}, {"16:9", {16, 9}}, {"9:16", {9, 16}}};
    for (const auto& entry : kAspects)
        if (text == entry.Name) return entry.Aspect;
    throw EUsageError("--aspect: expected original, 1:1, 4:3, 3:4, 3:2, 2:3, 16:9 or 9:16, got '" + text + "'");
}

constexpr int64_t kMaxSpotPixels = 1000000;
constexpr int64_t kMaxSpotPercent = 1000;
// ParseSpotCoordinate's running limit of kMaxSpotPercent * 10000 uses ten to this power, so the
// two have to change together.
constexpr int kMaxSpotPercentDecimals = 4;

// "120" (pixels) or "37.5%" (of the output's side), exactly.
std::optional<TSpotCoordinate> ParseSpotCoordinate(const std::string& text)
{
    TSpotCoordinate coordinate;
    // Without a final percent sign the text is whole pixels: Percent stays false and Scale stays
    // 1. Empty text also comes this way, which keeps text.back() from being called on an empty
    // string, and is refused below.
    if (text.empty() || text.back() != '%') {
        errno = 0;
        char* end = nullptr;
        const long long value = std::strtoll(text.c_str(), &end, 10);
        if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) || *end != '\0' || errno == ERANGE ||
            value < -kMaxSpotPixels || value > kMaxSpotPixels)
            return std::nullopt;
        coordinate.Value = value;
        return coordinate;
    }
    coordinate.Percent = true;
    // The percentage is read digit by digit into an integer rather than through a floating type,
    // so no decimal is rounded. "37.5%" gives Value 375 and Scale 10, and "-0.25%" gives Value -25
    // and Scale 100.
    const std::string number = text.substr(0, text.size() - 1);
    // The sign is set aside and value gathers the magnitude only, so one upper limit serves both
    // directions and the sign in "-0.5%" survives its zero whole part.
    const bool negative = !number.empty() && number[0] == '-';
    size_t i = !number.empty() && (number[0] == '-' || number[0] == '+') ? 1 : 0;
    size_t digits = 0, decimals = 0;
    bool point = false;
    int64_t value = 0;
    for (; i < number.size(); ++i) {
        const char c = number[i];
        // Only the first point is taken as the decimal point. A second one falls through to the
        // digit test and refuses the text.
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        // A fifth decimal is refused, not rounded away, which also keeps Scale at 10000 or less.
        if (point && ++decimals > kMaxSpotPercentDecimals) return std::nullopt;
        value = value * 10 + (c - '0');
        coordinate.Scale *= point ? 10 : 1;
        // Stops long digit strings before value can overflow. The limit of 10,000,000 is what
        // "1000.0000%" reaches, the largest value allowed at full precision; tighter limits for
        // fewer decimals wait until Scale is final.
        if (value > kMaxSpotPercent * 10000) return std::nullopt;
        ++digits;
    }
    // With Scale known, the true limit applies: "20000%" passes the check in the loop but fails
    // here, as 20000 is over 1000 * 1. Text without a digit, such as "%", "-%" or ".%", is refused
    // too, while "50.%" and ".5%" are accepted.
    if (digits == 0 || value > kMaxSpotPercent * coordinate.Scale) return std::nullopt;
    coordinate.Value = negative ? -value : value;
    return coordinate;
}

TSpotSpec ParseSpot(const std::string& text)
{
    // The split is at the first comma. A further comma stays in the Y part, where neither the
    // pixel nor the percentage form accepts it. With no comma, x and y stay empty and end in the
    // same error as a bad coordinate.
    const auto comma = text.find(',');
    std::optional<TSpotCoordinate> x, y;
    if (comma != std::string::npos) {
        x = ParseSpotCoordinate(text.substr(0, comma));
        y = ParseSpotCoordinate(text.substr(comma + 1));
    }
    if (!x || !y)
        throw EUsageError(
            "--spot: expected X,Y, each pixels from -1000000 to 1000000 or a percentage of the "
            "output's side from -1000% to 1000% (up to 4 decimals), got '" +
            text + "'");
    return TSpotSpec{*x, *y};
}

uint32_t ParseColour(const std::string& text)
{
    // The # is dropped only from a text of exactly seven characters. In any other text it stays
    // and fails the digit test, so "#12345" is not taken for a six-character colour.
    std::string hex = text.size() == 7 && text[0] == '#' ? text.substr(1) : text;
    const bool ok = hex.size() == 6 && hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    if (!ok) throw EUsageError("--colour: expected RRGGBB in hexadecimal, got '" + text + "'");
    // Six checked hexadecimal digits cannot overflow or stop strtoul early, so its result needs no
    // test. "FF8000" becomes 0xFF8000 here and 0x0080FF once red and blue are swapped below.
    const uint32_t rgb = uint32_t(std::strtoul(hex.c_str(), nullptr, 16));
    // The tint is kept as the colour dialog keeps it: red in the low byte.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// A format as --format names it: any extension we write, without its dot ("tiff").
TPictureFormat ParseFormat(const std::string& given)
{
    // Lower case is used for the lookup only; the error message quotes the text as the user typed
    // it.
    std::string text = given;
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (const auto format = WritableFormatOfExtension("." + text)) return *format;
    throw EUsageError("--format: expected " + FormatNamesText() + ", got '" + given + "'");
}

int32_t ParseLook(const std::string& text)
{
    // The bounds are those of int32_t, so the casts below lose nothing and IsMenuViewModeCode
    // alone decides which codes exist.
    const int64_t code = ParseInteger("--look", text, INT32_MIN, INT32_MAX);
    if (!IsMenuViewModeCode(int32_t(code)))
        throw EUsageError("--look: '" + text +
                          "' is not a look code (0, 1, 10000-90009 or 110000-110009 "
                          "by look and level 0-9, or 100000-100999 for deep three colours)");
    return int32_t(code);
}

// Refuses an explicit empty value, because an empty string in TZoomOptions means that the option
// was not given. Without this, --suffix "" would look the same as no --suffix.
std::string NonEmpty(const std::string& option, const std::string& what, const std::string& text)
{
    if (text.empty()) throw EUsageError(option + ": expected " + what + ", got ''");
    return text;
}

// A plain number as --help writes it: 0.4, 0.065, -7.
std::string NumberText(long double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6Lg", value);
    return text;
}

// In generated text, words joined by this stay on one line; it prints as a space.
constexpr char kNoBreak = '\x1F';

// One end of a range, with its word when it has one: -1 and "reverse" give "-1 (reverse)". The
// space is a kNoBreak, so line breaking keeps the two together and Description does not end its
// clause at this parenthesis.
std::string EndText(long double value, const char* word)
{
    return NumberText(value) + (*word ? std::string(1, kNoBreak) + "(" + word + ")" : "");
}

// "smear length 0 to 1 (default 0.4; the window offers 0.1 to 0.7)".
std::string ParameterHelp(const TZoomParameter& p)
{
    const TZoomSettings defaults = DefaultZoomSettings();
    const TSliderRange& n = p.Normal;
    // These are the values at the two ends of the window's slider. The higher position may stand
    // for the smaller value, so the text below orders them with min and max.
    const long double top = ParameterValue(p, {n.Minimum, n.Minimum, n.Maximum});
    const long double bottom = ParameterValue(p, {n.Maximum, n.Minimum, n.Maximum});
    const std::string to = std::string(1, kNoBreak) + "to" + kNoBreak;
    return std::string(p.Summary) + " " + EndText(p.Lowest, p.LowestWord) + to + EndText(p.Highest, p.HighestWord) +
           " (default " + NumberText(ParameterOf(p, defaults)) + "; the window offers " +
           NumberText(std::min(top, bottom)) + to + NumberText(std::max(top, bottom)) + ")";
}

// Turns a burst parameter into an option row, so its flag, limits, default and help all come from
// the one TZoomParameter. Apply is filled in separately because it has to capture the parameter.
TCliOption ParameterOption(const TZoomParameter& p)
{
    TCliOption option{p.Flag, "", p.ValueName, ParameterHelp(p), TCompletion::None, "", nullptr};
    // The parameter is captured by reference and the row lives in the static table, so p must stay
    // in place for as long as options are parsed. Whole parameters go through ParseInteger and
    // refuse "1.5"; the others go through ParseReal.
    option.Apply = [&p](TZoomOptions& options, const std::string& text) {
        const long double value = p.Whole ? ParseInteger(p.Flag, text, int64_t(p.Lowest), int64_t(p.Highest))
                                          : ParseReal(p.Flag, text, p.Lowest, p.Highest,
                                                      NumberText(p.Lowest) + " to " + NumberText(p.Highest));
        StoreParameter(p, options.Settings, value);
    };
    return option;
}

// Collects the completion words for --look by asking IsMenuViewModeCode about each number in turn,
// so completion and ParseLook follow the same rule. The loop's upper bound must stay at or above
// the highest valid code, or the codes beyond it would be accepted but not offered.
std::string LookCodes()
{
    std::string words;
    for (int32_t code = 0; code <= 119999; ++code)
        if (IsMenuViewModeCode(code)) words.append(words.empty() ? "" : " ").append(std::to_string(code));
    return words;
}

std::vector<TCliOption> MakeOptions()
{
    using O = TZoomOptions;
    using S = const std::string&;
    // Fields run as name, alias, value name, help, completion kind, completion words and Apply. An
    // empty value name marks a switch that takes no argument, and the script writers rely on that.
    // The help's first clause, up to a semicolon, an opening parenthesis or a colon and space,
    // doubles as the shells' short description, so it should make sense alone: --no-clobber shows
    // as "never replace an existing file".
    std::vector<TCliOption> rows = {
        {"--output-dir", "", "DIR",
         "make every INPUT and write DIR/<INPUT's base name>.<ext>,\n"
         "ext the input's format when it can be written, else jpg\n"
         "(or --format); DIR is created when missing. A file that\n"
         "fails is reported on its own line and the rest go on.",
         TCompletion::Folder, "", [](O& o, S v) { o.OutputDir = NonEmpty("--output-dir", "a folder", v); }},
        {"--suffix", "", "TEXT",
         "write <INPUT's base name>TEXT.<ext> for each INPUT, beside\n"
         "it or in --output-dir; every file name is then an INPUT",
         TCompletion::None, "", [](O& o, S v) { o.Suffix = NonEmpty("--suffix", "text", v); }},
        {"--name", "", "TEMPLATE",
         "the output's name from {stem} (INPUT's base name), {ext}\n"
         "(the written format's extension) and {n} (the INPUT's\n"
         "place among the file names, from 1, counting those that\n"
         "fail or are skipped), beside each INPUT or in\n"
         "--output-dir; every file name is then an INPUT, and one\n"
         "whose name an earlier INPUT took fails (--name\n"
         "{stem}-burst.{ext})",
         TCompletion::None, "", [](O& o, S v) { o.NameTemplate = NonEmpty("--name", "a template", v); }},
        {"--format", "", "F",
         FormatNamesText() + ": the format written, whatever\nOUTPUT's extension; default by OUTPUT's extension",
         TCompletion::Words, "", [](O& o, S v) { o.Format = ParseFormat(v); }},
        {"--quiet", "", "", "print nothing on success (errors still go to stderr)", TCompletion::None, "",
         [](O& o, S) { o.Quiet = true; }},
        {"--json", "", "",
         "one JSON record per file on stdout: input, output, size\n"
         "[W, H], seconds, status (made, skipped or failed) and\n"
         "message; then \"N made, M failed\" on stderr",
         TCompletion::None, "", [](O& o, S) { o.Json = true; }},
        {"--overwrite", "", "",
         "let an output replace an input that is the same file\n"
         "(velmora-cli zoom a.jpg a.jpg, or --output-dir over\n"
         "the inputs' own folder); refused without it",
         TCompletion::None, "", [](O& o, S) { o.Overwrite = true; }},
        {"--no-clobber", "", "",
         "never replace an existing file: an INPUT whose output\n"
         "exists is skipped with a line saying so (exit 0)",
         TCompletion::None, "", [](O& o, S) { o.NoClobber = true; }},
        {"--keep-time", "", "", "give each output its INPUT's modification time", TCompletion::None, "",
         [](O& o, S) { o.KeepTime = true; }},
        {"--size", "", "N|full",
         "longer side of the output, 1-65535; full (default) keeps\n"
         "the picture's (or the crop window's) own size",
         TCompletion::Words, "full",
         [](O& o, S v) { o.Size = v == "full" ? 0 : int32_t(ParseInteger("--size", v, 1, kMaxBitmapSide)); }},
        {"--max-size", "", "N",
         "shrink only: a picture (or crop window) whose longer side\n"
         "is over N, 1-65535, is made N on that side as --size N;\n"
         "one of N or fewer pixels keeps its size",
         TCompletion::None, "",
         [](O& o, S v) { o.MaxSize = int32_t(ParseInteger("--max-size", v, 1, kMaxBitmapSide)); }},
        {"--aspect", "", "A", "crop: original (default), 1:1, 4:3, 3:4, 3:2, 2:3, 16:9, 9:16", TCompletion::Words,
         "original 1:1 4:3 3:4 3:2 2:3 16:9 9:16", [](O& o, S v) { o.Aspect = ParseAspect(v); }},
        {"--crop-shift", "", "N",
         "move the crop window from the centre by N source pixels\n"
         "toward the left/top (negative: right/bottom), -65535 to\n"
         "65535; default 0",
         TCompletion::None, "",
         [](O& o, S v) { o.CropShift = int32_t(ParseInteger("--crop-shift", v, -kMaxBitmapSide, kMaxBitmapSide)); }},
        {"--spot", "", "X,Y",
         "spot in the output picture, default the centre\n"
         "(width/2, height/2); X and Y each in pixels, -1000000 to\n"
         "1000000 (may lie outside the picture), or X% and Y% of\n"
         "the output's width and height, -1000% to 1000% with up to\n"
         "4 decimals, rounded to the nearest pixel (halves up);\n"
         "the two forms may mix (--spot 50%,120)",
         TCompletion::None, "", [](O& o, S v) { o.Spot = ParseSpot(v); }},
    };
    // The burst parameters stand between the two written-out groups, and this position is also
    // their place in the help and the man page.
    for (const TZoomParameter& p : ZoomParameters()) rows.push_back(ParameterOption(p));
    const std::vector<TCliOption> more = {
        {"--linear-light", "", "",
         "sum the light, not the picture's numbers: the burst\n"
         "decodes the transfer curve (the ICC profile's tone curves,\n"
         "else sRGB's) to 16-bit linear values and encodes the\n"
         "result back, so highlights streak bright; default off",
         TCompletion::None, "", [](O& o, S) { o.Settings.LinearLight = true; }},
        {"--threads", "", "N",
         "worker threads 1 to 256, default one per processor; the\n"
         "result is the same for every count",
         TCompletion::None, "", [](O& o, S v) { o.Threads = int32_t(ParseInteger("--threads", v, 1, kMaxWorkers)); }},
        {"--quality", "", "Q", "JPEG, WebP and AVIF quality 1 to 100, default " + std::to_string(kCliDefaultQuality),
         TCompletion::None, "", [](O& o, S v) { o.Quality = int32_t(ParseInteger("--quality", v, 1, 100)); }},
        {"--lossless", "", "", "WebP: lossless instead of lossy at --quality", TCompletion::None, "",
         [](O& o, S) { o.Lossless = true; }},
        {"--look", "", "CODE",
         "colour look applied to the written picture, default 0:\n"
         "1 tint (see --colour); 10000+L black and white,\n"
         "20000+L vivid, 30000+L mattari, 40000+L miyabi,\n"
         "50000+L sepia, 60000+L uguisu, 70000+L deep red,\n"
         "80000+L deep green, 90000+L deep blue, 110000+L deep\n"
         "yellow (L = level 0-9); 100000+100*B+10*G+R deep three\n"
         "colours (each digit 0-9)",
         TCompletion::Words, LookCodes(), [](O& o, S v) { o.Look = ParseLook(v); }},
        {"--colour", "--color", "RRGGBB", "tint of look 1, red first (default 000000)", TCompletion::None, "",
         [](O& o, S v) { o.Colour = ParseColour(v); }},
        {"--protect", "", "MASK",
         "keep the picture as it is where MASK is white: a grey\n"
         "picture of INPUT's shape (or the alpha of one with\n"
         "transparency), 255 kept, 0 burst fully, between blended;\n"
         "the burst does not smear the kept pixels out either. A\n"
         "mask of another size but the same shape (within a pixel)\n"
         "is scaled to INPUT; another shape is refused",
         TCompletion::File, "",
         [](O& o, S v) {
             // Each of the two protect rows looks at the other's field, so the clash is found
             // whichever is applied second. Giving --protect twice is no clash: the later mask
             // replaces the earlier one.
             if (o.ProtectAlpha) throw EUsageError("--protect: give either --protect or --protect-alpha, not both");
             o.ProtectPath = NonEmpty("--protect", "a mask picture", v);
         }},
        {"--protect-alpha", "", "",
         "protect where INPUT itself is opaque: its alpha channel\n"
         "as the mask (PNG, WebP, TIFF, HEIF, AVIF and BMP with\n"
         "transparency)",
         TCompletion::None, "",
         [](O& o, S) {
             // A non-empty path is a sure sign that --protect was applied, since NonEmpty lets no
             // empty one through.
             if (!o.ProtectPath.empty())
                 throw EUsageError("--protect-alpha: give either --protect or --protect-alpha, not both");
             o.ProtectAlpha = true;
         }},
    };
    rows.insert(rows.end(), more.begin(), more.end());
    for (TCliOption& row : rows)
        if (row.Name == "--format") {
            // The words for --format are taken from the format list, so a format marked writable
            // there is offered without a change here. The + 1 steps over the extension's leading
            // dot, as the option takes names without it.
            for (const TPictureFormatInfo& info : PictureFormats())
                if (info.Writable)
                    row.Words.append(row.Words.empty() ? "" : " ").append(DefaultExtension(info.Format) + 1);
        }
    return rows;
}

constexpr std::size_t kHelpColumn = 21;
constexpr std::size_t kHelpWidth = 79;

// Lines broken where the text breaks them; a line longer than the room is
// broken at spaces as well.
std::vector<std::string> HelpLines(const std::string& text, std::size_t room)
{
    // Breaking is done while kNoBreak is still in the text, so joined words count as one. The
    // marks become spaces only at the end.
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The test is <= so that the piece after the last line break is taken even when empty. Empty
    // text therefore gives one empty line, and an option without help would still be printed.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string rest = text.substr(start, end - start);
        while (rest.size() > room) {
            // The search may find a space at index room itself, which leaves a line of exactly
            // room characters. If the first word alone is too long, the cut moves to the next
            // space after it, and with no space left the line stays overlong instead of splitting
            // a word.
            std::size_t cut = rest.rfind(' ', room);
            if (cut == std::string::npos || cut == 0) cut = rest.find(' ');
            if (cut == std::string::npos) break;
            lines.push_back(rest.substr(0, cut));
            rest = rest.substr(cut + 1);
        }
        lines.push_back(rest);
        start = end + 1;
    }
    for (std::string& line : lines)
        for (char& c : line)
            if (c == kNoBreak) c = ' ';
    return lines;
}

std::string Synopsis(const TCliOption& row)
{
    return row.Name + (row.Alias.empty() ? "" : ", " + row.Alias) + (row.Value.empty() ? "" : " " + row.Value);
}

// Roff text: hyphens as minus signs, backslashes escaped, no line taken for a request.
std::string Roff(const std::string& text)
{
    // Line breaks become spaces, so roff fills the paragraph itself and only the first character
    // of the result can open a line. ManPageOptions guards that one. kNoBreak becomes roff's own
    // unbreakable space.
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else if (c == '\n')
            out += ' ';
        else if (c == kNoBreak)
            out += "\\ ";
        else
            out += c;
    }
    return out;
}

// A help text as one short line, for a completion's description: its first
// clause, cut at a word near 60 characters. Words the table joins stay
// together ("-1 (reverse) to 1"), so only a plain space opens a parenthesis.
std::string Description(const std::string& help)
{
    std::string text = help;
    // Line breaks turn into spaces first, so that a parenthesis opening a new line is still found
    // as " (".
    for (char& c : text)
        if (c == '\n') c = ' ';
    // A mark that is absent gives npos, which loses to the others in min; with none present, the
    // whole text is kept. The kNoBreak marks must outlast this search, or "-1 (reverse) to 1"
    // would be cut after -1.
    text = text.substr(0, std::min({text.find(';'), text.find(" ("), text.find(": ")}));
    for (char& c : text)
        if (c == kNoBreak) c = ' ';
    if (text.size() > 60) text.resize(text.rfind(' ', 60));
    while (!text.empty() && (text.back() == ' ' || text.back() == ',' || text.back() == ':')) text.pop_back();
    return text;
}

// One shell word in single quotes; sh-style for bash and zsh.
std::string ShellWord(const std::string& text)
{
    // A quote cannot be escaped inside single quotes, so each one closes the word, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// fish's single quotes take \' and \\.
std::string FishWord(const std::string& text)
{
    std::string q = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') q += '\\';
        q += c;
    }
    return q + "'";
}

std::vector<std::string> AllNames()
{
    std::vector<std::string> names;
    for (const TCliOption& row : CliOptions()) {
        names.push_back(row.Name);
        if (!row.Alias.empty()) names.push_back(row.Alias);
    }
    // Neither of these is a table row, so they are added by hand for the completion of words
    // starting with a dash.
    names.insert(names.end(), {"--help", "--"});
    return names;
}

std::string Joined(const std::vector<std::string>& words, const char* separator)
{
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : separator) + w;
    return text;
}

// Writes a function that first looks at the word before the cursor. Options with a word list or a
// folder get a case branch each, and the other options that take a value share a last branch
// offering nothing, so their value is not completed as a picture name. Switches are left out, as
// the word after one is an ordinary argument.
std::string BashScript()
{
    std::string valued, cases;
    for (const TCliOption& row : CliOptions()) {
        if (row.Value.empty()) continue;
        const std::string names = row.Name + (row.Alias.empty() ? "" : "|" + row.Alias);
        if (row.Completion == TCompletion::Words)
            cases += "    " + names + ")\n        COMPREPLY=($(compgen -W " + ShellWord(row.Words) +
                     " -- \"$cur\"))\n        return ;;\n";
        else if (row.Completion == TCompletion::Folder)
            cases += "    " + names + ")\n        COMPREPLY=($(compgen -d -- \"$cur\"))\n        return ;;\n";
        else
            valued += (valued.empty() ? "" : "|") + names;
    }
    // For --look=5 the current word is 5 and the previous one is =, so prev moves back to --look.
    // Right after the = is typed, prev is already --look and only cur has to be emptied. The
    // shared case pattern must not be empty, so the table needs at least one option with a value
    // and neither words nor folders.
    return "# bash completion for velmora-cli; written by velmora-cli --print-completion bash\n"
           "_velmora_cli()\n{\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    COMPREPLY=()\n"
           "    # bash splits --look=5 into --look, = and 5: the option is the word before the =.\n"
           "    if [ \"$cur\" = = ]; then\n"
           "        cur=\n"
           "    elif [ \"$prev\" = = ] && [ \"$COMP_CWORD\" -ge 2 ]; then\n"
           "        prev=${COMP_WORDS[COMP_CWORD-2]}\n"
           "    fi\n"
           "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
           "        COMPREPLY=($(compgen -W 'zoom --help --version' -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    case $prev in\n" +
           cases + "    " + valued +
           ")\n        return ;;\n"
           "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W " +
           ShellWord(Joined(AllNames(), " ")) +
           " -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "}\n"
           "complete -o filenames -F _velmora_cli velmora-cli\n";
}

// An _arguments word for zsh: each of the characters given takes a backslash.
std::string ZshEscaped(const std::string& text, const char* special)
{
    std::string escaped;
    for (char c : text) {
        if (std::strchr(special, c)) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Brackets and colons in a description.
std::string ZshDescription(const std::string& help) { return ZshEscaped(Description(help), "[]:\\"); }

// Writes one _arguments entry per name, an alias having its own, in the form
// NAME=[description]:VALUE:action. The = lets the value follow either as the next word or after an
// equals sign; switches have neither the = nor the value part.
std::string ZshScript()
{
    std::string optionWords;
    for (const TCliOption& row : CliOptions()) {
        std::string action;
        if (!row.Value.empty()) {
            std::string value = row.Value;
            // Colons separate the parts of an entry, so one inside the value's name would shift
            // everything after it.
            for (char& c : value)
                if (c == ':') c = ' ';
            action = ":" + value + ":";
            // A colon in a word (16:9) would end the action; _arguments takes it escaped.
            if (row.Completion == TCompletion::Words) action += "(" + ZshEscaped(row.Words, ":\\") + ")";
            if (row.Completion == TCompletion::Folder) action += "_files -/";
        }
        for (const std::string& name : {row.Name, row.Alias})
            if (!name.empty())
                optionWords += "    " +
                               ShellWord(name + (row.Value.empty() ? "" : "=") + "[" + ZshDescription(row.Help) + "]" +
                                         action) +
                               " \\\n";
    }
    return "#compdef velmora-cli\n"
           "# zsh completion for velmora-cli; written by velmora-cli --print-completion zsh\n"
           "_arguments -S \\\n"
           "    '(- *)--help[print the usage]' \\\n"
           "    '(- *)--version[print the version]' \\\n" +
           optionWords +
           "    '1:command:(zoom)' \\\n"
           "    '*:picture:_files'\n";
}

std::string FishScript()
{
    std::string text =
        "# fish completion for velmora-cli; written by velmora-cli --print-completion fish\n"
        "complete -c velmora-cli -n __fish_use_subcommand -f -a zoom -d 'make a zoom burst'\n"
        "complete -c velmora-cli -l help -d 'print the usage'\n"
        "complete -c velmora-cli -l version -d 'print the version'\n";
    for (const TCliOption& row : CliOptions()) {
        for (const std::string& name : {row.Name, row.Alias}) {
            if (name.empty()) continue;
            // fish's -l takes a long option without its dashes, so substr(2) relies on every name
            // and alias in the table starting with two of them.
            std::string line = "complete -c velmora-cli -n '__fish_seen_subcommand_from zoom' -l " + name.substr(2);
            if (row.Completion == TCompletion::Words)
                line += " -x -a " + FishWord(row.Words);
            else if (row.Completion == TCompletion::Folder)
                line += " -x -a '(__fish_complete_directories)'";
            else if (!row.Value.empty())
                line += " -x";
            text += line + " -d " + FishWord(Description(row.Help)) + "\n";
        }
    }
    return text;
}

}  // namespace

const std::vector<TCliOption>& CliOptions()
{
    // Built on first use and kept until the program ends, so references and pointers to rows stay
    // valid. Nothing that MakeOptions calls may call CliOptions, since entering a static's
    // initialisation again from within itself is undefined.
    static const std::vector<TCliOption> kOptions = MakeOptions();
    return kOptions;
}

// Returns the row whose name or alias matches exactly, or null for an unknown option. The pointer
// leads into the shared table and is not the caller's to free. An empty alias is passed over, or
// an empty name would match the first row without one.
const TCliOption* FindCliOption(const std::string& name)
{
    for (const TCliOption& row : CliOptions())
        if (row.Name == name || (!row.Alias.empty() && row.Alias == name)) return &row;
    return nullptr;
}

std::string OptionsHelpText()
{
    std::string text;
    for (const TCliOption& row : CliOptions()) {
        std::string head = "  " + Synopsis(row);
        const std::vector<std::string> lines = HelpLines(row.Help, kHelpWidth - kHelpColumn);
        // The synopsis shares a line with the help only if a space is left between them, so it may
        // have 20 characters at most. "  --output-dir DIR" has 18 and is padded to column 21; "
        // --colour, --color RRGGBB" has 26 and gets its own line.
        if (head.size() + 1 > kHelpColumn) {
            text += head + "\n";
            head.clear();
        }
        for (const std::string& line : lines) {
            // Pads the synopsis up to the help column on the first line. On later lines head is
            // empty, so the same call makes the indent.
            head.resize(kHelpColumn, ' ');
            text += head + line + "\n";
            head.clear();
        }
    }
    return text;
}

std::string ManPageOptions()
{
    std::string text;
    for (const TCliOption& row : CliOptions()) {
        text += ".TP\n";
        std::string names = "\\fB" + Roff(row.Name) + "\\fR";
        if (!row.Alias.empty()) names += ", \\fB" + Roff(row.Alias) + "\\fR";
        if (!row.Value.empty()) names += " \\fI" + Roff(row.Value) + "\\fR";
        text += names + "\n";
        const std::string body = Roff(row.Help);
        // A line opening with a dot or an apostrophe would be read as a roff request; the
        // zero-width \& in front makes it plain text.
        text += (body[0] == '.' || body[0] == '\'' ? "\\&" : "") + body + "\n";
    }
    return text;
}

// The shell's name is matched exactly, in lower case. The scripts are generated from the table at
// each call, so they list the options of the program that prints them.
std::string CompletionScript(const std::string& shell)
{
    if (shell == "bash") return BashScript();
    if (shell == "zsh") return ZshScript();
    if (shell == "fish") return FishScript();
    throw EUsageError("--print-completion: expected bash, zsh or fish, got '" + shell + "'");
}

}  // namespace velmora::cli
