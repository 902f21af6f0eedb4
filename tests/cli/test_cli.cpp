// The command-line tool as a user runs it: exit codes, one-line errors, and
// that a failed run writes nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Bmp.h"
#include "MakeZooming.h"
#include "CliRun.h"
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

TEST_F(CommandLine, HelpAndUsage)
{
    const TCliRun help = RunCli(Dir, {"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_NE(help.Out.find("--chromatic"), std::string::npos);
    EXPECT_NE(help.Out.find("Exit codes"), std::string::npos);
    EXPECT_EQ(RunCli(Dir, {}).ExitCode, 2);
}

TEST_F(CommandLine, BadArgumentsGetOneLineAndExitTwo)
{
    const std::string in = Picture(test::GradientPicture(8, 6));
    const std::string out = Dir.File("out.bmp");
    const std::vector<std::vector<std::string>> cases = {
        {"zoom", in, out, "--bogus"},         {"zoom", in, out, "--length"},
        {"zoom", in, out, "--length", "x1"},  {"zoom", in, out, "--size", "0"},
        {"zoom", in, out, "--aspect", "5:4"}, {"zoom", in, out, "--spot", "3"},
        {"zoom", in, out, "--look", "7"},     {"zoom", in, out, "--look", "10010"},
        {"zoom", in, out, "--quality", "101"}, {"zoom", in, out, "--colour", "12345"},
        {"zoom", in, Dir.File("out.gif")},    {"zoom", in},
        {"shrink", in, out},
    };
    for (const auto& args : cases) {
        const TCliRun r = RunCli(Dir, args);
        EXPECT_EQ(r.ExitCode, 2) << args.back();
        EXPECT_EQ(LineCount(r.Err), 1u) << r.Err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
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
    const TCliRun r = RunCli(Dir, {"zoom", Picture(picture), out, "--spot", "10,-5", "--length", "0.7",
                                     "--density", "0.9", "--radius", "0.02", "--chromatic", "-0.6", "--twist", "3"});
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

}  // namespace
