// Writes a result as Save does, in every format we write: the look applied
// to a copy, encoded (JPEG and lossy WebP at a quality), with the source's
// metadata carried over, and the file replaced only once it is complete. The
// Exif block is patched: its sizes when they no longer describe the result,
// Orientation 1 (the result is upright), and a thumbnail of the result in
// place of the source's (a JPEG) or none (the other formats). The window and
// velmora-cli both write through here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Bitmap.h"
#include "base/DeepBitmap.h"
#include "codec/PictureFormat.h"
#include "codec/ResultFileOptions.h"
#include "metadata/SegmentStore.h"

namespace velmora {

// The file's bytes. The store is read, never changed. Throws EFormatError for
// a format we cannot write or an empty result, EReadError for a damaged Exif
// block (except into BMP, which holds none), ECancelled once cancelled.
std::vector<uint8_t> EncodeResultFile(const TBitmap& result, const TSegmentStore& store,
                                      const TResultFileOptions& options);
// Encoded whole in memory first, then WriteFileAtomically: a cancel or
// failure leaves no temporary file and the old file untouched.
void WriteResultFile(const std::string& path, const TBitmap& result, const TSegmentStore& store,
                     const TResultFileOptions& options);

// Whether the format holds 16 bits a channel as we write it: PNG and TIFF.
bool FormatKeepsDeep(TPictureFormat format);
// A result of 16 bits a channel, as EncodeResultFile writes an 8-bit one, in
// PNG or TIFF (FormatKeepsDeep) and without a look (the looks work on 8-bit
// values); EFormatError otherwise. The Exif block is patched as for the
// result rounded to 8 bits.
std::vector<uint8_t> EncodeDeepResultFile(const TDeepBitmap& result, const TSegmentStore& store,
                                          const TResultFileOptions& options);
// Written as WriteResultFile writes an 8-bit result.
void WriteDeepResultFile(const std::string& path, const TDeepBitmap& result, const TSegmentStore& store,
                         const TResultFileOptions& options);

// The result as its view shows it: result itself without a look, else the
// look applied to a copy kept in lookCopy.
const TBitmap& ResultAsShown(const TBitmap& result, const TResultFileOptions& options, TBitmap& lookCopy);

// The store's Exif payload as it goes into a file holding picture (the
// result as saved, through its look). Throws EReadError for a damaged block.
std::vector<uint8_t> PatchExifForResult(const TJpegSegment& exif, const TBitmap& picture,
                                        const TSegmentStore& segmentStore, const TResultFileOptions& options);

// The metadata a PNG, TIFF or WebP result carries: the ICC profile when it
// describes RGB, the patched Exif block without a thumbnail of the source's,
// and the XMP packet. A damaged Exif block throws EReadError.
TPictureMetadata MetadataForResult(const TBitmap& picture, const TSegmentStore& segmentStore,
                                   const TResultFileOptions& options);

}  // namespace velmora
