/*
 * Reads HEIF and AVIF pictures and writes AVIF through libheif, whose functions are reached by
 * pointers looked up at run time. The helpers get those pointers from one shared library object,
 * which is built at the first request and throws when loading failed. A decode opens a context
 * over the caller's bytes, checks the declared size and the canvas sizes found in the file, and
 * only then lets libheif decode; the rows are then packed into a bitmap and the metadata
 * collected. An encode fills a libheif image row by row, compresses it, attaches Exif and XMP to
 * the result and writes into a byte vector. Small owner structs release the libheif objects when
 * an error or a cancel leaves a function early.
 */
#include "codec/HeifCodec.h"

#include <dlfcn.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include <string>
#include <vector>

#include "base/ByteView.h"
#include "base/Error.h"

namespace velmora {

namespace {

// libheif and the codecs it pulls in (x265, aom, de265, dav1d) are loaded
// when the first HEIF or AVIF picture is read, not at start: the window and
// the tool then start faster, and a make of any other picture does not carry
// them in its memory.
class THeifLibrary {
public:
    // A failure is not thrown from here but kept as text in FFailure, with FHandle left null;
    // Heif() turns that into an exception for its callers.
    THeifLibrary()
    {
        // RTLD_NOW resolves the library's own symbols at once, so a broken dependency fails here
        // and not in the middle of a decode. RTLD_LOCAL keeps its symbols from being used to
        // resolve libraries loaded later.
        FHandle.reset(dlopen(kSoname, RTLD_NOW | RTLD_LOCAL));
        if (!FHandle) {
            // dlerror may return null, which must not reach a std::string constructor.
            const char* reason = dlerror();
            FFailure = std::string("HEIF: cannot load ") + kSoname + (reason ? std::string(" (") + reason + ")" : "");
            return;
        }
        Bind("heif_context_alloc", context_alloc);
        Bind("heif_context_free", context_free);
        Bind("heif_context_get_primary_image_handle", context_get_primary_image_handle);
        Bind("heif_context_read_from_memory_without_copy", context_read_from_memory_without_copy);
        Bind("heif_context_set_maximum_image_size_limit", context_set_maximum_image_size_limit);
        Bind("heif_decode_image", decode_image);
        Bind("heif_image_get_bits_per_pixel_range", image_get_bits_per_pixel_range);
        Bind("heif_image_get_height", image_get_height);
        Bind("heif_image_get_plane_readonly", image_get_plane_readonly);
        Bind("heif_image_get_width", image_get_width);
        Bind("heif_image_handle_get_color_profile_type", image_handle_get_color_profile_type);
        Bind("heif_image_handle_get_height", image_handle_get_height);
        Bind("heif_image_handle_get_list_of_metadata_block_IDs", image_handle_get_list_of_metadata_block_IDs);
        Bind("heif_image_handle_get_luma_bits_per_pixel", image_handle_get_luma_bits_per_pixel);
        Bind("heif_image_handle_get_metadata", image_handle_get_metadata);
        Bind("heif_image_handle_get_metadata_content_type", image_handle_get_metadata_content_type);
        Bind("heif_image_handle_get_metadata_size", image_handle_get_metadata_size);
        Bind("heif_image_handle_get_number_of_metadata_blocks", image_handle_get_number_of_metadata_blocks);
        Bind("heif_image_handle_get_raw_color_profile", image_handle_get_raw_color_profile);
        Bind("heif_image_handle_get_raw_color_profile_size", image_handle_get_raw_color_profile_size);
        Bind("heif_image_handle_get_width", image_handle_get_width);
        Bind("heif_image_handle_has_alpha_channel", image_handle_has_alpha_channel);
        Bind("heif_image_handle_release", image_handle_release);
        Bind("heif_image_release", image_release);
        // One required function missing makes the whole library unusable. After the unload the
        // pointers bound above no longer point to loaded code; Loaded() is then false, so Heif()
        // never hands this object out.
        if (!FFailure.empty()) {
            FHandle.reset();
            return;
        }
        // The encoder's entry points: a library without them still reads.
        BindOptional("heif_have_encoder_for_format", have_encoder_for_format);
        BindOptional("heif_context_get_encoder_for_format", context_get_encoder_for_format);
        BindOptional("heif_encoder_set_lossy_quality", encoder_set_lossy_quality);
        BindOptional("heif_encoder_release", encoder_release);
        BindOptional("heif_image_create", image_create);
        BindOptional("heif_image_add_plane", image_add_plane);
        BindOptional("heif_image_get_plane", image_get_plane);
        BindOptional("heif_image_set_raw_color_profile", image_set_raw_color_profile);
        BindOptional("heif_context_encode_image", context_encode_image);
        BindOptional("heif_context_add_exif_metadata", context_add_exif_metadata);
        BindOptional("heif_context_add_XMP_metadata", context_add_XMP_metadata);
        BindOptional("heif_context_write", context_write);
    }
    bool Loaded() const { return FHandle != nullptr; }
    const std::string& Failure() const { return FFailure; }

    // decltype takes each signature from heif.h without evaluating the name, so the program needs
    // no link-time reference to libheif. A new function needs a member here and a Bind or
    // BindOptional line in the constructor.
    decltype(&::heif_context_alloc) context_alloc = nullptr;
    decltype(&::heif_have_encoder_for_format) have_encoder_for_format = nullptr;
    decltype(&::heif_context_get_encoder_for_format) context_get_encoder_for_format = nullptr;
    decltype(&::heif_encoder_set_lossy_quality) encoder_set_lossy_quality = nullptr;
    decltype(&::heif_encoder_release) encoder_release = nullptr;
    decltype(&::heif_image_create) image_create = nullptr;
    decltype(&::heif_image_add_plane) image_add_plane = nullptr;
    decltype(&::heif_image_get_plane) image_get_plane = nullptr;
    decltype(&::heif_image_set_raw_color_profile) image_set_raw_color_profile = nullptr;
    decltype(&::heif_context_encode_image) context_encode_image = nullptr;
    decltype(&::heif_context_add_exif_metadata) context_add_exif_metadata = nullptr;
    decltype(&::heif_context_add_XMP_metadata) context_add_XMP_metadata = nullptr;
    decltype(&::heif_context_write) context_write = nullptr;
    // True only when the whole optional set was found. Test it before calling one of these
    // pointers, as BindOptional leaves null for a missing name without recording a failure.
    bool CanEncode() const
    {
        return have_encoder_for_format && context_get_encoder_for_format && encoder_set_lossy_quality &&
               encoder_release && image_create && image_add_plane && image_get_plane && image_set_raw_color_profile &&
               context_encode_image && context_add_exif_metadata && context_add_XMP_metadata && context_write;
    }
    decltype(&::heif_context_free) context_free = nullptr;
    decltype(&::heif_context_get_primary_image_handle) context_get_primary_image_handle = nullptr;
    decltype(&::heif_context_read_from_memory_without_copy) context_read_from_memory_without_copy = nullptr;
    decltype(&::heif_context_set_maximum_image_size_limit) context_set_maximum_image_size_limit = nullptr;
    decltype(&::heif_decode_image) decode_image = nullptr;
    decltype(&::heif_image_get_bits_per_pixel_range) image_get_bits_per_pixel_range = nullptr;
    decltype(&::heif_image_get_height) image_get_height = nullptr;
    decltype(&::heif_image_get_plane_readonly) image_get_plane_readonly = nullptr;
    decltype(&::heif_image_get_width) image_get_width = nullptr;
    decltype(&::heif_image_handle_get_color_profile_type) image_handle_get_color_profile_type = nullptr;
    decltype(&::heif_image_handle_get_height) image_handle_get_height = nullptr;
    decltype(&::heif_image_handle_get_list_of_metadata_block_IDs) image_handle_get_list_of_metadata_block_IDs = nullptr;
    decltype(&::heif_image_handle_get_luma_bits_per_pixel) image_handle_get_luma_bits_per_pixel = nullptr;
    decltype(&::heif_image_handle_get_metadata) image_handle_get_metadata = nullptr;
    decltype(&::heif_image_handle_get_metadata_content_type) image_handle_get_metadata_content_type = nullptr;
    decltype(&::heif_image_handle_get_metadata_size) image_handle_get_metadata_size = nullptr;
    decltype(&::heif_image_handle_get_number_of_metadata_blocks) image_handle_get_number_of_metadata_blocks = nullptr;
    decltype(&::heif_image_handle_get_raw_color_profile) image_handle_get_raw_color_profile = nullptr;
    decltype(&::heif_image_handle_get_raw_color_profile_size) image_handle_get_raw_color_profile_size = nullptr;
    decltype(&::heif_image_handle_get_width) image_handle_get_width = nullptr;
    decltype(&::heif_image_handle_has_alpha_channel) image_handle_has_alpha_channel = nullptr;
    decltype(&::heif_image_handle_release) image_handle_release = nullptr;
    decltype(&::heif_image_release) image_release = nullptr;

private:
    static constexpr const char* kSoname = "libheif.so.1";
    // unique_ptr does not call its deleter for null, so a failed dlopen never leads to dlclose.
    struct TClose {
        void operator()(void* handle) const { dlclose(handle); }
    };
    template <typename TFunction>
    void Bind(const char* name, TFunction& function)
    {
        function = reinterpret_cast<TFunction>(dlsym(FHandle.get(), name));
        // Only the first missing name is kept; later misses leave the message as it is.
        if (!function && FFailure.empty()) FFailure = std::string("HEIF: ") + kSoname + " lacks " + name;
    }
    template <typename TFunction>
    void BindOptional(const char* name, TFunction& function)
    {
        function = reinterpret_cast<TFunction>(dlsym(FHandle.get(), name));
    }
    // Doubles as the loaded flag: null after a failed load and after a failed Bind.
    std::unique_ptr<void, TClose> FHandle;
    std::string FFailure;
};

// The library, loaded on first use; throws EFormatError when it cannot be.
const THeifLibrary& Heif()
{
    // A function-local static is built once even when several threads arrive together. A failed
    // load is therefore not tried again in this process: each later call throws the same message.
    static const THeifLibrary library;
    if (!library.Loaded()) throw EFormatError(library.Failure());
    return library;
}

// Turns a libheif result into an exception, so calls can be written one after another without
// testing codes. The encode path uses it too, so its libheif errors also begin with "HEIF: ".
void Check(const heif_error& error)
{
    if (error.code == heif_error_Ok) return;
    // A null or empty message gets a general text instead.
    std::string message = error.message && *error.message ? error.message : "cannot decode the file";
    // libheif ends some messages with a line break: one line is shown.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    // Breaks inside the text become spaces: "bad box\nat 12\n" is first trimmed at its end and
    // then shown as "bad box at 12".
    for (char& c : message)
        if (c == '\n' || c == '\r') c = ' ';
    throw EFormatError("HEIF: " + message);
}

// Owns a libheif context and the handle of the file's primary image. The bytes are read without a
// copy, so the caller's data must stay alive and unchanged for as long as this object exists.
class THeifContext {
public:
    THeifContext(const uint8_t* data, std::size_t size)
    {
        FContext = Heif().context_alloc();
        if (!FContext) throw EFormatError("HEIF: cannot start the decoder");
        // libheif refuses larger sides before it allocates anything.
        Heif().context_set_maximum_image_size_limit(FContext, kMaxBitmapSide + 1);
        // A constructor that throws does not get its destructor run, so the context and a handle
        // already obtained must be released here before the error goes on.
        try {
            Check(Heif().context_read_from_memory_without_copy(FContext, data, size, nullptr));
            Check(Heif().context_get_primary_image_handle(FContext, &FHandle));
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
    // Releases the handle before the context it came from. Heif() cannot throw at this point,
    // because the constructor has already used the loaded library; that matters since this also
    // runs in the destructor.
    void Release()
    {
        if (FHandle) Heif().image_handle_release(FHandle);
        if (FContext) Heif().context_free(FContext);
        FHandle = nullptr;
        FContext = nullptr;
    }
    heif_context* FContext = nullptr;
    heif_image_handle* FHandle = nullptr;
};

// Owns the picture that decode_image stores through &Image. The pointer stays null until then, and
// the destructor skips it if the decode never produced one.
class THeifImage {
public:
    ~THeifImage()
    {
        if (Image) Heif().image_release(Image);
    }
    heif_image* Image = nullptr;
};

// The first metadata block of a type (and content type, when given).
std::string MetadataBlock(heif_image_handle* handle, const char* type, const char* contentType)
{
    const int count = Heif().image_handle_get_number_of_metadata_blocks(handle, type);
    if (count <= 0) return "";
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    const int listed = Heif().image_handle_get_list_of_metadata_block_IDs(handle, type, ids.data(), count);
    // An unsuitable or unreadable block is passed over and the next one tried, so one bad block
    // does not hide a good one. When none is left the result is empty, not an error.
    for (int i = 0; i < listed; ++i) {
        // Items of type "mime" can hold other content than XMP, so that caller names the content
        // type as well; the Exif caller passes null and skips this test.
        if (contentType) {
            const char* content = Heif().image_handle_get_metadata_content_type(handle, ids[std::size_t(i)]);
            if (!content || std::string(content) != contentType) continue;
        }
        const std::size_t size = Heif().image_handle_get_metadata_size(handle, ids[std::size_t(i)]);
        // The size comes from the file, so it is limited to 64 MiB before a string of that length
        // is allocated.
        if (size == 0 || size > (std::size_t(64) << 20)) continue;
        std::string block(size, '\0');
        if (Heif().image_handle_get_metadata(handle, ids[std::size_t(i)], block.data()).code != heif_error_Ok) continue;
        return block;
    }
    return "";
}

// A HEIF Exif item starts with a 32-bit big-endian offset from its end to the TIFF header.
std::string ExifAfterOffset(const std::string& item)
{
    const TByteView bytes(reinterpret_cast<const uint8_t*>(item.data()), item.size(), TByteOrder::Big,
                          "HEIF Exif item");
    if (!bytes.Has(0, 4)) return "";
    const uint32_t offset = bytes.U32(0);
    // The four bytes were checked above, so the subtraction cannot wrap. With 00 00 00 06 and then
    // "Exif" and two zero bytes, the offset is 6 and the TIFF header starts at byte 4 + 6 = 10.
    if (offset > item.size() - 4) return "";
    return item.substr(4 + offset);
}

// Metadata is optional: a block that is absent, too large or unreadable does not fail the decode.
// Icc is assigned only when a profile was actually read.
void CollectMetadata(heif_image_handle* handle, TPictureMetadata& metadata)
{
    metadata.Exif = ExifAfterOffset(MetadataBlock(handle, "Exif", nullptr));
    metadata.Xmp = MetadataBlock(handle, "mime", "application/rdf+xml");
    const heif_color_profile_type type = Heif().image_handle_get_color_profile_type(handle);
    // These two types carry a raw ICC profile. An nclx profile is a set of colour codes with no
    // ICC bytes to copy, so it is passed over.
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        const std::size_t size = Heif().image_handle_get_raw_color_profile_size(handle);
        if (size > 0 && size <= (std::size_t(64) << 20)) {
            std::string profile(size, '\0');
            if (Heif().image_handle_get_raw_color_profile(handle, profile.data()).code == heif_error_Ok)
                metadata.Icc = std::move(profile);
        }
    }
}

// ---- the sizes of the grid items --------------------------------------------------
//
// libheif 1.15 allocates a grid picture at the size its grid header states,
// which nothing ties to the size the file declares for the picture: a 1 KB
// HEIC whose alpha grid claimed 32345 x 30720 took 40 s and 3 GB before its
// error. So every grid item's header is read first: a bounded walk over the
// meta box (iinf for the item types, iloc for where their data lie, idat).

// Calls visit(type at, payload start, payload end) for each box of the view within [from, to).
template <class Visit>
void ForEachBox(const TByteView& r, uint64_t from, uint64_t to, Visit visit)
{
    uint64_t at = from;
    // The first test must come first: at can start beyond to, and the unsigned difference would
    // then wrap to a huge number. Eight bytes are the smallest box header, a 32-bit size and a
    // four-letter type.
    while (at < to && to - at >= 8) {
        uint64_t size = r.U32(at);
        uint64_t header = 8;
        // A size of 1 means that the real size follows the type as 64 bits, which makes the header
        // 16 bytes; a size of 0 means that the box runs to the end of its parent.
        if (size == 1) {
            if (to - at < 16) return;
            size = r.UInt(at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = to - at;
        }
        // A box must cover its own header and end within its parent. This also guarantees
        // progress: at grows by at least 8 on each pass, so the loop ends.
        if (size < header || size > to - at) return;
        visit(at + 4, at + header, at + size);
        at += size;
    }
}

struct TGridSize {
    uint64_t Width = 0;
    uint64_t Height = 0;
};

// The output sizes in the headers of all grid and overlay items that can be
// found: libheif allocates the whole canvas of either before it decodes a tile.
std::vector<TGridSize> GridSizes(const uint8_t* data, std::size_t size)
{
    // Walks the top-level boxes for meta, then the boxes inside it, then the iloc entries. Missing
    // or malformed parts do not throw here; the sizes found up to that point are returned.
    const TByteView r(data, size, TByteOrder::Big, "HEIF file");
    std::vector<TGridSize> grids;
    uint64_t metaFrom = 0, metaTo = 0;
    ForEachBox(r, 0, size, [&](uint64_t type, uint64_t from, uint64_t to) {
        // The payload of meta starts with four bytes of version and flags, which come before its
        // child boxes. metaTo stays 0 until a meta box is found, so only the first one counts.
        if (r.Is(type, "meta") && to - from >= 4 && metaTo == 0) metaFrom = from + 4, metaTo = to;
    });
    if (metaTo == 0) return grids;
    uint64_t idatFrom = 0, idatTo = 0, ilocFrom = 0, ilocTo = 0;
    std::vector<uint64_t> gridItems;
    std::vector<uint64_t> overlayItems;
    ForEachBox(r, metaFrom, metaTo, [&](uint64_t type, uint64_t from, uint64_t to) {
        if (r.Is(type, "idat")) {
            // Only the ranges are noted in this pass, because idat, iloc and iinf may come in
            // whatever order the file has them; iloc is read once the item ids are known.
            idatFrom = from, idatTo = to;
        } else if (r.Is(type, "iloc")) {
            ilocFrom = from, ilocTo = to;
        } else if (r.Is(type, "iinf") && to - from >= 6) {
            // Four bytes of version and flags, then the entry count, 16 bits in version 0 and 32
            // bits otherwise. The count itself is not used, as the walk ends with the box.
            const uint64_t entries = from + 4 + (r.U8(from) == 0 ? 2 : 4);
            ForEachBox(r, entries, to, [&](uint64_t infeType, uint64_t f, uint64_t t) {
                // Item entries before version 2 have no four-letter item type, so they cannot name
                // a grid or an overlay.
                if (!r.Is(infeType, "infe") || t - f < 4 || r.U8(f) < 2) return;
                const int idBytes = r.U8(f) == 2 ? 2 : 4;
                if (t - f < uint64_t(4 + idBytes + 2 + 4)) return;
                // Version and flags, the item id and a 16-bit protection index precede the type:
                // in a version 2 entry it lies at f + 4 + 2 + 2 = f + 8.
                const uint64_t type = f + 4 + uint64_t(idBytes) + 2;
                // The limit bounds both lists, which are searched again for each iloc entry below.
                if (gridItems.size() + overlayItems.size() >= 1024) return;
                if (r.Is(type, "grid")) gridItems.push_back(r.UInt(f + 4, idBytes));
                if (r.Is(type, "iovl")) overlayItems.push_back(r.UInt(f + 4, idBytes));
            });
        }
    });
    // Eight bytes are the shortest iloc start: version and flags (4), field sizes (2) and a 16-bit
    // item count (2).
    if ((gridItems.empty() && overlayItems.empty()) || ilocTo == 0 || ilocTo - ilocFrom < 8) return grids;

    // iloc: where each grid item's data start (its first extent).
    const int version = r.U8(ilocFrom);
    // Each half byte gives the width in bytes of a field used below: 0x44 means 4-byte offsets and
    // 4-byte lengths. The index width exists from version 1 on.
    const int offsetSize = r.U8(ilocFrom + 4) >> 4, lengthSize = r.U8(ilocFrom + 4) & 15;
    const int baseSize = r.U8(ilocFrom + 5) >> 4, indexSize = version >= 1 ? r.U8(ilocFrom + 5) & 15 : 0;
    // A half byte can say up to 15, but a value must fit the 64 bits it is read into.
    if (offsetSize > 8 || lengthSize > 8 || baseSize > 8 || indexSize > 8) return grids;
    const int idBytes = version < 2 ? 2 : 4;
    uint64_t at = ilocFrom + 6;
    if (ilocTo - at < uint64_t(idBytes)) return grids;
    const uint64_t items = r.UInt(at, idBytes);
    at += uint64_t(idBytes);
    // The bytes of an entry before its extents: item id, construction method (from version 1),
    // data reference index, base offset and extent count. Version 1 with no base offset gives 2 +
    // 2 + 2 + 0 + 2 = 8; the extent count is the last two of them.
    const uint64_t fixed = uint64_t(idBytes) + (version >= 1 ? 2 : 0) + 2 + uint64_t(baseSize) + 2;
    const uint64_t extentBytes = uint64_t(indexSize + offsetSize + lengthSize);
    for (uint64_t i = 0; i < items; ++i) {
        // The item count is only what the file claims; the loop stops as soon as the box has no
        // room for another entry.
        if (at > ilocTo || ilocTo - at < fixed) break;
        const uint64_t id = r.UInt(at, idBytes);
        const int method = version >= 1 ? int(r.UInt(at + uint64_t(idBytes), 2) & 15) : 0;
        const uint64_t base = r.UInt(at + uint64_t(idBytes) + (version >= 1 ? 2 : 0) + 2, baseSize);
        const uint64_t extents = r.UInt(at + fixed - 2, 2);
        at += fixed;
        // Dividing the remaining room, after excluding a zero divisor, shows that the whole extent
        // list lies within the box. The read of the first extent and the step to the next entry
        // rely on it.
        if (extentBytes > 0 && extents > (ilocTo - at) / extentBytes) break;
        const bool isGrid = std::find(gridItems.begin(), gridItems.end(), id) != gridItems.end();
        const bool isOverlay = std::find(overlayItems.begin(), overlayItems.end(), id) != overlayItems.end();
        if ((isGrid || isOverlay) && extents >= 1) {
            // Within an extent the index comes before the offset, so it is stepped over.
            const uint64_t offset = base + r.UInt(at + uint64_t(indexSize), offsetSize);
            // The all-ones value means that no position is known. It remains for other
            // construction methods and for an offset outside idat, and the 2^62 test below then
            // drops the item.
            uint64_t gridAt = ~uint64_t(0);
            // Method 0 counts the offset from the start of the file, method 1 from the start of
            // the idat payload.
            if (method == 0)
                gridAt = offset;
            else if (method == 1 && idatTo > idatFrom && offset < idatTo - idatFrom)
                gridAt = idatFrom + offset;
            // grid: version, flags, rows - 1, columns - 1, then the sizes;
            // iovl: version, flags, four 16-bit fill values, then the sizes.
            const uint64_t sizesAt = isGrid ? 4 : 10;
            // Staying below 2^62 also keeps the small additions that follow from wrapping.
            if (gridAt < (uint64_t(1) << 62) && r.Has(gridAt, 2)) {
                // The lowest flag bit selects 32-bit sizes in place of 16-bit ones.
                const bool wide = (r.U8(gridAt + 1) & 1) != 0;
                const int field = wide ? 4 : 2;
                if (r.Has(gridAt + sizesAt, uint64_t(2 * field)))
                    grids.push_back(
                        {r.UInt(gridAt + sizesAt, field), r.UInt(gridAt + sizesAt + uint64_t(field), field)});
            }
        }
        // Entries of other items must be stepped over as well, or the next id would be read from
        // the middle of an extent list.
        at += extents * extentBytes;
    }
    return grids;
}

// A grid or overlay canvas (of the picture, its alpha or depth image, a
// thumbnail) may be a little larger than the picture, as a crop trims its
// edges; never vastly so.
void CheckGridSizes(const uint8_t* data, std::size_t size, int width, int height)
{
    const uint64_t picture = uint64_t(width) * uint64_t(height);
    for (const TGridSize& grid : GridSizes(data, size)) {
        // Two 32-bit sizes multiply without overflow in 64 bits. For a 4000 x 3000 picture the
        // limit is 24,000,000 + 1,048,576 pixels: a 4096 x 3072 grid passes, 32345 x 30720
        // (993,638,400) does not. The fixed part serves small pictures: 100 x 100 in one 512 x 512
        // tile stays under 1,068,576.
        if (grid.Width * grid.Height > 2 * picture + (uint64_t(1) << 20))
            throw EFormatError("HEIF: a grid of " + std::to_string(grid.Width) + " x " + std::to_string(grid.Height) +
                               " pixels is far larger than the " + std::to_string(width) + " x " +
                               std::to_string(height) + " picture");
    }
}

}  // namespace

// Opens the file and asks the primary image for its size without decoding pixels, so the grid
// check is not needed here.
THeifHeader ReadHeifHeader(const uint8_t* data, std::size_t size)
{
    const THeifContext heif(data, size);
    return THeifHeader{Heif().image_handle_get_width(heif.Handle()), Heif().image_handle_get_height(heif.Handle())};
}

TBitmap DecodeHeif(const uint8_t* data, std::size_t size, TPictureMetadata* metadata, bool keepAlpha)
{
    const THeifContext heif(data, size);
    heif_image_handle* handle = heif.Handle();
    const int declaredWidth = Heif().image_handle_get_width(handle);
    const int declaredHeight = Heif().image_handle_get_height(handle);
    if (declaredWidth <= 0 || declaredHeight <= 0) throw EFormatError("HEIF: the picture is empty");
    CheckBitmapSize(declaredWidth, declaredHeight);
    // Must stay ahead of decode_image, which allocates the canvases that this check is there to
    // limit.
    CheckGridSizes(data, size, declaredWidth, declaredHeight);

    const bool alpha = Heif().image_handle_has_alpha_channel(handle) != 0;
    const bool deep = Heif().image_handle_get_luma_bits_per_pixel(handle) > 8;
    // Deep pictures are requested as 16-bit little-endian samples and others as bytes; the alpha
    // channel is asked for only when there is one. The pixel loop depends on this choice through
    // deep and channels.
    const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                    : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    THeifImage image;
    Check(Heif().decode_image(handle, &image.Image, heif_colorspace_RGB, chroma, nullptr));
    // The decoded size is read and checked anew, and the bitmap and loops use it, not the declared
    // one.
    const int width = Heif().image_get_width(image.Image, heif_channel_interleaved);
    const int height = Heif().image_get_height(image.Image, heif_channel_interleaved);
    if (width <= 0 || height <= 0) throw EFormatError("HEIF: the decoded picture is empty");
    CheckBitmapSize(width, height);
    int stride = 0;
    const uint8_t* plane = Heif().image_get_plane_readonly(image.Image, heif_channel_interleaved, &stride);
    if (!plane) throw EFormatError("HEIF: the decoder returned no picture");
    const int channels = alpha ? 4 : 3;
    const int bits = Heif().image_get_bits_per_pixel_range(image.Image, heif_channel_interleaved);
    // Ten-bit samples give max = 1023, so 512 becomes (512 * 255 + 511) / 1023 = 128. A reported
    // depth outside 9 to 16 falls back to 255.
    const uint32_t max = deep && bits > 8 && bits <= 16 ? (uint32_t(1) << bits) - 1 : 255;
    // The loop reads width * channels samples from each row, two bytes apiece when deep; a shorter
    // stride would take it past the row.
    if (stride < width * channels * (deep ? 2 : 1)) throw EFormatError("HEIF: the decoder returned a short row");

    TBitmap bitmap;
    // The loops below write each word of each row, so clearing the memory first would be wasted
    // work.
    bitmap.SetSizeUninitialized(width, height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = plane + std::size_t(y) * std::size_t(stride);
        uint32_t* out = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            // With three channels the fourth entry keeps 255, so the pixel counts as opaque.
            uint8_t rgba[4] = {0, 0, 0, 255};
            for (int c = 0; c < channels; ++c) {
                if (deep) {
                    // The bytes are joined low one first, matching the _LE layouts requested
                    // above, so the result does not depend on the machine's byte order.
                    rgba[c] = DeepSampleTo8(uint32_t(in[0] | (in[1] << 8)), max);
                    in += 2;
                } else {
                    rgba[c] = *in++;
                }
            }
            out[x] = WordOfRgbaBytes(rgba, keepAlpha);
        }
    }
    if (metadata) CollectMetadata(handle, *metadata);
    return bitmap;
}

namespace {

// Owns what an encode allocates, released on every path.
struct TAvifEncode {
    heif_context* Context = nullptr;
    heif_encoder* Encoder = nullptr;
    heif_image* Image = nullptr;
    heif_image_handle* Handle = nullptr;
    // Members that were never reached are still null and are skipped. The context goes last, after
    // the objects obtained while working with it.
    ~TAvifEncode()
    {
        if (Handle) Heif().image_handle_release(Handle);
        if (Image) Heif().image_release(Image);
        if (Encoder) Heif().encoder_release(Encoder);
        if (Context) Heif().context_free(Context);
    }
};

// The write callback for context_write: userdata is the caller's byte vector, and data is
// appended, so output arriving in several pieces keeps its order.
heif_error AppendBytes(heif_context*, const void* data, size_t size, void* userdata)
{
    auto* bytes = static_cast<std::vector<uint8_t>*>(userdata);
    const auto* begin = static_cast<const uint8_t*>(data);
    bytes->insert(bytes->end(), begin, begin + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

}  // namespace

std::string AvifEncoderMissing()
{
    // The tests go from the library to its functions to the encoder. CanEncode() must come before
    // have_encoder_for_format, which is null in a library that lacks it. A load failure is
    // returned as text and not thrown.
    try {
        const THeifLibrary& heif = Heif();
        if (!heif.CanEncode()) return "AVIF: libheif.so.1 is too old to write (it lacks its encoder API)";
        if (!heif.have_encoder_for_format(heif_compression_AV1))
            return "AVIF: libheif has no AV1 encoder here (install libheif-plugin-aomenc or libheif-plugin-svtenc)";
    } catch (const EFormatError& error) {
        return std::string("AVIF: ") + error.what();
    }
    return "";
}

std::vector<uint8_t> EncodeAvif(const TBitmap& bitmap, int quality, const TPictureMetadata* metadata,
                                const TEncodeWatch& watch)
{
    Enforce<EFormatError>(!bitmap.Empty(), "cannot encode an empty picture as AVIF");
    // Returning here first means that the encoder pointers used below are known not to be null.
    if (const std::string missing = AvifEncoderMissing(); !missing.empty()) throw EFormatError(missing);
    const THeifLibrary& heif = Heif();
    TAvifEncode encode;
    encode.Context = heif.context_alloc();
    if (!encode.Context) throw EFormatError("AVIF: cannot start the encoder");
    Check(heif.context_get_encoder_for_format(encode.Context, heif_compression_AV1, &encode.Encoder));
    // Out-of-range requests are limited rather than refused: 120 is encoded as 100.
    Check(heif.encoder_set_lossy_quality(encode.Encoder, std::clamp(quality, 0, 100)));
    const int width = bitmap.Width(), height = bitmap.Height();
    Check(heif.image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &encode.Image));
    Check(heif.image_add_plane(encode.Image, heif_channel_interleaved, width, height, 8));
    int stride = 0;
    uint8_t* plane = heif.image_get_plane(encode.Image, heif_channel_interleaved, &stride);
    // The stride may exceed 3 * width because of row padding, so rows are placed by stride and not
    // packed together.
    if (!plane || stride < 3 * width) throw EFormatError("AVIF: the encoder gave no picture plane");
    for (int32_t y = 0; y < height; ++y) {
        // The product is taken as ptrdiff_t: 30000 rows of 90000 bytes make 2,700,000,000, more
        // than a 32-bit int holds.
        WordsToRgbBytes(bitmap.ScanLine(y), std::size_t(width), plane + std::ptrdiff_t(y) * stride);
        // A cancel leaves by exception from here, and encode's destructor frees what was
        // allocated. The compression below is not given the watch, so it runs to its end once
        // started.
        watch.Rows(y + 1, height);
    }
    // The profile belongs to the image and must be set before that image is encoded.
    if (metadata && !metadata->Icc.empty())
        Check(heif.image_set_raw_color_profile(encode.Image, "prof", metadata->Icc.data(), metadata->Icc.size()));
    Check(heif.context_encode_image(encode.Context, encode.Image, encode.Encoder, nullptr, &encode.Handle));
    // Exif and XMP are attached to the encoded item, so they need the handle that
    // context_encode_image has just filled in, and must be added before the file is written.
    if (metadata && !metadata->Exif.empty())
        Check(heif.context_add_exif_metadata(encode.Context, encode.Handle, metadata->Exif.data(),
                                             int(metadata->Exif.size())));
    if (metadata && !metadata->Xmp.empty())
        Check(heif.context_add_XMP_metadata(encode.Context, encode.Handle, metadata->Xmp.data(),
                                            int(metadata->Xmp.size())));
    std::vector<uint8_t> bytes;
    heif_writer writer{1, AppendBytes};
    Check(heif.context_write(encode.Context, &writer, &bytes));
    return bytes;
}

}  // namespace velmora
