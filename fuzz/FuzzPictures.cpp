#include <cstdint>
#include <span>

#include "pictures/B15.h"
#include "pictures/PictureSurface.h"
#include "pictures/Tgf.h"

// Input: one selector byte (even: B15, odd: TGF), then the picture's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> picture(data + 1, size - 1);
    // Keeps huge but well-formed headers from spending the run on allocation alone.
    skn::PixelBuffer surface({240, 240, 240}, std::size_t{4096} * 4096);
    const skn::Status status =
        (data[0] & 1) ? skn::DrawTGF(surface, picture) : skn::DrawB15(surface, picture);
    if (!status.ok() && status.message().empty()) __builtin_trap();
    return 0;
}
