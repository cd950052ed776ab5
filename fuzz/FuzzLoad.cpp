#include <cstdint>
#include <span>

#include "core/PackageIo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skn::SkinPackage package;
    const skn::Status status =
        skn::LoadPackageFromBytes(std::span(data, size), "fuzz.skn", package, 256u << 20);
    // A refusal must explain itself.
    if (!status.ok() && status.message().empty()) __builtin_trap();
    return 0;
}
