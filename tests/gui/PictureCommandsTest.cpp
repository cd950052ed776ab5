/*
 * Drives the window's picture commands, the preview dialog and the image viewer through their Qt
 * actions and widgets, and checks the entries, files, messages and clipboard they leave. Modal
 * dialogs do not wait for a user: the fake prompt hands out queued answers and records what was
 * asked, and a preview runner takes the place of running the preview. A test queues its answers
 * before triggering an action, then compares the outcome with bytes or pixels it computes itself
 * from the encoders and decoders. The fixtures layer on WindowFixture, while the preview and
 * viewer tests build their dialogs directly.
 */
#include <sys/stat.h>

#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <cmath>
#include <functional>
#include <random>

#include "core/FileSystem.h"
#include "gui/ImageViewer.h"
#include "gui/PicturePreviewDialog.h"
#include "pictures/Conversion.h"
#include "pictures/Encoders.h"
#include "pictures/Loss.h"
#include "pictures/PictureViews.h"
#include "tests/gui/WindowFixture.h"
#include "tests/support/QtImages.h"
#include "tests/support/RandomPictures.h"

namespace skn::test {
namespace {

// A zlib header followed by bytes that are no deflate data.
ByteBuffer BrokenStream() { return {0x78, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01}; }

// An image with a colour of its own in every pixel; opaque, or with opacity 0, 255 and
// values between by position.
Image Sample(bool translucent, int width = 7, int height = 5) {
    // The pixel's index i drives all four channels. The colour factors are odd and the products
    // wrap at 256, so up to 256 pixels each channel value differs from pixel to pixel. Opacity
    // goes in threes: i = 0 gives 0, i = 1 gives 255, i = 2 gives 74, and i = 8 gives 296 % 256 =
    // 40. A swapped, shifted or dropped pixel therefore shows up in a comparison.
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int i = y * width + x;
            const int alpha = !translucent ? 255 : i % 3 == 0 ? 0 : i % 3 == 1 ? 255 : 37 * i % 256;
            image.SetPixel(
                x, y,
                {static_cast<std::uint8_t>(i * 53), static_cast<std::uint8_t>(i * 97),
                 static_cast<std::uint8_t>(255 - i * 11), static_cast<std::uint8_t>(alpha)});
        }
    }
    return image;
}

// The entry data that inserting these file bytes gives: two zero bytes follow them.
ByteBuffer AsEntryData(ByteBuffer bytes) {
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// Runs the encoder directly, without window or dialog, to give the bytes that the GUI's result is
// compared with. It returns the bare picture bytes; wrap them in AsEntryData() when comparing with
// a package entry.
ByteBuffer Encoded(const Image& image, PictureFormat format, const EncodeOptions& options = {}) {
    Result<ByteBuffer> bytes =
        format == PictureFormat::B15 ? EncodeB15(image, options) : EncodeTgf(image, options);
    EXPECT_TRUE(bytes.ok()) << bytes.status().message();
    return bytes.value();
}

// Reads row by row from the top, left to right. The order matters, since the vector is compared as
// a whole with the one DrawnOver() returns.
std::vector<Rgb> ViewPixels(const PictureView& view) {
    std::vector<Rgb> pixels;
    for (int y = 0; y < view.image().height(); ++y) {
        for (int x = 0; x < view.image().width(); ++x) pixels.push_back(view.ReadPixel(x, y));
    }
    return pixels;
}

// Drops the alpha of the QRgb background, so that it can serve as the opaque colour under a
// blended picture.
Rgb BackgroundOf(const PictureView& view) {
    return {static_cast<std::uint8_t>(qRed(view.background())),
            static_cast<std::uint8_t>(qGreen(view.background())),
            static_cast<std::uint8_t>(qBlue(view.background()))};
}

class PictureCommandsTest : public WindowFixture {
  protected:
    // The runner replaces showing the preview, so no test waits for a user. It records the
    // preselected format before calling change, and reads accept after it, so a change function
    // can alter the dialog and also decide whether this preview is accepted. A fixed format is
    // recognised by its disabled B15 button.
    void SetUp() override {
        WindowFixture::SetUp();
        window->pictureCommands().SetPreviewRunner([this](PicturePreviewDialog& preview) {
            ++previews;
            shownFormat = preview.format();
            formatFixed = !preview.findChild<QRadioButton*>("optB15")->isEnabled();
            if (change) change(preview);
            return accept ? QDialog::Accepted : QDialog::Rejected;
        });
    }

    // The file format is passed to Qt explicitly and not left to the file name's ending, so a name
    // such as x.tgf.PNG can be written like any other. Returns the full path inside the test's
    // temporary folder.
    std::string WriteImage(const std::string& file, const Image& image,
                           const char* format = "PNG") {
        const std::string path = dir.File(file);
        EXPECT_TRUE(test::ToQt(image).save(QString::fromStdString(path), format)) << file;
        return path;
    }
    // A package of these entries, opened; the prompt's records cleared.
    void OpenWith(PackageBuilder builder) {
        // The ASSERT macros leave only this helper when they fail, not the calling test. Clearing
        // the records last lets tests count dialogs and messages from zero.
        const std::string path = dir.File("p.skn");
        ASSERT_TRUE(WriteFile(path, builder.Build()));
        ASSERT_TRUE(window->commands().OpenPath(path));
        prompt.ClearRecords();
    }
    // Queues one path as the file dialog's answer and triggers the action. Tests that pick several
    // files at once fill openFilesResults instead.
    void Import(const std::string& path) {
        prompt.openResults = {path};
        Action("importPictureAction")->trigger();
    }
    // Rows are the entries' positions in the package, so a new entry is looked up by the row after
    // the old ones. The index is checked by at(), so a missing entry fails the test instead of
    // reading past the end.
    const SkinEntry& Entry(std::size_t row) const {
        return window->document().package().entries.at(row);
    }
    // Gives the rows in the order of selectedIndexes(); nothing sorts them here, which matters to
    // tests that expect several rows.
    std::vector<int> SelectedRows() const {
        std::vector<int> rows;
        for (const QModelIndex& index : List()->selectionModel()->selectedIndexes()) {
            rows.push_back(index.row());
        }
        return rows;
    }

    // Written by the preview runner. The count covers the whole test, while shownFormat and
    // formatFixed describe the latest preview only; shownFormat stays empty until a preview has
    // run.
    int previews = 0;
    std::optional<PictureFormat> shownFormat;
    bool formatFixed = false;
    // Read after each preview's change function has run. False makes the runner answer Rejected,
    // as a user's Cancel would.
    bool accept = true;
    // Called with the live dialog before it is answered; when empty, the preview is accepted or
    // rejected with its preselected choices.
    std::function<void(PicturePreviewDialog&)> change;
};

// Import as a new entry.

struct NewEntryCase {
    // One image file and what importing it must give: entry is the expected entry name, and format
    // the one the preview must preselect.
    const char* name;
    const char* file;
    const char* fileFormat;
    bool translucent;
    const char* entry;
    PictureFormat format;
    bool formatFixed;  // the file's name gives the format
};

// GoogleTest finds this overload by argument lookup and prints the case's name in failure output,
// where it would otherwise print the raw bytes of the struct. The other case types have one for
// the same reason.
void PrintTo(const NewEntryCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter to a fixture that already is a test; TestWithParam would
// bring in a second test base class.
class ImportNew : public PictureCommandsTest, public ::testing::WithParamInterface<NewEntryCase> {};

TEST_P(ImportNew, AddsTheEntryNamedAsSkntoolNamesIt) {
    // The image's ending goes and the format's is added, unless the rest of the name already ends
    // in one. So logo.png becomes logo.B15, while play.B15.png becomes play.B15 and its format is
    // fixed, even though the image is translucent and would otherwise get TGF.
    const NewEntryCase& c = GetParam();
    OpenWith(PackageBuilder().Add("a.txt", Bytes("a")));
    const Image image = Sample(c.translucent);
    Import(WriteImage(c.file, image, c.fileFormat));

    ASSERT_EQ(prompt.dialogs.size(), 1u);
    EXPECT_EQ(prompt.dialogs[0].kind, FakePrompt::DialogKind::Open);
    EXPECT_EQ(prompt.dialogs[0].title, "Import Picture");
    const std::vector<FileFilter> filters = {
        {"Images (*.png *.bmp *.jpg *.jpeg *.gif)", {"*.png", "*.bmp", "*.jpg", "*.jpeg", "*.gif"}},
        {"All Files (*.*)", {"*.*"}}};
    EXPECT_EQ(prompt.dialogs[0].filters, filters);
    EXPECT_TRUE(prompt.dialogs[0].multiple);
    // The streamed text is evaluated only if the expectation fails, so messages[0] is not touched
    // when the list is empty.
    EXPECT_TRUE(prompt.messages.empty()) << prompt.messages[0].text;
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(shownFormat, c.format);
    EXPECT_EQ(formatFixed, c.formatFixed);

    ASSERT_EQ(EntryNames(), (std::vector<std::string>{"a.txt", c.entry}));
    // No change function is set, so the entry must equal the encoding with default options.
    // Decoding it next also shows that the two zero bytes at the end do not disturb the decoder.
    EXPECT_EQ(Entry(1).data, AsEntryData(Encoded(image, c.format)));
    const Result<Image> back = FormatInfo(c.format).view(Entry(1).data);
    ASSERT_TRUE(back.ok()) << back.status().message();
    EXPECT_EQ(back.value(), ConvertImage(image, c.format).value().result);
    // The asterisk marks a modified document; once all changes are undone the caption loses it, as
    // ImportsAreUndoneAndRedone checks.
    EXPECT_EQ(Caption(), "p.skn* - " + kTitle);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1}));
}

// The last argument turns each case's name into a test name suffix. Those names must be unique
// within the suite and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Names, ImportNew,
                         ::testing::Values(NewEntryCase{"OpaquePng", "logo.png", "PNG", false,
                                                        "logo.B15", PictureFormat::B15, false},
                                           NewEntryCase{"TranslucentPng", "glow.png", "PNG", true,
                                                        "glow.TGF", PictureFormat::Tgf, false},
                                           NewEntryCase{"NamedB15KeepsItsFormatOverOpacity",
                                                        "play.B15.png", "PNG", true, "play.B15",
                                                        PictureFormat::B15, true},
                                           NewEntryCase{"NamedTgfInLowerCase", "x.tgf.PNG", "PNG",
                                                        false, "x.tgf", PictureFormat::Tgf, true},
                                           NewEntryCase{"Bmp", "back.bmp", "BMP", false, "back.B15",
                                                        PictureFormat::B15, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Import onto a selection: Import Picture always adds; replacing is Replace's.

struct SelectionCase {
    const char* name;
    std::vector<int> selected;
};

void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class ImportOnSelection : public PictureCommandsTest,
                          public ::testing::WithParamInterface<SelectionCase> {};

// The image is opaque, so B15 must be preselected even when a TGF entry is selected: the selection
// lends the import neither its format nor its name. The old entries must keep their exact bytes,
// and the selection must move to the new row.
TEST_P(ImportOnSelection, AddsANewEntryWhateverIsSelected) {
    const SelectionCase& c = GetParam();
    const ByteBuffer oldTgf = Tgf(1, 1).Run(0, {0x7C00}).bytes();
    const ByteBuffer oldB15 = B15(1, 1, {0x001F});
    OpenWith(PackageBuilder().Add("a.txt", Bytes("a")).Add("b.TGF", oldTgf).Add("c.b15", oldB15));
    for (const int row : c.selected) Select({row});
    const Image image = Sample(false);
    Import(WriteImage("new.png", image));

    ASSERT_TRUE(prompt.messages.empty()) << prompt.messages[0].text;
    EXPECT_EQ(shownFormat, PictureFormat::B15);
    EXPECT_FALSE(formatFixed);
    EXPECT_EQ(EntryNames(), (std::vector<std::string>{"a.txt", "b.TGF", "c.b15", "new.B15"}));
    EXPECT_EQ(Entry(1).data, oldTgf);
    EXPECT_EQ(Entry(2).data, oldB15);
    EXPECT_EQ(Entry(3).data, AsEntryData(Encoded(image, PictureFormat::B15)));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{3}));
    EXPECT_TRUE(window->document().modified());
}

INSTANTIATE_TEST_SUITE_P(Selections, ImportOnSelection,
                         ::testing::Values(SelectionCase{"OneTgf", {1}},
                                           SelectionCase{"OneB15", {2}},
                                           SelectionCase{"Nothing", {}},
                                           SelectionCase{"OneText", {0}},
                                           SelectionCase{"TwoPictures", {1, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Several images at once: each is added, whatever the selection; a bad one is reported and
// passed over, and a cancelled preview stops the ones after it.
TEST_F(PictureCommandsTest, SeveralImagesAreAddedInTurn) {
    const ByteBuffer oldTgf = Tgf(1, 1).Run(0, {0x7C00}).bytes();
    OpenWith(PackageBuilder().Add("b.TGF", oldTgf));
    Select({0});
    const Image opaque = Sample(false);
    const Image translucent = Sample(true);
    // The unreadable file stands between two good ones, so the test shows that the import goes on
    // after the failure. It is reported once, and both images that were added end up selected, at
    // rows 1 and 2.
    prompt.openFilesResults = {{WriteImage("one.png", opaque), WriteLoose("bad.png", "no picture"),
                                WriteImage("two.png", translucent)}};
    Action("importPictureAction")->trigger();

    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_NE(prompt.messages[0].text.find("bad.png"), std::string::npos);
    EXPECT_EQ(EntryNames(), (std::vector<std::string>{"b.TGF", "one.B15", "two.TGF"}));
    EXPECT_EQ(Entry(0).data, oldTgf);
    EXPECT_EQ(Entry(2).data, AsEntryData(Encoded(translucent, PictureFormat::Tgf)));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 2}));

    int seen = 0;
    // Accepts the first preview and rejects the second: seen becomes 1 for three.png, and 1 < 2
    // accepts it; it becomes 2 for four.png, which is rejected. five.png is never previewed, so
    // seen stays at 2, and three.B15 remains although the import was cut short.
    change = [&](PicturePreviewDialog&) { accept = ++seen < 2; };
    prompt.openFilesResults = {{WriteImage("three.png", opaque), WriteImage("four.png", opaque),
                                WriteImage("five.png", opaque)}};
    Action("importPictureAction")->trigger();
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(EntryNames(), (std::vector<std::string>{"b.TGF", "one.B15", "two.TGF", "three.B15"}));

    // Each import is one step back.
    window->commands().Undo();
    // One step covers a whole import, however many images it added: the first undo removes
    // three.B15, and this one removes one.B15 and two.TGF together.
    window->commands().Undo();
    EXPECT_EQ(EntryNames(), (std::vector<std::string>{"b.TGF"}));
}

// An image whose entry name is taken asks first: Yes replaces that entry in place, No passes
// the image over, Cancel stops the images after it too.
struct NameTakenCase {
    // One answer to the question and its effect: names lists the entries afterwards, and replaced
    // tells whether the first one holds the new picture.
    const char* name;
    MessageAnswer answer;
    std::vector<std::string> names;
    bool replaced;
};

void PrintTo(const NameTakenCase& c, std::ostream* os) { *os << c.name; }

class ImportNameTaken : public PictureCommandsTest,
                        public ::testing::WithParamInterface<NameTakenCase> {};

// pic.png would become pic.B15, which clashes with PIC.B15 because names are matched without
// regard to case. The entry keeps its old spelling and its place when it is replaced. The second
// image has a free name and must cause no question, so one queued answer is enough; it also shows
// whether the import went on after that answer.
TEST_P(ImportNameTaken, AsksBeforeReplacingTheEntry) {
    const NameTakenCase& c = GetParam();
    const ByteBuffer old = B15(1, 1, {0x001F});
    OpenWith(PackageBuilder().Add("PIC.B15", old).Add("z.txt", Bytes("z")));
    const Image image = Sample(false);
    prompt.answers = {c.answer};
    prompt.openFilesResults = {{WriteImage("pic.png", image), WriteImage("other.png", image)}};
    Action("importPictureAction")->trigger();

    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text,
              "PIC.B15 already exists in the package.\nDo you want to replace it?");
    EXPECT_EQ(prompt.messages[0].buttons, MessageButtons::YesNoCancel);
    EXPECT_EQ(EntryNames(), c.names);
    EXPECT_EQ(Entry(0).data, c.replaced ? AsEntryData(Encoded(image, PictureFormat::B15)) : old);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ImportNameTaken,
    ::testing::Values(
        NameTakenCase{"Yes", MessageAnswer::Yes, {"PIC.B15", "z.txt", "other.B15"}, true},
        NameTakenCase{"No", MessageAnswer::No, {"PIC.B15", "z.txt", "other.B15"}, false},
        NameTakenCase{"Cancel", MessageAnswer::Cancel, {"PIC.B15", "z.txt"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Replace on a picture entry takes an image through the preview; any other file as it is.
TEST_F(PictureCommandsTest, ReplaceOfAPictureConvertsAnImageAndTakesOtherFilesAsTheyAre) {
    OpenWith(
        PackageBuilder().Add("a.txt", Bytes("a")).Add("b.TGF", Tgf(1, 1).Run(0, {0x7C00}).bytes()));
    const Image image = Sample(false);
    // The image is opaque, so a plain import would preselect B15. Replacing b.TGF must preselect
    // TGF instead, because the entry's name stays and its data has to match it.
    Select({1});
    prompt.openResults = {WriteImage("new.png", image)};
    window->ContextMenu()->findChild<QAction*>("replaceAction")->trigger();

    EXPECT_EQ(previews, 1);
    EXPECT_EQ(shownFormat, PictureFormat::Tgf);
    EXPECT_EQ(Entry(1).data, AsEntryData(Encoded(image, PictureFormat::Tgf)));

    ASSERT_TRUE(WriteFile(dir.File("raw.bin"), std::string_view("raw")));
    prompt.openResults = {dir.File("raw.bin")};
    window->ContextMenu()->findChild<QAction*>("replaceAction")->trigger();
    // The count is still 1 from the first replacement, so raw.bin went in without a preview. The
    // expected string is built with an explicit length of 5, since building it from the literal
    // alone would stop at the first zero byte and lose the two that follow the file's bytes.
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(Entry(1).data, Bytes(std::string("raw\0\0", 5)));
    EXPECT_EQ(EntryNames(), (std::vector<std::string>{"a.txt", "b.TGF"}));
}

// An image path that is no regular file is refused in the words add uses, before anything
// waits on it (the FIFO's other end is never opened), by Import Picture, by Replace on a
// picture and by the replacement with an image itself.
struct ImageInputCase {
    // One kind of path that is not a regular file, with the exact cause that follows the path and
    // a colon in the message.
    const char* name;
    SpecialFile kind;
    const char* cause;
};

void PrintTo(const ImageInputCase& c, std::ostream* os) { *os << c.name; }

class ImageInput : public PictureCommandsTest,
                   public ::testing::WithParamInterface<ImageInputCase> {};

TEST_P(ImageInput, IsRefusedNamingTheFileAndChangesNothing) {
    const ByteBuffer old = Tgf(1, 1).Run(0, {0x7C00}).bytes();
    OpenWith(PackageBuilder().Add("b.TGF", old));
    const std::string path = MakeSpecialFile(dir, GetParam().kind, "in.png");
    const std::string message = path + ": " + GetParam().cause;
    // Declared before the three attempts and alive until the test ends, so it spans every call
    // that could block. Opening a FIFO for reading normally waits until something opens it for
    // writing, and nothing here does.
    const HangGuard guard;

    Import(path);
    Select({0});
    prompt.openResults = {path};
    window->ContextMenu()->findChild<QAction*>("replaceAction")->trigger();
    // Calls the replacement directly, without the menu, so the check of the path has to hold
    // inside it as well. A result of -1 means that nothing was replaced. Together with the import
    // and the menu's Replace this gives the three messages counted below.
    EXPECT_EQ(window->pictureCommands().ReplaceWithImage(0, path), -1);

    ASSERT_EQ(prompt.messages.size(), 3u);
    for (const auto& shown : prompt.messages) EXPECT_EQ(shown.text, message);
    EXPECT_EQ(previews, 0);
    EXPECT_EQ(EntryNames(), (std::vector<std::string>{"b.TGF"}));
    EXPECT_EQ(Entry(0).data, old);
    EXPECT_FALSE(window->document().modified());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ImageInput,
    ::testing::Values(ImageInputCase{"Fifo", SpecialFile::Fifo, "is not a regular file"},
                      ImageInputCase{"Device", SpecialFile::Device, "is not a regular file"},
                      ImageInputCase{"Folder", SpecialFile::Folder, "is a folder, not a file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PictureCommandsTest, TheChoicesMadeInThePreviewMakeTheEntry) {
    OpenWith(PackageBuilder().Add("a.txt", Bytes("a")));
    const Image image = Sample(false);
    // Clicks the controls as a user would, so the path from widget to encoder is covered too. The
    // image is opaque and starts as B15; after the switch both the data and the entry's ending
    // must follow the chosen format, giving pic.TGF.
    change = [](PicturePreviewDialog& preview) {
        preview.findChild<QRadioButton*>("optTGF")->click();
        preview.findChild<QCheckBox*>("chkDither")->click();
    };
    Import(WriteImage("pic.png", image));

    ASSERT_EQ(EntryNames(), (std::vector<std::string>{"a.txt", "pic.TGF"}));
    EncodeOptions dither;
    dither.dither = true;
    EXPECT_EQ(Entry(1).data, AsEntryData(Encoded(image, PictureFormat::Tgf, dither)));
}

TEST_F(PictureCommandsTest, CancelledDialogsChangeNothing) {
    OpenWith(PackageBuilder().Add("a.txt", Bytes("a")));
    prompt.openResults = {""};
    Action("importPictureAction")->trigger();
    EXPECT_EQ(previews, 0);

    // From here the preview runs and is counted, but is answered with Rejected. The import must
    // then leave no entry, no modified mark and no message, since cancelling is not an error.
    accept = false;
    Import(WriteImage("pic.png", Sample(false)));
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(EntryNames(), (std::vector<std::string>{"a.txt"}));
    EXPECT_FALSE(window->document().modified());
    EXPECT_TRUE(prompt.messages.empty());
}

struct BadImportCase {
    // One file that cannot be imported. The first cases fail by their content, the last two by a
    // name that no entry may have, for which the image itself is sound. The cause is only a part
    // of the expected message.
    const char* name;
    const char* file;
    const char* content;  // nullptr: a sound image
    const char* cause;
};

void PrintTo(const BadImportCase& c, std::ostream* os) { *os << c.name; }

class BadImport : public PictureCommandsTest,
                  public ::testing::WithParamInterface<BadImportCase> {};

TEST_P(BadImport, IsReportedWithTheFileAndTheCauseAndChangesNothing) {
    const BadImportCase& c = GetParam();
    OpenWith(PackageBuilder().Add("b.TGF", Tgf(1, 1).Run(0, {0x7C00}).bytes()));
    const std::string path =
        c.content ? WriteLoose(c.file, c.content) : WriteImage(c.file, Sample(false));
    Import(path);

    ASSERT_EQ(prompt.messages.size(), 1u);
    const std::string& text = prompt.messages[0].text;
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the text begins with the path.
    EXPECT_EQ(text.rfind(path + ": ", 0), 0u) << text;
    EXPECT_NE(text.find(c.cause), std::string::npos) << text;
    EXPECT_EQ(prompt.messages[0].icon, MessageIcon::Exclamation);
    // Names are checked before the preview as well as contents, so a user is not asked to choose
    // settings for an image that cannot be added. The import must not leave an undo step behind
    // either.
    EXPECT_EQ(previews, 0);
    EXPECT_EQ(EntryNames(), (std::vector<std::string>{"b.TGF"}));
    EXPECT_FALSE(window->document().modified());
    EXPECT_FALSE(window->document().CanUndo());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, BadImport,
    ::testing::Values(BadImportCase{"NotAnImage", "text.png", "no picture",
                                    "cannot read the image"},
                      BadImportCase{"EmptyFile", "empty.gif", "", "cannot read the image"},
                      BadImportCase{"NameOutsideTheCodePage", "\xF0\x9F\x98\x80.png", nullptr,
                                    "cannot be stored in a package"},
                      BadImportCase{"UnsafeName", "tab\tname.png", nullptr, "control character"}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls the replacement without the menu and the file dialog. The image is read before the preview
// and before the entry is touched, so a failure returns -1 with one message and the old bytes in
// place.
TEST_F(PictureCommandsTest, AnUnreadableImageDoesNotReplaceThePicture) {
    const ByteBuffer old = Tgf(1, 1).Run(0, {0x7C00}).bytes();
    OpenWith(PackageBuilder().Add("b.TGF", old));
    const std::string bad = WriteLoose("bad.png", "no picture");
    EXPECT_EQ(window->pictureCommands().ReplaceWithImage(0, bad), -1);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text.rfind(bad + ": ", 0), 0u) << prompt.messages[0].text;
    EXPECT_EQ(previews, 0);
    EXPECT_EQ(Entry(0).data, old);
    EXPECT_FALSE(window->document().modified());
}

TEST_F(PictureCommandsTest, ImportsAreUndoneAndRedone) {
    const ByteBuffer old = B15(1, 1, {0x001F});
    OpenWith(PackageBuilder().Add("a.B15", old));
    const Image image = Sample(true);
    Import(WriteImage("added.png", image));
    // The import leaves its new row selected. Clearing that first makes row 0 the one picture that
    // Replace acts on.
    List()->selectionModel()->clearSelection();
    Select({0});
    prompt.openResults = {WriteImage("replacing.png", image)};
    window->ContextMenu()->findChild<QAction*>("replaceAction")->trigger();
    ASSERT_EQ(EntryNames(), (std::vector<std::string>{"a.B15", "added.TGF"}));
    // The image is translucent, so its import gave added.TGF, but replacing a.B15 keeps to B15.
    // The two steps thus differ in kind and in format.
    const ByteBuffer replaced = AsEntryData(Encoded(image, PictureFormat::B15));
    ASSERT_EQ(Entry(0).data, replaced);

    // Steps come back in reverse order: first the replacement, which restores the old bytes, then
    // the added entry. With both undone the document counts as unmodified again, and redoing both
    // must restore the same bytes and the modified mark.
    Action("undoAction")->trigger();
    EXPECT_EQ(Entry(0).data, old);
    Action("undoAction")->trigger();
    EXPECT_EQ(EntryNames(), (std::vector<std::string>{"a.B15"}));
    EXPECT_FALSE(window->document().modified());
    EXPECT_EQ(Caption(), "p.skn - " + kTitle);

    Action("redoAction")->trigger();
    Action("redoAction")->trigger();
    EXPECT_EQ(EntryNames(), (std::vector<std::string>{"a.B15", "added.TGF"}));
    EXPECT_EQ(Entry(0).data, replaced);
    EXPECT_TRUE(window->document().modified());
}

TEST_F(PictureCommandsTest, ContextItemsFollowTheDocumentAndTheSelection) {
    // ContextMenu() is called again after each change, before an action is looked at, so that the
    // items' states are up to date with the document and the selection.
    window->ContextMenu();
    EXPECT_FALSE(Action("importPictureAction")->isEnabled());
    // The second entry's single byte is no picture, yet export is offered for it. The item's state
    // follows the entry's name, in any case of letters, and data that cannot be decoded is left
    // for the export itself to report.
    OpenWith(PackageBuilder().Add("a.txt", Bytes("a")).Add("b.tgf", Bytes("b")));
    window->ContextMenu();
    EXPECT_TRUE(Action("importPictureAction")->isEnabled());
    EXPECT_FALSE(Action("exportPngAction")->isEnabled());
    Select({0});
    window->ContextMenu();
    EXPECT_FALSE(Action("exportPngAction")->isEnabled());
    Select({1});
    window->ContextMenu();
    EXPECT_TRUE(Action("exportPngAction")->isEnabled());
}

// The preview dialog.

struct ChoiceCase {
    // What is done to a new preview and the state it must end in: format, options and the text on
    // the matte button.
    const char* name;
    std::function<void(PicturePreviewDialog&)> change;
    PictureFormat format;
    EncodeOptions options;
    const char* matteText;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

EncodeOptions Options(bool dither, Rgb matte = kDefaultMatte) {
    EncodeOptions options;
    options.dither = dither;
    options.matte = matte;
    return options;
}

// Sets the chooser before the click that calls it, so no real colour dialog opens. It also checks
// that the chooser is offered the current matte, which is still the default here; no colour stands
// for a cancelled choice. The colour is captured by value because the dialog keeps the function
// after this one returns.
void ChooseColour(PicturePreviewDialog& preview, std::optional<QColor> colour) {
    preview.SetColourChooser([colour](QWidget*, const QColor& initial) -> std::optional<QColor> {
        EXPECT_EQ(initial, QColor(0xF0, 0xF0, 0xF0));
        return colour;
    });
    preview.findChild<QPushButton*>("cmdMatte")->click();
}

class PreviewChoices : public ::testing::TestWithParam<ChoiceCase> {};

// The fixed seed makes the generator repeat its sequence on each run. Each case starts from a
// preview with B15 preselected and free to change; after the change everything it shows must match
// a separate encoding of the same image with the expected options. The bytes are compared without
// AsEntryData(), since the two zero bytes are added only on insertion.
TEST_P(PreviewChoices, EncodeAgainAndShowTheResultAndItsLoss) {
    const ChoiceCase& c = GetParam();
    std::mt19937 random(9);
    const Image image = RandomImage(random, 23, 9);
    PicturePreviewDialog preview(image, PictureFormat::B15, false, {}, nullptr);
    c.change(preview);

    EXPECT_EQ(preview.format(), c.format);
    EXPECT_EQ(preview.options().dither, c.options.dither);
    EXPECT_EQ(preview.options().matte, c.options.matte);
    const ByteBuffer expected = Encoded(image, c.format, c.options);
    EXPECT_EQ(preview.bytes(), expected);
    const Result<Conversion> conversion = ConvertImage(image, c.format, c.options);
    EXPECT_EQ(preview.lossText().toStdString(), DescribeLoss(conversion.value().loss));
    EXPECT_EQ(preview.findChild<QLabel*>("lblLoss")->text(), preview.lossText());
    EXPECT_EQ(preview.findChild<QRadioButton*>("optTGF")->isChecked(),
              c.format == PictureFormat::Tgf);
    EXPECT_EQ(preview.findChild<QCheckBox*>("chkDither")->isChecked(), c.options.dither);
    auto* matte = preview.findChild<QPushButton*>("cmdMatte");
    EXPECT_EQ(matte->text().toStdString(), c.matteText);
    // The matte matters only to B15, so its button is off for TGF, though it goes on showing the
    // colour.
    EXPECT_EQ(matte->isEnabled(), c.format == PictureFormat::B15);

    // The result as the viewer draws it over its background.
    const PictureView& result = preview.resultView();
    const Image view = conversion.value().result;
    // The pixels are read over the result's own size, so that size is settled first.
    ASSERT_EQ(result.image().size(), QSize(view.width(), view.height()));
    EXPECT_EQ(ViewPixels(result), DrawnOver(view, BackgroundOf(result)));
}

INSTANTIATE_TEST_SUITE_P(
    Choices, PreviewChoices,
    ::testing::Values(
        ChoiceCase{"Preselected", [](PicturePreviewDialog&) {}, PictureFormat::B15, Options(false),
                   "&Matte F0F0F0..."},
        ChoiceCase{"Dither",
                   [](PicturePreviewDialog& p) { p.findChild<QCheckBox*>("chkDither")->click(); },
                   PictureFormat::B15, Options(true), "&Matte F0F0F0..."},
        ChoiceCase{"Tgf",
                   [](PicturePreviewDialog& p) { p.findChild<QRadioButton*>("optTGF")->click(); },
                   PictureFormat::Tgf, Options(false), "&Matte F0F0F0..."},
        ChoiceCase{"TgfDitheredAndBackToB15",
                   [](PicturePreviewDialog& p) {
                       // Dithering is switched on while TGF is chosen and must survive the return
                       // to B15, which shows that a change of format keeps the other options.
                       p.findChild<QRadioButton*>("optTGF")->click();
                       p.findChild<QCheckBox*>("chkDither")->click();
                       p.findChild<QRadioButton*>("optB15")->click();
                   },
                   PictureFormat::B15, Options(true), "&Matte F0F0F0..."},
        ChoiceCase{"Matte",
                   [](PicturePreviewDialog& p) { ChooseColour(p, QColor(0x12, 0x80, 0xFE)); },
                   PictureFormat::B15, Options(false, {0x12, 0x80, 0xFE}), "&Matte 1280FE..."},
        ChoiceCase{"MatteCancelled", [](PicturePreviewDialog& p) { ChooseColour(p, std::nullopt); },
                   PictureFormat::B15, Options(false), "&Matte F0F0F0..."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Preview, ShowsTheSourceOverTheBackgroundAndZoomsBoth) {
    // Mixes opacities of 0, 255 and values between, so the source view has to be blended and
    // FormatFor() picks TGF.
    const Image image = Sample(true, 6, 4);
    PicturePreviewDialog preview(image, FormatFor(image), false, {}, nullptr);
    EXPECT_EQ(preview.objectName(), "frmPicturePreview");
    EXPECT_EQ(preview.format(), PictureFormat::Tgf);
    const PictureView& source = preview.sourceView();
    const Rgb background = BackgroundOf(source);
    EXPECT_EQ(BackgroundOf(preview.resultView()), background);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const Rgba p = image.Pixel(x, y);
            const Rgb shown = source.ReadPixel(x, y);
            // Accepts a channel within half a step of the exact blend, so either rounding of a tie
            // passes; the tiny extra allows for floating point error. For example, alpha 74 with
            // colour 106 over 240 gives (74 * 106 + 181 * 240) / 255 = 201.11, so only 201 is
            // accepted.
            const auto near = [&](int colour, int under, int got) {
                const double blended = (p.alpha * colour + (255 - p.alpha) * under) / 255.0;
                return std::abs(blended - got) <= 0.5 + 1e-9;
            };
            EXPECT_TRUE(near(p.red, background.red, shown.red) &&
                        near(p.green, background.green, shown.green) &&
                        near(p.blue, background.blue, shown.blue))
                << x << ", " << y;
        }
    }

    // One spin box scales both views: at 3 the 6 by 4 image is shown at 18 by 12.
    preview.findChild<QSpinBox*>("spnZoom")->setValue(3);
    EXPECT_EQ(preview.zoom(), 3);
    EXPECT_EQ(preview.sourceView().size(), QSize(18, 12));
    EXPECT_EQ(preview.resultView().size(), QSize(18, 12));
    // A change of choice redraws the result at the same zoom.
    preview.SetDither(true);
    EXPECT_EQ(preview.resultView().size(), QSize(18, 12));
    // A request through SetZoom() ends at the maximum, and the spin box must show the same value,
    // so the control and the views do not drift apart.
    preview.SetZoom(99);
    EXPECT_EQ(preview.zoom(), PicturePreviewDialog::kMaxZoom);
    EXPECT_EQ(preview.findChild<QSpinBox*>("spnZoom")->value(), PicturePreviewDialog::kMaxZoom);
}

TEST(Preview, AFixedFormatCannotBeChangedAndTheTargetFollowsTheFormat) {
    const Image image = Sample(false);
    PicturePreviewDialog fixed(image, PictureFormat::Tgf, true, {}, nullptr);
    // A fixed format holds against the setter as well as against the buttons, so code cannot
    // change what the entry's name demands.
    fixed.SetFormat(PictureFormat::B15);
    EXPECT_EQ(fixed.format(), PictureFormat::Tgf);
    EXPECT_FALSE(fixed.findChild<QRadioButton*>("optB15")->isEnabled());
    EXPECT_TRUE(fixed.findChild<QRadioButton*>("optTGF")->isChecked());

    // The function given here turns a format into the text of the target label. It is asked again
    // when the format changes, so the label follows the choice at once.
    PicturePreviewDialog free(
        image, PictureFormat::B15, false,
        [](PictureFormat f) { return f == PictureFormat::B15 ? QString("b") : QString("t"); },
        nullptr);
    auto* target = free.findChild<QLabel*>("lblTarget");
    EXPECT_EQ(target->text(), "b");
    free.SetFormat(PictureFormat::Tgf);
    EXPECT_EQ(target->text(), "t");
}

// An image of no pixels makes the conversion fail while the dialog itself stays usable. The error
// takes the place of the loss text, there are no bytes to hand over, and with OK disabled the user
// can only cancel.
TEST(Preview, AnImageTheFormatCannotHoldIsReportedAndCannotBeAccepted) {
    PicturePreviewDialog preview(Image(0, 0), PictureFormat::Tgf, false, {}, nullptr);
    EXPECT_FALSE(preview.conversion().ok());
    EXPECT_TRUE(preview.bytes().empty());
    EXPECT_EQ(preview.lossText().toStdString(), preview.conversion().status().message());
    EXPECT_FALSE(preview.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());
}

// Export as PNG.

class ExportPng : public PictureCommandsTest {
  protected:
    // The window has to be set up first, as it is for every picture test. Both pictures draw on
    // one generator, so swapping the two calls would change them. The export gets a folder of its
    // own, which keeps the package file out of the listings.
    void SetUp() override {
        PictureCommandsTest::SetUp();
        std::mt19937 random(4);
        b15 = RandomB15(random, 5, 3);
        tgf = RandomTgf(random, 9, 4);
        ASSERT_EQ(::mkdir(dir.File("out").c_str(), 0755), 0);
    }
    void Export() {
        prompt.folderResults = {dir.File("out")};
        Action("exportPngAction")->trigger();
    }
    // The PNG read back, and whether it holds opacity.
    Image ReadBack(const std::string& file, bool& alpha) const {
        const QImage read(QString::fromStdString(dir.File("out/" + file)));
        EXPECT_FALSE(read.isNull()) << file;
        alpha = read.hasAlphaChannel();
        return test::FromQt(read);
    }

    ByteBuffer b15;
    ByteBuffer tgf;
};

// Selects everything, the text entry included, which must be passed over without being counted or
// reported. The entry's full name stays in the file name, so a.B15 becomes a.B15.png and would not
// collide with an a.TGF. Exporting leaves the document unmodified.
TEST_F(ExportPng, WritesTheViewOfEachSelectedPicture) {
    OpenWith(PackageBuilder().Add("a.B15", b15).Add("notes.txt", Bytes("n")).Add("play.TGF", tgf));
    Action("mnuSelectAll")->trigger();
    Export();

    ASSERT_EQ(prompt.dialogs.size(), 1u);
    EXPECT_EQ(prompt.dialogs[0].kind, FakePrompt::DialogKind::Folder);
    EXPECT_EQ(prompt.dialogs[0].title, "Browser for Folder");
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "2 pictures exported to\n" + dir.File("out/"));
    EXPECT_EQ(prompt.messages[0].icon, MessageIcon::None);
    EXPECT_EQ(Listing(dir.File("out")), (std::vector<std::string>{"a.B15.png", "play.TGF.png"}));

    // Starts with the opposite of what the B15 file must give, so a value that was never set would
    // be noticed.
    bool alpha = true;
    EXPECT_EQ(ReadBack("a.B15.png", alpha), B15View(b15).value());
    EXPECT_FALSE(alpha);
    EXPECT_EQ(ReadBack("play.TGF.png", alpha), TgfView(tgf).value());
    EXPECT_TRUE(alpha);
    EXPECT_FALSE(window->document().modified());
}

struct ReplaceCase {
    // One answer to the question about existing files and what the folder holds afterwards. A null
    // report means that no message follows the question.
    const char* name;
    MessageAnswer answer;
    bool replaced;  // a.B15.png holds the picture afterwards
    bool written;   // play.TGF.png is there afterwards
    const char* report;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

class ExportReplace : public ExportPng, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ExportReplace, AsksOnceAndFollowsTheAnswer) {
    const ReplaceCase& c = GetParam();
    OpenWith(PackageBuilder().Add("a.B15", b15).Add("play.TGF", tgf));
    // Only one of the two target files exists, so the question must speak of 1, and the answer's
    // effect on the other file can be told apart.
    ASSERT_TRUE(WriteFile(dir.File("out/a.B15.png"), std::string_view("old")));
    prompt.answers = {c.answer};
    Action("mnuSelectAll")->trigger();
    Export();

    ASSERT_GE(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "1 of the selected entries already exist in " +
                                           dir.File("out/") + ".\nDo you want to replace them?");
    EXPECT_EQ(prompt.messages[0].buttons, MessageButtons::YesNoCancel);
    if (c.report) {
        ASSERT_EQ(prompt.messages.size(), 2u);
        // For No the whole message is the count, the folder, then an empty line and the names that
        // were kept. The two neighbouring literals join into one string, so a.B15.png follows on a
        // line of its own.
        EXPECT_EQ(prompt.messages[1].text,
                  c.report + dir.File("out/") +
                      (c.answer == MessageAnswer::No ? "\n\nKept, since they already exist:"
                                                       "\na.B15.png"
                                                     : ""));
    } else {
        EXPECT_EQ(prompt.messages.size(), 1u);
    }
    bool alpha = false;
    if (c.replaced) {
        EXPECT_EQ(ReadBack("a.B15.png", alpha), B15View(b15).value());
    } else {
        EXPECT_EQ(ReadFileText(dir.File("out/a.B15.png")), "old");
    }
    // Cancel writes nothing at all, not even play.TGF.png, which was in nobody's way; No holds
    // back only the file that exists.
    EXPECT_EQ(FileExists(dir.File("out/play.TGF.png")), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ExportReplace,
    ::testing::Values(ReplaceCase{"Yes", MessageAnswer::Yes, true, true,
                                  "2 pictures exported to\n"},
                      ReplaceCase{"No", MessageAnswer::No, false, true, "1 picture exported to\n"},
                      ReplaceCase{"Cancel", MessageAnswer::Cancel, false, false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExportPng, ListsWhatCouldNotBeWrittenInOneMessage) {
    PackageBuilder builder;
    // Two of the six can be written: the first good.B15, and GOOD.B15, which differs in case and
    // gets its own file. The others each fail in their own way: broken.TGF cannot be unpacked,
    // short.B15 has too few pixels for 4 by 4, bad:name.TGF has a colon in its name, and the last
    // entry repeats the name of the first.
    builder.Add("good.B15", b15)
        .AddPacked("broken.TGF", BrokenStream(), 20)
        .Add("short.B15", B15(4, 4, {0x1234}))
        .Add("bad:name.TGF", tgf)
        .Add("GOOD.B15", b15)
        .Add("good.B15", tgf);
    OpenWith(builder);
    Action("mnuSelectAll")->trigger();
    Export();

    ASSERT_EQ(prompt.messages.size(), 2u);
    EXPECT_EQ(prompt.messages[0].text, "2 pictures exported to\n" + dir.File("out/"));
    EXPECT_EQ(prompt.messages[1].icon, MessageIcon::Exclamation);
    const std::string& failures = prompt.messages[1].text;
    EXPECT_EQ(failures.rfind("These pictures could not be exported:", 0), 0u) << failures;
    // A heading and one line for each of the four failures make exactly four line breaks, so an
    // extra or a missing failure changes the count. The repeated entry is looked for below by the
    // words "same name", as its own name would not tell which of the two was meant.
    EXPECT_EQ(std::count(failures.begin(), failures.end(), '\n'), 4) << failures;
    for (const char* name : {"broken.TGF", "short.B15", "bad:name.TGF", "same name"}) {
        EXPECT_NE(failures.find(name), std::string::npos) << name << " in " << failures;
    }
    // The first of two entries of one name is the one written.
    bool alpha = true;
    EXPECT_EQ(ReadBack("good.B15.png", alpha), B15View(b15).value());
    // Both spellings are expected side by side, which needs a file system that tells upper from
    // lower case.
    EXPECT_EQ(Listing(dir.File("out")), (std::vector<std::string>{"GOOD.B15.png", "good.B15.png"}));
}

// The image viewer's Save as PNG and Copy.

struct ViewerCase {
    const char* name;
    PictureFormat format;
};

void PrintTo(const ViewerCase& c, std::ostream* os) { *os << c.name; }

class ViewerPicture : public ::testing::TestWithParam<ViewerCase> {
  protected:
    // Shows a picture in a viewer that has no window behind it. Emitting aboutToShow stands in for
    // opening the menu, so whatever the viewer prepares at that moment is done before Item()
    // expects its actions to be enabled.
    void SetUp() override {
        std::mt19937 random(12);
        bytes = GetParam().format == PictureFormat::B15 ? RandomB15(random, 6, 5)
                                                        : RandomTgf(random, 11, 3);
        viewer.SetPrompt(&prompt);
        ASSERT_TRUE(viewer.ShowPicture(GetParam().format, bytes).ok());
        emit viewer.contextMenu()->aboutToShow();
    }
    QAction* Item(const char* name) {
        auto* action = viewer.findChild<QAction*>(name);
        EXPECT_NE(action, nullptr) << name;
        EXPECT_TRUE(action->isEnabled()) << name;
        return action;
    }
    // Decodes the same bytes without the viewer, as the picture that saving and copying must both
    // give.
    Image View() const { return FormatInfo(GetParam().format).view(bytes).value(); }

    // Declared before the viewer and so destroyed after it, since the viewer is given a pointer to
    // this prompt.
    FakePrompt prompt;
    TempDir dir;
    ByteBuffer bytes;
    ImageViewer viewer{nullptr};
};

TEST_P(ViewerPicture, SaveAsPngWritesItsView) {
    const std::string path = dir.File("saved.png");
    prompt.saveResults = {path};
    Item("mnuSaveAsPng")->trigger();

    ASSERT_EQ(prompt.dialogs.size(), 1u);
    EXPECT_EQ(prompt.dialogs[0].kind, FakePrompt::DialogKind::Save);
    EXPECT_EQ(prompt.dialogs[0].title, "Save as PNG");
    EXPECT_EQ(prompt.dialogs[0].filters,
              (std::vector<FileFilter>{{"PNG Images (*.png)", {"*.png"}}}));
    // Saving one picture succeeds without a message, unlike the export, which reports its count.
    EXPECT_TRUE(prompt.messages.empty());
    const QImage read(QString::fromStdString(path));
    EXPECT_EQ(read.hasAlphaChannel(), GetParam().format == PictureFormat::Tgf);
    EXPECT_EQ(test::FromQt(read), View());
}

TEST_P(ViewerPicture, CopyPutsTheRgbaViewOnTheClipboard) {
    // Empties the clipboard first, so an image left by an earlier test cannot pass for the copied
    // one.
    QGuiApplication::clipboard()->clear();
    Item("mnuCopyPicture")->trigger();
    EXPECT_EQ(test::FromQt(QGuiApplication::clipboard()->image()), View());
    EXPECT_TRUE(prompt.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, ViewerPicture,
                         ::testing::Values(ViewerCase{"B15", PictureFormat::B15},
                                           ViewerCase{"TGF", PictureFormat::Tgf}),
                         [](const auto& info) { return std::string(info.param.name); });

// The B15 data has too few pixels for its 4 by 4 size, so ShowPicture() reports the failure
// through its status and not through the prompt. The two messages therefore come from saving and
// copying alone. Saving must fail before it asks for a file name, and copying must leave the text
// already on the clipboard alone.
TEST(Viewer, AMalformedPictureIsReportedAndNeitherSavedNorCopied) {
    FakePrompt prompt;
    ImageViewer viewer(nullptr);
    viewer.SetPrompt(&prompt);
    EXPECT_FALSE(viewer.ShowPicture(PictureFormat::B15, B15(4, 4, {0x1234})).ok());
    QGuiApplication::clipboard()->setText("kept");
    EXPECT_FALSE(viewer.SaveAsPng());
    EXPECT_FALSE(viewer.CopyPicture());
    EXPECT_TRUE(prompt.dialogs.empty());
    ASSERT_EQ(prompt.messages.size(), 2u);
    EXPECT_EQ(prompt.messages[0].text.rfind("The picture cannot be saved: ", 0), 0u);
    EXPECT_EQ(prompt.messages[1].text.rfind("The picture cannot be copied: ", 0), 0u);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
}

// The viewer that the window opens saves through the window's prompt.
TEST_F(PictureCommandsTest, TheOpenedViewerSavesThroughTheWindowsPrompt) {
    std::mt19937 random(5);
    const ByteBuffer tgf = RandomTgf(random, 4, 4);
    OpenWith(PackageBuilder().Add("p.tgf", tgf));
    const std::string path = dir.File("p.png");
    prompt.saveResults = {path};
    // Takes the place of showing the viewer and triggers the save on it directly. trigger() does
    // nothing on a disabled action, so the item has to be usable as soon as the window hands the
    // viewer over, without its menu being opened. The dialog counted below is recorded by the
    // window's own prompt.
    window->SetViewerRunner(
        [](QDialog& viewer) { viewer.findChild<QAction*>("mnuSaveAsPng")->trigger(); });
    Select({0});
    Action("viewAction")->trigger();
    ASSERT_EQ(prompt.dialogs.size(), 1u);
    EXPECT_EQ(test::FromQt(QImage(QString::fromStdString(path))), TgfView(tgf).value());
}

}  // namespace
}  // namespace skn::test
