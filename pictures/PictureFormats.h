#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/Package.h"
#include "core/Status.h"
#include "pictures/Encoders.h"
#include "pictures/Image.h"
#include "pictures/PictureSurface.h"
#include "pictures/PixelProbe.h"
#include "pictures/Tgf.h"

namespace skn {

// The player's picture formats. A switch over it names every format, so that the compiler
// points at each choice a new format needs.
enum class PictureFormat { B15, Tgf };

// One picture format: how entries of it are named, and the functions that read and write it.
struct PictureFormatInfo {
    PictureFormat format;
    // The name's extension, upper-case: ".B15".
    const char* extension;
    // The format as the tooltip and messages name it: "B15".
    const char* name;
    // Whether its pictures carry an opacity, so that their PNG keeps one.
    bool hasAlpha;
    // Whether a picture of it may have a side of 0 (its decoder refuses one otherwise).
    bool allowsEmpty;
    // Header bytes [freeFrom, freeTo) that the encoder writes as zeros and an entry may hold
    // otherwise without changing a pixel; freeFrom == freeTo for none.
    std::size_t freeFrom;
    std::size_t freeTo;
    // Sizes the surface to the picture and draws it.
    Status (*draw)(PictureSurface& surface, std::span<const std::uint8_t> bytes);
    // The picture as RGBA pixels.
    Result<Image> (*view)(std::span<const std::uint8_t> bytes);
    // What the entry stores for one pixel.
    Result<PixelProbe> (*probe)(std::span<const std::uint8_t> bytes, int x, int y);
    // An image as an entry of the format.
    Result<ByteBuffer> (*encode)(const Image& image, const EncodeOptions& options);
    // For a format of runs, how its rows' runs lie (InspectTgf); nullptr for the others.
    Result<TgfLayoutInfo> (*inspectRows)(std::span<const std::uint8_t> bytes);
};

// Every format, in the order the enum gives them.
std::span<const PictureFormatInfo> PictureFormats();

// The row of a format.
const PictureFormatInfo& FormatInfo(PictureFormat format);

// The format an entry name's extension gives (".B15" or ".TGF" in any letter case, by
// ExtensionTestValue), or nullptr for any other name. The name is its UTF-8 character view.
const PictureFormatInfo* FormatForName(const std::string& itemText);

// FormatForName of the entry's name.
const PictureFormatInfo* FormatOfEntry(const SkinEntry& entry);

// Whether the entry's name makes it a picture.
inline bool IsPicture(const SkinEntry& entry) { return FormatOfEntry(entry) != nullptr; }

}  // namespace skn
