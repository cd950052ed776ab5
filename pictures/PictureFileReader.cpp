/*
 * Collects a picture's bytes under a budget that starts at the four header bytes and grows once
 * the size they give is accepted. Finish decodes what was kept, or returns the failure that Add
 * stored.
 */
#include "pictures/PictureFileReader.h"

#include <algorithm>
#include <new>

#include "core/Translation.h"
#include "pictures/PictureSize.h"

namespace skn {

namespace {

// Runs of count 0 take bytes and cover no pixel; a real file has few.
constexpr std::size_t kTgfSlack = std::size_t{1} << 20;

}  // namespace

Status PictureFileReader::Add(std::span<const std::uint8_t> bytes) {
    if (!failure_) return failure_;
    // The budget can grow inside the loop, so one piece may hold header and pixels: 100 bytes of a
    // 2 x 3 B15 give 4, then 16 up to the new budget of 20, and the other 80 are dropped.
    while (!bytes.empty() && kept_.size() < budget_) {
        const std::size_t take = std::min(bytes.size(), budget_ - kept_.size());
        try {
            kept_.insert(kept_.end(), bytes.begin(), bytes.begin() + take);
        } catch (const std::bad_alloc&) {
            failure_ = {ErrorCode::OutOfMemory,
                        Translate("Pictures", "not enough memory to read the picture")};
            return failure_;
        }
        bytes = bytes.subspan(take);
        // A budget of 4 marks the header as not yet handled; both formulas below give at least 8,
        // so this runs once.
        if (budget_ == 4 && kept_.size() == 4) {
            size_ = ReadPictureSize(kept_).value();
            if (Status fits = CheckDrawingSize(size_); !fits) {
                failure_ = std::move(fits);
                return failure_;
            }
            const std::size_t pixels =
                static_cast<std::size_t>(size_.width) * static_cast<std::size_t>(size_.height);
            budget_ =
                format_.format == PictureFormat::B15 ? 8 + 2 * pixels : 4 + 4 * pixels + kTgfSlack;
        }
    }
    return Status::Success();
}

Result<Image> PictureFileReader::Finish() const {
    if (!failure_) return failure_;
    return format_.view(kept_);
}

}  // namespace skn
