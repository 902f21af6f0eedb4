// The command-line tool with photos as phones and editors write them: tagged
// with an Exif Orientation, carrying XMP, IPTC, colour profiles and MPF.
// Pictures come out upright (checked against djpeg and pamflip), and a saved
// JPEG holds the source's metadata as exiftool reads it.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "../core/FormatFixtures.h"
#include "../core/JpegFixtures.h"
#include "CliRun.h"
#include "TestSupport.h"
#include "codec/Bmp.h"
#include "codec/JpegCodec.h"
#include "codec/PngCodec.h"
#include "codec/TiffCodec.h"
#include "metadata/SegmentStore.h"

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

// exiftool's reading of several files at once: file -> "[group] tag" -> value.
// before: a command run first in the same exiftool.
std::map<std::string, std::map<std::string, std::string>> TagsOfFiles(const std::string& tags,
                                                                      const std::vector<std::string>& files,
                                                                      const std::string& before)
{
    std::string command = "exiftool " + before + " -execute -a -s -s -G1 " + tags;
    for (const std::string& file : files) command.append(" '").append(file).append("'");
    std::map<std::string, std::map<std::string, std::string>> out;
    std::istringstream lines(RunCommand(command + " 2>/dev/null"));
    std::string line, file;
    while (std::getline(lines, line)) {
        if (line.rfind("======== ", 0) == 0) file = line.substr(9);
        const auto colon = line.find(": ");
        if (line[0] == '[' && colon != std::string::npos) out[file][line.substr(0, colon)] = line.substr(colon + 2);
    }
    return out;
}

// Every input format to every output format, as exiftool reads the result
// (a grey profile from a JPEG's segments and from a TIFF's tag):
// the RGB profile carried (a grey one nowhere), the Exif sizes those of the
// output, Orientation 1 or none, and no thumbnail of the source (Exif's is
// a new one of the result or none; Photoshop's is gone).
TEST_F(CliMetadata, EveryFormatCarriesTheSameMetadata)
{
    if (!HaveTools({"cwebp", "heif-enc"})) GTEST_SKIP() << "needs cwebp and heif-enc";
    const std::string rgb = Dir.File("rgb.icc"), gray = Dir.File("gray.icc"), thumb = Dir.File("thumb.jpg");
    std::string profile = MinimalRgbProfile();
    WriteBytes(rgb, TBytes(profile.begin(), profile.end()));
    profile.replace(16, 4, "GRAY");
    WriteBytes(gray, TBytes(profile.begin(), profile.end()));
    WriteBytes(thumb, EncodeJpeg(NoisePicture(40, 30), 80));
    // Stored 48 x 32 with Orientation 6: upright 32 x 48, made 24 x 36 or kept
    // at 32 x 48. HEIF leaves the Exif orientation to its own boxes, so a
    // HEIC stays landscape.
    const TBitmap picture = GradientPicture(48, 32);
    TPictureMetadata withProfile;
    withProfile.Icc = MinimalRgbProfile();
    WriteBytes(Dir.File("icc.png"), EncodePng(picture, &withProfile));
    struct Source {
        std::string name;
        TBytes bytes;
        const std::string* profile;
        std::string command;  // makes the file when bytes is empty
    };
    std::vector<Source> sources = {
        {"in.jpg", EncodeJpeg(picture, 90), &rgb, ""},
        {"in.png", EncodePng(picture), &rgb, ""},
        {"in.tif", EncodeTiff(picture), &rgb, ""},
        {"in.webp", {}, &rgb, "cwebp -quiet -lossless '" + Dir.File("icc.png") + "' -o "},
        {"in.heic", {}, nullptr, "heif-enc -q 90 '" + Dir.File("icc.png") + "' -o "},
        {"grey.jpg", EncodeJpeg(picture, 90), &gray, ""},
        {"grey.tif", EncodeTiff(picture), &gray, ""},
    };
    // One exiftool for all the sources (its start-up is most of its time).
    std::string tag = "exiftool -q -q -overwrite_original";
    for (const Source& s : sources) {
        SCOPED_TRACE(s.name);
        const std::string path = Dir.File(s.name);
        int status = 0;
        if (s.bytes.empty())
            RunCommand(s.command + "'" + path + "' >/dev/null 2>&1", &status);
        else
            WriteBytes(path, s.bytes);
        ASSERT_EQ(status, 0);
        tag.append(" -n -Orientation=6 -Make=Velmora -ExifImageWidth=48 -ExifImageHeight=32 -XMP-dc:Title=Zoomed")
            .append(" '-ThumbnailImage<=")
            .append(thumb)
            .append("'");
        if (s.profile) tag.append(" '-ICC_Profile<=").append(*s.profile).append("'");
        if (s.name.ends_with(".jpg")) tag.append(" '-Photoshop:PhotoshopThumbnail<=").append(thumb).append("'");
        tag.append(" '").append(path).append(&s == &sources.back() ? "'" : "' -execute");
    }
    int status = -1;
    RunCommand(tag, &status);
    ASSERT_EQ(status, 0);
    std::vector<std::string> outputs;
    for (const Source& s : sources) {
        // At the picture's own size too, where the stored sizes look current:
        // from a JPEG (its block has them) and a TIFF (its own Orientation is
        // not in the block). Each run costs a process, so the rest skip it.
        for (const std::string ext : {"36.jpg", "36.png", "36.tif", "36.webp", "full.jpg"}) {
            if (ext == "full.jpg" && !s.name.ends_with(".jpg") && !s.name.ends_with(".tif")) continue;
            const std::string out = Dir.File("out-" + s.name + "-" + ext);
            const std::string size = ext.substr(0, ext.find('.'));
            const TCliRun run = RunCli(Scratch, {"zoom", Dir.File(s.name), out, "--size", size});
            ASSERT_EQ(run.ExitCode, 0) << s.name << ": " << run.Err;
            outputs.push_back(out);
        }
    }
    // The thumbnails go to files beside the outputs, then the tags are read.
    const auto tags = TagsOfFiles(
        "-ProfileCopyright -ColorSpaceData -ExifImageWidth -ExifImageHeight -Orientation "
        "-ThumbnailLength -PhotoshopThumbnail -ImageSize -XMP-dc:Title",
        outputs, "-q -q -b -ThumbnailImage -w '%d%f_%e_thumb.jpg' " + Dir.File("out-*"));
    for (const std::string& out : outputs) {
        SCOPED_TRACE(out);
        ASSERT_EQ(tags.count(out), 1u);
        std::map<std::string, std::string> is = tags.at(out);
        const bool heic = out.find("in.heic") != std::string::npos;
        const bool grey = out.find("grey.") != std::string::npos;
        const bool full = out.ends_with("full.jpg");
        const std::string size = full ? (heic ? "48x32" : "32x48") : (heic ? "36x24" : "24x36");
        EXPECT_EQ(is["[Composite] ImageSize"], size);
        EXPECT_EQ(is["[ICC_Profile] ProfileCopyright"], grey ? "" : std::string(withProfile.Icc.c_str() + 208));
        EXPECT_EQ(is.count("[ICC-header] ColorSpaceData"), grey ? 0u : 1u);
        EXPECT_EQ(is.count("[Photoshop] PhotoshopThumbnail"), 0u);
        EXPECT_EQ(is["[XMP-dc] Title"], "Zoomed");
        if (is.count("[ExifIFD] ExifImageWidth")) {
            EXPECT_EQ(is["[ExifIFD] ExifImageWidth"] + "x" + is["[ExifIFD] ExifImageHeight"], size);
        } else {
            EXPECT_TRUE(out.ends_with(".tif")) << "only a TIFF output holds no Exif block";
        }
        if (is.count("[IFD0] Orientation")) {
            EXPECT_EQ(is["[IFD0] Orientation"], "Horizontal (normal)");
        }
        const std::size_t dot = out.rfind('.');
        const std::string thumbnail = out.substr(0, dot) + "_" + out.substr(dot + 1) + "_thumb.jpg";
        if (is.count("[IFD1] ThumbnailLength")) {
            ASSERT_TRUE(std::filesystem::exists(thumbnail));
            EXPECT_NE(ReadBytes(thumbnail), ReadBytes(thumb));
            const TBitmap small = DecodeJpegFile(thumbnail);
            EXPECT_EQ(std::to_string(small.Width()) + "x" + std::to_string(small.Height()), size);  // under 160
        }
    }
}

}  // namespace
}  // namespace velmora
