#include "codec/ResultWriter.h"

#include "base/Error.h"
#include "base/SafeFile.h"
#include "codec/ExifThumbnail.h"
#include "codec/PictureWriter.h"
#include "look/ViewFilter.h"
#include "metadata/JpegSegment.h"
#include "metadata/MemExif.h"

namespace velmora {

namespace {

void StopIfCancelled(const TResultFileOptions& options)
{
    if (options.Cancel && options.Cancel->load(std::memory_order_relaxed)) throw ECancelled();
}

// The encoded picture with the store's segments: the Exif APP1 first,
// patched, so that the file begins FF D8 FF E1 as readers expect.
std::vector<uint8_t> AssembleJpeg(const TBitmap& shown, const TSegmentStore& segmentStore,
                                  const TResultFileOptions& options)
{
    std::vector<uint8_t> encoded = EncodePicture(shown, options);
    if (segmentStore.Empty()) return encoded;

    // The store is never changed: the patches go into a copy.
    std::vector<TJpegSegment> segments;
    const TJpegSegment* exif = segmentStore.Exif();
    if (exif) segments.push_back({kApp1Marker, PatchExifForResult(*exif, shown, segmentStore, options)});
    for (const TJpegSegment& segment : segmentStore.Segments())
        if (&segment != exif) segments.push_back(segment);

    TMemoryStream source;
    source.Assign(encoded.data(), encoded.size());
    encoded = {};
    TMemoryStream file;
    const bool complete = WriteJpegWithSegmentList(file, source, segments);
    // The encoder's own output always parses; anything else is a fault here,
    // not something to write to the disk.
    Enforce<EFormatError>(complete, "cannot assemble the JPEG file");
    return file.Bytes();
}

}  // namespace

const TBitmap& ResultAsShown(const TBitmap& result, const TResultFileOptions& options, TBitmap& lookCopy)
{
    if (options.ViewMode == 0) return result;
    lookCopy = result;
    MakeViewBitmap(&lookCopy, options.ViewMode, options.Colour);
    return lookCopy;
}

std::vector<uint8_t> PatchExifForResult(const TJpegSegment& exif, const TBitmap& picture,
                                        const TSegmentStore& segmentStore, const TResultFileOptions& options)
{
    const int32_t w = picture.Width(), h = picture.Height();
    // The sizes are rewritten only when they may be stale, so that a
    // full-size result keeps the block byte for byte: the result differs from
    // the source, or from the picture as it was opened (a quarter turn since),
    // or the picture was turned upright on opening (the stored sizes are the
    // sensor's, across where the picture is now upright), or the block came
    // from another format, whose own orientation it may not hold.
    const bool otherSize = options.SourceWidth != w || options.SourceHeight != h;
    const bool turnedSince = segmentStore.PictureWidth > 0 &&
                             (segmentStore.PictureWidth != w || segmentStore.PictureHeight != h);
    const uint8_t* tiff = exif.Payload.data() + kExifHeaderSize;
    const bool turnedOnOpening = ReadExifOrientation(tiff, exif.Payload.size() - kExifHeaderSize) != 1;

    TMemoryStream block;
    block.Assign(exif.Payload.data(), exif.Payload.size());
    TExifInfo info;
    if (otherSize || turnedSince || turnedOnOpening || segmentStore.FromOtherFormat) info.PatchDimensions(block, w, h);
    info.PatchOrientation(block);
    // Never the source's thumbnail: it would show the picture before the make.
    if (info.HasThumbnail(block)) {
        info.ReplaceThumbnail(
            block, [&](std::size_t room) { return MakeExifThumbnailWithin(picture, room); }, kMaxSegmentPayload);
    }
    return block.Bytes();
}

TPictureMetadata MetadataForResult(const TBitmap& picture, const TSegmentStore& segmentStore,
                                   const TResultFileOptions& options)
{
    TPictureMetadata result;
    result.Icc = segmentStore.IccProfile();
    result.Xmp = segmentStore.XmpPacket();
    if (const TJpegSegment* exif = segmentStore.Exif()) {
        const std::vector<uint8_t> block = PatchExifForResult(*exif, picture, segmentStore, options);
        result.Exif.assign(block.begin() + kExifHeaderSize, block.end());
    }
    return result;
}

std::vector<uint8_t> EncodeResultFile(const TBitmap& result, const TSegmentStore& store,
                                      const TResultFileOptions& options)
{
    Enforce<EFormatError>(!result.Empty(), "no output bitmap");
    EnforceWritable(options.Format);
    StopIfCancelled(options);
    TBitmap look;
    const TBitmap& shown = ResultAsShown(result, options, look);
    StopIfCancelled(options);

    std::vector<uint8_t> file;
    if (options.Format == TPictureFormat::Jpeg) {
        file = AssembleJpeg(shown, store, options);
    } else if (options.Format == TPictureFormat::Bmp) {
        // A BMP holds no metadata: a damaged Exif block does not stop it.
        file = EncodePicture(shown, options);
    } else {
        const TPictureMetadata metadata = MetadataForResult(shown, store, options);
        file = EncodePicture(shown, options, &metadata);
    }
    // A cancel that came with the last rows still means no file.
    StopIfCancelled(options);
    return file;
}

bool FormatKeepsDeep(TPictureFormat format) { return format == TPictureFormat::Png || format == TPictureFormat::Tiff; }

std::vector<uint8_t> EncodeDeepResultFile(const TDeepBitmap& result, const TSegmentStore& store,
                                          const TResultFileOptions& options)
{
    Enforce<EFormatError>(!result.Empty(), "no output bitmap");
    Enforce<EFormatError>(FormatKeepsDeep(options.Format), "only PNG and TIFF hold 16 bits a channel");
    Enforce<EFormatError>(options.ViewMode == 0, "a look works on 8-bit pictures");
    StopIfCancelled(options);
    const TPictureMetadata metadata = MetadataForResult(RoundDeepTo8(result), store, options);
    std::vector<uint8_t> file = EncodeDeepPicture(result, options, &metadata);
    StopIfCancelled(options);
    return file;
}

void WriteResultFile(const std::string& path, const TBitmap& result, const TSegmentStore& store,
                     const TResultFileOptions& options)
{
    WriteFileAtomically(path, EncodeResultFile(result, store, options));
}

void WriteDeepResultFile(const std::string& path, const TDeepBitmap& result, const TSegmentStore& store,
                         const TResultFileOptions& options)
{
    WriteFileAtomically(path, EncodeDeepResultFile(result, store, options));
}

}  // namespace velmora
