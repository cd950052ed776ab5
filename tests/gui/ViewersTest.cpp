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
#include "tests/support/FakePrompt.h"
#include "tests/support/PictureBytes.h"
#include "tests/support/RandomPictures.h"

Q_DECLARE_METATYPE(std::string)

namespace {

using skn::ByteBuffer;
using skn::SkinEntry;
using skn::SkinPackage;

SkinEntry Entry(const std::string& name, ByteBuffer data) {
    SkinEntry entry;
    entry.name = name;
    entry.size = static_cast<std::int32_t>(data.size());
    entry.data = std::move(data);
    return entry;
}

ByteBuffer Text(const std::string& text) { return ByteBuffer(text.begin(), text.end()); }

ByteBuffer RedB15() { return skn::test::B15(1, 1, {0x001F}); }
ByteBuffer RedTgf() { return skn::test::Tgf(1, 1).Run(0, {0x001F}).bytes(); }

std::vector<int> AllRows(const SkinPackage& package) {
    std::vector<int> rows;
    for (std::size_t i = 0; i < package.entries.size(); ++i) rows.push_back(static_cast<int>(i));
    return rows;
}

// What each viewer showed, as "objectName:caption".
struct Shown {
    std::vector<std::string> viewers;
    QString text;  // txtEdit's text of the last text viewer

    skn::ViewerRunner Runner() {
        return [this](QDialog& viewer) {
            viewers.push_back(viewer.objectName().toStdString() + ":" +
                              viewer.windowTitle().toStdString());
            if (auto* editor = qobject_cast<skn::TextViewer*>(&viewer)) {
                text = editor->textBox()->toPlainText();
            }
        };
    }
};

}  // namespace

class ViewersTest : public QObject {
    Q_OBJECT

  private slots:
    void picturesThenTextEndTheWalk() {
        SkinPackage package;
        package.entries = {Entry("a.B15", RedB15()), Entry("b.ini", Text("x\0\0")),
                           Entry("c.TGF", RedTgf())};
        skn::test::FakePrompt prompt;
        Shown shown;
        skn::ViewSelectedEntries(nullptr, AllRows(package), package, prompt, shown.Runner());
        QCOMPARE(shown.viewers,
                 (std::vector<std::string>{"frmImageViewer:a.B15", "frmTextEditor:b.ini"}));
        QVERIFY(prompt.messages.empty());
    }

    void captionShowsTheNameAsItStands() {
        SkinPackage package;
        package.entries = {Entry("a[*].txt", Text("x\0\0"))};
        skn::test::FakePrompt prompt;
        QString shownTitle;
        skn::ViewSelectedEntries(nullptr, {0}, package, prompt, [&](QDialog& viewer) {
            viewer.show();
            shownTitle = viewer.windowHandle()->title();
            viewer.close();
        });
        QCOMPARE(shownTitle, QString("a[*].txt"));
    }

    void picturesOpenOneAfterAnother() {
        SkinPackage package;
        package.entries = {Entry("one.b15", RedB15()), Entry("skip.bmp", RedB15()),
                           Entry("two.tgf", RedTgf()), Entry("three.B15", RedB15())};
        skn::test::FakePrompt prompt;
        Shown shown;
        skn::ViewSelectedEntries(nullptr, {0, 1, 2, 3}, package, prompt, shown.Runner());
        QCOMPARE(shown.viewers,
                 (std::vector<std::string>{"frmImageViewer:one.b15", "frmImageViewer:two.tgf",
                                           "frmImageViewer:three.B15"}));
    }

    void onlySelectedRowsOpen() {
        SkinPackage package;
        package.entries = {Entry("a.txt", Text("a\0")), Entry("b.txt", Text("b\0"))};
        skn::test::FakePrompt prompt;
        Shown shown;
        skn::ViewSelectedEntries(nullptr, {}, package, prompt, shown.Runner());
        QVERIFY(shown.viewers.empty());
        skn::ViewSelectedEntries(nullptr, {1, 7}, package, prompt, shown.Runner());
        QCOMPARE(shown.viewers, (std::vector<std::string>{"frmTextEditor:b.txt"}));
    }

    void viewerByName_data() {
        QTest::addColumn<std::string>("name");
        QTest::addColumn<QString>("viewer");
        QTest::newRow("lower-case tgf") << std::string("logo.tgf") << "frmImageViewer";
        QTest::newRow("mixed-case ini") << std::string("Skin.Ini") << "frmTextEditor";
        QTest::newRow("upper-case TXT") << std::string("README.TXT") << "frmTextEditor";
        QTest::newRow("lower-case b15") << std::string("x.b15") << "frmImageViewer";
        QTest::newRow("extension alone") << std::string(".INI") << "frmTextEditor";
        QTest::newRow("three characters") << std::string("ini") << "";
        QTest::newRow("no extension") << std::string("README") << "";
        QTest::newRow("trailing blank") << std::string("x.ini ") << "";
        QTest::newRow("other extension") << std::string("x.bmp") << "";
        QTest::newRow("empty name") << std::string() << "";
        // A GBK name whose last characters are double-byte: the test value is ".\u56fe\u7247".
        QTest::newRow("double-byte extension") << std::string("x.\xCD\xBC\xC6\xAC") << "";
        QTest::newRow("double-byte stem") << std::string("\xCD\xBC.tgf") << "frmImageViewer";
    }

    void viewerByName() {
        QFETCH(std::string, name);
        QFETCH(QString, viewer);
        SkinPackage package;
        const bool picture = viewer == "frmImageViewer";
        package.entries = {Entry(name, picture ? RedTgf() : Text("text\0"))};
        if (picture && QString::fromStdString(name).endsWith("b15", Qt::CaseInsensitive)) {
            package.entries[0].data = RedB15();
        }
        skn::test::FakePrompt prompt;
        Shown shown;
        skn::ViewSelectedEntries(nullptr, {0}, package, prompt, shown.Runner());
        if (viewer.isEmpty()) {
            QVERIFY(shown.viewers.empty());
        } else {
            QCOMPARE(shown.viewers.size(), std::size_t{1});
            QVERIFY(QString::fromStdString(shown.viewers[0]).startsWith(viewer + ":"));
        }
        QVERIFY(prompt.messages.empty());
    }

    void textOfEntry_data() {
        QTest::addColumn<ByteBuffer>("data");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("text");
        const ByteBuffer inserted = Text(std::string("[Skin]\r\nName=A\r\n\0\0", 18));
        QTest::newRow("inserted file") << inserted << 18 << "[Skin]\nName=A\n";
        QTest::newRow("size 1") << Text("a") << 1 << "";
        QTest::newRow("size 0") << ByteBuffer{} << 0 << "";
        QTest::newRow("zero byte in the middle") << Text(std::string("ab\0cd\0", 6)) << 6 << "ab";
        QTest::newRow("last byte never shown") << Text("abc") << 3 << "ab";
        QTest::newRow("size beyond the data") << Text("abc") << 100 << "abc";
        QTest::newRow("negative size") << Text("abc") << -5 << "";
        QTest::newRow("UTF-8") << Text("gr\xC3\xBC\xC3\x9F\n") << 7
                               << QString::fromUtf8("gr\xC3\xBC\xC3\x9F");
        QTest::newRow("code page")
            << Text("\xC4\xE3\xBA\xC3\n") << 5 << QString::fromUtf8("\xE4\xBD\xA0\xE5\xA5\xBD");
    }

    void textOfEntry() {
        QFETCH(ByteBuffer, data);
        QFETCH(int, size);
        QFETCH(QString, text);
        SkinPackage package;
        package.entries = {Entry("t.txt", data)};
        package.entries[0].size = size;
        skn::test::FakePrompt prompt;
        Shown shown;
        skn::ViewSelectedEntries(nullptr, {0}, package, prompt, shown.Runner());
        QCOMPARE(shown.viewers.size(), std::size_t{1});
        // The text box's plain text turns "\r\n" into one line break.
        QCOMPARE(shown.text, text);
    }

    void damagedEntryIsPassedOverWithAMessage() {
        SkinPackage package;
        package.entries = {Entry("broken.ini", {}), Entry("ok.b15", RedB15())};
        package.entries[0].damageCode = -3;
        package.entries[0].size = 40;
        skn::test::FakePrompt prompt;
        Shown shown;
        skn::ViewSelectedEntries(nullptr, {0, 1}, package, prompt, shown.Runner());
        QCOMPARE(shown.viewers, (std::vector<std::string>{"frmImageViewer:ok.b15"}));
        QCOMPARE(prompt.messages.size(), std::size_t{1});
        QVERIFY(prompt.messages[0].text.find("\"broken.ini\"") != std::string::npos);
        QVERIFY(prompt.messages[0].icon == skn::MessageIcon::Exclamation);
    }

    void malformedPictureOpensWithAMessage_data() {
        QTest::addColumn<std::string>("name");
        QTest::addColumn<ByteBuffer>("data");
        QTest::addColumn<std::string>("fault");
        QTest::newRow("short B15") << std::string("cut.B15") << ByteBuffer{2, 0, 2, 0, 0, 0}
                                   << std::string("needs 16 bytes");
        QTest::newRow("TGF code 40")
            << std::string("bad.TGF") << skn::test::Tgf(1, 2).Run(0, {0}).Run(40, {0}).bytes()
            << std::string("row 1");
    }

    void malformedPictureOpensWithAMessage() {
        QFETCH(std::string, name);
        QFETCH(ByteBuffer, data);
        QFETCH(std::string, fault);
        SkinPackage package;
        package.entries = {Entry(name, data)};
        skn::test::FakePrompt prompt;
        Shown shown;
        skn::ViewSelectedEntries(nullptr, {0}, package, prompt, shown.Runner());
        QCOMPARE(shown.viewers, (std::vector<std::string>{"frmImageViewer:" + name}));
        QCOMPARE(prompt.messages.size(), std::size_t{1});
        const std::string& text = prompt.messages[0].text;
        QVERIFY2(text.find("\"" + name + "\"") != std::string::npos, text.c_str());
        QVERIFY2(text.find(fault) != std::string::npos, text.c_str());
    }

    void imageViewerShowsThePicturePixelExact() {
        QWidget owner;
        owner.setWindowIcon(QIcon(QPixmap(16, 16)));
        SkinPackage package;
        package.entries = {Entry("pic.TGF", skn::test::Tgf(3, 2)
                                                .Run(0, {0x001F, 0x03E0})
                                                .Transparent(1)
                                                .Run(16, {skn::test::Grey(15), 0, 0})
                                                .bytes())};
        skn::test::FakePrompt prompt;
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
            QVERIFY(QTest::qWaitForWindowExposed(&viewer));
            viewer.activateWindow();
            QApplication::setActiveWindow(&viewer);
            auto* picView = viewer.findChild<QWidget*>("picView");
            QVERIFY(picView != nullptr);
            grabbed = picView->grab().toImage();
            button = picView->palette().color(QPalette::Button);
            picRect = picView->geometry();
            client = viewer.size();
            flags = viewer.windowFlags();
            caption = viewer.windowTitle();
            focused = picView->hasFocus() || viewer.focusWidget() == picView;
            iconSet = !viewer.windowIcon().isNull();
            QTest::keyClick(picView, Qt::Key_Escape);
            closedByEscape = !viewer.isVisible();
        });
        QVERIFY(prompt.messages.empty());
        QCOMPARE(picRect, QRect(0, 0, 3, 2));
        QCOMPARE(client, QSize(256, 192));
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(caption, QString("pic.TGF"));
        QVERIFY(focused);
        QVERIFY(iconSet);
        QVERIFY(closedByEscape);
        QCOMPARE(grabbed.size(), QSize(3, 2));
        QCOMPARE(grabbed.pixelColor(0, 0), QColor(248, 0, 0));
        QCOMPARE(grabbed.pixelColor(1, 0), QColor(0, 248, 0));
        QCOMPARE(grabbed.pixelColor(2, 0), button);
        const QColor over = button;
        const auto blend = [](int background, int colour) {
            return skn::BlendTgfChannel(135, static_cast<unsigned>(background),
                                        static_cast<unsigned>(colour));
        };
        QCOMPARE(grabbed.pixelColor(0, 1),
                 QColor(blend(over.red(), 248), blend(over.green(), 248), blend(over.blue(), 248)));
        QCOMPARE(grabbed.pixelColor(1, 1),
                 QColor(blend(over.red(), 0), blend(over.green(), 0), blend(over.blue(), 0)));
    }

    // The view writes rows straight into its image; it must hold what the plain buffer holds,
    // also when one view draws picture after picture, of the same size or another.
    void pictureViewDrawsWhatThePixelBufferDraws() {
        skn::PictureView view(nullptr);
        const QColor button = view.palette().color(QPalette::Button);
        const skn::Rgb background{static_cast<std::uint8_t>(button.red()),
                                  static_cast<std::uint8_t>(button.green()),
                                  static_cast<std::uint8_t>(button.blue())};
        for (int seed = 0; seed < 120; ++seed) {
            std::mt19937 random(seed);
            const unsigned width = seed % 3 == 0 ? 17 : 1 + random() % 80;
            const unsigned height = seed % 3 == 0 ? 9 : 1 + random() % 30;
            const bool tgf = seed % 2 == 0;
            const ByteBuffer bytes = tgf ? skn::test::RandomSpillingTgf(random, width, height)
                                         : skn::test::RandomB15(random, width, height);
            skn::PixelBuffer plain(background);
            QVERIFY(tgf ? skn::DrawTgf(plain, bytes).ok() : skn::DrawB15(plain, bytes).ok());
            QVERIFY(tgf ? skn::DrawTgf(view, bytes).ok() : skn::DrawB15(view, bytes).ok());
            const QImage& image = view.image();
            QCOMPARE(image.size(), QSize(plain.width(), plain.height()));
            for (int y = 0; y < plain.height(); ++y) {
                for (int x = 0; x < plain.width(); ++x) {
                    const skn::Rgb want = plain.ReadPixel(x, y);
                    if (image.pixel(x, y) != qRgb(want.red, want.green, want.blue)) {
                        QFAIL(qPrintable(
                            QString("seed %1: pixel (%2, %3) differs").arg(seed).arg(x).arg(y)));
                    }
                    QVERIFY(view.ReadPixel(x, y) == want);
                }
            }
        }
    }

    void largerPictureIsCutOffByTheWindow() {
        skn::ImageViewer viewer(nullptr);
        const ByteBuffer bytes =
            skn::test::Tgf(300, 1).Run(0, {}).Header(31, 255).Header(31, 45).bytes();
        QVERIFY(skn::DrawTgf(viewer.pictureView(), bytes).ok());
        QCOMPARE(viewer.pictureView().geometry(), QRect(0, 0, 300, 1));
        QCOMPARE(viewer.size(), QSize(256, 192));
    }

    void emptyB15OpensShowingNoPicture() {
        SkinPackage package;
        package.entries = {Entry("empty.B15", ByteBuffer{0, 0, 5, 0})};
        skn::test::FakePrompt prompt;
        QSize picSize(-1, -1);
        skn::ViewSelectedEntries(nullptr, {0}, package, prompt, [&](QDialog& dialog) {
            picSize = static_cast<skn::ImageViewer&>(dialog).pictureView().size();
        });
        QCOMPARE(picSize, QSize(0, 0));
        QVERIFY(prompt.messages.empty());
    }

    void textViewerLayout() {
        QWidget owner;
        owner.setWindowIcon(QIcon(QPixmap(16, 16)));
        skn::TextViewer viewer(&owner);
        QCOMPARE(viewer.objectName(), QString("frmTextEditor"));
        QCOMPARE(viewer.windowTitle(), QString("Text Viewer"));
        QVERIFY(!viewer.windowIcon().isNull());
        QVERIFY(viewer.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(viewer.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QPlainTextEdit* edit = viewer.textBox();
        QCOMPARE(edit->objectName(), QString("txtEdit"));
        QVERIFY(edit->isReadOnly());
        QCOMPARE(edit->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(edit->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        owner.setGeometry(100, 100, 600, 400);
        owner.show();
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        QCOMPARE(viewer.size(), QSize(407, 278));
        QVERIFY(
            (viewer.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength() <=
            2);
        QCOMPARE(edit->geometry(), QRect(QPoint(0, 0), viewer.size()));
        viewer.resize(500, 300);
        QTRY_COMPARE(edit->geometry(), QRect(0, 0, 500, 300));
    }

    // Both viewers close by Escape and by Ctrl+W, whichever of their widgets has the focus.
    void viewersCloseByKey_data() {
        QTest::addColumn<bool>("image");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("TextEscape") << false << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("TextCtrlW") << false << int(Qt::Key_W) << int(Qt::ControlModifier);
        QTest::newRow("ImageEscape") << true << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("ImageCtrlW") << true << int(Qt::Key_W) << int(Qt::ControlModifier);
    }

    void viewersCloseByKey() {
        QFETCH(bool, image);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        std::unique_ptr<QDialog> viewer;
        QWidget* focus = nullptr;
        if (image) {
            auto* shown = new skn::ImageViewer(nullptr);
            viewer.reset(shown);
            focus = shown->findChild<QWidget*>("picView");
        } else {
            auto* shown = new skn::TextViewer(nullptr);
            viewer.reset(shown);
            shown->SetText("text");
            focus = shown->textBox();
        }
        QVERIFY(focus != nullptr);
        viewer->show();
        viewer->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(viewer.get()));
        focus->setFocus();
        QTest::keyClick(focus, static_cast<Qt::Key>(key),
                        static_cast<Qt::KeyboardModifiers>(modifiers));
        QVERIFY(!viewer->isVisible());
        QCOMPARE(viewer->result(), int(QDialog::Rejected));
    }

    void runsModallyWithoutARunner() {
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
            if (deadline.hasExpired()) {
                late = true;
                poll.stop();
                if (modal != nullptr) modal->close();
                return;
            }
            if (modal == nullptr) return;
            closed << modal->objectName();
            modal->close();
            if (closed.size() == 2) poll.stop();
        });
        poll.start();
        skn::ViewSelectedEntries(nullptr, {0, 1}, package, prompt);
        QVERIFY(!late);
        QCOMPARE(closed, (QStringList{"frmImageViewer", "frmTextEditor"}));
    }
};

QTEST_MAIN(ViewersTest)
#include "ViewersTest.moc"
