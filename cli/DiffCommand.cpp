#include "cli/DiffCommand.h"

#include <vector>

#include "cli/CommandHelpers.h"
#include "cli/TextForms.h"
#include "core/CodePage.h"
#include "core/PackageIo.h"
#include "document/PackageDiff.h"

namespace skn::cli {

namespace {

std::string Shown(const std::string& bytes) { return EscapedForLine(ToCharacterView(bytes)); }

std::string SizeText(std::uint64_t size, bool damaged) {
    return std::to_string(size) + (damaged ? " (damaged)" : "");
}

}  // namespace

int DiffPackageFiles(const std::string& first, const std::string& second, std::ostream& out,
                     std::ostream& err, std::istream* in) {
    SkinPackage packages[2];
    const std::string* paths[2] = {&first, &second};
    if (first == "-" && second == "-") {
        ReportFailure(err, "standard input",
                      {ErrorCode::NotFound, "can be only one of the two packages"});
        return kExitTrouble;
    }
    for (int i = 0; i < 2; ++i) {
        if (*paths[i] == "-" && in != nullptr) {
            Options input;
            input.in = in;
            if (!LoadInputPackage(input, "-", packages[i], err)) return kExitTrouble;
            continue;
        }
        if (const Status loaded = LoadPackage(*paths[i], packages[i]); !loaded) {
            ReportFailure(err, *paths[i], loaded);
            return kExitTrouble;
        }
    }
    const std::vector<PackageDifference> differences = DiffPackages(packages[0], packages[1]);
    for (const PackageDifference& d : differences) {
        switch (d.kind) {
            case PackageDifference::Kind::Id:
                out << "id: " << Quoted(Shown(d.name)) << " / " << Quoted(Shown(d.otherName))
                    << "\n";
                break;
            case PackageDifference::Kind::OnlyInFirst:
                out << "only in " << first << ": " << Shown(d.name) << "\n";
                break;
            case PackageDifference::Kind::OnlyInSecond:
                out << "only in " << second << ": " << Shown(d.name) << "\n";
                break;
            case PackageDifference::Kind::Data:
                out << "differs: " << Shown(d.name) << ": " << SizeText(d.firstSize, d.firstDamaged)
                    << " / " << SizeText(d.secondSize, d.secondDamaged) << " bytes";
                if (d.pictures) {
                    out << ", " << d.firstWidth << " x " << d.firstHeight << " / " << d.secondWidth
                        << " x " << d.secondHeight;
                    if (d.differingPixels) {
                        out << ", " << *d.differingPixels
                            << (*d.differingPixels == 1 ? " pixel differs" : " pixels differ");
                    }
                }
                out << "\n";
                break;
            case PackageDifference::Kind::Order:
                out << "order: the entries that both hold stand in another order\n";
                break;
        }
    }
    return differences.empty() ? kExitSuccess : kExitFailure;
}

Command DiffCommand() {
    return {.name = "diff",
            .operands = "PACKAGE1 PACKAGE2",
            .leastOperands = 2,
            .mostOperands = 2,
            .summary =
                "lists how the packages differ: the ID, entries only in one, entries whose "
                "data differ with their sizes and, for pictures, width x height and the "
                "pixels that differ (\"-\": standard input); exit 0 when they hold the same ID and "
                "entries, 1 when "
                "they differ, 2 when one cannot be read",
            .run = [](const Options& options, std::ostream& out, std::ostream& err) {
                return DiffPackageFiles(options.operands[0], options.operands[1], out, err,
                                        options.in);
            }};
}

}  // namespace skn::cli
