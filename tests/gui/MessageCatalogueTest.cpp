/*
 * Checks that a user with a Chinese locale sees Chinese text with no stray English. One test reads
 * the translation file itself and looks up each source text in it; the other provokes real
 * failures in the package, file and picture layers and examines the finished messages. Both pass
 * what they get through the same two filters, one that collects leftover English words and one
 * that looks for a Chinese character. The translations must be installed before any text is built,
 * which the shared fixture does for each test and undoes afterwards.
 */
#include <gtest/gtest.h>

#include <zlib.h>
#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/AtomicFile.h"
#include "core/Package.h"
#include "core/PackageIo.h"
#include "core/Translation.h"
#include "document/FolderManifest.h"
#include "gui/QtPrompt.h"
#include "gui/Translations.h"
#include "pictures/B15.h"
#include "pictures/ImageFileCodec.h"
#include "pictures/Loss.h"
#include "pictures/PictureSurface.h"
#include "pictures/Png.h"
#include "pictures/Tgf.h"
#include "tests/support/PackageBuilder.h"

namespace skn {
namespace {

// Names that stay as they are in a Chinese text: the program's and the libraries' names,
// formats and units, key names, and skntool with its commands; PNG chunk names below.
const std::set<QString> kKeptWords = {
    "Quillfire2", "skntool", "unpack", "zlib", "zLib", "MIT", "Windows", "UTF",   "GBK", "ASCII",
    "B15",        "TGF",     "PNG",    "BMP",  "JPEG", "GIF", "INI",     "TXT",   "RGB", "RGBA",
    "MiB",        "GiB",     "KiB",    "ID",   "CR",   "LF",  "Ctrl",    "Shift", "Alt"};

// The English words of `text` that a reader of Chinese would stumble on: what is left once
// placeholders, file names and suffixes, options, codes and the kept names are taken out. A
// word that the source holds in quotes is a literal (a field or key name) and stays too.
std::vector<std::string> EnglishWords(const QString& text, const QString& source,
                                      const std::set<QString>& alsoKept = {}) {
    // Quoted words are taken from the source, not from the translation: if the source has "Name"
    // in quotes, Name may stand in the Chinese text too. An empty source exempts nothing.
    std::set<QString> literals;
    static const QRegularExpression quoted(QStringLiteral("\"([A-Za-z]+)\""));
    for (const auto& match : quoted.globalMatch(source)) literals.insert(match.captured(1));

    // The patterns run in order on what the earlier ones left. From "%1.skn" the first takes %1,
    // and the third still matches the remaining ".skn" because the part before its dot may be
    // empty. The third also takes everything up to the next space on both sides, Chinese
    // characters included, so rest is good only for finding English.
    QString rest = text;
    for (const char* pattern : {
             R"(%[1-9])",                        // placeholders
             R"(--[a-z][a-z-]*)",                // options
             R"(\S*\.[A-Za-z0-9*]+\b\S*)",       // file names, suffixes, patterns, versions
             R"(0x[0-9A-Fa-f]+|U\+[0-9A-F]+)",   // byte values and character codes
             R"(\b[A-Za-z]{2}[A-Z][A-Za-z]\b)",  // PNG chunk names: IHDR, IDAT, tRNS
         }) {
        rest.remove(QRegularExpression(QString::fromLatin1(pattern)));
    }
    std::vector<std::string> words;
    // A word needs at least two characters, so a lone letter such as the x in "2 x 2" passes.
    // Digits may follow the first letter, which keeps B15 in one piece for the lookup in the kept
    // names.
    static const QRegularExpression word(QStringLiteral("[A-Za-z][A-Za-z0-9]+"));
    for (const auto& match : word.globalMatch(rest)) {
        const QString w = match.captured(0);
        if (!kKeptWords.contains(w) && !literals.contains(w) && !alsoKept.contains(w)) {
            words.push_back(w.toStdString());
        }
    }
    return words;
}

// The range is the main block of Chinese ideographs. Chinese punctuation such as the full stop
// U+3002 lies outside it, so a text with nothing but translated punctuation does not count.
bool HasChinese(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
    }
    return false;
}

// One text to look up. The same source may occur under several contexts with different
// translations, so a lookup needs both.
struct CatalogueMessage {
    QString context;
    QString source;
};

// Every message of the translation file, with the carriage returns that it writes as
// <byte value="xd"/> put back.
std::vector<CatalogueMessage> ReadCatalogue(const QString& path) {
    std::vector<CatalogueMessage> messages;
    QFile file(path);
    // A file that cannot be opened gives an empty list rather than an error; the caller has to
    // check the size.
    if (!file.open(QIODevice::ReadOnly)) return messages;
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == QStringLiteral("name")) {
            // The context name stands ahead of its messages in the file, so it is kept and applies
            // to each source until the next name.
            context = xml.readElementText();
        } else if (xml.name() == QStringLiteral("source")) {
            QString source;
            // The source is gathered piece by piece because it may contain byte elements, on which
            // readElementText would stop with an error by default. The atEnd test ends the loop if
            // the XML breaks off inside a source.
            while (!(xml.isEndElement() && xml.name() == QStringLiteral("source")) &&
                   !xml.atEnd()) {
                xml.readNext();
                if (xml.isCharacters()) source += xml.text();
                if (xml.isStartElement() && xml.name() == QStringLiteral("byte")) {
                    // The value is an x followed by hex digits: "xd" loses its x, and "d" read in
                    // base 16 is 13, the carriage return.
                    source += QChar(xml.attributes().value("value").mid(1).toInt(nullptr, 16));
                }
            }
            messages.push_back({context, source});
        }
    }
    return messages;
}

// Installs the translations for the system locale around each test. The locale comes from the
// environment of the process, so a run under another one fails in SetUp, and the test body is then
// skipped.
class ChineseEditor : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(QLocale::system().name().toStdString(), "zh_CN")
            << "run with LANG=zh_CN.UTF-8, as ctest does";
        ASSERT_TRUE(InstallTranslations(QLocale::system()));
    }
    // Going back to the C locale keeps Chinese texts out of later tests in the same process.
    void TearDown() override { InstallTranslations(QLocale::c()); }
};

// Each text of the catalogue, looked up as the editor and the plain layers look it up, is
// Chinese throughout: none is left in English, none keeps an English word beside Chinese.
TEST_F(ChineseEditor, ShowsEveryTextOfTheCatalogueInChinese) {
    const std::vector<CatalogueMessage> messages = ReadCatalogue(SKN_TRANSLATION_FILE);
    // Without this check an unreadable file would give no messages, and the loop below would pass
    // without testing anything.
    ASSERT_GT(messages.size(), 300u) << "cannot read " << SKN_TRANSLATION_FILE;
    for (const CatalogueMessage& m : messages) {
        const QByteArray context = m.context.toUtf8();
        const QByteArray source = m.source.toUtf8();
        // Translate and Qt's own lookup must give the same text for the same context and source.
        const QString shown = QString::fromStdString(Translate(context.data(), source.data()));
        EXPECT_EQ(shown, QCoreApplication::translate(context.data(), source.data()));
        const std::vector<std::string> left = EnglishWords(shown, m.source);
        EXPECT_TRUE(left.empty()) << m.context.toStdString() << ": \"" << source.toStdString()
                                  << "\" shows as \"" << shown.toStdString() << "\", with "
                                  << ::testing::PrintToString(left);
        // A text with words shows some Chinese; one of names and placeholders alone need not.
        if (!EnglishWords(m.source, {}).empty()) {
            // A source such as "%1: %2" has no words left after filtering and never gets here.
            // Quoted words do count in this decision, since no source is passed to exempt them.
            EXPECT_TRUE(HasChinese(shown)) << m.context.toStdString() << ": \""
                                           << source.toStdString() << "\" is not translated";
        }
    }
}

// The messages that failures build from several layers, each with its file or entry name,
// the system's own text and the figures filled in.
struct TriggeredCase {
    std::string name;
    // A function rather than a finished string, because the cases are created when the tests are
    // registered, before SetUp has installed the translations. It runs in the test body and gets
    // that test's temporary folder.
    std::function<std::string(const test::TempDir&)> message;

    friend void PrintTo(const TriggeredCase& c, std::ostream* os) { *os << c.name; }
};

class TriggeredMessage : public ChineseEditor,
                         public ::testing::WithParamInterface<TriggeredCase> {};

// The bytes are handed over in memory; a.skn is only the path given with them, and no such file is
// written here.
std::string LoadFault(const test::TempDir& dir, const ByteBuffer& bytes) {
    SkinPackage package;
    return LoadPackageFromBytes(bytes, dir.File("a.skn"), package, DefaultMemoryBudget()).message();
}

TEST_P(TriggeredMessage, IsChineseThroughout) {
    const test::TempDir dir;
    const std::string message = GetParam().message(dir);
    // The paths and the quoted names and values are the user's own words.
    static const QRegularExpression names(QStringLiteral("/[!-~]*|“[^”]*”"));
    // A path is cut from its slash through the printable ASCII characters that follow, so it ends
    // at a space or at the first Chinese character. Text in curly quotes goes together with its
    // quotes. What remains is the program's own wording.
    const QString shown = QString::fromStdString(message).remove(names);
    ASSERT_FALSE(message.empty());
    EXPECT_TRUE(HasChinese(shown)) << message;
    // No source text is given, so an English word in straight quotes counts as left over here.
    EXPECT_EQ(EnglishWords(shown, {}), std::vector<std::string>{}) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, TriggeredMessage,
    ::testing::Values(
        TriggeredCase{"MissingPackage",
                      [](const test::TempDir& dir) {
                          SkinPackage package;
                          return LoadPackage(dir.File("missing.skn"), package).message();
                      }},
        TriggeredCase{"FolderAsPackage",
                      [](const test::TempDir& dir) {
                          SkinPackage package;
                          return LoadPackage(dir.path(), package).message();
                      }},
        TriggeredCase{"EmptyFile", [](const test::TempDir& dir) { return LoadFault(dir, {}); }},
        TriggeredCase{"IdLengthBelowTwo",
                      [](const test::TempDir& dir) {
                          return LoadFault(dir, {1, 0, 0, 0});
                      }},
        TriggeredCase{"ShortHeader",
                      [](const test::TempDir& dir) {
                          return LoadFault(dir, {5, 'a', 'b'});
                      }},
        TriggeredCase{"FieldOutOfRange",
                      [](const test::TempDir& dir) {
                          // 0x80000000 is 2147483648, one more than a signed 32-bit number can
                          // hold.
                          return LoadFault(dir,
                                           test::PackageBuilder().EntryCount(0x80000000u).Build());
                      }},
        TriggeredCase{"EntryFieldCutShort",
                      [](const test::TempDir& dir) {
                          ByteBuffer bytes =
                              test::PackageBuilder().Add("a.ini", test::Bytes("text")).Build();
                          // Cuts the package to 30 bytes but never lengthens it, as resizing a
                          // shorter buffer to 30 would pad it with zeros.
                          bytes.resize(bytes.size() > 30 ? 30 : bytes.size());
                          return LoadFault(dir, bytes);
                      }},
        TriggeredCase{"DataOutsideTheFile",
                      [](const test::TempDir& dir) {
                          test::PackageBuilder builder;
                          // The offset is 1073741824, far past the end of a package whose one
                          // entry holds four bytes.
                          builder.Add("a.ini", test::Bytes("text")).Last().dataOffset = 1u << 30;
                          return LoadFault(dir, builder.Build());
                      }},
        TriggeredCase{"DamagedEntry",
                      [](const test::TempDir&) {
                          SkinEntry entry;
                          entry.name = "a.ini";
                          // The code is set by hand, so the message can be built without any
                          // damaged data.
                          entry.damageCode = -3;
                          return DamagedEntryFault(entry).message();
                      }},
        TriggeredCase{"NameRefusedForExtraction",
                      [](const test::TempDir&) { return CheckExtractName("a:b").message(); }},
        TriggeredCase{"FolderMissingForWrite",
                      [](const test::TempDir& dir) {
                          const ByteBuffer bytes{1, 2};
                          // The folder "none" is never created in the fresh temporary folder, so
                          // the write has nowhere to go.
                          return WriteFileAtomically(dir.File("none/a.skn"), bytes, {}).message();
                      }},
        TriggeredCase{"ShortB15",
                      [](const test::TempDir&) {
                          const ByteBuffer bytes{2, 0, 2, 0, 0, 0};
                          return CheckB15Size(bytes).status().message();
                      }},
        TriggeredCase{"TgfRunPastTheData",
                      [](const test::TempDir&) {
                          // 1 x 1, then a run of 200 opaque pixels whose words are missing.
                          const ByteBuffer bytes{1, 0, 1, 0, 31, 200};
                          PixelBuffer surface(Rgb{});
                          return DrawTgf(surface, bytes).message();
                      }},
        TriggeredCase{"PngWithABadStream",
                      [](const test::TempDir&) {
                          // A signature, then an IDAT chunk of garbage with a sound CRC.
                          ByteBuffer png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
                          // Appends one PNG chunk: the length of the data alone, the four-letter
                          // type, the data, and a CRC over type and data but not the length.
                          const auto chunk = [&png](const std::string& type, ByteBuffer data) {
                              const auto n = static_cast<std::uint32_t>(data.size());
                              // PNG stores numbers with the highest byte first, so the shifts run
                              // 24, 16, 8, 0: a length of 13 becomes 0, 0, 0, 13.
                              for (int shift = 24; shift >= 0; shift -= 8) {
                                  png.push_back(static_cast<std::uint8_t>(n >> shift));
                              }
                              ByteBuffer typed(type.begin(), type.end());
                              typed.insert(typed.end(), data.begin(), data.end());
                              // The CRC has to be right, or a decoder could reject the chunk for
                              // its checksum and never reach the compressed stream this case is
                              // about.
                              const auto crc = static_cast<std::uint32_t>(
                                  crc32(0, typed.data(), static_cast<uInt>(typed.size())));
                              png.insert(png.end(), typed.begin(), typed.end());
                              for (int shift = 24; shift >= 0; shift -= 8) {
                                  png.push_back(static_cast<std::uint8_t>(crc >> shift));
                              }
                          };
                          // The 13 header bytes are width 2, height 2, 8 bits a channel, colour
                          // type 2 for RGB, then the standard compression and filter methods and
                          // no interlacing.
                          chunk("IHDR", {0, 0, 0, 2, 0, 0, 0, 2, 8, 2, 0, 0, 0});
                          // A zlib stream names its method in the low four bits of its first byte,
                          // and that must be 8. The letter g is 0x67, which gives 7, so inflating
                          // fails at the start.
                          chunk("IDAT", test::Bytes("garbage!"));
                          chunk("IEND", {});
                          return DecodePng(png).status().message();
                      }},
        TriggeredCase{
            "PngOfUnknownFormat",
            [](const test::TempDir&) {
                const ImageFileCodec codec;
                // Six bytes that begin with the bitmap mark BM but end well short of the 14-byte
                // file header.
                return codec.DecodeImageAs(test::Bytes("BM...."), "bmp").status().message();
            }},
        TriggeredCase{"BadManifest",
                      [](const test::TempDir&) {
                          return ReadManifest("not a manifest\n").status().message();
                      }},
        TriggeredCase{"LossFigures",
                      [](const test::TempDir&) {
                          Loss loss;
                          loss.pixels = 100;
                          loss.pixelsChanged = 3;
                          loss.largestChannelError = 7;
                          loss.largestOpacityError = 0;
                          loss.psnr = 39.9;
                          // Not a failure but a finished description, here of 3 changed pixels in
                          // 100, held to the same rule as the error messages.
                          return DescribeLoss(loss);
                      }},
        TriggeredCase{"StartUpBoxTitle",
                      [](const test::TempDir&) {
                          return QtPrompt().BoxTitle();  // as before any window
                      }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace skn
