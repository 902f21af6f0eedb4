/*
 * Turns a decoded picture upright by its Exif orientation, then makes the segment store for its
 * save. The store takes the bitmap's current size, so the turn must come first for that size to be
 * the upright one.
 */
#include "codec/LoadedPicture.h"

#include <exception>
#include <string>

#include "metadata/MemExif.h"
#include "metadata/Orientation.h"

namespace velmora {

void UprightByExif(TLoadedPicture& picture)
{
    if (picture.Format == TPictureFormat::Jpeg) {
        // Segments cut short keep what came before: the decoder took the file.
        for (const TJpegSegment& segment : picture.JpegSegments) {
            if (segment.Marker != kApp1Marker || !IsExifPayload(segment.Payload)) continue;
            picture.Metadata.Exif.assign(segment.Payload.begin() + kExifHeaderSize, segment.Payload.end());
            break;
        }
    }
    // The stored orientation must not be applied a second time to pixels that are already upright.
    if (picture.Format == TPictureFormat::Heif) return;
    const std::string& exif = picture.Metadata.Exif;
    const int orientation = ReadExifOrientation(reinterpret_cast<const uint8_t*>(exif.data()), exif.size());
    ApplyExifOrientation(picture.Bitmap, orientation);
    // Both halves turn with the bitmap, or their pixels would no longer line up.
    if (!picture.Deep.Empty()) {
        ApplyExifOrientation(picture.Deep.High, orientation);
        ApplyExifOrientation(picture.Deep.Low, orientation);
    }
}

TSegmentStore SegmentStoreOf(const TLoadedPicture& picture)
{
    TSegmentStore store;
    if (picture.Format != TPictureFormat::Jpeg) {
        store = SegmentStoreOfMetadata(picture.Metadata);
        store.FromOtherFormat = true;
    } else {
        // Thrown before Assign, so a partial segment list never becomes a store.
        if (picture.JpegSegmentsFailure) std::rethrow_exception(picture.JpegSegmentsFailure);
        store.Assign(picture.JpegSegments);
    }
    store.PictureWidth = picture.Bitmap.Width();
    store.PictureHeight = picture.Bitmap.Height();
    return store;
}

}  // namespace velmora
