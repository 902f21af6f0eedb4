// Which picture format a file holds, told from its first bytes, and the
// sample rules every reader shares: 16-bit samples rounded to 8 bits and
// transparency flattened over white.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "metadata/PictureMetadata.h"

namespace velmora {

// Heif is what is read from HEIC, HEIF and AVIF files alike; Avif names the
// AVIF files we write.
enum class TPictureFormat { Jpeg, Bmp, Png, Tiff, Webp, Heif, Avif };

// Metadata blocks as the file holds them; each is empty when absent.
// One row of the format table: every decision of which format a name means,
// what it is called and whether we can write it is read from here.
struct TPictureFormatInfo {
    TPictureFormat Format;
    const char* Name;        // "JPEG", "PNG", "TIFF", "WebP", "HEIF", "AVIF", "BMP"
    const char* Extensions;  // lower case, space separated, the one written first: ".jpg .jpeg"
    bool Readable;
    bool Writable;
    // Also read under these names, never written under them (".jpe .jfif").
    const char* ReadOnlyExtensions = "";
};

// The table, writable formats in the order their extensions are listed.
std::span<const TPictureFormatInfo> PictureFormats();
const TPictureFormatInfo& PictureFormatInfo(TPictureFormat format);

// "JPEG", "PNG", "TIFF", "WebP", "HEIF", "BMP".
const char* PictureFormatName(TPictureFormat format);

// The format a file name asks to be written in, by its extension in any case;
// nullopt when it has none we know or names a format we cannot write.
std::optional<TPictureFormat> WritableFormatOfPath(const std::string& path);
// The same for an extension (".tiff", lower case with its dot).
std::optional<TPictureFormat> WritableFormatOfExtension(const std::string& extensionLower);

// Throws EFormatError naming what we write when the format is not one of them.
void EnforceWritable(TPictureFormat format);

// The extension a file of the format is written under: ".jpg", ".png", ".tif", ".webp", ".bmp".
const char* DefaultExtension(TPictureFormat format);

// Every extension we write, for a message: ".jpg, .jpeg, .png, .tif, .tiff, .webp, .bmp".
std::string WritableExtensionsText();

// The format whose signature the data starts with; nullopt when none of ours.
// HEIF covers HEIC, HEIF and AVIF (an ISO base media "ftyp" box with one of
// their brands).
std::optional<TPictureFormat> SniffPictureFormat(const uint8_t* data, std::size_t size);

// What a file we do not read is, named for a message ("a GIF picture", "a PDF
// document"); "" when the first bytes say nothing we know.
std::string DescribeForeignFile(const uint8_t* data, std::size_t size);

// The format an extension names (".png", lower case with its dot), readable
// or not; nullopt for others.
std::optional<TPictureFormat> PictureFormatOfExtension(const std::string& extensionLower);

// An Exif block from its TIFF header on: a leading "Exif\0\0" (as some
// writers put in PNG and WebP files) is dropped.
std::string ExifFromTiffHeader(std::string block);

// v8 = (v16 * 255 + 32767) div 65535, which is v16 / 257 rounded to nearest.
inline uint8_t Sample16To8(uint32_t v16) { return uint8_t((v16 * 255 + 32767) / 65535); }

// One channel of a colour with alpha a laid over white.
inline uint8_t FlattenOverWhite(uint32_t c, uint32_t a) { return uint8_t((c * a + 255 * (255 - a) + 127) / 255); }
// The same at 16 bits: c and a 0..65535.
inline uint32_t FlattenOverWhite16(uint32_t c, uint32_t a)
{
    return a == 65535 ? c : uint32_t((uint64_t(c) * a + uint64_t(65535) * (65535 - a) + 32767) / 65535);
}

// R, G, B, A bytes in memory order to our word, flattened over white; with
// keepAlpha the alpha goes into the fourth byte (a protect mask reads it there).
inline uint32_t WordOfRgbaBytes(const uint8_t* rgba, bool keepAlpha = false)
{
    const uint32_t a = rgba[3];
    const uint32_t fourth = keepAlpha ? a << 24 : 0;
    if (a == 255) return fourth | (uint32_t(rgba[0]) << 16) | (uint32_t(rgba[1]) << 8) | rgba[2];
    return fourth | (uint32_t(FlattenOverWhite(rgba[0], a)) << 16) | (uint32_t(FlattenOverWhite(rgba[1], a)) << 8) |
           FlattenOverWhite(rgba[2], a);
}

// Rewrites rows of R, G, B, A bytes (4 per pixel, as the decoders leave them
// in the bitmap's own words) into our words, in place.
void RgbaBytesToWords(uint32_t* words, std::size_t count, bool keepAlpha = false);

}  // namespace velmora
