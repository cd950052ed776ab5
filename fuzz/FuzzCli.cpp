#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QString>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Cli.h"
#include "cli/FolderCommands.h"
#include "cli/Json.h"
#include "cli/PictureCommands.h"
#include "cli/RenderCommand.h"
#include "cli/ThumbnailCommand.h"
#include "core/PackageIo.h"
#include "core/Utf8.h"
#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzSupport.h"

// Input: one of skntool's command lines, run in process by the table that skntool's image
// tool runs, in a private folder that is the working folder for the run; then the files that
// it names. The command line: a command byte, a count byte and that many argument tokens: the
// fixture files (two packages, "-" for standard input, a list for -T, a B15, a TGF, a PNG), an
// option of the command (short, long or "--opt=value", with a value token after it when it
// takes one), "--", an entry name of the first package, a folder ("out" or "dir": empty, but
// for pack "dir" holds the first package as unpack leaves it, for unpack a file), or free text
// (entry names, patterns, IDs, option values). Free text never holds a '/' and is never "." or
// "..", and every fixture lives in the private folder, so nothing is written outside it. Then the
// fixtures, each as a two-byte length and its bytes: package a.skn, package b.skn, standard
// input, the list, the picture, the PNG. Every run must end with an exit status of 0, 1 or 2, a
// failure must say "skntool: " first on standard error, and every --json output must be one
// JSON document that Qt's parser reads; every free text quoted as JSON must read back as that
// text. `pack --watch` (which runs until a signal) and `--sync` are left out. Before each input
// the folder holds only the fixtures that its command line names. libFuzzer needs this
// target's corpus and artifact folders as absolute paths, since the working folder changes.

namespace {

using skn::fuzz::Require;

class Input {
  public:
    explicit Input(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool empty() const { return at_ >= bytes_.size(); }
    std::uint8_t Byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
    std::string Text(std::size_t length) {
        const std::size_t n = std::min(length, bytes_.size() - std::min(at_, bytes_.size()));
        std::string text(reinterpret_cast<const char*>(bytes_.data()) + at_, n);
        at_ += n;
        return text;
    }
    // A fixture: a two-byte length, then the bytes.
    std::string Section() {
        const std::size_t length = Byte() | (std::size_t{Byte()} << 8);
        return Text(length);
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

const skn::cli::CommandTable& Table() {
    static const skn::cli::CommandTable table = [] {
        skn::cli::CommandTable made = skn::cli::SkntoolCommands(true);
        made.Add(skn::cli::RenderCommand());
        made.Add(skn::cli::ConvertCommand());
        made.Add(skn::cli::ImportCommand());
        made.Add(skn::cli::ExportCommand());
        made.Add(skn::cli::ThumbnailCommand());
        made.Add(skn::cli::UnpackCommand());
        made.Add(skn::cli::PackCommand());
        return made;
    }();
    return table;
}

// The private folder, made once and entered for the run; removed at exit.
const skn::fuzz::ScratchFolder& Place() {
    static const skn::fuzz::ScratchFolder* const place = [] {
        static const skn::fuzz::ScratchFolder folder("cli");
        Require(::fchdir(folder.fd()) == 0);
        return &folder;
    }();
    return *place;
}

// Free text as an argument: no separator, so that as a path it names a file of the folder.
std::string Sanitized(std::string text) {
    for (char& c : text) {
        if (c == '/') c = '_';
    }
    if (text == "." || text == "..") text = "_";
    return text;
}

std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A JSON string literal of the text reads back as the text, where the text is UTF-8.
void CheckQuoted(const std::string& text) {
    const std::string literal = "[" + skn::cli::JsonQuoted(text) + "]";
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(literal), &error);
    Require(error.error == QJsonParseError::NoError && document.isArray());
    if (skn::IsValidUtf8(text)) {
        Require(document.array().at(0).toString() ==
                QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
}

struct Fixtures {
    std::string a, b, in, list, picture, png;
};

// One command line from the input; false when the input asks for nothing to run.
bool CommandLine(Input& in, std::vector<std::string>& args, std::vector<std::string>& texts,
                 bool& json) {
    const auto& commands = Table().commands();
    const skn::cli::Command& command = commands[in.Byte() % commands.size()];
    args.push_back(command.name);
    std::vector<const skn::cli::CommandOption*> options;
    for (const skn::cli::CommandOption& option : command.options) options.push_back(&option);
    for (const skn::cli::CommandOption& option : skn::cli::CommonOptions())
        options.push_back(&option);
    const std::size_t count = in.Byte() % 13;
    static constexpr const char* kPictures[] = {"p.B15", "p.TGF", "p.b15", "p.tgf"};
    for (std::size_t i = 0; i < count && !in.empty(); ++i) {
        const std::uint8_t token = in.Byte();
        switch (token % 12) {
            case 0:
                args.emplace_back("a.skn");
                break;
            case 1:
                args.emplace_back("b.skn");
                break;
            case 2:
                args.emplace_back("-");
                break;
            case 3: {
                std::string text = Sanitized(in.Text(in.Byte() % 40));
                texts.push_back(text);
                args.push_back(std::move(text));
                break;
            }
            case 4: {
                const skn::cli::CommandOption& option = *options[in.Byte() % options.size()];
                if (option.longName == "watch" || option.longName == "sync") break;
                if (option.longName == "json") json = true;
                const std::uint8_t form = in.Byte();
                const bool useShort =
                    option.shortName != 0 && ((form & 1) != 0 || option.longName.empty());
                std::string word =
                    useShort ? std::string("-") + option.shortName : "--" + option.longName;
                if (option.valueName.empty()) {
                    args.push_back(word);
                    break;
                }
                std::string value = Sanitized(in.Text(form >> 3));
                if ((form & 6) == 2) {
                    args.push_back(word + (useShort ? "" : "=") + value);
                } else if ((form & 6) == 4) {
                    args.push_back(word);
                    args.emplace_back((form & 8) != 0 ? "list.txt" : "out");
                } else {
                    args.push_back(word);
                    args.push_back(std::move(value));
                }
                break;
            }
            case 5:
                args.emplace_back("--");
                break;
            case 6:
                args.emplace_back(kPictures[in.Byte() % 4]);
                break;
            case 7:
                args.emplace_back("list.txt");
                break;
            case 8:
                args.emplace_back("@entry" + std::to_string(in.Byte() % 8));
                break;
            case 9:
                args.emplace_back((token & 16) != 0 ? "dir" : "out");
                break;
            case 10:
                args.emplace_back((token & 16) != 0 ? "out.png" : "c.skn");
                break;
            default:
                args.emplace_back("image.png");
                break;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skn::fuzz::UseOneThread();
    Place();
    Input in(std::span(data, size));
    std::vector<std::string> line;
    std::vector<std::string> texts;
    bool json = false;
    CommandLine(in, line, texts, json);
    Fixtures files;
    files.a = in.Section();
    files.b = in.Section();
    files.in = in.Section();
    files.list = in.Section();
    files.picture = in.Section();
    files.png = in.Section();
    for (const std::string& text : texts) CheckQuoted(text);
    // Only the fixtures that the command line names are checked and written: each file costs.
    const auto named = [&](std::string_view name) {
        for (const std::string& arg : line) {
            if (arg == name || (name == "p" && arg.starts_with("p.")) ||
                (name == "a.skn" && arg.starts_with("@entry"))) {
                return true;
            }
        }
        return false;
    };
    // "dir" is the first package as unpack leaves it where the line packs, a folder that holds
    // a file where it unpacks (which it may do only with --force), an empty folder elsewhere.
    const bool unpacked = named("dir") && line[0] == "pack";
    const bool taken = named("dir") && line[0] == "unpack";
    const bool a = named("a.skn") || unpacked, b = named("b.skn"), picture = named("p");
    const bool stdin = named("-");
    if ((a && !skn::fuzz::PackageWithinFuzzMemory(Bytes(files.a))) ||
        (b && !skn::fuzz::PackageWithinFuzzMemory(Bytes(files.b))) ||
        (stdin && !skn::fuzz::PackageWithinFuzzMemory(Bytes(files.in))) ||
        (picture && !skn::fuzz::PictureWithinFuzzMemory(Bytes(files.picture)))) {
        return 0;
    }
    // The list names files of the folder only, and no endless device.
    for (char& c : files.list) {
        if (c == '/') c = '_';
    }
    // The folder as fresh: the named fixtures and nothing else, whatever the input before
    // left; a fixture that is still there is written over.
    static constexpr const char* kFixtures[] = {"a.skn", "b.skn", "list.txt", "p.B15",
                                                "p.TGF", "p.b15", "p.tgf",    "image.png"};
    const std::string* const contents[] = {&files.a,       &files.b,       &files.list,
                                           &files.picture, &files.picture, &files.picture,
                                           &files.picture, &files.png};
    bool wanted[std::size(kFixtures)];
    for (std::size_t i = 0; i < std::size(kFixtures); ++i) wanted[i] = named(kFixtures[i]);
    wanted[0] = a;
    const bool out = named("out"), dir = named("dir");
    skn::fuzz::ClearFolder(Place().fd(), [&](std::string_view name, bool folder) {
        if (folder) return (out && name == "out") || (dir && name == "dir");
        for (std::size_t i = 0; i < std::size(kFixtures); ++i) {
            if (wanted[i] && name == kFixtures[i]) return true;
        }
        return false;
    });
    for (std::size_t i = 0; i < std::size(kFixtures); ++i) {
        if (wanted[i]) skn::fuzz::PutFile(Place().fd(), kFixtures[i], *contents[i]);
    }
    if (out) Require(::mkdir("out", 0700) == 0 || errno == EEXIST);
    if (dir) Require(::mkdir("dir", 0700) == 0 || errno == EEXIST);
    if (taken) {
        const int inside = ::openat(Place().fd(), "dir", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        Require(inside >= 0);
        skn::fuzz::PutFile(inside, "skin.ini", "[Skin]\r\n");
        ::close(inside);
    }
    // One command line an input, as a line costs as much as the rest of the run; what a line
    // left for the next is a fixture instead: the folder that unpack made, for pack above all.
    if (unpacked) {
        std::istringstream none;
        std::ostringstream ignored;
        (void)skn::cli::Run(Table(), {"unpack", "--force", "a.skn", "dir"}, none, ignored, ignored);
    }

    // Entry names of the first package, for the "@entryN" tokens.
    skn::SkinPackage first;
    const bool loaded =
        skn::LoadPackageDirectoryFromBytes(Bytes(files.a), "a.skn", first, false).ok();
    for (std::string& arg : line) {
        if (!arg.starts_with("@entry") || arg.size() != 7) continue;
        const std::size_t index = static_cast<std::size_t>(arg[6] - '0');
        arg = loaded && index < first.entries.size() ? first.entries[index].name : "x.ini";
        arg = Sanitized(arg);
    }
    std::istringstream input(files.in);
    std::ostringstream output;
    std::ostringstream err;
    const int status = skn::cli::Run(Table(), line, input, output, err);
    if (std::getenv("SKN_FUZZ_SHOW") != nullptr) {
        for (const std::string& arg : line) std::fprintf(stderr, "[%s] ", arg.c_str());
        std::fprintf(stderr, "-> %d\n%s%s\n", status, output.str().c_str(), err.str().c_str());
    }
    Require(status == 0 || status == 1 || status == 2);
    // A failure says why (diff and check exit 1 for what they found, on standard output).
    // Standard error may hold more than failures: -v names each file there when the entries
    // themselves go to standard output (extract -p).
    if (status == 2) Require(err.str().starts_with("skntool: "));
    if (status == 1 && !err.str().empty()) {
        Require(err.str().find("skntool: ") != std::string::npos);
    }
    // Help asked for beside --json prints the usage instead.
    if (json && !output.str().empty() && !output.str().starts_with("usage:")) {
        QJsonParseError error{};
        QJsonDocument::fromJson(QByteArray::fromStdString(output.str()), &error);
        Require(error.error == QJsonParseError::NoError);
    }
    return 0;
}
