/*
 * Tests the main window's Properties dialog and About message. The dialog tests go through Run,
 * which acts on the real widgets from inside the dialog's modal loop; afterwards they check what
 * OK, Cancel or a refused ID left in the document, its modified state and the caption. SavedLayout
 * and packages read back from disk show the ID length that a save gives. Two parameterised suites
 * cover IDs that must survive an untouched OK byte for byte, and IDs that the package cannot hold.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "core/PackageIo.h"
#include "core/Version.h"
#include "gui/PropertiesDialog.h"
#include "tests/gui/WindowFixture.h"

namespace skn::test {
namespace {

class Properties : public WindowFixture {
  protected:
    // Runs the Properties command; `drive` acts on the dialog inside its modal loop. A dialog
    // that drive leaves open is cancelled and counts as a failure.
    void Run(const std::function<void(PropertiesDialog&)>& drive) {
        // Stays false when the command opens no PropertiesDialog. Without it, the checks in drive
        // would be skipped unnoticed and the test would pass.
        bool reached = false;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<PropertiesDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            reached = true;
            drive(*dialog);
            // An ASSERT that fails in drive returns from drive alone, often before the line that
            // closes the dialog. Rejecting it here ends the modal loop, without which trigger()
            // would not return and the test would hang.
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog was left open";
                dialog->reject();
            }
        });
        // The timer has to be started before the command, since trigger() returns only when the
        // dialog has closed. At interval 0 it fires as soon as an event loop runs, which is the
        // dialog's own.
        timer.start(0);
        Action("mnuProperties")->trigger();
        EXPECT_TRUE(reached);
    }

    // The name must be the object name of a line edit in the dialog. Any other gives null, which
    // Text and the tests dereference without a check.
    static QLineEdit* Box(PropertiesDialog& dialog, const char* name) {
        return dialog.findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    static QPushButton* Button(PropertiesDialog& dialog, const char* name) {
        return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
    }
    static std::string Text(PropertiesDialog& dialog, const char* name) {
        return Box(dialog, name)->text().toStdString();
    }
};

TEST_F(Properties, ControlsStandAtTheirPlaces) {
    Action("mnuNew")->trigger();
    Run([&](PropertiesDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Properties");
        EXPECT_EQ(dialog.size(), QSize(313, 162));
        // Equal smallest and largest sizes mean that the user cannot resize the dialog.
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(dialog.isModal());
        // The expected geometry of one control. A null text leaves the text unchecked, as for the
        // edits, whose contents the other tests cover.
        struct Place {
            const char* name;
            QRect rect;
            const char* text;
        };
        // The right edges line up: the edits end at 8 + 297 = 305, and so do lblfiles at 240 + 65
        // and cmdCancel at 232 + 73. A change to one place usually means changing the others.
        for (const Place& p : {Place{"lblSkinFileName", {8, 8, 145, 17}, "Skin File &Name:"},
                               Place{"txtSkinFileName", {8, 24, 297, 19}, nullptr},
                               Place{"lblSkinFileID", {8, 48, 145, 17}, "Skin File &ID:"},
                               Place{"txtSkinFileID", {8, 64, 297, 19}, nullptr},
                               Place{"lblFilesCount", {8, 88, 121, 17}, "Files Count:"},
                               Place{"txtFilesCount", {136, 88, 97, 19}, nullptr},
                               Place{"lblfiles", {240, 88, 65, 17}, "file(s)"},
                               Place{"cmdOK", {152, 128, 73, 25}, "OK"},
                               Place{"cmdCancel", {232, 128, 73, 25}, "Cancel"}}) {
            auto* widget = dialog.findChild<QWidget*>(QString::fromLatin1(p.name));
            ASSERT_NE(widget, nullptr) << p.name;
            EXPECT_EQ(widget->geometry(), p.rect) << p.name;
            // text() keeps the ampersand that marks the shortcut letter, so the expected strings
            // carry it as well.
            if (auto* label = qobject_cast<QLabel*>(widget); label && p.text) {
                EXPECT_EQ(label->text().toStdString(), p.text);
            }
            if (auto* button = qobject_cast<QPushButton*>(widget); button && p.text) {
                EXPECT_EQ(button->text().toStdString(), p.text);
            }
        }
        auto* line = dialog.findChild<QWidget*>(QStringLiteral("Line1"));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->width(), 312);
        EXPECT_TRUE(Box(dialog, "txtSkinFileName")->isReadOnly());
        EXPECT_TRUE(Box(dialog, "txtFilesCount")->isReadOnly());
        EXPECT_FALSE(Box(dialog, "txtSkinFileID")->isReadOnly());
        // Return typed in the ID box reaches OK through this default, which
        // EditThenOkStoresTheIdAndSaveWritesIt depends on.
        EXPECT_TRUE(Button(dialog, "cmdOK")->isDefault());
        dialog.reject();
    });
}

TEST_F(Properties, ShowsPathIdAndCount) {
    Action("mnuNew")->trigger();
    Run([&](PropertiesDialog& dialog) {
        // A new document has no path yet, so the box is empty instead of showing the caption's
        // "Untitled".
        EXPECT_EQ(Text(dialog, "txtSkinFileName"), "");
        EXPECT_EQ(Text(dialog, "txtSkinFileID"), kDefaultPackageId);
        EXPECT_EQ(Text(dialog, "txtFilesCount"), "0");
        dialog.reject();
    });
    const std::string path = WritePackage("p.skn", {"a", "b", "c"});
    window->commands().OpenPath(path);
    // The second run must show the package opened in between, so the dialog has to be filled from
    // the document each time the command runs.
    Run([&](PropertiesDialog& dialog) {
        EXPECT_EQ(Text(dialog, "txtSkinFileName"), path);
        EXPECT_EQ(Text(dialog, "txtFilesCount"), "3");
        dialog.reject();
    });
}

TEST_F(Properties, OkWithoutEditLeavesTheDocumentUnmodified) {
    window->commands().OpenPath(WritePackage("p.skn", {"a"}));
    Run([&](PropertiesDialog& dialog) {
        QTest::mouseClick(Button(dialog, "cmdOK"), Qt::LeftButton);
    });
    EXPECT_EQ(window->document().modified(), 0);
    EXPECT_EQ(Caption(), "p.skn - " + kTitle);
    EXPECT_EQ(window->document().package().id, kDefaultPackageId);
    // The default ID takes 40 bytes. An OK without an edit must neither shorten nor pad it.
    EXPECT_EQ(SavedLayout(window->document().package()).value().idLength, 40);
}

// The box shows a view of the ID's bytes; an OK that edited nothing keeps those bytes even
// where the view cannot give them back.
struct KeptIdCase {
    // One ID, given as the raw bytes of the package and not as text typed into the box.
    const char* name;
    std::string bytes;
};

void PrintTo(const KeptIdCase& c, std::ostream* os) { *os << c.name; }

class KeptId : public Properties, public ::testing::WithParamInterface<KeptIdCase> {};

TEST_P(KeptId, OkWithoutEditKeepsTheBytes) {
    const KeptIdCase& c = GetParam();
    const std::string path = dir.File("p.skn");
    // The ID goes into the file directly, because the box could not be relied on to produce these
    // bytes.
    ASSERT_TRUE(WriteFile(path, PackageBuilder().Id(c.bytes).Add("a", Bytes("a")).Build()));
    window->commands().OpenPath(path);
    // Makes sure that reading kept the bytes. Otherwise the same check after OK would say nothing
    // about the dialog.
    ASSERT_EQ(window->document().package().id, c.bytes);
    // Drops what opening the package may have recorded, so that the check for no messages covers
    // the OK alone.
    prompt.ClearRecords();
    Run([&](PropertiesDialog& dialog) {
        QTest::mouseClick(Button(dialog, "cmdOK"), Qt::LeftButton);
    });
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(window->document().package().id, c.bytes);
    EXPECT_EQ(SavedLayout(window->document().package()).value().idLength,
              static_cast<std::int32_t>(c.bytes.size()));
    EXPECT_EQ(window->document().modified(), 0);
}

// The expected lengths come from the bytes: 5 + 2 + 4 = 11 for the first ID, and 4 + 2 + 3 = 9 for
// the second, where CR and LF count one each. An ID rebuilt from the box's text could differ in
// bytes or length.
INSTANTIATE_TEST_SUITE_P(Ids, KeptId,
                         ::testing::Values(KeptIdCase{"UnmappedDoubleByteCode",
                                                      "skin \x80\x20 one"},
                                           KeptIdCase{"LineBreak", "skin\r\ntwo"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Properties, EditThenCancelStoresNothing) {
    Action("mnuNew")->trigger();
    Run([&](PropertiesDialog& dialog) {
        QTest::keyClicks(Box(dialog, "txtSkinFileID"), " more");
        QTest::mouseClick(Button(dialog, "cmdCancel"), Qt::LeftButton);
    });
    // The second round leaves by Escape instead of the button; both ways must drop the typed text.
    Run([&](PropertiesDialog& dialog) {
        QTest::keyClicks(Box(dialog, "txtSkinFileID"), " more");
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(window->document().package().id, kDefaultPackageId);
    EXPECT_EQ(window->document().modified(), 0);
    // A fresh dialog shows the default ID again, so the text dropped twice above was not kept
    // anywhere that the dialog reads.
    Run([&](PropertiesDialog& dialog) {
        EXPECT_EQ(Text(dialog, "txtSkinFileID"), kDefaultPackageId);
        dialog.close();  // the close box stores nothing either
    });
    EXPECT_EQ(Caption(), "Untitled - " + kTitle);
}

TEST_F(Properties, EnterOnTheFocusedCancelButtonCancels) {
    Action("mnuNew")->trigger();
    Run([&](PropertiesDialog& dialog) {
        QTest::keyClicks(Box(dialog, "txtSkinFileID"), " more");
        // With the focus on Cancel, Return has to press that button and not cmdOK, the default
        // one, which would store the edit.
        Button(dialog, "cmdCancel")->setFocus();
        QTest::keyClick(Button(dialog, "cmdCancel"), Qt::Key_Return);
    });
    EXPECT_EQ(window->document().package().id, kDefaultPackageId);
    EXPECT_EQ(window->document().modified(), 0);
}

TEST_F(Properties, EditThenOkStoresTheIdAndSaveWritesIt) {
    const std::string path = WritePackage("p.skn", {"a"});
    window->commands().OpenPath(path);
    Run([&](PropertiesDialog& dialog) {
        // Selecting everything first makes the typed text replace the default ID instead of being
        // added to it, which gives the length of 7 expected below.
        Box(dialog, "txtSkinFileID")->selectAll();
        QTest::keyClicks(Box(dialog, "txtSkinFileID"), "My skin");
        QTest::keyClick(Box(dialog, "txtSkinFileID"), Qt::Key_Return);  // the default button
    });
    EXPECT_EQ(window->document().package().id, "My skin");
    EXPECT_EQ(SavedLayout(window->document().package()).value().idLength, 7);
    // modified() is compared as a number: 0 for an untouched document, 1 after this stored edit.
    // The caption shows the same state as a star after the name.
    EXPECT_EQ(window->document().modified(), 1);
    EXPECT_EQ(Caption(), "p.skn* - " + kTitle);

    Action("mnuSave")->trigger();
    SkinPackage written;
    PackageLayout layout;
    // Reads the file back into a separate package, so the checks below see what was written and
    // not what the window still holds in memory.
    ASSERT_TRUE(LoadPackage(path, written, &layout));
    EXPECT_EQ(written.id, "My skin");
    EXPECT_EQ(layout.idLength, 7);
}

TEST_F(Properties, AnyEditCountsEvenWhenTheTextIsTheSameAgain) {
    Action("mnuNew")->trigger();
    Run([&](PropertiesDialog& dialog) {
        // End clears any selection and puts the cursor behind the text. Without it, "x" could
        // replace a selected ID, and Backspace would then leave the box empty.
        QTest::keyClick(Box(dialog, "txtSkinFileID"), Qt::Key_End);
        QTest::keyClicks(Box(dialog, "txtSkinFileID"), "x");
        QTest::keyClick(Box(dialog, "txtSkinFileID"), Qt::Key_Backspace);
        QTest::mouseClick(Button(dialog, "cmdOK"), Qt::LeftButton);
    });
    EXPECT_EQ(window->document().package().id, kDefaultPackageId);
    // The ID equals the old one, yet the star appears: what counts is that the box was edited, not
    // whether its text differs.
    EXPECT_EQ(Caption(), "Untitled* - " + kTitle);
}

TEST_F(Properties, EmptiedIdIsStoredWithLengthZero) {
    const std::string path = WritePackage("p.skn", {"a"});
    window->commands().OpenPath(path);
    Run([&](PropertiesDialog& dialog) {
        // An empty ID is a valid value, unlike the too long one in RefusedId: OK takes it without
        // falling back to the default.
        Box(dialog, "txtSkinFileID")->clear();
        QTest::mouseClick(Button(dialog, "cmdOK"), Qt::LeftButton);
    });
    EXPECT_EQ(window->document().package().id, "");
    EXPECT_EQ(SavedLayout(window->document().package()).value().idLength, 0);
    EXPECT_EQ(Caption(), "p.skn* - " + kTitle);
    ASSERT_TRUE(window->commands().SaveDocument(path));
    SkinPackage written;
    // A length of zero must also be readable, so the saved file is loaded again.
    ASSERT_TRUE(LoadPackage(path, written));
    EXPECT_EQ(written.id, "");
}

// An ID that the package cannot hold keeps the dialog open with the text as typed.
struct RefusedIdCase {
    const char* name;
    std::string text;
    const char* because;  // a part of the message
};

void PrintTo(const RefusedIdCase& c, std::ostream* os) { *os << c.name; }

class RefusedId : public Properties, public ::testing::WithParamInterface<RefusedIdCase> {};

TEST_P(RefusedId, KeepsTheDialogOpenWithTheText) {
    const RefusedIdCase& c = GetParam();
    Action("mnuNew")->trigger();
    Run([&](PropertiesDialog& dialog) {
        // Qt does not emit textEdited for setText, only textChanged, so the dialog has to count
        // text set by code as an edit too.
        Box(dialog, "txtSkinFileID")->setText(QString::fromStdString(c.text));
        QTest::mouseClick(Button(dialog, "cmdOK"), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(Text(dialog, "txtSkinFileID"), c.text);
        // An ASSERT because the lines below index messages[0]. If it fails, drive returns early,
        // and Run closes the dialog and reports it as left open.
        ASSERT_EQ(prompt.messages.size(), 1u);
        EXPECT_EQ(prompt.messages[0].icon, MessageIcon::Exclamation);
        EXPECT_NE(prompt.messages[0].text.find(c.because), std::string::npos)
            << prompt.messages[0].text;
        // Put right, it is taken.
        Box(dialog, "txtSkinFileID")->setText(QStringLiteral("short"));
        // This click has to close the dialog, or Run adds a failure. It shows that a refusal does
        // not block a later OK.
        QTest::mouseClick(Button(dialog, "cmdOK"), Qt::LeftButton);
    });
    EXPECT_EQ(window->document().package().id, "short");
    EXPECT_EQ(Caption(), "Untitled* - " + kTitle);
}

// The first ID is one byte over the limit of 253, the length that LongestIdThatFitsIsTaken stores.
// The second ends in a character of four UTF-8 bytes that has no code in the package's encoding,
// so it is refused for its content although it is short.
INSTANTIATE_TEST_SUITE_P(
    Ids, RefusedId,
    ::testing::Values(RefusedIdCase{"TooLong", std::string(254, 'x'), "at most 253"},
                      RefusedIdCase{"NoCodeForCharacter", "skin \xF0\x9F\x94\xA5",
                                    "cannot be stored"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Properties, LongestIdThatFitsIsTaken) {
    Action("mnuNew")->trigger();
    Run([&](PropertiesDialog& dialog) {
        // 253 is the last length accepted; RefusedId covers 254.
        Box(dialog, "txtSkinFileID")->setText(QString(253, QLatin1Char('y')));
        QTest::mouseClick(Button(dialog, "cmdOK"), Qt::LeftButton);
    });
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(window->document().package().id, std::string(253, 'y'));
    EXPECT_EQ(SavedLayout(window->document().package()).value().idLength, 253);

    // The stored length is what the file takes: two bytes for each double-byte character.
    Run([&](PropertiesDialog& dialog) {
        // Six UTF-8 bytes that make two characters. Each is stored as two bytes, so the length is
        // 4, neither the 2 of a character count nor the 6 of UTF-8.
        Box(dialog, "txtSkinFileID")->setText(QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87"));
        QTest::mouseClick(Button(dialog, "cmdOK"), Qt::LeftButton);
    });
    EXPECT_EQ(window->document().package().id.size(), 4u);
    EXPECT_EQ(SavedLayout(window->document().package()).value().idLength, 4);
}

TEST_F(Properties, AboutShowsNameVersionAndCredits) {
    Action("mnuAbout")->trigger();
    // About goes through the prompt, which records the message here, so this test needs no Run to
    // act inside a modal loop.
    ASSERT_EQ(prompt.messages.size(), 1u);
    const FakePrompt::Message& about = prompt.messages[0];
    EXPECT_EQ(about.icon, MessageIcon::Information);
    EXPECT_EQ(about.buttons, MessageButtons::Ok);
    EXPECT_EQ(about.title, "About");
    // The version comes from the constant, so a new version number needs no change here; the rest
    // of the text is compared letter by letter.
    EXPECT_EQ(about.text, "Quillfire2 Skin Editor (" + std::string(skn::kVersion) +
                              ")\n"
                              "A Quillfire2 Skin editor\n"
                              "\n"
                              "Written by the Quillfire2 Skin Editor developers.\n"
                              "\n"
                              "Uses zLib to compress and decompress\n"
                              "\n"
                              "Released under the MIT License.\n");
}

}  // namespace
}  // namespace skn::test
