// The command-line tool as a user runs it: exit codes, one-line errors, and
// that a failed run writes nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "CliRun.h"
#include "TestSupport.h"
#include "codec/Bmp.h"
#include "codec/JpegCodec.h"
#include "codec/PngCodec.h"
#include "codec/TiffCodec.h"
#include "codec/WebpCodec.h"
#include "zoom/MakeZooming.h"

using namespace velmora;

namespace {

using test::RunCli;
using test::TCliRun;

// Each test writes its inputs to a scratch folder, runs the tool as a separate process through
// RunCli, and judges it by its exit code, its two output streams and the files it leaves. The
// tests expect 0 for success, 1 when an input or output fails and 2 for bad arguments. Expected
// pictures come from the engine called directly, from the source picture itself, or from another
// run of the tool with equivalent settings. RunCli keeps its captured streams in the same folder
// and returns their text, so earlier results stay usable after later runs.
size_t LineCount(const std::string& s) { return size_t(std::count(s.begin(), s.end(), '\n')); }

// GoogleTest builds a new fixture object for each test, so Dir is constructed anew every time.
// Picture stores a bitmap as a BMP there and returns its path; a test that needs two pictures at
// once must pass a name, because the default is the same path on each call.
class CommandLine : public ::testing::Test {
protected:
    test::TempDir Dir;
    std::string Picture(const TBitmap& bitmap, const std::string& name = "in.bmp")
    {
        const std::string path = Dir.File(name);
        test::WriteBytes(path, WriteBmp(bitmap));
        return path;
    }
};

// The text of one option's entry in --help, up to the next option.
std::string HelpEntry(const std::string& help, const std::string& option)
{
    // The line break and two spaces tie the match to the start of an entry, so an option mentioned
    // in another entry's text is not taken for its own; the space after it keeps a longer option
    // with the same beginning from matching. An option not found gives an empty text, in which no
    // range can be found.
    const size_t start = help.find("\n  " + option + " ");
    if (start == std::string::npos) return "";
    // Searching from start + 1 steps over this entry's own line break. Wrapped lines are indented
    // deeper than two spaces and do not end the entry. For the last option find gives npos, and
    // the length npos - start is still long enough for substr to run to the end of the text.
    return help.substr(start, help.find("\n  --", start + 1) - start);
}

TEST_F(CommandLine, HelpAndUsage)
{
    const TCliRun help = RunCli(Dir, {"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_NE(help.Out.find("Exit codes"), std::string::npos);
    EXPECT_EQ(RunCli(Dir, {}).ExitCode, 2);
    // The ranges --help states are the ones the checks apply (see ValuesOutsideTheirRangesAreRefusedWithTheRange).
    const std::pair<const char*, const char*> ranges[] = {
        {"--length", "0 to 1"},
        {"--density", "0 to 1"},
        {"--radius", "0 to 1"},
        {"--chromatic", "-1 (reverse) to 1"},
        {"--twist", "-7 to 7"},
        {"--quality", "1 to 100"},
        {"--size", "1-65535"},
        {"--crop-shift", "-65535 to\n                     65535"},
        {"--spot", "-1000000 to\n                     1000000"},
        {"--spot", "-1000% to 1000%"},
        {"--format", "jpg, png, tif, webp, avif or bmp"},
        {"--output-dir", "DIR/<INPUT's base name>"},
        {"--quiet", "nothing"},
    };
    for (const auto& [option, range] : ranges)
        EXPECT_NE(HelpEntry(help.Out, option).find(range), std::string::npos) << option << ": " << range;
}

TEST_F(CommandLine, BadArgumentsGetOneLineAndExitTwo)
{
    const std::string in = Picture(test::GradientPicture(8, 6));
    const std::string out = Dir.File("out.bmp");
    const std::vector<std::vector<std::string>> cases = {
        {"zoom", in, out, "--bogus"},
        {"zoom", in, out, "--length"},
        {"zoom", in, out, "--length", "x1"},
        {"zoom", in, out, "--size", "0"},
        {"zoom", in, out, "--aspect", "5:4"},
        {"zoom", in, out, "--spot", "3"},
        {"zoom", in, out, "--look", "7"},
        {"zoom", in, out, "--look", "10010"},
        {"zoom", in, out, "--quality", "101"},
        {"zoom", in, out, "--colour", "12345"},
        {"zoom", in, Dir.File("out.gif")},
        {"zoom", in},
        {"zoom", in, out, Dir.File("third.bmp")},
        {"zoom", in, out, "--format", "gif"},
        {"zoom", in, out, "--quiet=yes"},
        {"zoom", "--output-dir", Dir.File("all")},
        {"zoom", "--output-dir", Dir.File("all"), in, "-"},
        {"shrink", in, out},
    };
    for (const auto& args : cases) {
        const TCliRun r = RunCli(Dir, args);
        EXPECT_EQ(r.ExitCode, 2) << args.back();
        EXPECT_EQ(LineCount(r.Err), 1u) << r.Err;
        // Nothing written: the output the row names (out.bmp for the row that names none).
        const std::string named = args.size() > 2 ? args[2] : out;
        EXPECT_FALSE(std::filesystem::exists(named)) << named;
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_FALSE(std::filesystem::exists(Dir.File("all")));
    }
    // The lists in the messages are the formats written.
    EXPECT_EQ(RunCli(Dir, {"zoom", in, out, "--format", "gif"}).Err,
              "velmora-cli: --format: expected jpg, png, tif, webp, avif or bmp, got 'gif'\n");
    EXPECT_EQ(
        RunCli(Dir, {"zoom", in, Dir.File("out.gif")}).Err,
        "velmora-cli: OUTPUT must end in .jpg, .jpeg, .png, .tif, .tiff, .webp, .avif, .bmp (or give --format): '" +
            Dir.File("out.gif") + "'\n");
}

// Each value just outside the range --help gives, and NaN, is refused before
// anything is read or written; the line names the option, quotes the whole
// argument and gives the range.
TEST_F(CommandLine, ValuesOutsideTheirRangesAreRefusedWithTheRange)
{
    const std::string in = Picture(test::GradientPicture(8, 6));
    const std::string out = Dir.File("out.jpg");
    struct Case {
        std::string Option, Value, Range;
    };
    // Some rows fail by their form and not their size: " 0.5" lies between 0 and 1 but starts with
    // a space, 1.23456% has five decimals, and 10,10,10 has three parts. Others miss by the
    // smallest step, such as 1000.01% against a limit of 1000%.
    const Case cases[] = {
        {"--length", "1.5", "from 0 to 1"},
        {"--length", "nan", "from 0 to 1"},
        {"--length", "-0.0001", "from 0 to 1"},
        {"--length", "inf", "from 0 to 1"},
        {"--density", "-0.1", "from 0 to 1"},
        {"--density", "NAN", "from 0 to 1"},
        {"--radius", "2", "from 0 to 1"},
        {"--radius", " 0.5", "from 0 to 1"},
        {"--chromatic", "5", "from -1 to 1"},
        {"--chromatic", "-1.01", "from -1 to 1"},
        {"--twist", "8", "from -7 to 7"},
        {"--twist", "-8", "from -7 to 7"},
        {"--quality", "0", "from 1 to 100"},
        {"--quality", "101", "from 1 to 100"},
        {"--size", "65536", "from 1 to 65535"},
        {"--crop-shift", "65536", "from -65535 to 65535"},
        {"--spot", "10,10,10", "-1000% to 1000%"},
        {"--spot", "1000001,0", "-1000000 to 1000000"},
        {"--spot", "1000.01%,0", "-1000% to 1000%"},
        {"--spot", "1.23456%,0", "up to 4 decimals"},
        {"--spot", "50%%,0", "-1000% to 1000%"},
        {"--spot", "%,0", "-1000% to 1000%"},
    };
    for (const Case& c : cases) {
        // Both spellings, "--twist -8" and "--twist=-8", must give the same answer. In the
        // separate form a value beginning with a minus sign has to be read as the option's value
        // and not as another option.
        for (const bool joined : {false, true}) {
            const std::vector<std::string> args = joined ? std::vector<std::string>{"zoom", in, out,
                                                                                    c.Option + "=" + c.Value}
                                                         : std::vector<std::string>{"zoom", in, out, c.Option, c.Value};
            const TCliRun r = RunCli(Dir, args);
            EXPECT_EQ(r.ExitCode, 2) << c.Option << " " << c.Value;
            // rfind with position 0 can match only at the very beginning, so this is a test for a
            // prefix; the same idiom is used below for the timing lines.
            EXPECT_EQ(r.Err.rfind("velmora-cli: " + c.Option + ": ", 0), 0u) << r.Err;
            EXPECT_NE(r.Err.find("'" + c.Value + "'"), std::string::npos) << r.Err;
            EXPECT_NE(r.Err.find(c.Range), std::string::npos) << r.Err;
            EXPECT_EQ(LineCount(r.Err), 1u) << r.Err;
            EXPECT_EQ(r.Out, "");
            EXPECT_FALSE(std::filesystem::exists(out)) << c.Option << " " << c.Value;
        }
    }
    // The ends of each range are accepted.
    const TCliRun ends = RunCli(
        Dir, {"zoom", in, out, "--length", "1", "--density", "0", "--radius", "1", "--chromatic", "-1", "--twist", "-7",
              "--quality", "1", "--spot", "-1000%,1000%"});
    EXPECT_EQ(ends.ExitCode, 0) << ends.Err;
}

TEST_F(CommandLine, BadInputsFailWithOneLineAndWriteNothing)
{
    const std::string out = Dir.File("out.jpg");
    test::WriteBytes(Dir.File("text.bmp"), {'h', 'e', 'l', 'l', 'o'});
    test::WriteBytes(Dir.File("empty.bmp"), {});
    auto bmp = WriteBmp(test::GradientPicture(16, 16));
    // Half of the file still holds the headers, which declare 16 x 16, but the pixel data ends
    // early. This reaches a later check than text.bmp, which fails at its first bytes.
    test::WriteBytes(Dir.File("cut.bmp"), std::vector<uint8_t>(bmp.begin(), bmp.begin() + bmp.size() / 2));
    // A folder with a picture's extension: on Linux opening a folder for reading can succeed and
    // fail only at the first read, so both steps need their error handled.
    std::filesystem::create_directory(Dir.File("folder.bmp"));
    test::WriteBytes(Dir.File("picture.gif"), {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0});
    for (const std::string name : {"missing.bmp", "text.bmp", "empty.bmp", "cut.bmp", "folder.bmp", "picture.gif"}) {
        const TCliRun r = RunCli(Dir, {"zoom", Dir.File(name), out});
        EXPECT_EQ(r.ExitCode, 1) << name;
        EXPECT_EQ(LineCount(r.Err), 1u) << name << ": " << r.Err;
        EXPECT_FALSE(std::filesystem::exists(out)) << name;
    }
}

TEST_F(CommandLine, AFailedRunKeepsAnExistingOutput)
{
    const std::string out = Dir.File("keep.bmp");
    // Three bytes that are no picture, so that any rewrite shows. A tool that opened its output
    // for writing before it had read the input would leave this file empty.
    test::WriteBytes(out, {1, 2, 3});
    const TCliRun r = RunCli(Dir, {"zoom", Dir.File("missing.bmp"), out});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(test::ReadBytes(out), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(CommandLine, LengthZeroGivesThePictureBack)
{
    TBitmap picture = test::GradientPicture(31, 17);
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) picture.ScanLine(y)[x] &= 0xFFFFFF;  // BMP keeps no fourth byte
    const std::string out = Dir.File("out.bmp");
    const TCliRun r = RunCli(Dir, {"zoom", Picture(picture), out, "--length", "0"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(ReadBmp(test::ReadBytes(out).data(), test::ReadBytes(out).size()), picture);
    // The size in the timing line is checked together with the pixels: a zero length changes
    // neither.
    EXPECT_NE(r.Out.find(" sec (31 x 17)"), std::string::npos) << r.Out;
}

TEST_F(CommandLine, FullSizeMakeMatchesTheEngineWithTheSameSettings)
{
    TBitmap picture = test::GradientPicture(64, 48);
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) picture.ScanLine(y)[x] &= 0xFFFFFF;
    const std::string out = Dir.File("out.bmp");
    const TCliRun r = RunCli(Dir, {"zoom", Picture(picture), out, "--spot", "10,-5", "--length", "0.7", "--density",
                                   "0.9", "--radius", "0.02", "--chromatic", "-0.6", "--twist", "3"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;

    TBitmap expected;
    TBitmap source(picture);
    TMakeZooming engine(
        expected, source, TPoint{10, -5},
        TZoomSettings{.Length = 0.7L, .Density = 0.9L, .SpotRadius = 0.02L, .Chromatic = -0.6L, .Twist = 3});
    engine.Execute();
    const auto bytes = test::ReadBytes(out);
    EXPECT_EQ(ReadBmp(bytes.data(), bytes.size()), expected);
}

TEST_F(CommandLine, DefaultsAreTheMiddleSliderPositions)
{
    const TBitmap picture = [] {
        TBitmap p = test::GradientPicture(40, 30);
        for (int y = 0; y < p.Height(); ++y)
            for (int x = 0; x < p.Width(); ++x) p.ScanLine(y)[x] &= 0xFFFFFF;
        return p;
    }();
    const std::string in = Picture(picture);
    const TCliRun a = RunCli(Dir, {"zoom", in, Dir.File("a.bmp")});
    // Spells out every default: 20,15 is the centre of the 40 x 30 picture, and the other values
    // are fixed numbers. Changing a default in the tool makes the two files differ and must be
    // matched here.
    const TCliRun b = RunCli(Dir, {"zoom", in, Dir.File("b.bmp"), "--spot", "20,15", "--length", "0.4", "--density",
                                   "0.8", "--radius", "0.065", "--chromatic", "0", "--twist", "0"});
    ASSERT_EQ(a.ExitCode, 0) << a.Err;
    ASSERT_EQ(b.ExitCode, 0) << b.Err;
    EXPECT_EQ(test::ReadBytes(Dir.File("a.bmp")), test::ReadBytes(Dir.File("b.bmp")));
}

// A picture of w x h with no fourth byte, as BMP files keep it.
TBitmap OpaquePicture(int32_t width, int32_t height)
{
    TBitmap picture = test::GradientPicture(width, height);
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) picture.ScanLine(y)[x] &= 0xFFFFFF;
    return picture;
}

// Captured pictures contain zero bytes. Copying by iterators takes the whole string, where going
// through a C string would stop at the first zero.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Percentages of the output's width and height, rounded to the nearest pixel
// with halves up, make the same picture as the pixels they stand for.
TEST_F(CommandLine, SpotPercentagesMeanTheirPixels)
{
    const std::string in = Picture(OpaquePicture(400, 300));
    // Every call writes the same spot.bmp and returns its bytes by value, so a result stays valid
    // when the next call replaces the file. The check is EXPECT because ASSERT returns without a
    // value and does not compile in a lambda that returns one.
    const auto make = [&](const std::string& spot, const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"zoom", in, Dir.File("spot.bmp"), "--spot", spot, "--quiet"};
        args.insert(args.end(), more.begin(), more.end());
        const TCliRun r = RunCli(Dir, args);
        EXPECT_EQ(r.ExitCode, 0) << spot << ": " << r.Err;
        return test::ReadBytes(Dir.File("spot.bmp"));
    };
    // In a 400 x 300 picture one percent is 4 pixels across and 3 down, so 50%,25% is 200,75.
    // Rounding acts as floor(x + 0.5): 0.125% is 0.5 and gives 1, -0.5% down is -1.5 and gives -1,
    // and 0.1249% is 0.4996 and gives 0.
    const std::pair<const char*, const char*> cases[] = {
        {"50%,25%", "200,75"},         {"25%,-10", "100,-10"},  // the forms mix
        {"0.125%,0.5%", "1,2"},                                 // 0.5 and 1.5 pixels: halves go up
        {"-0.125%,-0.5%", "0,-1"},                              // -0.5 and -1.5: up is toward the larger
        {"0.1249%,0.4999%", "0,1"},                             // just below a half
        {"+110%,33.3333%", "440,100"},                          // outside the picture; 99.99999 rounds to 100
    };
    for (const auto& [percent, pixels] : cases) {
        const auto expected = make(pixels);
        EXPECT_EQ(make(percent), expected) << percent << " vs " << pixels;
    }
    EXPECT_NE(make("200,75"), make("201,75"));  // one pixel apart gives another picture: the rows above can fail
    // The percentages are of the output picture: a quarter-size make (100 x 75) puts 50%,50% at (50, 38).
    EXPECT_EQ(make("50%,50%", {"--size", "100"}), make("50,38", {"--size", "100"}));
}

// `-` reads standard input and writes standard output; the bytes are those of
// the same make between files. PNG and TIFF rows run once this build writes them.
TEST_F(CommandLine, StandardInputAndOutputGiveTheFilesBytes)
{
    const std::string photo = test::PhotoPath("Kodak_DC240.jpg");
    const std::string bmpIn = Picture(OpaquePicture(40, 30));
    struct Case {
        std::string Input, Format, Extension;
    };
    const Case cases[] = {
        {photo, "jpg", ".jpg"}, {photo, "bmp", ".bmp"}, {bmpIn, "jpg", ".jpeg"},  {bmpIn, "bmp", ".bmp"},
        {photo, "png", ".png"}, {photo, "tif", ".tif"}, {photo, "webp", ".webp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Input + " as " + c.Format);
        const std::string file = Dir.File("file" + c.Extension);
        std::filesystem::remove(file);
        const TCliRun toFile = RunCli(Dir, {"zoom", c.Input, file, "--length", "0.6"});
        if ((c.Format == "png" || c.Format == "tif") && toFile.Err.find("is not built into") != std::string::npos)
            continue;  // this build writes no PNG or TIFF yet
        ASSERT_EQ(toFile.ExitCode, 0) << toFile.Err;
        const auto expected = test::ReadBytes(file);

        // cat INPUT | velmora-cli zoom - - --format F
        const TCliRun piped = RunCli(Dir, {"zoom", "-", "-", "--format", c.Format, "--length", "0.6"}, "", c.Input);
        ASSERT_EQ(piped.ExitCode, 0) << piped.Err;
        EXPECT_EQ(Bytes(piped.Out), expected);
        EXPECT_EQ(piped.Err.rfind("stdin: ", 0), 0u) << "the timing line goes to stderr: " << piped.Err;

        // velmora-cli zoom INPUT - (JPEG by default) and --format over OUTPUT's own extension
        const TCliRun out = c.Format == "jpg"
                                ? RunCli(Dir, {"zoom", c.Input, "-", "--length", "0.6"})
                                : RunCli(Dir, {"zoom", c.Input, "-", "--format", c.Format, "--length", "0.6"});
        ASSERT_EQ(out.ExitCode, 0) << out.Err;
        EXPECT_EQ(Bytes(out.Out), expected);
        const std::string misnamed = Dir.File("misnamed.gif.jpg");
        ASSERT_EQ(RunCli(Dir, {"zoom", c.Input, misnamed, "--format", c.Format, "--length", "0.6"}).ExitCode, 0);
        EXPECT_EQ(test::ReadBytes(misnamed), expected);
    }
}

TEST_F(CommandLine, StandardInputThatIsNoPictureFailsAndWritesNothing)
{
    const std::string out = Dir.File("out.jpg");
    test::WriteBytes(Dir.File("text"), {'h', 'e', 'l', 'l', 'o', '\n'});
    // An empty stream and a short text: the arguments are valid in both, so the failure belongs to
    // the input and gives exit code 1.
    for (const std::string& input : {std::string("/dev/null"), Dir.File("text")}) {
        const TCliRun r = RunCli(Dir, {"zoom", "-", out}, "", input);
        EXPECT_EQ(r.ExitCode, 1) << input;
        EXPECT_EQ(r.Err.rfind("velmora-cli: stdin: ", 0), 0u) << r.Err;
        EXPECT_EQ(r.Err.find("velmora-stdin"), std::string::npos) << "no temporary file name: " << r.Err;
        EXPECT_EQ(LineCount(r.Err), 1u) << r.Err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// Every input is made as a single run would make it; a file that fails gets its
// own line and the rest go on; the exit code says whether any failed.
TEST_F(CommandLine, OutputDirMakesEachInputAsASingleRunWould)
{
    test::WriteBytes(Dir.File("a.jpg"), test::ReadBytes(test::PhotoPath("Kodak_DC240.jpg")));
    test::WriteBytes(Dir.File("b.jpg"), test::ReadBytes(test::PhotoPath("Nikon_D1X.jpg")));
    const std::string c = Picture(OpaquePicture(40, 30), "c.bmp");
    const std::vector<std::string> options = {"--spot", "30%,60%", "--length", "0.5"};
    const auto single = [&](const std::string& input, const std::string& output) {
        std::vector<std::string> args = {"zoom", input, output};
        args.insert(args.end(), options.begin(), options.end());
        EXPECT_EQ(RunCli(Dir, args).ExitCode, 0) << input;
        return test::ReadBytes(output);
    };
    const auto batch = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "zoom");
        args.insert(args.end(), options.begin(), options.end());
        return RunCli(Dir, args);
    };

    const std::string out = Dir.File("out");
    const TCliRun r = batch({"--output-dir", out, Dir.File("a.jpg"), Dir.File("missing.jpg"), Dir.File("b.jpg"), c});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Err, "velmora-cli: cannot open " + Dir.File("missing.jpg") + ": No such file or directory\n");
    EXPECT_EQ(LineCount(r.Out), 3u) << r.Out;
    for (const std::string name : {"a.jpg", "b.jpg"})
        EXPECT_NE(r.Out.find(Dir.File(name) + ": "), std::string::npos) << r.Out;
    const auto singleA = single(Dir.File("a.jpg"), Dir.File("single-a.jpg"));
    EXPECT_EQ(test::ReadBytes(out + "/a.jpg"), singleA);
    EXPECT_EQ(test::ReadBytes(out + "/b.jpg"), single(Dir.File("b.jpg"), Dir.File("single-b.jpg")));
    EXPECT_EQ(test::ReadBytes(out + "/c.bmp"), single(c, Dir.File("single-c.bmp")));  // a BMP stays BMP
    EXPECT_FALSE(std::filesystem::exists(out + "/missing.jpg"));

    // All made: exit 0. --format names the extension; a second input of the same
    // base name fails rather than overwrite the first.
    const TCliRun all = batch({"--output-dir", out, "--format", "bmp", Dir.File("a.jpg"), c});
    EXPECT_EQ(all.ExitCode, 0) << all.Err;
    EXPECT_EQ(test::ReadBytes(out + "/a.bmp"), single(Dir.File("a.jpg"), Dir.File("single-a.bmp")));
    std::filesystem::create_directory(Dir.File("again"));
    test::WriteBytes(Dir.File("again/a.jpg"), test::ReadBytes(Dir.File("b.jpg")));
    const TCliRun same = batch({"--output-dir", out, Dir.File("a.jpg"), Dir.File("again/a.jpg")});
    EXPECT_EQ(same.ExitCode, 1);
    EXPECT_NE(same.Err.find("again/a.jpg"), std::string::npos) << same.Err;
    EXPECT_EQ(test::ReadBytes(out + "/a.jpg"), singleA);

    // WebP by --format in any case, and a WebP input stays WebP.
    const TCliRun webp = batch({"--output-dir", out, "--format", "WEBP", c});
    EXPECT_EQ(webp.ExitCode, 0) << webp.Err;
    const auto singleWebp = single(c, Dir.File("single-c.webp"));
    EXPECT_EQ(test::ReadBytes(out + "/c.webp"), singleWebp);
    EXPECT_EQ(singleWebp.size() > 12 ? std::string(singleWebp.begin() + 8, singleWebp.begin() + 12) : "", "WEBP");
    const TCliRun stays = batch({"--output-dir", Dir.File("w"), Dir.File("single-c.webp")});
    EXPECT_EQ(stays.ExitCode, 0) << stays.Err;
    EXPECT_TRUE(std::filesystem::exists(Dir.File("w/single-c.webp")));

    // A folder that cannot be made fails every file, with one line.
    test::WriteBytes(Dir.File("plain"), {1});
    const TCliRun blocked = batch({"--output-dir", Dir.File("plain"), Dir.File("a.jpg")});
    EXPECT_EQ(blocked.ExitCode, 1);
    EXPECT_EQ(LineCount(blocked.Err), 1u) << blocked.Err;
}

// The timing line names its input; --quiet prints nothing on success, and a
// run on no terminal shows no progress.
TEST_F(CommandLine, TimingLineNamesTheInputAndQuietPrintsNothing)
{
    const std::string in = Picture(OpaquePicture(31, 17), "pic.bmp");
    const TCliRun loud = RunCli(Dir, {"zoom", in, Dir.File("a.bmp")});
    ASSERT_EQ(loud.ExitCode, 0) << loud.Err;
    EXPECT_EQ(loud.Out.rfind(in + ": ", 0), 0u) << loud.Out;
    // 15 is the length of the expected ending, line break included. A picture whose sides have
    // another number of digits needs a different count here.
    EXPECT_EQ(loud.Out.substr(loud.Out.size() - 15), " sec (31 x 17)\n") << loud.Out;
    EXPECT_EQ(LineCount(loud.Out), 1u);
    EXPECT_EQ(loud.Err, "");

    const TCliRun quiet = RunCli(Dir, {"zoom", in, Dir.File("b.bmp"), "--quiet"});
    EXPECT_EQ(quiet.ExitCode, 0) << quiet.Err;
    EXPECT_EQ(quiet.Out + quiet.Err, "");
    const TCliRun quietBatch = RunCli(Dir, {"zoom", "--quiet", "--output-dir", Dir.File("q"), in});
    EXPECT_EQ(quietBatch.ExitCode, 0) << quietBatch.Err;
    EXPECT_EQ(quietBatch.Out + quietBatch.Err, "");
    // --quiet may change what is printed but not the picture: both files must hold the same bytes.
    EXPECT_EQ(test::ReadBytes(Dir.File("b.bmp")), test::ReadBytes(Dir.File("a.bmp")));
    const TCliRun failed = RunCli(Dir, {"zoom", Dir.File("missing.bmp"), Dir.File("c.bmp"), "--quiet"});
    EXPECT_EQ(failed.ExitCode, 1);
    EXPECT_EQ(LineCount(failed.Err), 1u) << "failures are still reported: " << failed.Err;
}

// --crop-shift moves the crop window by whole source pixels and stops at the
// picture's edge: a 1:1 window of 40 x 30 is 30 wide, its left at 5 - N,
// clamped to 0 to 10 (worked by hand). With --length 0 the output is the
// window's pixels.
TEST_F(CommandLine, CropShiftMovesTheWindowAndStopsAtTheEdge)
{
    TBitmap picture = test::NoisePicture(40, 30, 7);
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) picture.ScanLine(y)[x] &= 0xFFFFFF;
    const std::string in = Picture(picture);
    const std::pair<const char*, int32_t> cases[] = {{"0", 5},  {"1", 4},   {"4", 1},   {"5", 0},     {"6", 0},
                                                     {"-1", 6}, {"-5", 10}, {"-6", 10}, {"65535", 0}, {"-65535", 10}};
    for (const auto& [shift, left] : cases) {
        const std::string out = Dir.File("crop.bmp");
        const TCliRun r = RunCli(Dir, {"zoom", in, out, "--aspect", "1:1", "--crop-shift", shift, "--length", "0"});
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        TBitmap expected(30, 30);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x) expected.ScanLine(y)[x] = picture.Pixel(left + x, y);
        EXPECT_EQ(ReadBmpFile(out), expected) << "--crop-shift " << shift;
    }
}

// --threads changes no byte; --look and --colour reach the written picture:
// black and white at level 0 leaves every pixel grey, the tint follows the
// colour, and --color is --colour.
TEST_F(CommandLine, ThreadsLookAndColourReachTheWrittenPicture)
{
    const std::string in = Picture(OpaquePicture(64, 48));
    const auto make = [&](const std::string& name, std::vector<std::string> more) {
        std::vector<std::string> args = {"zoom", in, Dir.File(name), "--length", "0.7", "--quiet"};
        args.insert(args.end(), more.begin(), more.end());
        const TCliRun r = RunCli(Dir, args);
        EXPECT_EQ(r.ExitCode, 0) << name << ": " << r.Err;
        return ReadBmpFile(Dir.File(name));
    };
    const TBitmap plain = make("plain.bmp", {});
    for (const char* threads : {"1", "2", "7", "256"})
        EXPECT_EQ(make(std::string("t") + threads + ".bmp", {"--threads", threads}), plain) << threads;

    const TBitmap grey = make("grey.bmp", {"--look", "10000"});
    EXPECT_NE(grey, plain);
    for (int y = 0; y < grey.Height(); ++y)
        for (int x = 0; x < grey.Width(); ++x) {
            const uint32_t p = grey.Pixel(x, y);
            ASSERT_TRUE(RedOf(p) == GreenOf(p) && GreenOf(p) == BlueOf(p)) << x << "," << y;
        }
    const auto mean = [](const TBitmap& b, int (*channel)(uint32_t)) {
        double sum = 0;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) sum += channel(b.Pixel(x, y));
        return sum / double(b.PixelCount());
    };
    const TBitmap red = make("red.bmp", {"--look", "1", "--colour", "ff0000"});
    const TBitmap blue = make("blue.bmp", {"--look", "1", "--color", "#0000FF"});
    EXPECT_GT(mean(red, RedOf), mean(red, BlueOf) + 20);
    EXPECT_GT(mean(blue, BlueOf), mean(blue, RedOf) + 20);
    EXPECT_EQ(make("red2.bmp", {"--look", "1", "--color", "FF0000"}), red);
}

// ---- for scripts: names, no clobbering, times, sizes, records --------------------------

// The (W x H) of a timing line.
std::string SizeOfLine(const std::string& line)
{
    const size_t open = line.rfind('(');
    return open == std::string::npos ? "" : line.substr(open + 1, line.find(')', open) - open - 1);
}

// An existing output is kept with --no-clobber (exit 0, a line naming it), the
// rest of a batch is made; with --overwrite it is a usage error.
TEST_F(CommandLine, NoClobberKeepsExistingOutputsAndSkipsTheirInputs)
{
    const std::string a = Picture(OpaquePicture(12, 9), "a.bmp"), b = Picture(OpaquePicture(10, 8), "b.bmp");
    const std::string out = Dir.File("out");
    std::filesystem::create_directory(out);
    test::WriteBytes(out + "/a.bmp", {1, 2, 3});
    const TCliRun r = RunCli(Dir, {"zoom", "--no-clobber", "--output-dir", out, a, b});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(test::ReadBytes(out + "/a.bmp"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(std::filesystem::exists(out + "/b.bmp"));
    EXPECT_NE(r.Out.find(a + ": skipped: " + out + "/a.bmp exists"), std::string::npos) << r.Out;
    EXPECT_EQ(LineCount(r.Out), 2u) << r.Out;
    // A single OUTPUT, and a dangling link, are kept too.
    const std::string single = Dir.File("single.bmp");
    test::WriteBytes(single, {4});
    EXPECT_EQ(RunCli(Dir, {"zoom", a, single, "--no-clobber"}).ExitCode, 0);
    EXPECT_EQ(test::ReadBytes(single), std::vector<uint8_t>{4});
    std::filesystem::create_symlink(Dir.File("nowhere.bmp"), Dir.File("link.bmp"));
    EXPECT_EQ(RunCli(Dir, {"zoom", a, Dir.File("link.bmp"), "--no-clobber"}).ExitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(Dir.File("nowhere.bmp")));

    const TCliRun both = RunCli(Dir, {"zoom", a, Dir.File("new.bmp"), "--no-clobber", "--overwrite"});
    EXPECT_EQ(both.ExitCode, 2);
    EXPECT_EQ(both.Err.rfind("velmora-cli: --no-clobber: ", 0), 0u) << both.Err;
    EXPECT_FALSE(std::filesystem::exists(Dir.File("new.bmp")));
}

// --suffix and --name (exiftool's -w and its %f/%e, here {stem}/{ext}/{n})
// name each output beside its input or in --output-dir; the name's extension
// picks the format unless --format does.
TEST_F(CommandLine, SuffixAndNameTemplatesNameEachOutput)
{
    std::filesystem::create_directory(Dir.File("in"));
    const std::string a = Picture(OpaquePicture(12, 9), "in/a.bmp");
    test::WriteBytes(Dir.File("in/b.jpg"), test::ReadBytes(test::PhotoPath("no_exif.jpg")));
    const std::string b = Dir.File("in/b.jpg");
    struct Case {
        std::vector<std::string> Options;
        std::vector<std::string> Made;  // relative to Dir, in input order
    };
    const Case cases[] = {
        {{"--suffix", "_burst"}, {"in/a_burst.bmp", "in/b_burst.jpg"}},
        {{"--suffix", "-z", "--output-dir", Dir.File("o1")}, {"o1/a-z.bmp", "o1/b-z.jpg"}},
        {{"--name", "{stem}.{n}.{ext}"}, {"in/a.1.bmp", "in/b.2.jpg"}},
        {{"--name", "x{n}.png", "--output-dir", Dir.File("o2")}, {"o2/x1.png", "o2/x2.png"}},
        {{"--name", "{stem}.{ext}", "--format", "tif", "--output-dir", Dir.File("o3")}, {"o3/a.tif", "o3/b.tif"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"zoom", "--quiet", "--size", "8"};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        args.insert(args.end(), {a, b});
        const TCliRun r = RunCli(Dir, args);
        EXPECT_EQ(r.ExitCode, 0) << c.Options[1] << ": " << r.Err;
        for (const std::string& made : c.Made) {
            EXPECT_TRUE(std::filesystem::is_regular_file(Dir.File(made))) << made;
            const auto bytes = test::ReadBytes(Dir.File(made));
            const std::string extension = std::filesystem::path(made).extension().string();
            // The bytes are of the format the name says.
            const std::string head(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 4));
            const std::string expected = extension == ".png"   ? "\x89PNG"
                                         : extension == ".jpg" ? "\xFF\xD8\xFF"
                                         : extension == ".tif" ? "II*"
                                                               : "BM";
            EXPECT_EQ(head.substr(0, expected.size()), expected) << made;
        }
    }
    // Refused before anything is read, naming the option.
    const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
        {{"--name", "{stem}-{size}.{ext}", a}, "--name"},
        {{"--name", "sub/{stem}.{ext}", a}, "--name"},
        {{"--name", "{stem}", a}, "--name"},
        {{"--name", "{stem}.gif", a}, "--name"},
        {{"--name", "same.{ext}", a, b}, "--name"},
        {{"--name", "{stem}.{ext}", "--suffix", "_x", a}, "--name"},
        {{"--suffix", "a/b", a}, "--suffix"},
        {{"--suffix", "", a}, "--suffix"},
        {{"--suffix", "_x", "-"}, "--suffix"},
        {{"--suffix", "_x"}, "--suffix"},
    };
    for (const auto& [options, option] : bad) {
        std::vector<std::string> args = {"zoom"};
        args.insert(args.end(), options.begin(), options.end());
        const TCliRun r = RunCli(Dir, args);
        EXPECT_EQ(r.ExitCode, 2) << options[1];
        EXPECT_EQ(r.Err.rfind("velmora-cli: " + option + ": ", 0), 0u) << r.Err;
        EXPECT_EQ(LineCount(r.Err), 1u) << r.Err;
    }
    EXPECT_FALSE(std::filesystem::exists(Dir.File("in/same.bmp")));
}

// Every option --help lists has a wrong use here; each exits 2 with one line
// that names the option (as spelt) before anything is read or written.
TEST_F(CommandLine, EveryOptionsWrongUseExitsTwoNamingIt)
{
    const std::string in = Picture(OpaquePicture(12, 9));
    const std::string out = Dir.File("out.bmp"), folder = Dir.File("made");
    struct Case {
        std::vector<std::string> Args;  // after "zoom"
        std::string Line;               // how the one line begins, after "velmora-cli: "
    };
    const Case cases[] = {
        {{"--output-dir", "", in}, "--output-dir: "},
        {{"--output-dir", folder}, "--output-dir: "},
        {{"--suffix", "", in}, "--suffix: "},
        {{"--suffix", "x/y", "--output-dir", folder, in}, "--suffix: "},
        {{"--name", "{stem}-{N}.{ext}", in}, "--name: "},
        {{"--name", "{stem}.{ext}", "-"}, "--name: "},
        {{in, out, "--format", "gif"}, "--format: "},
        {{in, out, "--format"}, "--format: missing value"},
        {{in, out, "--quiet=yes"}, "unknown option '--quiet=yes'"},
        {{"--json", in, "-"}, "--json: "},
        {{in, out, "--json=1"}, "unknown option '--json=1'"},
        {{in, out, "--overwrite=yes"}, "unknown option '--overwrite=yes'"},
        {{in, out, "--overwrite", "--no-clobber"}, "--no-clobber: cannot go with --overwrite"},
        {{in, out, "--no-clobber=1"}, "unknown option '--no-clobber=1'"},
        {{"-", out, "--keep-time"}, "--keep-time: "},
        {{in, out, "--keep-time=1"}, "unknown option '--keep-time=1'"},
        {{in, out, "--size", "big"}, "--size: "},
        {{in, out, "--size", "0"}, "--size: "},
        {{in, out, "--max-size", "0"}, "--max-size: "},
        {{in, out, "--max-size", "65536"}, "--max-size: "},
        {{in, out, "--max-size", "8", "--size", "full", "--size", "9"}, "--max-size: cannot go with --size"},
        {{in, out, "--aspect", "5:4"}, "--aspect: "},
        {{in, out, "--crop-shift", "-65536"}, "--crop-shift: "},
        {{in, out, "--spot", "3"}, "--spot: "},
        {{in, out, "--length", "x"}, "--length: "},
        {{in, out, "--density", "1.01"}, "--density: "},
        {{in, out, "--radius", "-1"}, "--radius: "},
        {{in, out, "--chromatic", "2"}, "--chromatic: "},
        {{in, out, "--twist", "0.5"}, "--twist: "},
        {{in, out, "--threads", "0"}, "--threads: "},
        {{in, out, "--threads", "257"}, "--threads: "},
        {{in, out, "--quality", "0"}, "--quality: "},
        {{in, Dir.File("out.png"), "--lossless"}, "--lossless: "},
        {{in, out, "--lossless=1"}, "unknown option '--lossless=1'"},
        {{in, out, "--linear-light=1"}, "unknown option '--linear-light=1'"},
        {{in, out, "--protect", ""}, "--protect: "},
        {{in, out, "--protect-alpha=1"}, "unknown option '--protect-alpha=1'"},
        {{in, out, "--look", "7"}, "--look: "},
        {{in, out, "--colour", "12345"}, "--colour: "},
        {{in, out, "--color", "#zz0000"}, "--color: "},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"zoom"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const TCliRun r = RunCli(Dir, args);
        SCOPED_TRACE(c.Line);
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_EQ(r.Err.rfind("velmora-cli: " + c.Line, 0), 0u) << r.Err;
        EXPECT_EQ(LineCount(r.Err), 1u) << r.Err;
        EXPECT_EQ(r.Out, "");
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_FALSE(std::filesystem::exists(Dir.File("out.png")));
        EXPECT_FALSE(std::filesystem::exists(folder));
    }
    // No option of --help goes without a case above; an entry may give two
    // spellings ("--colour, --color RRGGBB").
    const std::string help = RunCli(Dir, {"--help"}).Out;
    std::vector<std::string> listed;
    for (size_t at = 0; (at = help.find("\n  --", at)) != std::string::npos; ++at) {
        const size_t end = std::min(help.find("  ", at + 3), help.find('\n', at + 3));
        const std::string entry = help.substr(at + 3, end - at - 3);
        for (size_t start = 0; start < entry.size();) {
            const size_t comma = std::min(entry.find(", ", start), entry.size());
            listed.push_back(entry.substr(start, std::min(entry.find(' ', start), comma) - start));
            start = comma + 2;
        }
    }
    EXPECT_NE(std::find(listed.begin(), listed.end(), "--color"), listed.end());
    ASSERT_GT(listed.size(), 20u);
    for (const std::string& option : listed) {
        if (option == "--") continue;
        const bool tried = std::any_of(std::begin(cases), std::end(cases), [&](const Case& c) {
            return c.Line.rfind(option + ":", 0) == 0 || c.Line.find("'" + option + "=") != std::string::npos;
        });
        EXPECT_TRUE(tried) << option << " has no wrong use in the table";
    }
}

// The names exiftool's -w gives (%d%f, %f and %e: folder, base name and
// extension) and ImageMagick's mogrify -path gives, for the same inputs, are
// the ones --suffix, --name and --output-dir give. A second input of the same
// name into one folder is refused by both, the first output kept.
TEST_F(CommandLine, OutputNamesAreThoseOfExiftoolsWAndMogrifysPath)
{
    if (!test::HaveTool("exiftool") || !test::HaveTool("mogrify"))
        GTEST_SKIP() << "exiftool or ImageMagick's mogrify is not installed (scripts/deps.sh)";
    namespace fs = std::filesystem;
    const auto inputs = [&](const std::string& folder) {
        fs::create_directories(Dir.File(folder));
        Picture(OpaquePicture(12, 9), folder + "/a.bmp");
        test::WriteBytes(Dir.File(folder + "/b.jpg"), test::ReadBytes(test::PhotoPath("no_exif.jpg")));
        test::WriteBytes(Dir.File(folder + "/c.png"), EncodePng(OpaquePicture(9, 12)));
        return std::vector<std::string>{Dir.File(folder + "/a.bmp"), Dir.File(folder + "/b.jpg"),
                                        Dir.File(folder + "/c.png")};
    };
    // The files under a folder, by their names relative to it.
    const auto names = [](const std::string& folder) {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file()) found.push_back(fs::relative(entry.path(), folder).string());
        std::sort(found.begin(), found.end());
        return found;
    };
    const auto shell = [](std::string command, const std::vector<std::string>& files) {
        // Appended piece by piece: GCC 12 warns falsely (-Wstringop-overflow) on " " + string.
        for (const std::string& file : files) command.append(" ").append(test::ShellQuote(file));
        command.append(" >/dev/null 2>&1");
        return std::system(command.c_str());
    };
    const auto ours = [&](std::vector<std::string> options, const std::vector<std::string>& files) {
        std::vector<std::string> args = {"zoom", "--quiet", "--size", "8"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), files.begin(), files.end());
        return RunCli(Dir, args).ExitCode;
    };
    struct Case {
        std::string Reference;          // {} stands for the reference's output folder
        std::vector<std::string> Ours;  // {} stands for our output folder
        bool Beside;                    // the outputs go beside the inputs: the input folders are compared
    };
    const Case cases[] = {
        {"exiftool -q -w '{}/%f_burst.%e'", {"--suffix", "_burst", "--output-dir", "{}"}, false},
        {"exiftool -q -w '%d%f_burst.%e'", {"--suffix", "_burst"}, true},
        {"exiftool -q -w '{}/%f-z.%e'", {"--name", "{stem}-z.{ext}", "--output-dir", "{}"}, false},
        {"mkdir -p {} && mogrify -path {}", {"--output-dir", "{}"}, false},
        {"mkdir -p {} && mogrify -path {} -format png", {"--output-dir", "{}", "--format", "png"}, false},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Reference);
        const std::string n = std::to_string(++number);
        const std::string theirs = Dir.File("theirs" + n), mine = Dir.File("ours" + n);
        const std::vector<std::string> theirInputs = inputs("theirs-in" + n), myInputs = inputs("ours-in" + n);
        std::string command = c.Reference;
        for (size_t at; (at = command.find("{}")) != std::string::npos;) command.replace(at, 2, theirs);
        ASSERT_EQ(shell(command, theirInputs), 0) << command;
        std::vector<std::string> options = c.Ours;
        for (std::string& option : options)
            if (option == "{}") option = mine;
        ASSERT_EQ(ours(options, myInputs), 0);
        if (c.Beside)
            EXPECT_EQ(names(Dir.File("ours-in" + n)), names(Dir.File("theirs-in" + n)));
        else
            EXPECT_EQ(names(mine), names(theirs));
    }

    // Two inputs called b.jpg into one folder: exiftool says the output exists
    // and exits 1; so do we, and the first b.jpg's output stays.
    const std::vector<std::string> first = inputs("one"), second = inputs("two");
    const std::vector<std::string> twice = {first[1], second[1]};
    EXPECT_EQ(WEXITSTATUS(shell("exiftool -q -w " + test::ShellQuote(Dir.File("theirs-same") + "/%f.%e"), twice)), 1);
    EXPECT_EQ(names(Dir.File("theirs-same")), std::vector<std::string>{"b.jpg"});
    const TCliRun same = RunCli(Dir,
                                {"zoom", "--size", "8", "--output-dir", Dir.File("ours-same"), first[1], second[1]});
    EXPECT_EQ(same.ExitCode, 1);
    EXPECT_EQ(same.Err, "velmora-cli: " + second[1] + ": not written: " + Dir.File("ours-same/b.jpg") +
                            " was already made from " + first[1] + "\n");
    EXPECT_EQ(names(Dir.File("ours-same")), std::vector<std::string>{"b.jpg"});
}

// {n} is the INPUT's place among the file names given, from 1: an input that
// fails or is skipped keeps its number, so each name says which input it came
// from. A template that names two inputs alike refuses the second, as above.
TEST_F(CommandLine, NameTemplateNumbersCountTheInputsPlaces)
{
    const std::string a = Picture(OpaquePicture(12, 9), "a.bmp"), b = Picture(OpaquePicture(10, 8), "b.bmp"),
                      c = Picture(OpaquePicture(8, 6), "c.bmp");
    const std::string out = Dir.File("out");
    std::filesystem::create_directory(out);
    test::WriteBytes(out + "/2-c.bmp", {7});  // what c would be if the missing input were not counted
    test::WriteBytes(out + "/4-b.bmp", {9});  // kept by --no-clobber
    const TCliRun r = RunCli(Dir, {"zoom", "--no-clobber", "--name", "{n}-{stem}.{ext}", "--output-dir", out, a,
                                   Dir.File("missing.bmp"), c, b, a});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Out.find(b + ": skipped: " + out + "/4-b.bmp exists"), std::string::npos) << r.Out;
    EXPECT_FALSE(std::filesystem::exists(out + "/2-missing.bmp"));
    EXPECT_EQ(test::ReadBytes(out + "/2-c.bmp"), std::vector<uint8_t>{7});
    EXPECT_EQ(test::ReadBytes(out + "/4-b.bmp"), std::vector<uint8_t>{9});
    for (const char* made : {"1-a.bmp", "3-c.bmp", "5-a.bmp"})
        EXPECT_TRUE(std::filesystem::exists(out + "/" + made)) << made;
    EXPECT_EQ(test::ReadBytes(out + "/1-a.bmp"), test::ReadBytes(out + "/5-a.bmp"));
    // The same input twice is two places, two names.
    ASSERT_EQ(RunCli(Dir, {"zoom", "--quiet", "--name", "x{n}.bmp", "--output-dir", out, a, a}).ExitCode, 0);
    EXPECT_EQ(test::ReadBytes(out + "/x1.bmp"), test::ReadBytes(out + "/x2.bmp"));
    // {stem} alone names a.bmp and a.jpg alike once both are written as BMP.
    test::WriteBytes(Dir.File("a.jpg"), EncodeJpeg(OpaquePicture(12, 9), 90));
    const TCliRun twice = RunCli(
        Dir, {"zoom", "--quiet", "--name", "{stem}.bmp", "--output-dir", Dir.File("o2"), a, Dir.File("a.jpg")});
    EXPECT_EQ(twice.ExitCode, 1);
    EXPECT_EQ(twice.Err, "velmora-cli: " + Dir.File("a.jpg") + ": not written: " + Dir.File("o2/a.bmp") +
                             " was already made from " + a + "\n");
    EXPECT_EQ(test::ReadBytes(Dir.File("o2/a.bmp")), test::ReadBytes(out + "/1-a.bmp"));
}

// The output takes the input's modification time to the nanosecond.
TEST_F(CommandLine, KeepTimeGivesTheOutputTheInputsTime)
{
    const std::string in = Picture(OpaquePicture(12, 9));
    const struct timespec times[2] = {{981173106, 123456789}, {981173106, 123456789}};  // 2001-02-03 04:05:06 UTC
    ASSERT_EQ(utimensat(AT_FDCWD, in.c_str(), times, 0), 0);
    const auto modified = [](const std::string& path) {
        struct stat s {};
        stat(path.c_str(), &s);
        return std::pair<long, long>(long(s.st_mtim.tv_sec), long(s.st_mtim.tv_nsec));
    };
    ASSERT_EQ(RunCli(Dir, {"zoom", in, Dir.File("kept.bmp"), "--keep-time"}).ExitCode, 0);
    EXPECT_EQ(modified(Dir.File("kept.bmp")), std::make_pair(981173106L, 123456789L));
    ASSERT_EQ(RunCli(Dir, {"zoom", "--keep-time", "--suffix", "_k", in}).ExitCode, 0);
    EXPECT_EQ(modified(Dir.File("in_k.bmp")), std::make_pair(981173106L, 123456789L));
    ASSERT_EQ(RunCli(Dir, {"zoom", in, Dir.File("now.bmp")}).ExitCode, 0);
    EXPECT_NE(modified(Dir.File("now.bmp")).first, 981173106L);
    // Written over the input itself, the time is the one the input had before.
    const std::string self = Picture(OpaquePicture(12, 9), "self.bmp");
    ASSERT_EQ(utimensat(AT_FDCWD, self.c_str(), times, 0), 0);
    ASSERT_EQ(RunCli(Dir, {"zoom", self, self, "--overwrite", "--keep-time", "--length", "0.7"}).ExitCode, 0);
    EXPECT_NE(test::ReadBytes(self), WriteBmp(OpaquePicture(12, 9)));
    EXPECT_EQ(modified(self), std::make_pair(981173106L, 123456789L));
    ASSERT_EQ(RunCli(Dir, {"zoom", "--output-dir", Dir.Path().string(), "--overwrite", "--keep-time", self}).ExitCode,
              0);
    EXPECT_EQ(modified(self), std::make_pair(981173106L, 123456789L));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"zoom", "-", Dir.File("x.bmp"), "--keep-time"},
          std::vector<std::string>{"zoom", in, "-", "--keep-time", "--format", "bmp"}}) {
        const TCliRun r = RunCli(Dir, args);
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_EQ(r.Err.rfind("velmora-cli: --keep-time: ", 0), 0u) << r.Err;
    }
}

// --max-size N shrinks a picture (or crop window) whose longer side is over N
// to N, as --size N does, and leaves one of N or fewer pixels at its own
// size. 40 x 30: at 39 the short side is (30 * 39 + 20) / 40 = 29; 1:1 crops
// a 30 x 30 window.
TEST_F(CommandLine, MaxSizeShrinksOnlyAndNeverEnlarges)
{
    const std::string in = Picture(OpaquePicture(40, 30));
    struct Case {
        std::vector<std::string> Options;
        std::string Size;
    };
    const Case cases[] = {
        {{"--max-size", "39"}, "39 x 29"},
        {{"--max-size", "40"}, "40 x 30"},
        {{"--max-size", "41"}, "40 x 30"},
        {{"--max-size", "65535"}, "40 x 30"},
        {{"--max-size", "1"}, "1 x 1"},
        {{"--max-size", "29", "--aspect", "1:1"}, "29 x 29"},
        {{"--max-size", "30", "--aspect", "1:1"}, "30 x 30"},
        {{"--max-size", "31", "--aspect", "1:1"}, "30 x 30"},
        {{"--max-size", "39", "--aspect", "4:3"}, "39 x 29"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"zoom", in, Dir.File("max.bmp")};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        const TCliRun r = RunCli(Dir, args);
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_EQ(SizeOfLine(r.Out), c.Size) << c.Options[1] << " " << c.Options.size();
    }
    // Upright, the height is the longer side: 30 x 40 at 39 is (30 * 39 + 20) / 40 = 29 wide.
    const std::string upright = Picture(OpaquePicture(30, 40), "upright.bmp");
    for (const auto& [maximum, size] :
         {std::pair<const char*, const char*>{"39", "29 x 39"}, {"40", "30 x 40"}, {"41", "30 x 40"}}) {
        const TCliRun r = RunCli(Dir, {"zoom", upright, Dir.File("max.bmp"), "--max-size", maximum});
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_EQ(SizeOfLine(r.Out), size) << "upright at " << maximum;
    }
    // Shrunk, it is the --size make itself.
    ASSERT_EQ(RunCli(Dir, {"zoom", in, Dir.File("max.bmp"), "--max-size", "25"}).ExitCode, 0);
    ASSERT_EQ(RunCli(Dir, {"zoom", in, Dir.File("size.bmp"), "--size", "25"}).ExitCode, 0);
    EXPECT_EQ(test::ReadBytes(Dir.File("max.bmp")), test::ReadBytes(Dir.File("size.bmp")));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"zoom", in, Dir.File("x.bmp"), "--max-size", "10", "--size", "20"},
          std::vector<std::string>{"zoom", in, Dir.File("x.bmp"), "--max-size", "0"}}) {
        const TCliRun r = RunCli(Dir, args);
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_EQ(r.Err.rfind("velmora-cli: --max-size: ", 0), 0u) << r.Err;
    }
}

// The system's python3 when there is one (a version manager's shim on PATH
// can take a second to start), else the one on PATH.
std::string Python3() { return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// Checks every line of a file with `python3 -m json.tool --json-lines`, then
// runs a python3 program over it; the program's output, or "" when either failed.
std::string PythonOverJsonLines(const test::TempDir& dir, const std::string& program, const std::string& file)
{
    test::WriteBytes(dir.File("check.py"), Bytes(program));
    const std::string log = dir.File("python.txt");
    const std::string command = Python3() + " -m json.tool --json-lines " + test::ShellQuote(file) + " >/dev/null && " +
                                Python3() + " " + test::ShellQuote(dir.File("check.py")) + " " +
                                test::ShellQuote(file) + " >" + test::ShellQuote(log);
    if (std::system(command.c_str()) != 0) return "";
    const auto bytes = test::ReadBytes(log);
    return std::string(bytes.begin(), bytes.end());
}

// One record per file on stdout, each a JSON object that python3's json.tool
// reads, whatever the names hold; one summary line on stderr. 50 mixed files:
// 47 pictures in JPEG, PNG, TIFF, WebP and BMP, 3 cut short.
TEST_F(CommandLine, JsonGivesOneRecordPerFileAndASummary)
{
    if (!test::HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";  // scripts/deps.sh installs it
    std::filesystem::create_directory(Dir.File("in"));
    const TBitmap picture = OpaquePicture(6, 5);
    const std::vector<uint8_t> bmp = WriteBmp(picture);
    const std::pair<const char*, std::vector<uint8_t>> encoded[] = {{".jpg", EncodeJpeg(picture, 90)},
                                                                    {".png", EncodePng(picture)},
                                                                    {".tif", EncodeTiff(picture)},
                                                                    {".webp", EncodeWebp(picture, 90, true)},
                                                                    {".bmp", bmp}};
    std::vector<std::string> names = {"quote\"d.bmp",      "back\\slash.bmp",
                                      "new\nline.bmp",     "caf\xC3\xA9 \xE2\x98\x95.bmp",
                                      "not-utf8-\xFF.bmp", "tab\t.bmp"};
    for (const std::string& name : names) test::WriteBytes(Dir.File("in/" + name), bmp);
    for (size_t i = names.size(); i < 47; ++i) {
        const auto& [extension, bytes] = encoded[i % std::size(encoded)];
        names.push_back(std::string("p").append(std::to_string(i)).append(extension));
        test::WriteBytes(Dir.File("in/" + names.back()), bytes);
    }
    // Cut inside the header, where no decoder can make a picture of what is left.
    const std::pair<const char*, const std::vector<uint8_t>*> broken[] = {{"broken.jpg", &encoded[0].second},
                                                                          {"broken.png", &encoded[1].second},
                                                                          {"broken.bmp", &bmp}};
    for (const auto& [name, bytes] : broken) {
        test::WriteBytes(Dir.File(std::string("in/") + name),
                         std::vector<uint8_t>(bytes->begin(), bytes->begin() + 20));
        names.push_back(name);
    }
    std::vector<std::string> args = {"zoom", "--json", "--output-dir", Dir.File("out")};
    for (const std::string& name : names) args.push_back(Dir.File("in/" + name));
    const TCliRun r = RunCli(Dir, args);
    EXPECT_EQ(r.ExitCode, 1);
    ASSERT_EQ(LineCount(r.Out), 50u) << r.Out;
    EXPECT_EQ(r.Err.substr(r.Err.rfind('\n', r.Err.size() - 2) + 1), "47 made, 3 failed\n") << r.Err;

    // Every line through json.tool, then the fields read back: the names as
    // bytes (surrogateescape, as Python reads file names) in the order given.
    test::WriteBytes(Dir.File("records.json"), Bytes(r.Out));
    const std::string fields = PythonOverJsonLines(
        Dir,
        "import json, os, sys\n"
        "for line in open(sys.argv[1], encoding='utf-8'):\n"
        "    r = json.loads(line)\n"
        "    assert sorted(r) == ['input', 'message', 'output', 'seconds', 'size', 'status']\n"
        "    name = os.fsencode(r['input']).split(b'/')[-1]\n"
        "    sys.stdout.buffer.write(name.hex().encode() + b' ' + r['status'].encode() + b' ' +\n"
        "        json.dumps(r['size']).encode() + b' ' + str(bool(r['message'])).encode() + b'\\n')\n",
        Dir.File("records.json"));
    std::string expected;
    for (size_t i = 0; i < names.size(); ++i) {
        std::string hex;
        for (unsigned char c : names[i]) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", c);
            hex += two;
        }
        expected += hex + (i < 47 ? " made [6, 5] False\n" : " failed null True\n");
    }
    EXPECT_EQ(fields, expected);

    // A skipped file has its record; the picture on stdout leaves no room for records.
    const TCliRun skipped = RunCli(
        Dir, {"zoom", "--json", "--no-clobber", "--output-dir", Dir.File("out"), Dir.File("in/p9.bmp")});
    EXPECT_EQ(skipped.ExitCode, 0);
    EXPECT_NE(skipped.Out.find("\"status\": \"skipped\""), std::string::npos) << skipped.Out;
    EXPECT_EQ(skipped.Err, "0 made, 0 failed, 1 skipped\n");
    const TCliRun piped = RunCli(Dir, {"zoom", "--json", Dir.File("in/p9.bmp"), "-"});
    EXPECT_EQ(piped.ExitCode, 2);
    EXPECT_EQ(piped.Err.rfind("velmora-cli: --json: ", 0), 0u) << piped.Err;
}

// The default quality is 90 (not the window's middle 70); --lossless is
// refused for a format that has no lossless choice.
TEST_F(CommandLine, DefaultQualityIsNinetyAndLosslessIsForWebp)
{
    const std::string in = Picture(OpaquePicture(40, 30));
    const auto jpeg = [&](const std::string& name, std::vector<std::string> more) {
        std::vector<std::string> args = {"zoom", in, Dir.File(name)};
        args.insert(args.end(), more.begin(), more.end());
        EXPECT_EQ(RunCli(Dir, args).ExitCode, 0) << name;
        return test::ReadBytes(Dir.File(name));
    };
    const auto byDefault = jpeg("default.jpg", {});
    EXPECT_EQ(byDefault, jpeg("90.jpg", {"--quality", "90"}));
    EXPECT_NE(byDefault, jpeg("70.jpg", {"--quality", "70"}));
    EXPECT_NE(byDefault, jpeg("89.jpg", {"--quality", "89"}));
    for (const char* output : {"l.jpg", "l.png", "l.avif"}) {
        const TCliRun r = RunCli(Dir, {"zoom", in, Dir.File(output), "--lossless"});
        EXPECT_EQ(r.ExitCode, 2) << output;
        EXPECT_EQ(r.Err.rfind("velmora-cli: --lossless: ", 0), 0u) << r.Err;
    }
    EXPECT_EQ(RunCli(Dir, {"zoom", in, Dir.File("l.webp"), "--lossless"}).ExitCode, 0);
}

}  // namespace
