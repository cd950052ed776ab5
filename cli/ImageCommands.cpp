/*
 * Builds the command-line descriptions of the picture commands and of unpack and pack: options,
 * operand counts, help text and the handler to run. Each function takes its handler as an argument
 * and does no picture or file work itself, so the wording and limits of a command stay apart from
 * the code that carries it out. An option is tied to a field of the command's option struct by a
 * member pointer, and the handler receives that struct; UnpackCommand and PackCommand, for
 * instance, pass lambdas that read the operands and flags from it.
 */
#include "cli/ImageCommands.h"

#include "cli/CommandHelpers.h"

namespace skn::cli {

namespace {

// Shared by convert and import, so that the same option reads the same in both.
constexpr const char* kDitherHelp = "spreads the rounding error (Floyd-Steinberg)";
// The default colour named here is text only: neither row that uses this string passes a default
// along, so a change of the default has to be made here too.
constexpr const char* kMatteHelp =
    "B15 only: the colour under partly transparent pixels (default F0F0F0)";

}  // namespace

// Exactly three operands are asked for, so OUTPUT has to be given even for standard output, as
// "-".
Command RenderRow(CommandRun<RenderOptions> run) {
    // Designated initializers have to follow the order in which the members are declared, so a new
    // one cannot be put just anywhere in the list.
    return Define<RenderOptions>(
        {.name = "render",
         .options = {IndexOption(&RenderOptions::index),
                     Value(0, "background", "RRGGBB", &RenderOptions::background,
                           "the colour under the picture (default F0F0F0)")},
         .operands = "PACKAGE NAME OUTPUT.png",
         .leastOperands = 3,
         .mostOperands = 3,
         .summary = "draws the first picture entry called NAME (.B15 or .TGF) as the image "
                    "viewer does, into a PNG (OUTPUT \"-\": standard output)",
         .run = std::move(run)});
}

// One command serves both directions, and no option picks between them: the choice rests on the
// extensions of the two operands.
Command ConvertRow(CommandRun<ConvertOptions> run) {
    return Define<ConvertOptions>(
        {.name = "convert",
         .options = {Flag(0, "dither", &ConvertOptions::dither, kDitherHelp),
                     Value(0, "matte", "RRGGBB", &ConvertOptions::matte, kMatteHelp)},
         .operands = "INPUT OUTPUT",
         .leastOperands = 2,
         .mostOperands = 2,
         .summary = "by extension: an image to .B15 or .TGF encodes it, a .B15 or .TGF file "
                    "to .png (or \"-\", standard output) writes its RGB or RGBA view; "
                    "prints the loss figures or \"exact\"",
         .run = std::move(run)});
}

// Only PACKAGE is required, so a line without any IMAGE passes the operand count, and the handler
// has to deal with an empty list of images.
Command ImportRow(CommandRun<ImportOptions> run) {
    return Define<ImportOptions>(
        {.name = "import",
         .options = {Value(0, "as", "b15|tgf", &ImportOptions::as,
                           "the format of images whose name does not choose"),
                     Flag(0, "dither", &ImportOptions::dither, kDitherHelp),
                     Value(0, "matte", "RRGGBB", &ImportOptions::matte, kMatteHelp),
                     Flag(0, "replace", &ImportOptions::replace,
                          "replaces the first entry of the same name in place"),
                     FilesFromOption(&ImportOptions::filesFrom), NullOption(&ImportOptions::null)},
         .operands = "PACKAGE [IMAGE...]",
         .leastOperands = 1,
         .summary = "converts each image into an entry, then saves: X.B15.png and X.TGF.png "
                    "give X.B15 and X.TGF, X.png gives X.TGF if any pixel is less than "
                    "opaque, else X.B15; an entry present already is an error unless "
                    "--replace",
         .run = std::move(run)});
}

// PACKAGE alone is a full request here, meaning all pictures, which is why the least count is one.
// With "P A B" the package is operand 0 and the names start at operand 1.
Command ExportRow(CommandRun<ExportOptions> run) {
    return Define<ExportOptions>(
        {.name = "export",
         .options = {DirectoryOption(&ExportOptions::directory), IndexOption(&ExportOptions::index),
                     ExcludeOption(&ExportOptions::exclude)},
         .operands = "PACKAGE [NAME...]",
         .leastOperands = 1,
         .summary = "writes each named picture (every .B15 and .TGF entry when none "
                    "is named) as NAME.png, RGB for B15 and RGBA for TGF",
         .run = std::move(run)});
}

// Unlike the other long options given directly in these rows, which pass 0 for the letter, size
// has a short form, 's'. The 128 in its help is text only and has to follow the default kept
// elsewhere.
Command ThumbnailRow(CommandRun<ThumbnailOptions> run) {
    return Define<ThumbnailOptions>(
        {.name = "thumbnail",
         .options = {Value('s', "size", "SIZE", &ThumbnailOptions::size,
                           "the largest side (default 128)")},
         .operands = "INPUT OUTPUT.png",
         .leastOperands = 2,
         .mostOperands = 2,
         .summary = "writes a PNG of at most SIZE x SIZE pixels of a .B15 or .TGF "
                    "picture, or of a package's largest picture, for file managers (INPUT "
                    "\"-\": standard input, OUTPUT \"-\": standard output)",
         .run = std::move(run)});
}

// UnpackCommand's handler reads operands 0 and 1 as package and folder without a check of its own,
// so it relies on both counts being two. Force does not lift every refusal: UnpackToFolder still
// stops when PACKAGE lies inside DIR.
Command UnpackRow(CommandRun<UnpackOptions> run) {
    return Define<UnpackOptions>(
        {.name = "unpack",
         .options = {Flag(0, "force", &UnpackOptions::force,
                          "writes into a DIR that is not empty, replacing or removing "
                          "only files that an earlier unpack wrote and nobody changed "
                          "since (any other file at an entry's name stops it)"),
                     ExcludeOption(&UnpackOptions::exclude),
                     Flag(0, "git", &UnpackOptions::git,
                          "writes a .gitattributes that keeps every file's bytes for git")},
         .operands = "PACKAGE DIR",
         .leastOperands = 2,
         .mostOperands = 2,
         .summary = "writes every entry into DIR, which must be empty or absent: "
                    "pictures as PNG, texts without their trailing zero bytes, other "
                    "entries as their bytes, with a manifest from which pack builds "
                    "the same package again",
         .run = std::move(run)});
}

// The operands come in the opposite order to unpack's: PackCommand's handler takes operand 0 as
// the folder and operand 1 as the package. Changing the order here means changing the handler too.
// Force lifts only the refusal of an existing PACKAGE, not that of one lying inside DIR, and watch
// sends the handler to WatchFolder instead of a single build.
Command PackRow(CommandRun<PackOptions> run) {
    return Define<PackOptions>(
        {.name = "pack",
         .options = {Flag(0, "force", &PackOptions::force, "replaces an existing PACKAGE"),
                     Flag(0, "watch", &PackOptions::watch,
                          "builds again after every settled change, until Ctrl+C")},
         .operands = "DIR PACKAGE",
         .leastOperands = 2,
         .mostOperands = 2,
         .summary = "builds PACKAGE from a folder that unpack made: untouched files "
                    "give their entries back byte for byte, changed ones are "
                    "converted, removed ones dropped, new ones added at the end in "
                    "name order; symbolic links are never followed and, with files "
                    "whose names add refuses (control characters, not UTF-8), are "
                    "skipped with a warning naming each; prints one summary line",
         .run = std::move(run)});
}

}  // namespace skn::cli
