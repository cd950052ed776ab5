#include "document/Checker.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <span>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "core/CodePage.h"
#include "core/PackageIo.h"
#include "core/Parallel.h"
#include "core/Translation.h"
#include "core/Utf8.h"
#include "document/EntryView.h"
#include "pictures/PictureFormats.h"
#include "pictures/PictureSize.h"
#include "pictures/PictureSurface.h"

namespace skn {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
constexpr std::size_t kMaxSuggestionDistance = 2;
// The edit distance cells that the suggestions of one check may cost, some hundredths of a
// second: far beyond what a real skin needs, and a bound on what a crafted one can take.
constexpr std::size_t kSuggestionCells = std::size_t{1} << 24;

// Where a finding stands among an entry's findings of the same line.
enum class Rule {
    Name,
    UnmappedName,
    Damaged,
    EmptyPicture,
    Decoder,
    Overflow,
    Encoding,
    Reference,
    Unused
};

struct Ranked {
    Rule rule;
    Finding finding;
};

// Decoding needs no pixels kept: a picture is judged by whether its decoder accepts it, and a
// large picture must not cost its surface's memory.
class DiscardingSurface final : public PictureSurface {
  public:
    Status SetSize(int width, int height) override {
        if (width < 0 || height < 0)
            return {ErrorCode::BadPicture, Translate("Checker", "a negative picture size")};
        return Status::Success();
    }
    void Clear() override {}
    void SetPixel(int, int, Rgb) override {}
    Rgb ReadPixel(int, int) const override { return {}; }
    std::optional<Rgb> ClearColour() const override { return Rgb{}; }
};

// One unsigned test a character: names and texts are folded and decoded for every check.
bool IsAsciiUpper(std::uint32_t code) { return code - 'A' < 26u; }

std::string FoldCase(std::string text) {
    for (char& c : text) {
        if (IsAsciiUpper(static_cast<unsigned char>(c))) c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// A name's characters with ASCII letters folded, as the bytes of their codes: a key that
// hashes and compares as plain bytes.
std::string FoldedCodes(const std::string& name) {
    std::vector<std::uint32_t> codes = CharacterCodes(name);
    for (std::uint32_t& code : codes) {
        if (IsAsciiUpper(code)) code += 'a' - 'A';
    }
    return std::string(reinterpret_cast<const char*>(codes.data()),
                       codes.size() * sizeof(std::uint32_t));
}

// The code points of UTF-8 text; a byte that starts no well-formed character stands for
// itself. Decoded into room made at once and copied out whole: a code at a time costs a test
// each.
std::u32string CodePoints(const std::string& utf8) {
    std::vector<char32_t> out(utf8.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        for (const std::size_t ascii = FirstNonAscii(utf8, i); i < ascii; ++i) {
            out[n++] = static_cast<unsigned char>(utf8[i]);
        }
        if (i == utf8.size()) break;
        const auto byte = static_cast<unsigned char>(utf8[i]);
        const Utf8Character character = DecodeUtf8(utf8, i);
        if (character.length == 0) {
            out[n++] = byte;
            ++i;
        } else {
            out[n++] = character.code;
            i += character.length;
        }
    }
    return std::u32string(out.data(), n);
}

// Levenshtein distance when it is at most `limit` (at most kMaxSuggestionDistance), otherwise
// limit + 1. Only the cells within `limit` of the diagonal can hold such a distance, so a row
// is those 2 x limit + 1 cells and the work grows with the shorter name alone. `cells` grows
// by the cells computed.
std::size_t BoundedEditDistance(std::u32string_view a, std::u32string_view b, std::size_t limit,
                                std::size_t& cells) {
    constexpr std::size_t kWidth = 2 * kMaxSuggestionDistance + 1;
    const std::size_t beyond = limit + 1;
    const std::size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    if (gap > limit) return beyond;
    const std::size_t width = 2 * limit + 1;
    const auto k = static_cast<std::ptrdiff_t>(limit);
    const auto n = static_cast<std::ptrdiff_t>(b.size());
    // Band cell d of row i is column j = i + d - limit.
    std::array<std::size_t, kWidth> previous{};
    std::array<std::size_t, kWidth> current{};
    for (std::size_t d = 0; d < width; ++d) {
        const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(d) - k;
        previous[d] = j >= 0 && j <= n ? std::min(static_cast<std::size_t>(j), beyond) : beyond;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t best = beyond;
        for (std::size_t d = 0; d < width; ++d) {
            const std::ptrdiff_t j =
                static_cast<std::ptrdiff_t>(i) + static_cast<std::ptrdiff_t>(d) - k;
            std::size_t value = beyond;
            if (j == 0) {
                value = std::min(i, beyond);
            } else if (j > 0 && j <= n) {
                value = previous[d] + (a[i - 1] == b[static_cast<std::size_t>(j) - 1] ? 0 : 1);
                if (d + 1 < width) value = std::min(value, previous[d + 1] + 1);
                if (d > 0) value = std::min(value, current[d - 1] + 1);
                value = std::min(value, beyond);
            }
            current[d] = value;
            best = std::min(best, value);
        }
        cells += width;
        if (best >= beyond) return beyond;
        std::swap(previous, current);
    }
    return previous[b.size() + limit - a.size()];
}

bool IsReferenceExtension(const std::string& testValue) {
    return testValue == ".B15" || testValue == ".TGF" || testValue == ".INI" ||
           testValue == ".TXT" || testValue == ".BMP" || testValue == ".PNG";
}

bool IsPictureExtension(const std::string& testValue) {
    return testValue == ".B15" || testValue == ".TGF" || testValue == ".BMP" || testValue == ".PNG";
}

// The value of a line as a reference candidate: after the first '=', trimmed, unquoted.
std::string LineValue(std::string_view line) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return {};
    std::string_view value = line.substr(equals + 1);
    constexpr std::string_view kBlanks = " \t\r\v\f";
    const std::size_t first = value.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    value = value.substr(first, value.find_last_not_of(kBlanks) - first + 1);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

// The bytes that EntryText turns into the viewer's text.
std::string ViewerTextBytes(const SkinEntry& entry) {
    if (entry.size <= 1) return {};
    const std::size_t length =
        std::min(static_cast<std::size_t>(entry.size) - 1, entry.data.size());
    const char* begin = reinterpret_cast<const char*>(entry.data.data());
    const void* zero = length == 0 ? nullptr : std::memchr(begin, 0, length);
    return std::string(begin, zero ? static_cast<const char*>(zero) : begin + length);
}

class Checker {
  public:
    explicit Checker(const SkinPackage& package, const EntryReader* reader = nullptr)
        : package_(package), reader_(reader) {
        const std::size_t n = package.entries.size();
        views_.reserve(n);
        kinds_.reserve(n);
        formats_.reserve(n);
        pictureNamed_.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            views_.push_back(ToCharacterView(package.entries[i].name));
            kinds_.push_back(ViewerFor(views_[i]));
            formats_.push_back(FormatForName(views_[i]));
            pictureNamed_.push_back(IsPictureExtension(ExtensionTestValue(views_[i])));
            std::string folded = FoldCase(views_[i]);
            foldedViews_.push_back(CodePoints(folded));
            byView_.try_emplace(views_[i], Index(i));
            // Only the first of names alike ignoring case can be suggested.
            if (byFoldedView_.try_emplace(std::move(folded), Index(i)).second) {
                const std::size_t length = foldedViews_[i].size();
                if (byLength_.size() <= length) byLength_.resize(length + 1);
                byLength_[length].push_back(Index(i));
            }
        }
    }

    // Gives each finding to `emit` in the order of CheckPackage, an entry at a time: the
    // findings of an entry without a line first, then those of its text line by line, as the
    // text is read, so that memory follows one entry's few, not a long text's many.
    // False when `step` stopped it.
    bool Run(const std::function<void(Finding&&)>& emit,
             const std::function<bool(std::size_t)>& step) {
        Status failure;
        return Run(emit, step, failure);
    }

    // Run, with the failure of a reader that could not give an entry in `failure`.
    bool Run(const std::function<void(Finding&&)>& emit,
             const std::function<bool(std::size_t)>& step, Status& failure) {
        const std::size_t count = package_.entries.size();
        // Whether a picture is referenced depends on every text, earlier and later ones.
        const auto isText = [&](std::size_t i) {
            return kinds_[i] == ViewerKind::Text && !package_.entries[i].damaged();
        };
        if (!Walk(
                0, step, isText,
                [&](std::size_t i, const SkinEntry& entry) {
                    if (!entry.damaged()) CheckReferences(i, entry, nullptr);
                },
                failure)) {
            return false;
        }
        std::unordered_map<std::string, std::int32_t> byName;
        std::unordered_map<std::string, std::int32_t> byFoldedName;
        return Walk(
            count, step, [](std::size_t) { return true; },
            [&](std::size_t i, const SkinEntry& entry) {
                const auto same = byName.try_emplace(entry.name, Index(i));
                const auto alike = byFoldedName.try_emplace(FoldedCodes(entry.name), Index(i));
                if (!same.second) {
                    Add(Severity::Error, Rule::Name, i,
                        FillIn(Translate("Checker", "same name as entry %1"),
                               {EntryNumber(same.first->second)}));
                } else if (!alike.second) {
                    const std::int32_t other = alike.first->second;
                    Add(Severity::Warning, Rule::Name, i,
                        FillIn(Translate("Checker",
                                         "name differs only in letter case from entry %1 \"%2\""),
                               {EntryNumber(other), views_[static_cast<std::size_t>(other)]}));
                }
                if (views_[i].find(kReplacementCharacter) != std::string::npos) {
                    Add(Severity::Warning, Rule::UnmappedName, i,
                        Translate("Checker",
                                  "name holds characters that the code page does not "
                                  "map (shown as U+FFFD)"));
                }
                if (entry.damaged()) {
                    Add(Severity::Error, Rule::Damaged, i, DamageCause(entry));
                } else {
                    CheckContents(i, entry);
                }
                if (pictureNamed_[i] && !referenced_.contains(FoldCase(views_[i]))) {
                    Add(Severity::Warning, Rule::Unused, i,
                        Translate("Checker", "not referenced by any text"));
                }
                // Only references carry a line, so the rest of the entry's findings come first.
                std::stable_sort(found_.begin(), found_.end(),
                                 [](const Ranked& a, const Ranked& b) { return a.rule < b.rule; });
                for (Ranked& ranked : found_) emit(std::move(ranked.finding));
                found_.clear();
                if (kinds_[i] == ViewerKind::Text && !entry.damaged()) {
                    CheckReferences(i, entry, &emit);
                }
            },
            failure);
    }

  private:
    // Entries unpacked side by side while the checks, which share the checker's state, run
    // one at a time: a batch of at most one per thread and kBatchBytes (or one entry), so that
    // memory follows the thread count times the largest entry.
    static constexpr std::uint64_t kBatchBytes = std::uint64_t{32} << 20;

    // Tells `step` of every entry from the first (as step base + i) and gives `visit` each one
    // that `wanted` takes, in order; false when step stopped it or the reader failed.
    bool Walk(std::size_t base, const std::function<bool(std::size_t)>& step,
              const std::function<bool(std::size_t)>& wanted,
              const std::function<void(std::size_t, const SkinEntry&)>& visit, Status& failure) {
        const std::size_t count = package_.entries.size();
        if (!reader_) {
            for (std::size_t i = 0; i < count; ++i) {
                if (step && !step(base + i)) return false;
                if (wanted(i)) visit(i, package_.entries[i]);
            }
            return true;
        }
        const std::size_t most = std::max<std::size_t>(1, WorkerCount());
        std::vector<std::size_t> batch;
        std::vector<Status> read;
        for (std::size_t from = 0; from < count;) {
            batch.clear();
            std::uint64_t bytes = 0;
            std::size_t to = from;
            for (; to < count && batch.size() < most; ++to) {
                if (!wanted(to)) continue;
                const std::uint64_t need = EntryCapacity(reader_->layout().directory[to]);
                if (!batch.empty() && bytes + need > kBatchBytes) break;
                batch.push_back(to);
                bytes += need;
            }
            if (scratch_.size() < batch.size()) scratch_.resize(batch.size());
            read.assign(batch.size(), Status{});
            ParallelFor(
                batch.size(),
                [&](std::size_t k) {
                    SkinEntry& entry = scratch_[k];
                    const SkinEntry& listed = package_.entries[batch[k]];
                    entry.name = listed.name;
                    entry.size = listed.size;
                    read[k] = reader_->Unpack(
                        batch[k], [&](std::int32_t code, std::span<const std::uint8_t> data,
                                      std::span<const std::uint8_t>) {
                            entry.damageCode = code;
                            entry.data.assign(data.begin(), data.end());
                            return Status{};
                        });
                },
                static_cast<std::size_t>(ThreadsForBytes(bytes)));
            std::size_t k = 0;
            for (std::size_t i = from; i < to; ++i) {
                if (step && !step(base + i)) return false;
                if (k >= batch.size() || batch[k] != i) continue;
                if (!read[k]) {
                    failure = read[k];
                    return false;
                }
                visit(i, scratch_[k++]);
            }
            from = to;
        }
        return true;
    }

    static std::int32_t Index(std::size_t i) { return static_cast<std::int32_t>(i); }
    static std::string EntryNumber(std::int32_t index) { return std::to_string(index + 1); }

    void Emit(const std::function<void(Finding&&)>& emit, Severity severity, std::size_t entry,
              std::string message, int line, std::optional<std::string> suggestion) {
        emit({severity, Index(entry), views_[entry], line, std::move(message),
              std::move(suggestion)});
    }

    void Add(Severity severity, Rule rule, std::size_t entry, std::string message,
             std::optional<int> line = std::nullopt,
             std::optional<std::string> suggestion = std::nullopt) {
        found_.push_back({rule,
                          {severity, Index(entry), views_[entry], line, std::move(message),
                           std::move(suggestion)}});
    }

    // Reads the references of a text, marking the entries they name; with `emit`, also gives
    // it the findings of its lines, one by one.
    void CheckReferences(std::size_t entry, const SkinEntry& source,
                         const std::function<void(Finding&&)>* emit) {
        const std::string text = EntryText(source);
        const std::string_view all(text);
        int lineNumber = 0;
        for (std::size_t start = 0; start <= all.size();) {
            std::size_t end = all.find('\n', start);
            if (end == std::string_view::npos) end = all.size();
            std::string_view line = all.substr(start, end - start);
            if (line.ends_with('\r') && end < all.size()) line.remove_suffix(1);
            ++lineNumber;
            start = end + 1;
            const std::string value = LineValue(line);
            if (!IsReferenceExtension(ExtensionTestValue(value))) continue;
            if (byView_.contains(value)) {
                referenced_.insert(FoldCase(value));
                continue;
            }
            const std::string folded = FoldCase(value);
            if (const auto alike = byFoldedView_.find(folded); alike != byFoldedView_.end()) {
                referenced_.insert(folded);
                if (!emit) continue;
                Emit(*emit, Severity::Warning, entry,
                     FillIn(Translate("Checker",
                                      "\"%1\" matches an entry only when letter case is ignored"),
                            {value}),
                     lineNumber, views_[static_cast<std::size_t>(alike->second)]);
                continue;
            }
            if (!emit) continue;
            std::optional<std::string> suggestion;
            if (const std::int32_t nearest = Nearest(folded); nearest >= 0) {
                suggestion = views_[static_cast<std::size_t>(nearest)];
            }
            Emit(*emit, Severity::Error, entry,
                 FillIn(Translate("Checker", "no entry named \"%1\""), {value}), lineNumber,
                 std::move(suggestion));
        }
    }

    // The first entry of the smallest edit distance within the limit from a folded value,
    // or -1. Texts tend to repeat a missing name, so each value is measured once; only names
    // whose length is within the limit can be near, and the work of all searches together
    // stops at kSuggestionCells, so that a crafted package cannot make the check quadratic.
    std::int32_t Nearest(const std::string& folded) {
        if (const auto known = nearest_.find(folded); known != nearest_.end()) return known->second;
        const std::u32string wanted = CodePoints(folded);
        std::int32_t best = -1;
        std::size_t bestDistance = kMaxSuggestionDistance + 1;
        const std::size_t shortest =
            wanted.size() > kMaxSuggestionDistance ? wanted.size() - kMaxSuggestionDistance : 0;
        const std::size_t longest =
            std::min(wanted.size() + kMaxSuggestionDistance + 1, byLength_.size());
        for (std::size_t length = shortest; length < longest; ++length) {
            for (const std::int32_t index : byLength_[length]) {
                if (cellsSpent_ >= kSuggestionCells) break;
                // A later entry must be strictly nearer to win.
                const std::size_t limit = index < best ? bestDistance : bestDistance - 1;
                if (limit == 0) break;
                const std::size_t distance = BoundedEditDistance(
                    wanted, foldedViews_[static_cast<std::size_t>(index)], limit, cellsSpent_);
                if (distance <= limit) {
                    bestDistance = distance;
                    best = index;
                }
            }
        }
        nearest_.emplace(folded, best);
        return best;
    }

    // A warning when a picture's rows of runs overflow into the next.
    void CheckRowLayout(std::size_t i, std::span<const std::uint8_t> bytes,
                        const PictureFormatInfo& format) {
        const Result<TgfLayoutInfo> layout = format.inspectRows(bytes);
        if (!layout || layout.value().overflowingRows == 0) return;
        const TgfLayoutInfo& info = layout.value();
        const std::string row = std::to_string(info.firstOverflowingRow);
        const std::string pixels = std::to_string(info.firstOverflowPixels);
        const std::string width = std::to_string(info.width);
        const std::string message =
            info.overflowingRows > 1
                ? FillIn(Translate("Checker",
                                   "row %1's runs cover %2 pixels, more than the "
                                   "width of %3 (%4 rows overflow)"),
                         {row, pixels, width, std::to_string(info.overflowingRows)})
                : FillIn(Translate("Checker",
                                   "row %1's runs cover %2 pixels, more than the width of %3"),
                         {row, pixels, width});
        Add(Severity::Warning, Rule::Overflow, i, std::move(message));
    }

    void CheckContents(std::size_t i, const SkinEntry& entry) {
        const std::span<const std::uint8_t> bytes(entry.data);
        if (const PictureFormatInfo* format = formats_[i]) {
            bool empty = false;
            if (const Result<PictureSize> size = ReadPictureSize(bytes); size) {
                empty = size.value().width == 0 || size.value().height == 0;
                if (empty) {
                    Add(Severity::Warning, Rule::EmptyPicture, i,
                        FillIn(
                            Translate("Checker", "the picture is %1 pixels, so it shows nothing"),
                            {SizeText(size.value())}));
                }
            }
            // A decoder that refuses an empty picture would repeat what the warning said.
            if (empty && !format->allowsEmpty) return;
            DiscardingSurface surface;
            const Status decoded = format->draw(surface, bytes);
            if (!decoded) {
                Add(Severity::Error, Rule::Decoder, i,
                    FillIn(Translate("Checker", "the picture does not decode: %1"),
                           {decoded.message()}));
                return;
            }
            if (format->inspectRows) CheckRowLayout(i, bytes, *format);
            return;
        }
        if (kinds_[i] == ViewerKind::Text) {
            const std::string raw = ViewerTextBytes(entry);
            if (!IsValidUtf8(raw) &&
                ToCharacterView(raw).find(kReplacementCharacter) != std::string::npos) {
                Add(Severity::Warning, Rule::Encoding, i,
                    Translate("Checker",
                              "the text is neither valid UTF-8 nor valid in the code page"));
            }
        }
    }

    const SkinPackage& package_;
    const EntryReader* reader_;
    // The entries of one batch from the reader, their buffers reused from batch to batch.
    std::vector<SkinEntry> scratch_;
    std::vector<std::string> views_;
    // Per entry, what its name's character view says: its viewer, picture format, and
    // whether it is named like a picture that a text may reference.
    std::vector<ViewerKind> kinds_;
    std::vector<const PictureFormatInfo*> formats_;
    std::vector<bool> pictureNamed_;
    std::vector<std::u32string> foldedViews_;
    std::unordered_map<std::string, std::int32_t> byView_;
    std::unordered_map<std::string, std::int32_t> byFoldedView_;
    std::unordered_set<std::string> referenced_;
    std::unordered_map<std::string, std::int32_t> nearest_;
    // Entry indexes of the names in byFoldedView_, ascending, by length in characters.
    std::vector<std::vector<std::int32_t>> byLength_;
    std::size_t cellsSpent_ = 0;
    std::vector<Ranked> found_;
};

}  // namespace

const char* SeverityName(Severity severity) {
    return severity == Severity::Error ? "error" : "warning";
}

std::vector<Finding> CheckPackage(const SkinPackage& package) {
    std::vector<Finding> findings;
    Checker(package).Run([&](Finding&& finding) { findings.push_back(std::move(finding)); }, {});
    return findings;
}

bool CheckPackage(const SkinPackage& package, const std::function<void(Finding&&)>& each,
                  const std::function<bool(std::size_t)>& step) {
    return Checker(package).Run(each, step);
}

Status CheckPackage(const SkinPackage& package, const EntryReader& reader,
                    const std::function<void(Finding&&)>& each) {
    Status failure;
    Checker(package, &reader).Run(each, {}, failure);
    return failure;
}

}  // namespace skn
