/*
 * Builds synthetic skin files from a seed and packs them into package bytes. Text and pictures
 * draw on the same small generator, which is passed by reference, so adding, dropping or
 * reordering a draw changes everything after it. The corpus function picks a file's kind from its
 * index, draws a word for its name and then makes the content. Pictures run a generator of their
 * own from a drawn seed, so their size does not shift the shared sequence.
 */
#include "bench/Corpus.h"

#include <algorithm>
#include <cstdio>

#include "tests/support/PackageBuilder.h"

namespace skn::bench {

namespace {

class Random {
  public:
    // Multiplying by an odd constant keeps different seeds apart modulo 2^32, and the addend keeps
    // seed 0 from starting at zero, a state that the shifts in Next() would never leave.
    explicit Random(unsigned seed) : state_(seed * 2654435761u + 0x9E3779B9u) {}
    unsigned Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // From low to high, both included.
    unsigned Between(unsigned low, unsigned high) { return low + Next() % (high - low + 1); }

  private:
    unsigned state_;
};

// Low byte first: 320 (0x0140) becomes 0x40, 0x01. Bits above the low sixteen are dropped.
void PutWord(ByteBuffer& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void Append(ByteBuffer& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

const char* const kWords[] = {"play",   "pause",  "stop",   "next",    "previous", "volume",
                              "button", "slider", "window", "colour",  "skin",     "playlist",
                              "track",  "title",  "shadow", "balance", "equaliser"};
constexpr std::size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);

ByteBuffer IniText(Random& random) {
    ByteBuffer out;
    const unsigned target = random.Between(200, 1200);
    // The size is tested between sections only, so the text may pass the target by part of a
    // section. The running number keeps section names distinct even when a word repeats.
    for (unsigned section = 0; out.size() < target; ++section) {
        Append(out, "[" + std::string(kWords[random.Next() % kWordCount]) +
                        std::to_string(section) + "]\r\n");
        const unsigned keys = random.Between(3, 9);
        for (unsigned k = 0; k < keys; ++k) {
            switch (random.Next() % 4) {
                case 0:
                    Append(out, "X=" + std::to_string(random.Between(0, 640)) +
                                    "\r\nY=" + std::to_string(random.Between(0, 480)) + "\r\n");
                    break;
                case 1:
                    Append(out, "Image=" + std::string(kWords[random.Next() % kWordCount]) + "_" +
                                    std::to_string(random.Between(0, 99)) + ".b15\r\n");
                    break;
                case 2: {
                    // "0x" and four digits take seven bytes with the terminator; the mask keeps
                    // the value to 15 bits.
                    char colour[16];
                    std::snprintf(colour, sizeof colour, "0x%04X", random.Next() & 0x7FFF);
                    Append(out, std::string("Colour=") + colour + "\r\n");
                    break;
                }
                default:
                    Append(out, "Tip=" + std::string(kWords[random.Next() % kWordCount]) + " " +
                                    kWords[random.Next() % kWordCount] + "\r\n");
            }
        }
        Append(out, "\r\n");
    }
    return out;
}

ByteBuffer OtherText(Random& random) {
    ByteBuffer out;
    const unsigned target = random.Between(200, 1500);
    unsigned column = 0;
    while (out.size() < target) {
        const std::string word = kWords[random.Next() % kWordCount];
        Append(out, word);
        column += static_cast<unsigned>(word.size()) + 1;
        // The word that crosses the limit stays on its line. With words of at most nine letters a
        // line ends at 79 characters or fewer.
        if (column > 70) {
            Append(out, "\r\n");
            column = 0;
        } else {
            out.push_back(' ');
        }
    }
    return out;
}

}  // namespace

ByteBuffer B15Picture(unsigned width, unsigned height, unsigned seed) {
    Random random(seed);
    ByteBuffer out;
    out.reserve(8 + 2 * static_cast<std::size_t>(width) * height);
    PutWord(out, width);
    PutWord(out, height);
    // Four zero bytes complete the eight-byte header that the reservation above counts.
    out.insert(out.end(), 4, 0);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            // Dithered art packs poorly; the noise gives the streams its entropy.
            const unsigned noise = random.Next();
            // The sum may pass 31 and wraps: at x = 63 of 64, 30 + 15 = 45 becomes 13. Red, green
            // and blue use separate bits of one draw.
            const unsigned red = (x * 31 / std::max(width, 1u) + (noise & 15)) & 31;
            const unsigned green = (y * 31 / std::max(height, 1u) + ((noise >> 4) & 15)) & 31;
            const unsigned blue = (noise >> 8) & 31;
            PutWord(out, red | (green << 5) | (blue << 10));
        }
    }
    return out;
}

ByteBuffer TgfPicture(unsigned width, unsigned height, unsigned seed) {
    Random random(seed);
    ByteBuffer out;
    PutWord(out, width);
    PutWord(out, height);
    for (unsigned y = 0; y < height; ++y) {
        unsigned x = 0;
        for (unsigned run = 0; x < width; ++run) {
            // Capping at what is left of the row makes the runs end exactly at the width, and 60
            // fits the count byte.
            const unsigned count = std::min(width - x, random.Between(1, 60));
            const unsigned kind = random.Next() % 8;
            // Of eight kinds five give code 0, two a code from 1 to 30 and one code 31, which has
            // no pixel words after it.
            const unsigned code = kind < 5 ? 0 : kind < 7 ? random.Between(1, 30) : 31;
            out.push_back(static_cast<std::uint8_t>(code));
            out.push_back(static_cast<std::uint8_t>(count));
            if (code != 31) {
                // Colour levels stop at 31 minus the code: code 20 leaves 0 to 11 for each
                // channel.
                const unsigned alpha = 31 - code;
                for (unsigned i = 0; i < count; ++i) {
                    const unsigned noise = random.Next();
                    const unsigned red = noise % (alpha + 1);
                    const unsigned green = (noise >> 8) % (alpha + 1);
                    const unsigned blue = (noise >> 16) % (alpha + 1);
                    PutWord(out, red | (green << 5) | (blue << 10));
                }
            }
            x += count;
        }
    }
    return out;
}

std::vector<CorpusFile> MakeCorpus(std::size_t count, unsigned seed) {
    std::vector<CorpusFile> files;
    files.reserve(count);
    Random random(seed);
    for (std::size_t i = 0; i < count; ++i) {
        // Each block of twenty holds 8 INI, 5 B15, 4 TGF and 3 TXT files in that order, so a
        // corpus of one file is a single INI text.
        const unsigned kind = static_cast<unsigned>(i % 20);
        char number[24];
        std::snprintf(number, sizeof number, "%06zu", i);
        // The index makes the name unique and the word only varies it: file 13 may be
        // "s000013_pause.TGF".
        std::string name = std::string("s") + number + "_" + kWords[random.Next() % kWordCount];
        ByteBuffer content;
        if (kind < 8) {
            name += ".INI";
            content = IniText(random);
        } else if (kind < 13) {
            name += ".B15";
            content = B15Picture(random.Between(16, 84), random.Between(16, 68), random.Next());
        } else if (kind < 17) {
            name += ".TGF";
            content = TgfPicture(random.Between(16, 84), random.Between(16, 68), random.Next());
        } else {
            name += ".TXT";
            content = OtherText(random);
        }
        files.push_back({std::move(name), std::move(content)});
    }
    return files;
}

ByteBuffer BuildPackage(const std::vector<CorpusFile>& files) {
    test::PackageBuilder builder;
    for (const CorpusFile& file : files) builder.Add(file.name, file.content);
    return builder.Build();
}

}  // namespace skn::bench
