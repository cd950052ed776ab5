/*
 * Feeds packages made in memory to skn::ViewSelectedEntries and checks which viewers open, in what
 * order, with what caption and content, and which messages reach the prompt. Most tests pass a
 * runner that receives each dialog in place of a modal loop, usually the one from Shown, which
 * records it. Other tests build ImageViewer, TextViewer or PictureView directly to check pixels,
 * layout and closing keys. The last test leaves out the runner and closes the real modal dialogs
 * from a timer.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gui/ImageViewer.h"
#include "gui/TextViewer.h"
#include "gui/ViewerDispatch.h"
#include "pictures/B15.h"
#include "pictures/Tgf.h"
#include "tests/gui/QtValues.h"
#include "tests/support/FakePrompt.h"
#include "tests/support/PictureBytes.h"
#include "tests/support/RandomPictures.h"

namespace {

using skn::ByteBuffer;
using skn::SkinEntry;
using skn::SkinPackage;

// The size is read before data is moved away. It is a field of its own, so a test can later set it
// to something that disagrees with the bytes.
SkinEntry Entry(const std::string& name, ByteBuffer data) {
    SkinEntry entry;
    entry.name = name;
    entry.size = static_cast<std::int32_t>(data.size());
    entry.data = std::move(data);
    return entry;
}

ByteBuffer Text(const std::string& text) { return ByteBuffer(text.begin(), text.end()); }

// Red sits in the low five bits of a pixel: 0x001F is 31, which is drawn as 31 * 8 = 248.
ByteBuffer RedB15() { return skn::test::B15(1, 1, {0x001F}); }
ByteBuffer RedTgf() { return skn::test::Tgf(1, 1).Run(0, {0x001F}).bytes(); }

// Selects the whole package, in package order.
std::vector<int> AllRows(const SkinPackage& package) {
    std::vector<int> rows;
    for (std::size_t i = 0; i < package.entries.size(); ++i) rows.push_back(static_cast<int>(i));
    return rows;
}

// What each viewer showed, as "objectName:caption".
struct Shown {
    std::vector<std::string> viewers;
    QString text;  // txtEdit's text of the last text viewer

    // The returned runner keeps a pointer to this object, so the Shown must outlive the call it is
    // passed to. The runner only reads the viewer and never shows it, hence no window appears and
    // nothing has to be closed.
    skn::ViewerRunner Runner() {
        return [this](QDialog& viewer) {
            viewers.push_back(viewer.objectName().toStdString() + ":" +
                              viewer.windowTitle().toStdString());
            // The cast gives null for an image viewer, which leaves text as it was.
            if (auto* editor = qobject_cast<skn::TextViewer*>(&viewer)) {
                text = editor->textBox()->toPlainText();
            }
        };
    }
};

// A text viewer is the last one to open: "c.TGF" is selected and well-formed, yet it does not
// appear after "b.ini". Pictures do not stop the walk.
TEST(ViewSelectedEntries, PicturesThenTextEndTheWalk) {
    SkinPackage package;
    package.entries = {Entry("a.B15", RedB15()), Entry("b.ini", Text("x\0\0")),
                       Entry("c.TGF", RedTgf())};
    skn::test::FakePrompt prompt;
    Shown shown;
    skn::ViewSelectedEntries(nullptr, AllRows(package), package, prompt, shown.Runner());
    EXPECT_EQ(shown.viewers,
              (std::vector<std::string>{"frmImageViewer:a.B15", "frmTextEditor:b.ini"}));
    EXPECT_TRUE(prompt.messages.empty());
}

// Qt treats "[*]" in a window title as the place of its modified mark and removes it, so a name
// containing it needs escaping to be shown whole.
TEST(ViewSelectedEntries, CaptionShowsTheNameAsItStands) {
    SkinPackage package;
    package.entries = {Entry("a[*].txt", Text("x\0\0"))};
    skn::test::FakePrompt prompt;
    QString shownTitle;
    skn::ViewSelectedEntries(nullptr, {0}, package, prompt, [&](QDialog& viewer) {
        viewer.show();
        // windowTitle() would return the string as it was set, so the title is read from the
        // native window, after Qt has handled the placeholder. That window exists only once the
        // dialog has been shown, hence show() comes first.
        shownTitle = viewer.windowHandle()->title();
        viewer.close();
    });
    EXPECT_EQ(shownTitle, QString("a[*].txt"));
}

// "skip.bmp" holds valid B15 bytes but is passed over because of its name, without a viewer and
// without ending the walk.
TEST(ViewSelectedEntries, PicturesOpenOneAfterAnother) {
    SkinPackage package;
    package.entries = {Entry("one.b15", RedB15()), Entry("skip.bmp", RedB15()),
                       Entry("two.tgf", RedTgf()), Entry("three.B15", RedB15())};
    skn::test::FakePrompt prompt;
    Shown shown;
    skn::ViewSelectedEntries(nullptr, {0, 1, 2, 3}, package, prompt, shown.Runner());
    EXPECT_EQ(shown.viewers,
              (std::vector<std::string>{"frmImageViewer:one.b15", "frmImageViewer:two.tgf",
                                        "frmImageViewer:three.B15"}));
}

TEST(ViewSelectedEntries, OnlySelectedRowsOpen) {
    SkinPackage package;
    package.entries = {Entry("a.txt", Text("a\0")), Entry("b.txt", Text("b\0"))};
    skn::test::FakePrompt prompt;
    Shown shown;
    skn::ViewSelectedEntries(nullptr, {}, package, prompt, shown.Runner());
    EXPECT_TRUE(shown.viewers.empty());
    // The package has rows 0 and 1 only, so row 7 is out of range and must be ignored. The same
    // Shown is used again; it is still empty after the first call.
    skn::ViewSelectedEntries(nullptr, {1, 7}, package, prompt, shown.Runner());
    EXPECT_EQ(shown.viewers, (std::vector<std::string>{"frmTextEditor:b.txt"}));
}

// One entry name and the object name of the viewer it should open.
struct ByNameCase {
    const char* name;
    std::string entry;
    QString viewer;  // empty: none opens
};

void PrintTo(const ByNameCase& c, std::ostream* os) { *os << c.name; }

class ViewerByName : public ::testing::TestWithParam<ByNameCase> {};

TEST_P(ViewerByName, FollowsTheExtension) {
    const ByNameCase& c = GetParam();
    SkinPackage package;
    // The bytes have to suit the format the name stands for, since a picture that cannot be drawn
    // would raise a message and the test expects none.
    const bool picture = c.viewer == "frmImageViewer";
    package.entries = {Entry(c.entry, picture ? RedTgf() : Text("text\0"))};
    // Picture cases start out with TGF bytes; names ending in "b15", in either case, get B15 bytes
    // instead.
    if (picture && QString::fromStdString(c.entry).endsWith("b15", Qt::CaseInsensitive)) {
        package.entries[0].data = RedB15();
    }
    skn::test::FakePrompt prompt;
    Shown shown;
    skn::ViewSelectedEntries(nullptr, {0}, package, prompt, shown.Runner());
    if (c.viewer.isEmpty()) {
        EXPECT_TRUE(shown.viewers.empty());
    } else {
        ASSERT_EQ(shown.viewers.size(), std::size_t{1});
        // Only the part up to the colon is compared, as the caption is covered by other tests.
        EXPECT_TRUE(QString::fromStdString(shown.viewers[0]).startsWith(c.viewer + ":"));
    }
    EXPECT_TRUE(prompt.messages.empty());
}

// The dot belongs to the extension: ".INI" opens a viewer, "ini" does not. Case is ignored, and a
// blank after the extension makes it a different one.
INSTANTIATE_TEST_SUITE_P(
    Names, ViewerByName,
    ::testing::Values(
        ByNameCase{"LowerCaseTgf", "logo.tgf", "frmImageViewer"},
        ByNameCase{"MixedCaseIni", "Skin.Ini", "frmTextEditor"},
        ByNameCase{"UpperCaseTxt", "README.TXT", "frmTextEditor"},
        ByNameCase{"LowerCaseB15", "x.b15", "frmImageViewer"},
        ByNameCase{"ExtensionAlone", ".INI", "frmTextEditor"},
        ByNameCase{"ThreeCharacters", "ini", ""}, ByNameCase{"NoExtension", "README", ""},
        ByNameCase{"TrailingBlank", "x.ini ", ""}, ByNameCase{"OtherExtension", "x.bmp", ""},
        ByNameCase{"EmptyName", "", ""},
        // A GBK name whose last characters are double-byte: the test value is ".\u56fe\u7247".
        ByNameCase{"DoubleByteExtension", "x.\xCD\xBC\xC6\xAC", ""},
        ByNameCase{"DoubleByteStem", "\xCD\xBC.tgf", "frmImageViewer"}),
    [](const auto& info) { return std::string(info.param.name); });

// size is what the entry claims and may be smaller or larger than data, or negative.
struct TextCase {
    const char* name;
    ByteBuffer data;
    int size;
    QString text;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TextOfEntry : public ::testing::TestWithParam<TextCase> {};

// The claimed size replaces the one Entry() worked out. A text viewer opens in each of these
// cases, even when there is nothing to show.
TEST_P(TextOfEntry, IsShownUpToItsEnd) {
    const TextCase& c = GetParam();
    SkinPackage package;
    package.entries = {Entry("t.txt", c.data)};
    package.entries[0].size = c.size;
    skn::test::FakePrompt prompt;
    Shown shown;
    skn::ViewSelectedEntries(nullptr, {0}, package, prompt, shown.Runner());
    EXPECT_EQ(shown.viewers.size(), std::size_t{1});
    // The text box's plain text turns "\r\n" into one line break.
    EXPECT_EQ(shown.text, c.text);
}

// Text ends at the first zero byte or one byte before the claimed size, whichever comes first, and
// never runs past the data. "abc" with size 3 shows "ab", with size 100 it shows "abc", and with
// size -5 nothing. "InsertedFile" has 16 bytes of text and two zeros. Strings with zeros inside
// are built with an explicit length, because a bare literal would end at the first zero. The last
// two cases show that UTF-8 and code page bytes are both turned into the right characters.
INSTANTIATE_TEST_SUITE_P(
    Entries, TextOfEntry,
    ::testing::Values(TextCase{"InsertedFile", Text(std::string("[Skin]\r\nName=A\r\n\0\0", 18)),
                               18, "[Skin]\nName=A\n"},
                      TextCase{"Size1", Text("a"), 1, ""}, TextCase{"Size0", ByteBuffer{}, 0, ""},
                      TextCase{"ZeroByteInTheMiddle", Text(std::string("ab\0cd\0", 6)), 6, "ab"},
                      TextCase{"LastByteNeverShown", Text("abc"), 3, "ab"},
                      TextCase{"SizeBeyondTheData", Text("abc"), 100, "abc"},
                      TextCase{"NegativeSize", Text("abc"), -5, ""},
                      TextCase{"Utf8", Text("gr\xC3\xBC\xC3\x9F\n"), 7,
                               QString::fromUtf8("gr\xC3\xBC\xC3\x9F")},
                      TextCase{"CodePage", Text("\xC4\xE3\xBA\xC3\n"), 5,
                               QString::fromUtf8("\xE4\xBD\xA0\xE5\xA5\xBD")}),
    [](const auto& info) { return std::string(info.param.name); });

// A damaged entry opens no viewer, but it does not end the walk: the message names it and the next
// picture still opens. Its data is empty although the size says 40, so the size alone must not
// lead to a read.
TEST(ViewSelectedEntries, DamagedEntryIsPassedOverWithAMessage) {
    SkinPackage package;
    package.entries = {Entry("broken.ini", {}), Entry("ok.b15", RedB15())};
    package.entries[0].damageCode = -3;
    package.entries[0].size = 40;
    skn::test::FakePrompt prompt;
    Shown shown;
    skn::ViewSelectedEntries(nullptr, {0, 1}, package, prompt, shown.Runner());
    EXPECT_EQ(shown.viewers, (std::vector<std::string>{"frmImageViewer:ok.b15"}));
    ASSERT_EQ(prompt.messages.size(), std::size_t{1});
    EXPECT_NE(prompt.messages[0].text.find("\"broken.ini\""), std::string::npos);
    EXPECT_TRUE(prompt.messages[0].icon == skn::MessageIcon::Exclamation);
}

// fault is a piece of text the message must contain, not the whole message.
struct MalformedCase {
    const char* name;
    std::string entry;
    ByteBuffer data;
    std::string fault;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class MalformedPicture : public ::testing::TestWithParam<MalformedCase> {};

// Unlike a damaged entry, a picture with faulty bytes still gets its viewer, along with exactly
// one message that names the entry and the fault.
TEST_P(MalformedPicture, OpensWithAMessage) {
    const MalformedCase& c = GetParam();
    SkinPackage package;
    package.entries = {Entry(c.entry, c.data)};
    skn::test::FakePrompt prompt;
    Shown shown;
    skn::ViewSelectedEntries(nullptr, {0}, package, prompt, shown.Runner());
    EXPECT_EQ(shown.viewers, (std::vector<std::string>{"frmImageViewer:" + c.entry}));
    ASSERT_EQ(prompt.messages.size(), std::size_t{1});
    const std::string& text = prompt.messages[0].text;
    EXPECT_NE(text.find("\"" + c.entry + "\""), std::string::npos) << text;
    EXPECT_NE(text.find(c.fault), std::string::npos) << text;
}

// The B15 has 6 bytes where the message asks for 16. In the TGF, row 0 is good and the run with
// code 40 stands in the second row, which the message calls "row 1" because rows count from 0.
INSTANTIATE_TEST_SUITE_P(
    Pictures, MalformedPicture,
    ::testing::Values(
        MalformedCase{"ShortB15", "cut.B15", ByteBuffer{2, 0, 2, 0, 0, 0}, "needs 16 bytes"},
        MalformedCase{"TgfCode40", "bad.TGF", skn::test::Tgf(1, 2).Run(0, {0}).Run(40, {0}).bytes(),
                      "row 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageViewer, ShowsThePicturePixelExact) {
    QWidget owner;
    // Only the owner is given an icon, so a non-null icon on the viewer shows that it takes over
    // its owner's.
    owner.setWindowIcon(QIcon(QPixmap(16, 16)));
    SkinPackage package;
    package.entries = {Entry("pic.TGF", skn::test::Tgf(3, 2)
                                            .Run(0, {0x001F, 0x03E0})
                                            .Transparent(1)
                                            .Run(16, {skn::test::Grey(15), 0, 0})
                                            .bytes())};
    skn::test::FakePrompt prompt;
    // The runner copies what it sees into these variables, and the checks after the call work on
    // the copies without needing the dialog.
    QImage grabbed;
    QColor button;
    QRect picRect;
    QSize client;
    bool focused = false;
    bool iconSet = false;
    bool closedByEscape = false;
    Qt::WindowFlags flags;
    QString caption;
    skn::ViewSelectedEntries(&owner, {0}, package, prompt, [&](QDialog& dialog) {
        auto& viewer = static_cast<skn::ImageViewer&>(dialog);
        viewer.show();
        // A failed ASSERT inside the lambda leaves only the lambda. The HasFatalFailure() check
        // after the call is what then ends the test.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
        viewer.activateWindow();
        QApplication::setActiveWindow(&viewer);
        auto* picView = viewer.findChild<QWidget*>("picView");
        ASSERT_NE(picView, nullptr);
        // Grabs the widget as it is painted, so pixels the picture leaves open come out in the
        // background colour.
        grabbed = picView->grab().toImage();
        button = picView->palette().color(QPalette::Button);
        picRect = picView->geometry();
        client = viewer.size();
        flags = viewer.windowFlags();
        caption = viewer.windowTitle();
        // hasFocus() is true only in an active window. The second condition accepts a platform
        // that did not activate this one, as long as the view is the widget that would get the
        // focus.
        focused = picView->hasFocus() || viewer.focusWidget() == picView;
        iconSet = !viewer.windowIcon().isNull();
        // Comes last because Escape closes the viewer, and the values above are to be read while
        // it is open. The key goes to the view, so it has to find its way to the dialog.
        QTest::keyClick(picView, Qt::Key_Escape);
        closedByEscape = !viewer.isVisible();
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(picRect, QRect(0, 0, 3, 2));
    // The window keeps its fixed starting size, however small the picture is.
    EXPECT_EQ(client, QSize(256, 192));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(caption, QString("pic.TGF"));
    EXPECT_TRUE(focused);
    EXPECT_TRUE(iconSet);
    EXPECT_TRUE(closedByEscape);
    ASSERT_EQ(grabbed.size(), QSize(3, 2));
    EXPECT_EQ(grabbed.pixelColor(0, 0), QColor(248, 0, 0));
    EXPECT_EQ(grabbed.pixelColor(1, 0), QColor(0, 248, 0));
    // The transparent run covers the third pixel of row 0, so the button colour shows through.
    EXPECT_EQ(grabbed.pixelColor(2, 0), button);
    const QColor over = button;
    // The expected colours come from the function the program itself provides, so this checks that
    // the right background and colour are mixed, not the arithmetic of the mixing. The first pixel
    // of row 1 mixes in 248, the second 0.
    const auto blend = [](int background, int colour) {
        return skn::BlendTgfChannel(135, static_cast<unsigned>(background),
                                    static_cast<unsigned>(colour));
    };
    EXPECT_EQ(grabbed.pixelColor(0, 1),
              QColor(blend(over.red(), 248), blend(over.green(), 248), blend(over.blue(), 248)));
    EXPECT_EQ(grabbed.pixelColor(1, 1),
              QColor(blend(over.red(), 0), blend(over.green(), 0), blend(over.blue(), 0)));
}

// The view writes rows straight into its image; it must hold what the plain buffer holds,
// also when one view draws picture after picture, of the same size or another.
TEST(PictureView, DrawsWhatThePixelBufferDraws) {
    // One view serves all the rounds on purpose, so anything left over from an earlier picture
    // would show up as a difference.
    skn::PictureView view(nullptr);
    const QColor button = view.palette().color(QPalette::Button);
    // The plain buffer starts from the view's own background; otherwise transparent and blended
    // pixels would differ for no fault of the drawing.
    const skn::Rgb background{static_cast<std::uint8_t>(button.red()),
                              static_cast<std::uint8_t>(button.green()),
                              static_cast<std::uint8_t>(button.blue())};
    for (int seed = 0; seed < 120; ++seed) {
        // Seeding by round makes a picture's bytes repeatable from the seed in the failure text.
        // The view, however, also carries what earlier rounds drew.
        std::mt19937 random(seed);
        // Every third round is 17 by 9, so that size keeps coming back between others: seed 0
        // draws it as TGF, seed 3 as B15. The other rounds are 1 to 80 wide and 1 to 30 high.
        const unsigned width = seed % 3 == 0 ? 17 : 1 + random() % 80;
        const unsigned height = seed % 3 == 0 ? 9 : 1 + random() % 30;
        const bool tgf = seed % 2 == 0;
        const ByteBuffer bytes = tgf ? skn::test::RandomSpillingTgf(random, width, height)
                                     : skn::test::RandomB15(random, width, height);
        skn::PixelBuffer plain(background);
        ASSERT_TRUE(tgf ? skn::DrawTgf(plain, bytes).ok() : skn::DrawB15(plain, bytes).ok())
            << "seed " << seed;
        ASSERT_TRUE(tgf ? skn::DrawTgf(view, bytes).ok() : skn::DrawB15(view, bytes).ok())
            << "seed " << seed;
        const QImage& image = view.image();
        // Must stop the test on a mismatch, since the loops below index the image by the plain
        // buffer's size.
        ASSERT_EQ(image.size(), QSize(plain.width(), plain.height())) << "seed " << seed;
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                const skn::Rgb want = plain.ReadPixel(x, y);
                // qRgb() sets alpha to 255, so a pixel that is not opaque counts as different too.
                if (image.pixel(x, y) != qRgb(want.red, want.green, want.blue)) {
                    FAIL() << "seed " << seed << ": pixel (" << x << ", " << y << ") differs";
                }
                // Checks reading back through the view separately from its image, so the two
                // cannot drift apart.
                ASSERT_TRUE(view.ReadPixel(x, y) == want)
                    << "seed " << seed << ": pixel (" << x << ", " << y << ") reads otherwise";
            }
        }
    }
}

TEST(ImageViewer, LargerPictureIsCutOffByTheWindow) {
    skn::ImageViewer viewer(nullptr);
    // The row is 300 pixels wide and is covered by two headers with counts of 255 and 45.
    const ByteBuffer bytes =
        skn::test::Tgf(300, 1).Run(0, {}).Header(31, 255).Header(31, 45).bytes();
    ASSERT_TRUE(skn::DrawTgf(viewer.pictureView(), bytes).ok());
    // The view takes the full width of the picture while the window stays 256 wide, so the last 44
    // columns lie outside it. Nothing is scaled.
    EXPECT_EQ(viewer.pictureView().geometry(), QRect(0, 0, 300, 1));
    EXPECT_EQ(viewer.size(), QSize(256, 192));
}

TEST(ImageViewer, EmptyB15OpensShowingNoPicture) {
    SkinPackage package;
    package.entries = {Entry("empty.B15", ByteBuffer{0, 0, 5, 0})};
    skn::test::FakePrompt prompt;
    // Starts at a size no view can have, so a runner that was never called cannot pass for an
    // empty picture.
    QSize picSize(-1, -1);
    skn::ViewSelectedEntries(nullptr, {0}, package, prompt, [&](QDialog& dialog) {
        picSize = static_cast<skn::ImageViewer&>(dialog).pictureView().size();
    });
    EXPECT_EQ(picSize, QSize(0, 0));
    EXPECT_TRUE(prompt.messages.empty());
}

TEST(TextViewer, Layout) {
    QWidget owner;
    owner.setWindowIcon(QIcon(QPixmap(16, 16)));
    skn::TextViewer viewer(&owner);
    EXPECT_EQ(viewer.objectName(), QString("frmTextEditor"));
    // This is the title of a viewer built directly; ViewSelectedEntries replaces it with the
    // entry's name.
    EXPECT_EQ(viewer.windowTitle(), QString("Text Viewer"));
    EXPECT_FALSE(viewer.windowIcon().isNull());
    EXPECT_TRUE(viewer.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(viewer.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QPlainTextEdit* edit = viewer.textBox();
    EXPECT_EQ(edit->objectName(), QString("txtEdit"));
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(edit->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The owner is placed and shown first, so that there is a fixed frame to measure the viewer's
    // centring against.
    owner.setGeometry(100, 100, 600, 400);
    owner.show();
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    EXPECT_EQ(viewer.size(), QSize(407, 278));
    // The two centres are whole-number points, so a difference of up to 2 pixels, across and down
    // added together, is allowed for rounding.
    EXPECT_LE((viewer.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(),
              2);
    EXPECT_EQ(edit->geometry(), QRect(QPoint(0, 0), viewer.size()));
    viewer.resize(500, 300);
    // The text box has to follow the window's new size, leaving no margin. Its geometry may change
    // only after pending events have run, hence not a plain EXPECT_EQ.
    SKN_EXPECT_EQ_SOON(edit->geometry(), QRect(0, 0, 500, 300));
}

// Both viewers close by Escape and by Ctrl+W, whichever of their widgets has the focus.
struct CloseKeyCase {
    const char* name;
    bool image;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

void PrintTo(const CloseKeyCase& c, std::ostream* os) { *os << c.name; }

class ViewerCloses : public ::testing::TestWithParam<CloseKeyCase> {};

TEST_P(ViewerCloses, ByKey) {
    const CloseKeyCase& c = GetParam();
    // The viewers are built without a parent, so this pointer owns them. focus points to a child
    // widget and is valid only as long as the viewer lives.
    std::unique_ptr<QDialog> viewer;
    QWidget* focus = nullptr;
    if (c.image) {
        auto* shown = new skn::ImageViewer(nullptr);
        viewer.reset(shown);
        focus = shown->findChild<QWidget*>("picView");
    } else {
        auto* shown = new skn::TextViewer(nullptr);
        viewer.reset(shown);
        shown->SetText("text");
        focus = shown->textBox();
    }
    ASSERT_NE(focus, nullptr);
    viewer->show();
    viewer->activateWindow();
    // Keyboard focus takes effect only in an active window, so setFocus() has to wait for this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(viewer.get()));
    focus->setFocus();
    // The key is sent to the inner widget, not to the dialog, so a widget that swallowed it would
    // make the case fail.
    QTest::keyClick(focus, c.key, c.modifiers);
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_EQ(viewer->result(), int(QDialog::Rejected));
}

// Pairs both viewers with both keys.
INSTANTIATE_TEST_SUITE_P(
    Keys, ViewerCloses,
    ::testing::Values(CloseKeyCase{"TextEscape", false, Qt::Key_Escape, Qt::NoModifier},
                      CloseKeyCase{"TextCtrlW", false, Qt::Key_W, Qt::ControlModifier},
                      CloseKeyCase{"ImageEscape", true, Qt::Key_Escape, Qt::NoModifier},
                      CloseKeyCase{"ImageCtrlW", true, Qt::Key_W, Qt::ControlModifier}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ViewSelectedEntries, RunsModallyWithoutARunner) {
    SkinPackage package;
    package.entries = {Entry("a.b15", RedB15()), Entry("b.txt", Text("b\0"))};
    skn::test::FakePrompt prompt;
    QStringList closed;
    // Each viewer shows within its own event loop, so it is looked for from a timer, for
    // at most a while: a viewer still open then is closed and the case fails.
    QDeadlineTimer deadline(std::chrono::seconds(20));
    bool late = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // Checked before anything else, because without this way out a viewer that stays open
        // would block the call below for good.
        if (deadline.hasExpired()) {
            late = true;
            poll.stop();
            if (modal != nullptr) modal->close();
            return;
        }
        // The timer can also fire while no viewer is up, such as before the first one appears; it
        // then just tries again 10 ms later.
        if (modal == nullptr) return;
        closed << modal->objectName();
        modal->close();
        // Two viewers are expected, so polling ends with the second.
        if (closed.size() == 2) poll.stop();
    });
    // Has to start before the call, which blocks in the viewers' event loops and returns only once
    // they are closed.
    poll.start();
    skn::ViewSelectedEntries(nullptr, {0, 1}, package, prompt);
    EXPECT_FALSE(late);
    EXPECT_EQ(closed, (QStringList{"frmImageViewer", "frmTextEditor"}));
}

}  // namespace
