#include "codec/PictureLoader.h"

#include "base/Error.h"
#include "base/SafeFile.h"
#include "base/ScopeExit.h"
#include "base/Streams.h"
#include "codec/Bmp.h"
#include "codec/HeifCodec.h"
#include "codec/JpegCodec.h"
#include "codec/PngCodec.h"
#include "codec/TiffCodec.h"
#include "codec/WebpCodec.h"
#include "metadata/Orientation.h"
#include "metadata/SegmentStore.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

namespace velmora {

namespace {

constexpr const char* kReadable = "JPEG, PNG, TIFF, WebP, HEIC/HEIF, AVIF or BMP";

// A JPEG named .png opens as JPEG. Every format we read has a signature, so
// the extension never chooses the decoder; it only names what the file was
// meant to be when its first bytes match nothing.
TPictureFormat ChooseFormat(const uint8_t* data, std::size_t size, const std::string& name)
{
    if (size == 0) throw EFormatError(name + " is empty (0 bytes), not a picture");
    if (const auto sniffed = SniffPictureFormat(data, size)) return *sniffed;
    const std::string foreign = DescribeForeignFile(data, size);
    if (!foreign.empty())
        throw EFormatError(name + " is " + foreign + ", which Velmora cannot open (it reads " + kReadable + ")");
    const auto byName = PictureFormatOfExtension(FileExtensionLower(name));
    // "an AVIF", "a HEIF": each name is said letter by letter or as a word, as its first letter says.
    const std::string formatName = byName ? PictureFormatName(*byName) : "";
    const std::string meant = byName ? std::string(formatName[0] == 'A' ? "not an " : "not a ") + formatName +
                                           " file, nor any other"
                                     : std::string("not a");
    throw EFormatError(name + " is " + meant + " picture Velmora can open: its first bytes match no " + kReadable +
                       " signature");
}

}  // namespace

std::optional<TPictureFormat> SniffPictureFile(const std::string& path)
{
    std::error_code error;
    // A pipe or a device would block the read or have no first bytes to keep.
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    // Every signature sits in the first bytes; a HEIF file's brands in its first box.
    std::array<uint8_t, 4096> head{};
    file.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    return SniffPictureFormat(head.data(), std::size_t(file.gcount()));
}

TLoadedPicture DecodePicture(const uint8_t* data, std::size_t size, const std::string& name, TLoadOptions options)
{
    TLoadedPicture picture;
    picture.Format = ChooseFormat(data, size, name);
    switch (picture.Format) {
    case TPictureFormat::Jpeg: picture.Bitmap = DecodeJpeg(data, size); break;
    case TPictureFormat::Bmp: picture.Bitmap = ReadBmp(data, size, options.KeepAlpha); break;
    case TPictureFormat::Png: picture.Bitmap = DecodePng(data, size, &picture.Metadata, options.KeepAlpha); break;
    case TPictureFormat::Tiff: picture.Bitmap = DecodeTiff(data, size, &picture.Metadata, options.KeepAlpha); break;
    case TPictureFormat::Webp: picture.Bitmap = DecodeWebp(data, size, &picture.Metadata, options.KeepAlpha); break;
    case TPictureFormat::Heif:
    case TPictureFormat::Avif: picture.Bitmap = DecodeHeif(data, size, &picture.Metadata, options.KeepAlpha); break;
    }
    picture.HasAlpha = options.KeepAlpha && picture.Format != TPictureFormat::Jpeg;
    // A second decode, at 16 bits: the 8-bit picture stays exactly the one
    // every other use reads.
    if (options.KeepDeep && picture.Format == TPictureFormat::Png) picture.Deep = DecodePngDeep(data, size);
    if (options.KeepDeep && picture.Format == TPictureFormat::Tiff) picture.Deep = DecodeTiffDeep(data, size);
    return picture;
}

TLoadedPicture LoadPicture(const std::string& path, TLoadOptions options) { return LoadPicture(path, {}, 0, options); }

namespace {

void HandFirstView(const std::vector<uint8_t>& bytes, const std::function<void(TFirstView)>& firstView,
                   int32_t minimumLongerSide)
{
    try {
        const TJpegHeader header = ReadJpegHeader(bytes.data(), bytes.size());
        if (JpegReductionFor(header.Width, header.Height, minimumLongerSide) == 1) return;
        TLoadedPicture look;
        look.Format = TPictureFormat::Jpeg;
        try {
            TMemoryStream source;
            source.Assign(bytes.data(), bytes.size());
            ReadStoreSegments(look.JpegSegments, source);
        } catch (const EVelmoraError&) {
            // The segments before the damage still say how the picture stands.
        }
        look.Bitmap = DecodeJpegReduced(bytes.data(), bytes.size(), minimumLongerSide);
        const int32_t width = look.Bitmap.Width(), height = look.Bitmap.Height();
        UprightByExif(look);
        // A quarter turn of the look is a quarter turn of the picture.
        const bool turned = width != height && look.Bitmap.Width() == height && look.Bitmap.Height() == width;
        firstView(TFirstView{std::move(look.Bitmap), turned ? header.Height : header.Width,
                             turned ? header.Width : header.Height});
    } catch (const EVelmoraError&) {
        // No look: the full decode reports what is wrong with the file.
    }
}

}  // namespace

TLoadedPicture LoadPicture(const std::string& path, const std::function<void(TFirstView)>& firstView,
                           int32_t minimumLongerSide, TLoadOptions options)
{
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    // The look is decoded beside the whole picture, on a thread of its own:
    // the whole picture comes no later for it.
    std::thread look;
    const TScopeExit joinLook([&look] {
        if (look.joinable()) look.join();
    });
    if (firstView && minimumLongerSide > 0 && SniffPictureFormat(bytes.data(), bytes.size()) == TPictureFormat::Jpeg) {
        const auto hand = [&bytes, &firstView, minimumLongerSide] {
            try {
                HandFirstView(bytes, firstView, minimumLongerSide);
            } catch (...) {
                // Out of memory for the look: the whole decode goes on without one.
            }
        };
        try {
            look = std::thread(hand);
        } catch (const std::system_error&) {
            hand();
        }
    }
    TLoadedPicture picture = DecodePicture(bytes.data(), bytes.size(), path, options);
    if (picture.Format == TPictureFormat::Jpeg) {
        try {
            TMemoryStream source;
            source.Assign(bytes.data(), bytes.size());
            ReadStoreSegments(picture.JpegSegments, source);
        } catch (const EVelmoraError&) {
            picture.JpegSegmentsFailure = std::current_exception();
        }
    }
    UprightByExif(picture);
    return picture;
}

TBitmap LoadPictureFile(const std::string& path) { return LoadPicture(path).Bitmap; }

}  // namespace velmora
