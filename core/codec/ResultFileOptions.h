// How a picture is written: its format and quality, the look a result is
// saved through, and the cancel and progress of the write. Read by the
// result writer (ResultWriter.h) and the encoders' switch (PictureWriter.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "codec/PictureFormat.h"

namespace velmora {

struct TResultFileOptions {
    TPictureFormat Format = TPictureFormat::Jpeg;
    int Quality = 70;         // JPEG and lossy WebP, 1..100
    bool Lossless = false;    // WebP: lossless instead of lossy at Quality
    int32_t ViewMode = 0;     // the look's view mode code
    uint32_t Colour = 0;      // 0x00BBGGRR, the tint of code 1
    int32_t SourceWidth = 0;  // size of the picture the store came from
    int32_t SourceHeight = 0;
    // Polled between rows while looking and encoding; once true the write
    // stops with ECancelled and no file is written or harmed.
    const std::atomic<bool>* Cancel = nullptr;
    // Optional: rows encoded so far of total, called on the encoding thread.
    std::function<void(int32_t done, int32_t total)> Progress;
};

}  // namespace velmora
