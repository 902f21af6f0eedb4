/*
 * Decodes the primary image of a HEIF file held in memory into a 32-bit bitmap through libheif,
 * optionally with its Exif, XMP and ICC data. Both entry points open the file through a context
 * wrapper that owns the libheif handles, so each exit path releases them. Failures of opening and
 * decoding become EFormatError, while metadata that cannot be read is passed over without failing
 * the picture. Sources deeper than 8 bits are scaled down to 8 bits per channel.
 */
#include "HeifCodec.h"

#include <libheif/heif.h>

#include <algorithm>

#include <string>
#include <vector>

#include "Error.h"

namespace velmora {

namespace {

// Turns a libheif error into an EFormatError with a one-line message; success returns at once. A
// null or empty message gets a general text instead.
void Check(const heif_error& error)
{
    if (error.code == heif_error_Ok) return;
    std::string message = error.message && *error.message ? error.message : "cannot decode the file";
    // libheif ends some messages with a line break: one line is shown.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    for (char& c : message)
        if (c == '\n' || c == '\r') c = ' ';
    throw EFormatError("HEIF: " + message);
}

// Owns the context and the handle of the primary image. The file is read without a copy, so the
// caller's data must stay valid as long as this object lives.
class THeifContext {
public:
    THeifContext(const uint8_t* data, std::size_t size)
    {
        FContext = heif_context_alloc();
        if (!FContext) throw EFormatError("HEIF: cannot start the decoder");
        // libheif refuses larger sides before it allocates anything.
        heif_context_set_maximum_image_size_limit(FContext, kMaxBitmapSide + 1);
        // The destructor does not run when the constructor throws, so whatever was already
        // acquired is released here before the error goes on.
        try {
            Check(heif_context_read_from_memory_without_copy(FContext, data, size, nullptr));
            Check(heif_context_get_primary_image_handle(FContext, &FHandle));
        } catch (...) {
            Release();
            throw;
        }
    }
    ~THeifContext() { Release(); }
    THeifContext(const THeifContext&) = delete;
    THeifContext& operator=(const THeifContext&) = delete;
    heif_image_handle* Handle() const { return FHandle; }

private:
    void Release()
    {
        // Either pointer may still be null when construction failed halfway. The handle goes
        // before the context it came from.
        if (FHandle) heif_image_handle_release(FHandle);
        if (FContext) heif_context_free(FContext);
        FHandle = nullptr;
        FContext = nullptr;
    }
    heif_context* FContext = nullptr;
    heif_image_handle* FHandle = nullptr;
};

// Releases the decoded image on every way out, including the exceptions thrown by the checks after
// decoding. Image stays null until heif_decode_image fills it in.
class THeifImage {
public:
    ~THeifImage()
    {
        if (Image) heif_image_release(Image);
    }
    heif_image* Image = nullptr;
};

// The first metadata block of a type (and content type, when given).
std::string MetadataBlock(heif_image_handle* handle, const char* type, const char* contentType)
{
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle, type);
    if (count <= 0) return "";
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    const int listed = heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids.data(), count);
    // Walks only the ids actually listed. A block of another content type, of no size, over 64 MiB
    // or unreadable is skipped, and the next one gets its chance; the size is tested before the
    // memory is allocated.
    for (int i = 0; i < listed; ++i) {
        if (contentType) {
            const char* content = heif_image_handle_get_metadata_content_type(handle, ids[std::size_t(i)]);
            if (!content || std::string(content) != contentType) continue;
        }
        const std::size_t size = heif_image_handle_get_metadata_size(handle, ids[std::size_t(i)]);
        if (size == 0 || size > (std::size_t(64) << 20)) continue;
        std::string block(size, '\0');
        if (heif_image_handle_get_metadata(handle, ids[std::size_t(i)], block.data()).code != heif_error_Ok) continue;
        return block;
    }
    return "";
}

// A HEIF Exif item starts with a 32-bit big-endian offset from its end to the TIFF header.
std::string ExifAfterOffset(const std::string& item)
{
    // Below four bytes there is no offset to read, and the subtraction in the range check further
    // down would wrap around.
    if (item.size() < 4) return "";
    // Each byte goes through uint8_t first, since a plain char of 0x80 or more may be negative and
    // would spread its sign bits over the result.
    const uint32_t offset = (uint32_t(uint8_t(item[0])) << 24) | (uint32_t(uint8_t(item[1])) << 16) |
                            (uint32_t(uint8_t(item[2])) << 8) | uint32_t(uint8_t(item[3]));
    // An offset of 6 skips the 4 offset bytes and 6 more, so the result starts at byte 10. An
    // offset pointing past the item yields no Exif at all.
    if (offset > item.size() - 4) return "";
    return item.substr(4 + offset);
}

// Exif and Xmp are always overwritten, with an empty string when the file has none. Icc is
// assigned only when a profile was read, and otherwise keeps its earlier value.
void CollectMetadata(heif_image_handle* handle, TPictureMetadata& metadata)
{
    metadata.Exif = ExifAfterOffset(MetadataBlock(handle, "Exif", nullptr));
    metadata.Xmp = MetadataBlock(handle, "mime", "application/rdf+xml");
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    // Only these two types carry raw ICC bytes; a profile given as nclx parameters is left out.
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
        if (size > 0 && size <= (std::size_t(64) << 20)) {
            std::string profile(size, '\0');
            if (heif_image_handle_get_raw_color_profile(handle, profile.data()).code == heif_error_Ok)
                metadata.Icc = std::move(profile);
        }
    }
}

}  // namespace

// Opens the file and reads the declared size without decoding pixels. The size is returned as
// libheif reports it, without the range checks that DecodeHeif makes.
THeifHeader ReadHeifHeader(const uint8_t* data, std::size_t size)
{
    const THeifContext heif(data, size);
    return THeifHeader{heif_image_handle_get_width(heif.Handle()), heif_image_handle_get_height(heif.Handle())};
}

TBitmap DecodeHeif(const uint8_t* data, std::size_t size, TPictureMetadata* metadata)
{
    const THeifContext heif(data, size);
    heif_image_handle* handle = heif.Handle();
    const int declaredWidth = heif_image_handle_get_width(handle);
    const int declaredHeight = heif_image_handle_get_height(handle);
    // The declared size is checked before decoding, so an unacceptable picture is turned away
    // before the costly work.
    if (declaredWidth <= 0 || declaredHeight <= 0) throw EFormatError("HEIF: the picture is empty");
    CheckBitmapSize(declaredWidth, declaredHeight);

    const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
    // All four layouts are interleaved, so one loop can read them. Deep samples take two bytes,
    // low byte first.
    const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                    : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    THeifImage image;
    Check(heif_decode_image(handle, &image.Image, heif_colorspace_RGB, chroma, nullptr));
    // The decoded image is measured and checked again, because the bitmap and the loops rely on
    // its real size rather than on the declared one.
    const int width = heif_image_get_width(image.Image, heif_channel_interleaved);
    const int height = heif_image_get_height(image.Image, heif_channel_interleaved);
    if (width <= 0 || height <= 0) throw EFormatError("HEIF: the decoded picture is empty");
    CheckBitmapSize(width, height);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.Image, heif_channel_interleaved, &stride);
    if (!plane) throw EFormatError("HEIF: the decoder returned no picture");
    const int channels = alpha ? 4 : 3;
    const int bits = heif_image_get_bits_per_pixel_range(image.Image, heif_channel_interleaved);
    // The largest sample value, used as the divisor when scaling: 1023 for 10 bits.
    const uint32_t max = deep && bits > 8 && bits <= 16 ? (uint32_t(1) << bits) - 1 : 255;
    // Rows may be padded but not shorter than their pixels: 100 deep RGBA pixels need 800 bytes. A
    // smaller stride would let the loop read beyond the row.
    if (stride < width * channels * (deep ? 2 : 1)) throw EFormatError("HEIF: the decoder returned a short row");

    TBitmap bitmap;
    // The memory may start uninitialized because the loops below write every pixel.
    bitmap.SetSizeUninitialized(width, height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = plane + std::size_t(y) * std::size_t(stride);
        uint32_t* out = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            // Alpha starts opaque and stays so for pictures with three channels.
            uint8_t rgba[4] = {0, 0, 0, 255};
            for (int c = 0; c < channels; ++c) {
                if (deep) {
                    const uint32_t v = std::min<uint32_t>(max, uint32_t(in[0] | (in[1] << 8)));
                    // Scales to 0..255, rounded to nearest: with max 1023, a sample of 512 becomes
                    // 128 and 1023 becomes 255. The clamp above keeps the result within a byte.
                    rgba[c] = uint8_t((v * 255 + max / 2) / max);
                    in += 2;
                } else {
                    rgba[c] = *in++;
                }
            }
            out[x] = WordOfRgbaBytes(rgba);
        }
    }
    // Collected last, so a failed decode leaves the caller's metadata untouched; a null pointer
    // means none is wanted.
    if (metadata) CollectMetadata(handle, *metadata);
    return bitmap;
}

}  // namespace velmora
