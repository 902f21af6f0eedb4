// --protect and --protect-alpha as a user runs them: the masked part comes
// out as the input, a mask of the same shape is scaled with a note, another
// shape is refused naming both sizes, and the alpha of a picture is its mask.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "CliRun.h"
#include "TestSupport.h"
#include "codec/Bmp.h"
#include "codec/PictureLoader.h"
#include "zoom/ProtectMask.h"
#include "zoom/ZoomMake.h"

using namespace velmora;

namespace {

using test::RunCli;
using test::TCliRun;

class CliProtect : public ::testing::Test {
protected:
    test::TempDir Dir;
    TBitmap Input = Opaque(test::GradientPicture(64, 48));

    static TBitmap Opaque(TBitmap picture)  // a BMP keeps no fourth byte
    {
        for (std::size_t i = 0; i < picture.PixelCount(); ++i) picture.Bits()[i] &= 0xFFFFFF;
        return picture;
    }
    std::string Write(const TBitmap& bitmap, const std::string& name)
    {
        const std::string path = Dir.File(name);
        test::WriteBytes(path, WriteBmp(bitmap));
        return path;
    }
    // White over columns 8..39, rows 6..29 of a w x h grey picture scaled from 64 x 48.
    static TBitmap GreyMask(int32_t w, int32_t h)
    {
        TBitmap mask(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const bool in = x * 64 >= 8 * w && x * 64 < 40 * w && y * 48 >= 6 * h && y * 48 < 30 * h;
                mask.ScanLine(y)[x] = in ? 0xFFFFFF : 0;
            }
        return mask;
    }
    TBitmap Read(const std::string& path) { return LoadPictureFile(path); }
    TBitmap Expected(const TProtectMask& mask)
    {
        const TMakeRequest request{{64, 48}, {0, 0}, 0, {32, 24}, std::make_shared<TProtectMask>(mask)};
        return Opaque(ZoomMake(Input, request, TZoomSettings{0.7L, 1, 0.01L, 0.4L, 0}));
    }
    static void ExpectKept(const TBitmap& made, const TBitmap& input)
    {
        for (int32_t y = 6; y < 30; ++y)
            for (int32_t x = 8; x < 40; ++x) ASSERT_EQ(made.Pixel(x, y), input.Pixel(x, y)) << x << "," << y;
    }
    const std::vector<std::string> Settings{"--length", "0.7",  "--density",   "1",
                                            "--radius", "0.01", "--chromatic", "0.4"};
    TCliRun Run(std::vector<std::string> args)
    {
        args.insert(args.end(), Settings.begin(), Settings.end());
        return RunCli(Dir, args);
    }
};

TEST_F(CliProtect, AGreyMaskOfThePicturesSizeKeepsItsPart)
{
    const std::string out = Dir.File("out.bmp");
    const TCliRun r = Run({"zoom", Write(Input, "in.bmp"), out, "--protect", Write(GreyMask(64, 48), "mask.bmp")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    const TBitmap made = Read(out);
    ExpectKept(made, Input);
    EXPECT_EQ(made, Expected(MaskFromBitmap(GreyMask(64, 48))));
    // Without the mask the same part is smeared.
    const TCliRun plain = Run({"zoom", Dir.File("in.bmp"), Dir.File("plain.bmp")});
    ASSERT_EQ(plain.ExitCode, 0) << plain.Err;
    EXPECT_NE(Read(Dir.File("plain.bmp")).Pixel(10, 8), Input.Pixel(10, 8));
}

TEST_F(CliProtect, AMaskOfTheSameShapeIsScaledWithANote)
{
    const std::string out = Dir.File("out.bmp");
    // 32 x 25 for 64 x 48: 48 / 2 = 24, one pixel off.
    const TCliRun r = Run({"zoom", Write(Input, "in.bmp"), out, "--protect", Write(GreyMask(32, 25), "small.bmp")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Err.find("velmora-cli: note: --protect: the mask " + Dir.File("small.bmp") +
                         " (32 x 25) is scaled to " + Dir.File("in.bmp") + "'s 64 x 48"),
              std::string::npos)
        << r.Err;
    EXPECT_EQ(Read(out), Expected(StretchMask(MaskFromBitmap(GreyMask(32, 25)), 64, 48)));
    // --quiet keeps the note back.
    const TCliRun quiet = Run(
        {"zoom", Dir.File("in.bmp"), Dir.File("q.bmp"), "--protect", Dir.File("small.bmp"), "--quiet"});
    ASSERT_EQ(quiet.ExitCode, 0) << quiet.Err;
    EXPECT_EQ(quiet.Err, "");
}

TEST_F(CliProtect, AMaskOfAnotherShapeIsRefusedNamingBothSizes)
{
    const std::string out = Dir.File("out.bmp");
    for (const TPoint size : {TPoint{32, 26}, TPoint{48, 64}}) {
        const std::string mask = Write(GreyMask(size.X, size.Y), "mask.bmp");
        const TCliRun r = Run({"zoom", Write(Input, "in.bmp"), out, "--protect", mask});
        EXPECT_EQ(r.ExitCode, 2) << r.Err;
        EXPECT_NE(r.Err.find("--protect: the mask " + mask + " is " + std::to_string(size.X) + " x " +
                             std::to_string(size.Y) + " but " + Dir.File("in.bmp") + " is 64 x 48"),
                  std::string::npos)
            << r.Err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    const TCliRun both = Run({"zoom", Dir.File("in.bmp"), out, "--protect", Dir.File("mask.bmp"), "--protect-alpha"});
    EXPECT_EQ(both.ExitCode, 2);
    EXPECT_NE(both.Err.find("give either --protect or --protect-alpha, not both"), std::string::npos) << both.Err;
    const TCliRun missing = Run({"zoom", Dir.File("in.bmp"), out, "--protect", Dir.File("none.png")});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(CliProtect, AnAllWhiteMaskGivesThePictureBackWithANote)
{
    TBitmap white(64, 48);
    white.Fill(0xFFFFFF);
    const std::string out = Dir.File("out.bmp");
    const TCliRun r = Run({"zoom", Write(Input, "in.bmp"), out, "--protect", Write(white, "white.bmp")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Err.find("velmora-cli: note: the protect mask keeps every pixel of " + Dir.File("in.bmp") +
                         "; the picture comes back as it is"),
              std::string::npos)
        << r.Err;
    EXPECT_EQ(Read(out), Input);
}

// ImageMagick makes the pictures with alpha: black where protected but
// opaque there, so only the alpha (not the grey) protects the rectangle.
TEST_F(CliProtect, TheAlphaOfAMaskAndOfTheInputItself)
{
    if (!test::HaveTool("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const std::string rgbaMask = Dir.File("alpha.png");
    ASSERT_EQ(
        std::system(("convert -size 64x48 xc:none -fill black -draw 'rectangle 8,6 39,29' PNG32:" + rgbaMask).c_str()),
        0);
    const std::string out = Dir.File("out.bmp");
    const TCliRun r = Run({"zoom", Write(Input, "in.bmp"), out, "--protect", rgbaMask});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(Read(out), Expected(MaskFromBitmap(GreyMask(64, 48))));

    // The input's own alpha, from the grey mask: opaque over the rectangle.
    const std::string rgbaInput = Dir.File("in.png");
    ASSERT_EQ(std::system(("convert " + Dir.File("in.bmp") + " " + Write(GreyMask(64, 48), "grey.bmp") +
                           " -alpha off -compose CopyOpacity -composite PNG32:" + rgbaInput)
                              .c_str()),
              0);
    const TCliRun own = Run({"zoom", rgbaInput, Dir.File("own.bmp"), "--protect-alpha"});
    ASSERT_EQ(own.ExitCode, 0) << own.Err;
    ExpectKept(Read(Dir.File("own.bmp")), Input);
    // Where the input is transparent it is white (flattened), and burst.
    EXPECT_EQ(LoadPictureFile(rgbaInput).Pixel(50, 40), 0xFFFFFFu);
    // The same picture as a BMP with an alpha mask (ImageMagick writes a V5
    // header): its alpha protects exactly as the PNG's does.
    const std::string bmpInput = Dir.File("in-alpha.bmp");
    ASSERT_EQ(std::system(("convert " + rgbaInput + " BMP:" + bmpInput).c_str()), 0);
    const TCliRun bmp = Run({"zoom", bmpInput, Dir.File("own-bmp.bmp"), "--protect-alpha"});
    ASSERT_EQ(bmp.ExitCode, 0) << bmp.Err;
    EXPECT_EQ(bmp.Err.find("has no transparency"), std::string::npos) << bmp.Err;
    EXPECT_EQ(Read(Dir.File("own-bmp.bmp")), Read(Dir.File("own.bmp")));

    // A picture without transparency: the alpha protects nothing, said once.
    const TCliRun opaque = Run({"zoom", Dir.File("in.bmp"), Dir.File("opaque.bmp"), "--protect-alpha"});
    ASSERT_EQ(opaque.ExitCode, 0) << opaque.Err;
    EXPECT_NE(opaque.Err.find("has no transparency; --protect-alpha protects nothing"), std::string::npos)
        << opaque.Err;
    const TCliRun plain = Run({"zoom", Dir.File("in.bmp"), Dir.File("plain.bmp")});
    EXPECT_EQ(Read(Dir.File("opaque.bmp")), Read(Dir.File("plain.bmp")));
}

TEST_F(CliProtect, HelpListsBothOptions)
{
    const TCliRun r = RunCli(Dir, {"--help"});
    ASSERT_EQ(r.ExitCode, 0);
    EXPECT_NE(r.Out.find("\n  --protect MASK "), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("\n  --protect-alpha "), std::string::npos) << r.Out;
    const TCliRun bash = RunCli(Dir, {"--print-completion", "bash"});
    EXPECT_NE(bash.Out.find("--protect-alpha"), std::string::npos);
}

}  // namespace
