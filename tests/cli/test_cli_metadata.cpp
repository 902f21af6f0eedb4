// The command-line tool with photos as phones and editors write them: tagged
// with an Exif Orientation, carrying XMP, IPTC, colour profiles and MPF.
// Pictures come out upright (checked against djpeg and pamflip), and a saved
// JPEG holds the source's metadata as exiftool reads it.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "../core/JpegFixtures.h"
#include "Bmp.h"
#include "CliRun.h"
#include "JpegCodec.h"
#include "SegmentStore.h"
#include "TestSupport.h"

namespace velmora {
namespace {

using namespace test;

bool HaveTools(std::initializer_list<const char*> tools)
{
    for (const char* tool : tools)
        if (!HaveTool(tool)) return false;
    return true;
}

// A binary PPM from a shell pipeline, as our words.
TBitmap PpmPicture(const std::string& command)
{
    int status = 0;
    const std::string ppm = RunCommand(command, &status);
    if (status != 0) return TBitmap();
    return PictureOfPpm(ppm);
}

// pamflip's steps that turn a picture stored with an Exif Orientation upright.
const char* const kUpright[9] = {"", "", "-lr", "-r180", "-tb", "-xy", "-cw", "-xy | pamflip -r180", "-ccw"};

class CliMetadata : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveTools({"exiftool", "djpeg", "pamflip"})) GTEST_SKIP() << "needs exiftool, djpeg and pamflip";
    }
    TempDir Scratch, Dir;
};

// Every orientation on a made photo, and a phone's own portrait photo: the
// full-size output with no blur is exactly djpeg's picture turned by pamflip.
TEST_F(CliMetadata, TaggedPhotosComeOutUpright)
{
    const std::string made = Dir.File("made.jpg");
    WriteBytes(made, EncodeJpeg(GradientPicture(52, 30), 92));
    struct Case {
        std::string Path;
        int Orientation;
    };
    std::vector<Case> cases = {{PhotoPath("Samsung_GT-I9000_Galaxy_S.jpg"), 6}};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        std::string name = "o";
        name.append(std::to_string(orientation)).append(".jpg");
        const std::string path = Dir.File(name);
        WriteBytes(path, ReadBytes(made));
        int status = -1;
        std::string tag = "exiftool -q -overwrite_original -n -Orientation=";
        tag.append(std::to_string(orientation)).append(" '").append(path).append("'");
        RunCommand(tag, &status);
        ASSERT_EQ(status, 0);
        cases.push_back({path, orientation});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        const std::string out = Dir.File("out.bmp");
        const TCliRun run = RunCli(Scratch, {"zoom", c.Path, out, "--size", "full", "--length", "0"});
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        std::string command = "djpeg -rgb -pnm '";
        command.append(c.Path).append("'");
        if (*kUpright[c.Orientation]) command.append(" | pamflip ").append(kUpright[c.Orientation]);
        const TBitmap expected = PpmPicture(command);
        ASSERT_FALSE(expected.Empty());
        EXPECT_EQ(ReadBmpFile(out), expected);
    }
}

// The crop aspect and the spot work on the upright picture: 16:9 on a
// portrait phone photo is 16:9, not 9:16.
TEST_F(CliMetadata, AspectAppliesToTheUprightPicture)
{
    const std::string out = Dir.File("wide.bmp");
    const TCliRun run = RunCli(Scratch, {"zoom", PhotoPath("Samsung_GT-I9000_Galaxy_S.jpg"), out, "--aspect", "16:9",
                                         "--size", "320", "--length", "0"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const TBitmap picture = ReadBmpFile(out);
    EXPECT_EQ(picture.Width(), 320);
    EXPECT_EQ(picture.Height(), 180);
}

// exiftool's tags of every group but the file's own, as "[group] name" -> value.
std::map<std::string, std::string> AllTags(const std::string& path)
{
    std::map<std::string, std::string> tags;
    std::istringstream lines(RunCommand("exiftool -a -s -s -G1 -All '" + path + "' 2>/dev/null"));
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(": ");
        if (colon == std::string::npos) continue;
        const std::string name = line.substr(0, colon);
        for (const char* group : {"[System]", "[File]", "[Composite]", "[ExifTool]", "[JFIF]"})
            if (name.rfind(group, 0) == 0) goto skip;
        tags[name] = line.substr(colon + 2);
    skip:;
    }
    return tags;
}

// A photo with everything an editor adds: Exif with Orientation 6 and a
// thumbnail, XMP, IPTC, an RGB profile (or a CMYK one), and MPF. Saved
// smaller: every tag as before except the sizes, the orientation and the
// thumbnail; XMP, IPTC and the RGB profile byte for byte; no MPF, no CMYK profile.
TEST_F(CliMetadata, SavedJpegCarriesTheSourcesMetadata)
{
    const char* rgbProfile = "/usr/share/color/icc/ghostscript/a98.icc";
    const char* cmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    if (!std::filesystem::exists(rgbProfile) || !std::filesystem::exists(cmykProfile))
        GTEST_SKIP() << "needs Ghostscript's ICC profiles";
    for (const char* profile : {rgbProfile, cmykProfile}) {
        SCOPED_TRACE(profile);
        const bool rgb = profile == rgbProfile;
        const std::string thumbnail = Dir.File("thumb.jpg");
        WriteBytes(thumbnail, EncodeJpeg(NoisePicture(40, 30), 80));
        const TBytes plain = EncodeJpeg(GradientPicture(96, 64), 90);
        // MPF as a camera writes it after its Exif block.
        const TBytes mpf = Segment(0xE2, {'M', 'P', 'F', 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0});
        const std::string source = Dir.File("source.jpg");
        WriteBytes(source, Join({kSoi, mpf, Tail(plain, AfterApp0(plain))}));
        int status = -1;
        RunCommand(std::string("exiftool -q -overwrite_original -n -Orientation=6 -Make=Velmora -Model='Test 1' "
                               "-DateTimeOriginal='2024:05:06 07:08:09' -ExposureTime=0.004 -FNumber=2.8 "
                               "-ExifImageWidth=96 -ExifImageHeight=64 "
                               "-GPSLatitude=48.5 -GPSLatitudeRef=N -XMP-dc:Title='A title' "
                               "-XMP-dc:Subject=one -XMP-dc:Subject=two -IPTC:Keywords=alpha -IPTC:City=Somewhere "
                               "'-ThumbnailImage<=") +
                       thumbnail + "' '-ICC_Profile<=" + profile + "' '" + source + "'",
                   &status);
        ASSERT_EQ(status, 0);
        const TSegmentStore before = ReadSegmentStoreFile(source);

        const std::string out = Dir.File("out.jpg");
        const TCliRun run = RunCli(Scratch, {"zoom", source, out, "--size", "48"});
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        const TBitmap saved = DecodeJpegFile(out);
        EXPECT_EQ(saved.Width(), 32);  // upright: 64 x 96 made 32 x 48
        EXPECT_EQ(saved.Height(), 48);

        std::map<std::string, std::string> was = AllTags(source), is = AllTags(out);
        EXPECT_EQ(is["[IFD0] Orientation"], "Horizontal (normal)");
        EXPECT_EQ(is["[ExifIFD] ExifImageWidth"], "32");
        EXPECT_EQ(is["[ExifIFD] ExifImageHeight"], "48");
        EXPECT_EQ(is.count("[IFD1] ThumbnailImage"), 1u);
        EXPECT_NE(ExifToolThumbnail(out), ExifToolThumbnail(source));
        for (auto* tags : {&was, &is}) {
            std::erase_if(*tags, [](const auto& tag) {
                return tag.first.rfind("[MPF0]", 0) == 0 || tag.first.rfind("[IFD1]", 0) == 0 ||
                       tag.first == "[IFD0] Orientation" || tag.first.rfind("[ExifIFD] ExifImage", 0) == 0;
            });
        }
        if (!rgb) {
            std::erase_if(was, [](const auto& tag) { return tag.first.rfind("[ICC", 0) == 0; });
        }
        EXPECT_EQ(is, was);
        EXPECT_EQ(RunCommand("exiftool -s -s -s -MPF:all '" + out + "'"), "");

        // Every carried segment but the Exif block byte for byte, in order.
        const TSegmentStore after = ReadSegmentStoreFile(out);
        std::vector<TJpegSegment> others, othersAfter;
        for (const TJpegSegment& s : before.Segments())
            if (&s != before.Exif()) others.push_back(s);
        for (const TJpegSegment& s : after.Segments())
            if (&s != after.Exif()) othersAfter.push_back(s);
        EXPECT_EQ(othersAfter, others);
        std::size_t profiles = 0;
        for (const TJpegSegment& s : after.Segments()) profiles += s.Marker == 0xE2;
        EXPECT_EQ(profiles > 0, rgb);
    }
}

}  // namespace
}  // namespace velmora
