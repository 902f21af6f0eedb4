// The command-line tool as a user runs it: exit codes, one-line errors, and
// that a failed run writes nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Bmp.h"
#include "CliRun.h"
#include "MakeZooming.h"
#include "TestSupport.h"

using namespace velmora;

namespace {

using test::RunCli;
using test::TCliRun;

size_t LineCount(const std::string& s) { return size_t(std::count(s.begin(), s.end(), '\n')); }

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
    const size_t start = help.find("\n  " + option + " ");
    if (start == std::string::npos) return "";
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
        for (const bool joined : {false, true}) {
            const std::vector<std::string> args = joined ? std::vector<std::string>{"zoom", in, out,
                                                                                    c.Option + "=" + c.Value}
                                                         : std::vector<std::string>{"zoom", in, out, c.Option, c.Value};
            const TCliRun r = RunCli(Dir, args);
            EXPECT_EQ(r.ExitCode, 2) << c.Option << " " << c.Value;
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
    test::WriteBytes(Dir.File("cut.bmp"), std::vector<uint8_t>(bmp.begin(), bmp.begin() + bmp.size() / 2));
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
    TMakeZooming engine(expected, source, TPoint{10, -5});
    engine.SetLength(0.7L);
    engine.SetDensity(0.9L);
    engine.SetSpotRadius(0.02L);
    engine.SetChromatic(-0.6L);
    engine.SetTwist(3);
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

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Percentages of the output's width and height, rounded to the nearest pixel
// with halves up, make the same picture as the pixels they stand for.
TEST_F(CommandLine, SpotPercentagesMeanTheirPixels)
{
    const std::string in = Picture(OpaquePicture(400, 300));
    const auto make = [&](const std::string& spot, const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"zoom", in, Dir.File("spot.bmp"), "--spot", spot, "--quiet"};
        args.insert(args.end(), more.begin(), more.end());
        const TCliRun r = RunCli(Dir, args);
        EXPECT_EQ(r.ExitCode, 0) << spot << ": " << r.Err;
        return test::ReadBytes(Dir.File("spot.bmp"));
    };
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
    EXPECT_EQ(loud.Out.substr(loud.Out.size() - 15), " sec (31 x 17)\n") << loud.Out;
    EXPECT_EQ(LineCount(loud.Out), 1u);
    EXPECT_EQ(loud.Err, "");

    const TCliRun quiet = RunCli(Dir, {"zoom", in, Dir.File("b.bmp"), "--quiet"});
    EXPECT_EQ(quiet.ExitCode, 0) << quiet.Err;
    EXPECT_EQ(quiet.Out + quiet.Err, "");
    const TCliRun quietBatch = RunCli(Dir, {"zoom", "--quiet", "--output-dir", Dir.File("q"), in});
    EXPECT_EQ(quietBatch.ExitCode, 0) << quietBatch.Err;
    EXPECT_EQ(quietBatch.Out + quietBatch.Err, "");
    EXPECT_EQ(test::ReadBytes(Dir.File("b.bmp")), test::ReadBytes(Dir.File("a.bmp")));
    const TCliRun failed = RunCli(Dir, {"zoom", Dir.File("missing.bmp"), Dir.File("c.bmp"), "--quiet"});
    EXPECT_EQ(failed.ExitCode, 1);
    EXPECT_EQ(LineCount(failed.Err), 1u) << "failures are still reported: " << failed.Err;
}

}  // namespace
