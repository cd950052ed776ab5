#include <cstdint>
#include <span>
#include <tuple>
#include <vector>

#include "core/CodePage.h"
#include "core/PackageIo.h"
#include "document/Checker.h"

// Input: a package file. The checker must neither crash nor hang on whatever loads, and every
// finding must name an entry of the package, say something, and stand in order.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skn::SkinPackage package;
    if (!skn::LoadPackageFromBytes(std::span(data, size), "fuzz.skn", package, 256u << 20).ok()) {
        return 0;
    }
    const std::vector<skn::Finding> findings = skn::CheckPackage(package);
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const skn::Finding& f = findings[i];
        if (f.entryIndex < 0 || static_cast<std::size_t>(f.entryIndex) >= package.entries.size()) {
            __builtin_trap();
        }
        if (f.message.empty() || (f.line && *f.line < 1)) __builtin_trap();
        if (f.entryName != skn::ToCharacterView(package.entries[f.entryIndex].name)) {
            __builtin_trap();
        }
        if (i > 0) {
            const skn::Finding& e = findings[i - 1];
            if (std::tuple(f.entryIndex, f.line.value_or(0)) <
                std::tuple(e.entryIndex, e.line.value_or(0))) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
