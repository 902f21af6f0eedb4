// Placeholder of the result writer: replaced by the full one on merge.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "Error.h"
#include "PictureFormat.h"
#include "PictureWriter.h"
#include "SafeFile.h"
#include "SaveJpeg.h"
#include "SegmentStore.h"

namespace velmora {

// Thrown by EncodeResultFile when the cancel flag is set. It is an EVelmoraError, so a handler
// that treats cancelling apart from failure must come before one for the base class.
class ECancelled : public EVelmoraError {
public:
    ECancelled() : EVelmoraError("cancelled") {}
};

struct TResultFileOptions {
    TPictureFormat Format = TPictureFormat::Jpeg;
    int Quality = 70;
    bool Lossless = false;
    int32_t ViewMode = 0;
    uint32_t Colour = 0;
    int32_t SourceWidth = 0;
    int32_t SourceHeight = 0;
    // Not owned: the flag must outlive the call that reads it. Null means the save cannot be
    // cancelled.
    const std::atomic<bool>* Cancel = nullptr;
    std::function<void(int32_t done, int32_t total)> Progress;
};

// FileExtensionLower folds case and takes the last dot, so "a.b.TIF" gives Tiff; .webp or no
// extension gives nullopt.
inline std::optional<TPictureFormat> WritableFormatOfPath(const std::string& path)
{
    const std::string ext = FileExtensionLower(path);
    if (ext == ".jpg" || ext == ".jpeg") return TPictureFormat::Jpeg;
    if (ext == ".png") return TPictureFormat::Png;
    if (ext == ".tif" || ext == ".tiff") return TPictureFormat::Tiff;
    if (ext == ".bmp") return TPictureFormat::Bmp;
    return std::nullopt;
}
inline std::string WritableExtensionsText() { return ".jpg, .jpeg, .png, .tif, .tiff, .bmp"; }
inline const char* DefaultExtension(TPictureFormat format)
{
    switch (format) {
    case TPictureFormat::Png: return ".png";
    case TPictureFormat::Tiff: return ".tif";
    case TPictureFormat::Bmp: return ".bmp";
    case TPictureFormat::Webp: return ".webp";
    default: return ".jpg";
    }
}

inline std::vector<uint8_t> EncodeResultFile(const TBitmap& result, const TSegmentStore& store,
                                             const TResultFileOptions& o)
{
    // Filled by position, so this order must match what TSaveJpegOptions expects.
    TSaveJpegOptions save{o.Quality, o.ViewMode, o.Colour, o.SourceWidth, o.SourceHeight};
    if (o.Cancel && o.Cancel->load()) throw ECancelled();
    std::vector<uint8_t> bytes = o.Format == TPictureFormat::Jpeg ? AssembleResultJpeg(result, store, save)
                                                                  : EncodeResultPicture(result, o.Format, store, save);
    // The encoders are not given the flag; one set while they ran is seen here and the finished
    // bytes are dropped.
    if (o.Cancel && o.Cancel->load()) throw ECancelled();
    return bytes;
}

inline void WriteResultFile(const std::string& path, const TBitmap& result, const TSegmentStore& store,
                            const TResultFileOptions& o)
{
    // The encoding runs to its end before WriteFileAtomically is entered, so a cancel or an
    // encoder error leaves the target file untouched.
    WriteFileAtomically(path, EncodeResultFile(result, store, o));
}

}  // namespace velmora
