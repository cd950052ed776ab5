/*
 * Loads a package's directory and reports its ID, its sizes and its damaged entries, as one JSON
 * object or as lines of text. Info gathers everything before it writes, so a package that cannot
 * be loaded leaves `out` untouched. Both forms draw on the same package, layout and list of
 * damaged entries.
 */
#include "cli/InfoCommand.h"

#include <optional>
#include <string>

#include "cli/CommandHelpers.h"
#include "cli/Json.h"
#include "cli/TextForms.h"
#include "core/CodePage.h"
#include "core/Package.h"
#include "core/PackageIo.h"
#include "core/Paths.h"

namespace skn::cli {

namespace {

ExitStatus Info(const InfoOptions& options, std::ostream& out, std::ostream& err) {
    const std::string& path = options.operands[0];
    SkinPackage package;
    PackageLayout layout;
    // Stays empty when loading supplies no size; JSON then shows null and the text form "unknown".
    std::optional<std::uint64_t> fileSize;
    if (!LoadInputDirectory(options, path, package, true, err, &fileSize, &layout)) {
        return kExitFailure;
    }
    // Holds indexes from 0, used as they are to look entries up; both forms print them plus one,
    // so the first entry shows as 1.
    const std::vector<std::int32_t> damaged = DamagedEntries(package);

    if (options.json) {
        JsonWriter json(out);
        json.BeginObject();
        WriteText(json, "id", "idBytes", package.id);
        json.Key("entryCount");
        json.Number(layout.entryCount);
        json.Key("directorySize");
        json.Number(layout.directorySize);
        json.Key("fileSize");
        // The key is written either way, so a reader of the JSON can count on it being present.
        if (fileSize) {
            json.Number(static_cast<std::int64_t>(*fileSize));
        } else {
            json.Null();
        }
        json.Key("damagedEntries");
        json.BeginArray();
        for (const std::int32_t index : damaged) {
            const SkinEntry& entry = package.entries[static_cast<std::size_t>(index)];
            json.BeginObject();
            json.Key("index");
            json.Number(index + 1);
            WriteText(json, "name", "nameBytes", entry.name);
            json.Key("zlibError");
            json.Number(entry.damageCode);
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
        // The compact JSON layout writes no blanks, so the line's end has to be added here.
        out << "\n";
        return kExitSuccess;
    }

    // The ID and the names come from the package and may hold control characters; escaping keeps
    // each on its own line and the tabs between fields unambiguous.
    out << "ID: " << EscapedForLine(ToCharacterView(package.id)) << "\n";
    out << "entries: " << layout.entryCount << "\n";
    out << "directory size: " << layout.directorySize << "\n";
    out << "file size: " << (fileSize ? std::to_string(*fileSize) : std::string("unknown")) << "\n";
    out << "damaged entries: " << damaged.size() << "\n";
    for (const std::int32_t index : damaged) {
        const SkinEntry& entry = package.entries[static_cast<std::size_t>(index)];
        out << "  " << (index + 1) << "\t" << EscapedForLine(ToCharacterView(entry.name))
            << "\t(zlib error " << entry.damageCode << ")\n";
    }
    return kExitSuccess;
}

}  // namespace

// Exactly one operand is required, which is why Info can read operands[0] without checking.
Command InfoCommand() {
    return Define<InfoOptions>(
        {.name = "info",
         .options = {JsonOption(&InfoOptions::json)},
         .operands = "PACKAGE",
         .leastOperands = 1,
         .mostOperands = 1,
         .summary = "ID, entry count, directory size, file size, damaged entries",
         .run = Info});
}

}  // namespace skn::cli
