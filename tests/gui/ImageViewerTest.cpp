/*
 * Drives the picture viewer as a user would, with keys, wheel, menu items and pointer moves, and
 * checks zoom, scrolling, background, menu and pixel readout against pixels worked out from small
 * pictures built in memory. Apart from the tests that open a loose picture or dispatch a package
 * entry, each test builds a Viewer helper, which shows one picture, and asserts that its window is
 * exposed before sending input or grabbing. Grabs are compared with the decoded image through
 * Opaque, ScaledMismatch and Blend135. Parameterised suites name their input as text or data in a
 * case struct. The loose-picture and dispatch tests enter through the calls that create the
 * viewer, with a fake prompt recording messages and dialogs.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/ImageViewer.h"
#include "gui/LoosePicture.h"
#include "gui/ViewerDispatch.h"
#include "pictures/B15.h"
#include "pictures/Tgf.h"
#include "tests/gui/QtValues.h"
#include "tests/support/FakePrompt.h"
#include "tests/support/PackageBuilder.h"
#include "tests/support/PictureBytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using skn::ImageViewer;
using skn::PictureFormat;
using skn::PictureView;
using skn::ViewerBackground;
using skn::test::Grey;
using skn::test::Tgf;

// A B15 picture whose every pixel has a colour of its own.
Bytes DistinctB15(unsigned width, unsigned height) {
    // The header is width, height and four zero bytes, then one word a pixel, row by row. The
    // multiplier is odd, so its products differ in their low 15 bits for up to 32768 pixels; the
    // largest picture used, 200 x 150, has 30000. A larger one would repeat colours and could hide
    // a misplaced pixel. The mask also keeps bit 15 clear.
    Bytes bytes;
    skn::test::PutWord(bytes, width);
    skn::test::PutWord(bytes, height);
    bytes.insert(bytes.end(), 4, 0);
    for (unsigned i = 0; i < width * height; ++i) {
        skn::test::PutWord(bytes, (i * 2654435761u) & 0x7FFF);
    }
    return bytes;
}

// Transparent, partly transparent (code 16, grey 15) and opaque blue, left to right.
Bytes ThreeRunsTgf() {
    return Tgf(3, 1).Transparent(1).Run(16, {Grey(15)}).Run(0, {0x7C00}).bytes();
}

// Sets the alpha byte to 255, so comparisons look at colour only; a grab and a decoded image may
// differ in alpha. Values from qRgb already have that alpha and need no wrapping on the expected
// side.
QRgb Opaque(QRgb pixel) { return pixel | 0xFF000000u; }

// Works out the expected colour of the run code 16 pixel over a background, channel by channel,
// with the blend function of the picture code itself. The 135 and the opacity of 120 that the
// readout cases expect for this run code add up to 255. Callers pass 248 as colour, the channel
// value the readout gives for the same pixel.
QRgb Blend135(QRgb background, int colour) {
    const auto channel = [colour](int under) {
        return static_cast<int>(
            skn::BlendTgfChannel(135, static_cast<unsigned>(under), static_cast<unsigned>(colour)));
    };
    return qRgb(channel(qRed(background)), channel(qGreen(background)), channel(qBlue(background)));
}

// Empty when every screen pixel of grabbed is the picture pixel it covers at zoom.
QString ScaledMismatch(const QImage& grabbed, const QImage& picture, int zoom) {
    // Has to come first: with equal sizes, x / zoom and y / zoom stay inside picture. Grabs are in
    // device pixels, so the sizes agree only at a device pixel ratio of 1.
    if (grabbed.size() != picture.size() * zoom) {
        return QString("grabbed %1 x %2").arg(grabbed.width()).arg(grabbed.height());
    }
    for (int y = 0; y < grabbed.height(); ++y) {
        for (int x = 0; x < grabbed.width(); ++x) {
            // Integer division maps a block of zoom x zoom screen pixels to one picture pixel: at
            // zoom 3, columns 3 to 5 all give picture column 1. The first difference ends the
            // search and is named in the result.
            if (Opaque(grabbed.pixel(x, y)) != Opaque(picture.pixel(x / zoom, y / zoom))) {
                return QString("screen pixel %1, %2").arg(x).arg(y);
            }
        }
    }
    return {};
}

// A shown viewer holding one picture.
struct Viewer {
    // Made without a parent, so this pointer is the sole owner and the window goes away with the
    // helper. The initialiser runs before the constructor body, which already uses the viewer.
    std::unique_ptr<ImageViewer> viewer = std::make_unique<ImageViewer>(nullptr);

    Viewer(PictureFormat format, const Bytes& bytes) {
        viewer->ShowPicture(format, bytes);
        viewer->show();
        viewer->activateWindow();
    }
    // Waits for the window system to show the window and gives false on a timeout. The ASSERT_
    // macros work only in functions returning void, so the tests assert the result themselves
    // instead of the constructor.
    bool Exposed() { return QTest::qWaitForWindowExposed(viewer.get()); }
    PictureView& picView() { return viewer->pictureView(); }
    QImage Grab() { return picView().grab().toImage(); }
    // The search goes down into submenus, so the background items are found from the top menu as
    // well. A name that matches nothing gives null.
    QAction* Action(const char* name) {
        return viewer->contextMenu()->findChild<QAction*>(QString::fromLatin1(name));
    }
    QString Readout() { return viewer->pixelReadout()->text(); }
    // Sends one Ctrl+wheel event straight to target, with at in the coordinates of target. A delta
    // of 120 is one notch of an ordinary wheel. The event is handled before the call returns, so
    // tests can check the zoom at once.
    void Wheel(QWidget* target, QPoint at, int delta) {
        QWheelEvent wheel(QPointF(at), QPointF(target->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
    }
    // Sends a move with no button held, at a position in picture widget coordinates, that is, in
    // zoomed pixels. Qt passes such a move on only to a widget with mouse tracking turned on, so
    // the readout tests depend on that as well.
    void MoveTo(QPoint at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(picView().mapToGlobal(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&picView(), &move);
    }
};

struct ZoomCase {
    const char* name;
    // Words separated by spaces, carried out from left to right by the loop in the test; empty
    // means no input. A new word needs a branch there.
    QString steps;
    int zoom;
};

// GoogleTest finds this overload through the namespace of the case type, so it has to stay beside
// the struct. Failures then show the case name instead of raw bytes.
void PrintTo(const ZoomCase& c, std::ostream* os) { *os << c.name; }

class Zoom : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(Zoom, RepeatsEveryPixel) {
    const ZoomCase& c = GetParam();
    Viewer v(PictureFormat::B15, DistinctB15(5, 3));
    ASSERT_TRUE(v.Exposed());
    QWidget* viewport = v.viewer->scrollArea()->viewport();
    // Skipping empty parts matters twice: an empty string gives no steps at all, and the trailing
    // blank of the repeated "+ " adds none.
    for (const QString& step : c.steps.split(' ', Qt::SkipEmptyParts)) {
        if (step == "+") QTest::keyClick(&v.picView(), Qt::Key_Plus, Qt::ControlModifier);
        if (step == "=") QTest::keyClick(&v.picView(), Qt::Key_Equal, Qt::ControlModifier);
        if (step == "shift+") {
            QTest::keyClick(&v.picView(), Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
        }
        if (step == "kp+") {
            QTest::keyClick(&v.picView(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
        }
        if (step == "-") QTest::keyClick(&v.picView(), Qt::Key_Minus, Qt::ControlModifier);
        if (step == "0") QTest::keyClick(&v.picView(), Qt::Key_0, Qt::ControlModifier);
        if (step == "wheel+") v.Wheel(&v.picView(), {1, 1}, 120);
        if (step == "wheel-") v.Wheel(&v.picView(), {1, 1}, -120);
        // Half a notch, as fine-grained wheels send. Two of them, 60 + 60 = 120, have to make one
        // zoom step, so the viewer must carry the remainder from one event to the next.
        if (step == "half") v.Wheel(&v.picView(), {1, 1}, 60);
        // The point (200, 100) lies outside the 5 x 3 picture, so the event goes to the empty part
        // of the scroll area and not to the picture widget.
        if (step == "viewport+") v.Wheel(viewport, {200, 100}, 120);
        if (step.startsWith("menu")) {
            // Stands in for opening the menu, when the items are enabled or disabled to suit the
            // current zoom. A disabled action ignores trigger(), so a Zoom Out still disabled from
            // 1x would do nothing here.
            emit v.viewer->contextMenu()->aboutToShow();
            // Any menu word other than "menu+" and "menu-" falls through to Actual Size, which is
            // how "menu1" works.
            const char* name = step == "menu+"   ? "mnuZoomIn"
                               : step == "menu-" ? "mnuZoomOut"
                                                 : "mnuActualSize";
            QAction* action = v.Action(name);
            ASSERT_NE(action, nullptr) << name;
            action->trigger();
        }
    }
    EXPECT_EQ(v.viewer->zoom(), c.zoom);
    // The picture sits at the top left and is not centred. Even at 16x it takes only 80 x 48
    // pixels and fits the window without scrolling, so the viewport grab below can use the same
    // rectangle.
    EXPECT_EQ(v.picView().geometry(), QRect(0, 0, 5 * c.zoom, 3 * c.zoom));
    const QString mismatch = ScaledMismatch(v.Grab(), v.picView().image(), c.zoom);
    EXPECT_TRUE(mismatch.isEmpty()) << mismatch.toStdString();
    // What the window shows is the same, from the client origin.
    const QImage shown = viewport->grab(QRect(0, 0, 5 * c.zoom, 3 * c.zoom)).toImage();
    const QString shownMismatch = ScaledMismatch(shown, v.picView().image(), c.zoom);
    EXPECT_TRUE(shownMismatch.isEmpty()) << shownMismatch.toStdString();
    // Maps through all the widgets in between, so a frame, margin or offset in any of them would
    // show up here.
    EXPECT_EQ(v.picView().mapTo(v.viewer.get(), QPoint(0, 0)), QPoint(0, 0));
}

// Each step changes the factor by one, starting from 1: "+ + + -" goes 2, 3, 4, 3. Of the twenty
// steps in StopsAt16x, fifteen reach 16 and the other five must change nothing. In "- + - -" the
// first and last steps meet the lower limit, giving 1, 2, 1, 1. The names become part of the test
// names, so they must be unique and hold no blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(Steps, Zoom,
                         ::testing::Values(ZoomCase{"OneToOne", "", 1},
                                           ZoomCase{"CtrlPlus", "+", 2},
                                           ZoomCase{"CtrlEqualsTwice", "= =", 3},
                                           ZoomCase{"KeypadPlus", "kp+", 2},
                                           ZoomCase{"CtrlShiftEqualsAsThePlusKey", "shift+", 2},
                                           ZoomCase{"StopsAt16x", QString("+ ").repeated(20), 16},
                                           ZoomCase{"CtrlMinusBack", "+ + + -", 3},
                                           ZoomCase{"CtrlMinusStopsAt1x", "- + - -", 1},
                                           ZoomCase{"Ctrl0BackToOneToOne", "+ + + 0", 1},
                                           ZoomCase{"WheelUp", "wheel+ wheel+", 3},
                                           ZoomCase{"WheelDown", "+ + + wheel-", 3},
                                           ZoomCase{"WheelHalvesAddUp", "half half", 2},
                                           ZoomCase{"WheelOverTheEmptyViewport", "viewport+", 2},
                                           ZoomCase{"MenuItems", "menu+ menu+ menu-", 2},
                                           ZoomCase{"MenuActualSize", "menu+ menu1", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImageViewerWindow, WheelZoomKeepsThePointUnderThePointerAndScrolls) {
    Viewer v(PictureFormat::B15, DistinctB15(200, 150));
    ASSERT_TRUE(v.Exposed());
    QWidget* viewport = v.viewer->scrollArea()->viewport();
    QScrollBar* horizontal = v.viewer->scrollArea()->horizontalScrollBar();
    QScrollBar* vertical = v.viewer->scrollArea()->verticalScrollBar();
    const QPoint anchor(100, 60);
    // Two notches in one event take the zoom from 1 to 3. Picture point (100, 60) then lies at
    // (300, 180) in the scaled widget, and to stay under the pointer at (100, 60) the view must
    // scroll by 300 - 100 = 200 and 180 - 60 = 120.
    v.Wheel(viewport, anchor, 240);
    EXPECT_EQ(v.viewer->zoom(), 3);
    EXPECT_EQ(horizontal->value(), 200);
    EXPECT_EQ(vertical->value(), 120);
    EXPECT_EQ(v.picView().mapFrom(viewport, anchor), QPoint(300, 180));
    const QImage shown = viewport->grab().toImage();
    EXPECT_EQ(Opaque(shown.pixel(anchor)), Opaque(v.picView().image().pixel(100, 60)));
    // Picture column 100 covers scaled columns 300 to 302, so two pixels further right and down
    // still show the same picture pixel, and three pixels to the right is the first column of the
    // next one.
    EXPECT_EQ(Opaque(shown.pixel(anchor + QPoint(2, 2))),
              Opaque(v.picView().image().pixel(100, 60)));
    EXPECT_EQ(Opaque(shown.pixel(anchor + QPoint(3, 0))),
              Opaque(v.picView().image().pixel(101, 60)));

    // Redrawing over another background keeps the zoom and the scroll position.
    v.viewer->SetBackground(ViewerBackground::Black);
    EXPECT_EQ(v.viewer->zoom(), 3);
    EXPECT_EQ(horizontal->value(), 200);
    EXPECT_EQ(vertical->value(), 120);
    // The scroll area moves its widget by the negated scroll values, so this confirms that the
    // widget really stands where the bars say.
    EXPECT_EQ(v.picView().pos(), QPoint(-200, -120));

    // At 1x the 200 x 150 picture fits the viewport again, so both scroll offsets must fall back
    // to zero and the widget returns to the origin.
    QTest::keyClick(&v.picView(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(v.picView().geometry(), QRect(0, 0, 200, 150));
}

TEST(ImageViewerWindow, IsResizableAndThePictureScrolls) {
    // At 300 pixels wide the picture exceeds the starting window width of 256, which brings up the
    // horizontal bar; at 400 it fits and the bar has to go.
    Viewer v(PictureFormat::B15, DistinctB15(300, 10));
    ASSERT_TRUE(v.Exposed());
    EXPECT_EQ(v.viewer->size(), QSize(256, 192));
    EXPECT_LT(v.viewer->minimumSize().width(), 256);
    EXPECT_GT(v.viewer->maximumSize().width(), 256);
    QScrollArea* area = v.viewer->scrollArea();
    EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
    EXPECT_EQ(area->geometry().topLeft(), QPoint(0, 0));
    v.viewer->resize(400, 300);
    // Resizing reaches the layout and the scroll bars through events, so these two checks wait for
    // the result instead of reading it at once.
    SKN_EXPECT_EQ_SOON(area->width(), 400);
    SKN_EXPECT_TRUE_SOON(!area->horizontalScrollBar()->isVisible());
    EXPECT_GE(v.viewer->pixelReadout()->geometry().top(), area->geometry().bottom());
}

TEST(ImageViewerWindow, BackgroundShowsAroundTheScaledPicture) {
    Viewer v(PictureFormat::B15, DistinctB15(2, 2));
    ASSERT_TRUE(v.Exposed());
    v.viewer->SetZoom(4);
    const QImage shown = v.viewer->scrollArea()->viewport()->grab().toImage();
    const QRgb window = v.viewer->palette().color(QPalette::Window).rgb();
    // Two pixels at 4x cover screen columns and rows 0 to 7. So (8, 3) and (3, 8) are the first
    // pixels beyond the right and bottom edges, while (7, 7) is the last one of picture pixel (1,
    // 1).
    EXPECT_EQ(Opaque(shown.pixel(8, 3)), Opaque(window));
    EXPECT_EQ(Opaque(shown.pixel(3, 8)), Opaque(window));
    EXPECT_EQ(Opaque(shown.pixel(7, 7)), Opaque(v.picView().image().pixel(1, 1)));
}

struct BackgroundCase {
    const char* name;
    // Object name of the menu item, looked up with Viewer::Action; the visible text plays no part.
    const char* item;
    ViewerBackground background;
    QColor colour;  // invalid: the button face
};

void PrintTo(const BackgroundCase& c, std::ostream* os) { *os << c.name; }

class Background : public ::testing::TestWithParam<BackgroundCase> {};

TEST_P(Background, IsRedrawnUnderThePicture) {
    const BackgroundCase& c = GetParam();
    Viewer v(PictureFormat::Tgf, ThreeRunsTgf());
    ASSERT_TRUE(v.Exposed());
    const QRgb face = v.picView().palette().color(QPalette::Button).rgb();
    const QRgb expected = c.colour.isValid() ? c.colour.rgb() : face;
    QColor offered;
    // Replaces the colour dialog, which would otherwise wait for a user. It notes the colour
    // offered as the starting choice and answers with the colour of the case; the result counts
    // only for the Other item.
    v.viewer->SetColourChooser([&](QWidget*, const QColor& initial) {
        offered = initial;
        return std::optional<QColor>(c.colour);
    });
    // Start from another background so that Default, too, has to redraw.
    v.viewer->SetBackground(ViewerBackground::Checkerboard);
    // Pixel (0, 0) is the transparent run, so the background shows there unblended, and the first
    // square of the checkerboard is light.
    EXPECT_EQ(Opaque(v.Grab().pixel(0, 0)), PictureView::kCheckerLight);
    v.viewer->SetZoom(2);
    QAction* action = v.Action(c.item);
    ASSERT_NE(action, nullptr);
    action->trigger();
    EXPECT_EQ(v.viewer->background(), c.background);
    EXPECT_TRUE(action->isChecked());
    if (c.background == ViewerBackground::Other) {
        // A checkerboard has no single colour, so the chooser is expected to start from its light
        // one. With a plain background it starts from that colour, as the cancel test shows for
        // black.
        EXPECT_EQ(offered, QColor::fromRgb(PictureView::kCheckerLight));
    }
    const QImage grabbed = v.Grab();
    // The 3 x 1 picture at 2x: columns 0 and 1 are transparent, 2 and 3 partly transparent, 4 and
    // 5 opaque blue. The background has to show fully in the first pair, blended in the second and
    // not at all in the third.
    ASSERT_EQ(grabbed.size(), QSize(6, 2));
    EXPECT_EQ(Opaque(grabbed.pixel(1, 1)), Opaque(expected));
    EXPECT_EQ(Opaque(grabbed.pixel(2, 0)), Blend135(expected, 248));
    EXPECT_EQ(Opaque(grabbed.pixel(3, 1)), Blend135(expected, 248));
    EXPECT_EQ(Opaque(grabbed.pixel(5, 0)), qRgb(0, 0, 248));
    // The decoder sees the new background where it blends.
    EXPECT_EQ(v.picView().ReadPixel(0, 0), (skn::Rgb{static_cast<std::uint8_t>(qRed(expected)),
                                                     static_cast<std::uint8_t>(qGreen(expected)),
                                                     static_cast<std::uint8_t>(qBlue(expected))}));
}

INSTANTIATE_TEST_SUITE_P(
    Items, Background,
    ::testing::Values(
        BackgroundCase{"Black", "mnuBackgroundBlack", ViewerBackground::Black, QColor(0, 0, 0)},
        BackgroundCase{"White", "mnuBackgroundWhite", ViewerBackground::White,
                       QColor(255, 255, 255)},
        BackgroundCase{"OtherColour", "mnuBackgroundOther", ViewerBackground::Other,
                       QColor(10, 200, 30)},
        BackgroundCase{"Default", "mnuBackgroundDefault", ViewerBackground::Default, QColor()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageViewerWindow, CheckerboardShowsThroughTransparentPixels) {
    // 20 x 10: transparent but for a partly transparent pixel at (9, 0).
    Tgf picture(20, 10);
    // The runs of a row have to add up to the width: 9 + 1 + 10 = 20. The loop then fills the
    // other nine rows with one transparent run each.
    picture.Transparent(9).Run(16, {Grey(15)}).Transparent(10);
    for (int row = 1; row < 10; ++row) picture.Transparent(20);
    Viewer v(PictureFormat::Tgf, picture.bytes());
    ASSERT_TRUE(v.Exposed());
    QAction* action = v.Action("mnuBackgroundCheckerboard");
    ASSERT_NE(action, nullptr);
    action->trigger();
    EXPECT_TRUE(action->isChecked());
    EXPECT_EQ(v.viewer->background(), ViewerBackground::Checkerboard);
    const QRgb light = PictureView::kCheckerLight;
    const QRgb dark = PictureView::kCheckerDark;
    EXPECT_TRUE(light != dark && qRed(light) == qBlue(light) && qRed(dark) == qGreen(dark));
    QImage grabbed = v.Grab();
    // Squares are 8 picture pixels wide and high and alternate both ways: one square right or down
    // of the first is dark, one square diagonally is light, and so is the third in the row, from
    // column 16. Pixel (9, 0) lies in a dark square and blends with dark.
    EXPECT_EQ(Opaque(grabbed.pixel(0, 0)), light);
    EXPECT_EQ(Opaque(grabbed.pixel(7, 7)), light);
    EXPECT_EQ(Opaque(grabbed.pixel(8, 0)), dark);
    EXPECT_EQ(Opaque(grabbed.pixel(0, 8)), dark);
    EXPECT_EQ(Opaque(grabbed.pixel(8, 8)), light);
    EXPECT_EQ(Opaque(grabbed.pixel(16, 0)), light);
    EXPECT_EQ(Opaque(grabbed.pixel(9, 0)), Blend135(dark, 248));
    // The squares are picture pixels, so they grow with the zoom.
    v.viewer->SetZoom(2);
    grabbed = v.Grab();
    // At 2x, screen column 15 is picture column 7, the last of the light square, and 16 is column
    // 8, the first dark one. Screen pixel (19, 1) belongs to picture pixel (9, 0).
    EXPECT_EQ(Opaque(grabbed.pixel(15, 0)), light);
    EXPECT_EQ(Opaque(grabbed.pixel(16, 0)), dark);
    EXPECT_EQ(Opaque(grabbed.pixel(19, 1)), Blend135(dark, 248));
}

TEST(ImageViewerWindow, CancelledColourChangesNothing) {
    Viewer v(PictureFormat::Tgf, ThreeRunsTgf());
    ASSERT_TRUE(v.Exposed());
    v.viewer->SetBackground(ViewerBackground::Black);
    int asked = 0;
    v.viewer->SetColourChooser([&](QWidget* parent, const QColor& initial) {
        ++asked;
        EXPECT_EQ(parent, static_cast<QWidget*>(v.viewer.get()));
        EXPECT_EQ(initial, QColor(0, 0, 0));
        // An empty optional means that the user cancelled, as opposed to choosing a colour.
        return std::optional<QColor>();
    });
    QAction* other = v.Action("mnuBackgroundOther");
    ASSERT_NE(other, nullptr);
    other->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(v.viewer->background(), ViewerBackground::Black);
    // Triggering a checkable action changes its mark before the handler runs. After a cancel the
    // viewer therefore has to move the mark back to Black; leaving the background alone is not
    // enough.
    EXPECT_FALSE(other->isChecked());
    EXPECT_TRUE(v.Action("mnuBackgroundBlack")->isChecked());
    EXPECT_EQ(Opaque(v.Grab().pixel(0, 0)), qRgb(0, 0, 0));
}

TEST(ImageViewerWindow, ContextMenuOffersZoomAndBackgrounds) {
    Viewer v(PictureFormat::B15, DistinctB15(4, 4));
    ASSERT_TRUE(v.Exposed());
    QMenu* menu = v.viewer->contextMenu();
    QStringList items;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) items << action->text();
    }
    // The order counts as well as the texts. In a Qt menu the part after the tab is shown in the
    // shortcut column, and the ampersand marks the access key. The submenu appears as the action
    // named Background.
    EXPECT_EQ(items, (QStringList{"Zoom: 100%", "Zoom &In\tCtrl++", "Zoom &Out\tCtrl+-",
                                  "&Actual Size\tCtrl+0", "&Background", "&Save as PNG...",
                                  "&Copy\tCtrl+C"}));
    auto* backgrounds = menu->findChild<QMenu*>("mnuBackground");
    ASSERT_NE(backgrounds, nullptr);
    QStringList choices;
    for (QAction* action : backgrounds->actions()) choices << action->text();
    EXPECT_EQ(choices,
              (QStringList{"&Default", "&Checkerboard", "&Black", "&White", "&Other Colour..."}));
    EXPECT_TRUE(v.Action("mnuBackgroundDefault")->isChecked());
    // No zoom has been made yet, so this is the lower limit: only Zoom In has anything to do. The
    // zoom level item is a disabled label.
    emit menu->aboutToShow();
    EXPECT_TRUE(v.Action("mnuZoomIn")->isEnabled());
    EXPECT_FALSE(v.Action("mnuZoomOut")->isEnabled());
    EXPECT_FALSE(v.Action("mnuActualSize")->isEnabled());
    EXPECT_FALSE(v.Action("mnuZoomLevel")->isEnabled());
    v.viewer->SetZoom(16);
    // Sent again because the percentage and the enabled states are checked as they stand when the
    // menu opens. At the upper limit, 16 x 100 = 1600%, Zoom In is the disabled one.
    emit menu->aboutToShow();
    EXPECT_EQ(v.Action("mnuZoomLevel")->text(), QString("Zoom: 1600%"));
    EXPECT_FALSE(v.Action("mnuZoomIn")->isEnabled());
    EXPECT_TRUE(v.Action("mnuZoomOut")->isEnabled());
}

struct MenuOpensCase {
    const char* name;
    // Which way to open the menu: "right" on the picture, "viewport" beside it, "menu" for the
    // Menu key, "shift+f10" for the key combination.
    QString how;
};

void PrintTo(const MenuOpensCase& c, std::ostream* os) { *os << c.name; }

class ContextMenu : public ::testing::TestWithParam<MenuOpensCase> {};

TEST_P(ContextMenu, Opens) {
    const QString& how = GetParam().how;
    Viewer v(PictureFormat::B15, DistinctB15(4, 4));
    ASSERT_TRUE(v.Exposed());
    QMenu* menu = v.viewer->contextMenu();
    EXPECT_FALSE(menu->isVisible());
    // Through the window, as the platform delivers a click, so that Qt makes the event.
    const auto rightClick = [&v](QWidget* widget, QPoint at) {
        // The click goes to the window handle, so the point has to be turned from widget into
        // window coordinates first.
        QTest::mouseClick(v.viewer->windowHandle(), Qt::RightButton, {},
                          widget->mapTo(v.viewer.get(), at));
    };
    if (how == "right") rightClick(&v.picView(), {2, 2});
    if (how == "viewport") rightClick(v.viewer->scrollArea()->viewport(), {100, 50});
    if (how == "menu") {
        // What the platform sends for the Menu key, to the focus widget.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, {0, 0},
                                v.picView().mapToGlobal(QPoint(0, 0)));
        QApplication::sendEvent(&v.picView(), &event);
    }
    if (how == "shift+f10") QTest::keyClick(&v.picView(), Qt::Key_F10, Qt::ShiftModifier);
    // The menu may open only after events have been processed, so the check waits for it.
    SKN_EXPECT_TRUE_SOON(menu->isVisible());
    menu->close();
    EXPECT_TRUE(v.viewer->isVisible());
    // hasFocus() is true only in an active window, which a test run cannot count on. focusWidget()
    // gives the child that holds or would get the focus, so either one shows that closing the menu
    // left the keyboard with the picture.
    EXPECT_TRUE(v.picView().hasFocus() || v.viewer->focusWidget() == &v.picView());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ContextMenu,
    ::testing::Values(MenuOpensCase{"RightButton", "right"}, MenuOpensCase{"MenuKey", "menu"},
                      MenuOpensCase{"ShiftF10", "shift+f10"},
                      MenuOpensCase{"RightButtonBesideThePicture", "viewport"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReadoutCase {
    const char* name;
    PictureFormat format;
    Bytes bytes;
    int zoom;
    // In picture pixels; the test multiplies by the zoom to get the widget position.
    QPoint pixel;
    QString text;
};

void PrintTo(const ReadoutCase& c, std::ostream* os) { *os << c.name; }

class Readout : public ::testing::TestWithParam<ReadoutCase> {};

TEST_P(Readout, NamesThePixelUnderThePointer) {
    const ReadoutCase& c = GetParam();
    Viewer v(c.format, c.bytes);
    ASSERT_TRUE(v.Exposed());
    QLabel* readout = v.viewer->findChild<QLabel*>("lblPixel");
    ASSERT_NE(readout, nullptr);
    EXPECT_TRUE(readout->text().isEmpty());
    v.viewer->SetZoom(c.zoom);
    // The last screen pixel of the picture pixel still names it.
    v.MoveTo(c.pixel * c.zoom + QPoint(c.zoom - 1, c.zoom - 1));
    EXPECT_EQ(v.Readout(), c.text);
    // Leaving the picture must blank the readout. The move after it then goes to the first screen
    // pixel of the same picture pixel, so both corners of the block are covered: for (2, 1) at 4x
    // these are (11, 7) and (8, 4).
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&v.picView(), &leave);
    EXPECT_EQ(v.Readout(), QString());
    v.MoveTo(c.pixel * c.zoom);
    EXPECT_EQ(v.Readout(), c.text);
}

// Stored row by row, three to a row, so 0xFFFF is pixel (2, 0) and 0x1234 is pixel (2, 1).
const Bytes kReadoutB15 = skn::test::B15(3, 2, {0x001F, 0x03E0, 0xFFFF, 0, 0x7C00, 0x1234});

// A B15 word holds red in its low five bits, then green, then blue. 0x1234 splits into 20, 17 and
// 4, which must read 163, 139 and 35, or 8 x value + 3; 0 stays 0 and 31 becomes 255. Bit 15
// leaves the colour alone but stays in the hex word. In TgfRowAfterAFault the first row is good
// and run code 40 breaks the second, whose pixel must be reported as not decoded instead of
// getting a colour.
INSTANTIATE_TEST_SUITE_P(
    Pixels, Readout,
    ::testing::Values(ReadoutCase{"B15", PictureFormat::B15, kReadoutB15, 1, QPoint(1, 0),
                                  "1, 0: R 0, G 255, B 0: 0x03E0"},
                      ReadoutCase{"B15Bit15AsStored", PictureFormat::B15, kReadoutB15, 1,
                                  QPoint(2, 0), "2, 0: R 255, G 255, B 255: 0xFFFF"},
                      ReadoutCase{"B15At4x", PictureFormat::B15, kReadoutB15, 4, QPoint(2, 1),
                                  "2, 1: R 163, G 139, B 35: 0x1234"},
                      ReadoutCase{"B15At16x", PictureFormat::B15, kReadoutB15, 16, QPoint(0, 1),
                                  "0, 1: R 0, G 0, B 0: 0x0000"},
                      ReadoutCase{"TgfTransparent", PictureFormat::Tgf, ThreeRunsTgf(), 1,
                                  QPoint(0, 0), "0, 0: transparent"},
                      ReadoutCase{"TgfPartlyTransparent", PictureFormat::Tgf, ThreeRunsTgf(), 2,
                                  QPoint(1, 0),
                                  "1, 0: R 248, G 248, B 248, opacity 120: 0x3DEF, run code 16"},
                      ReadoutCase{"TgfOpaque", PictureFormat::Tgf, ThreeRunsTgf(), 3, QPoint(2, 0),
                                  "2, 0: R 0, G 0, B 248, opacity 255: 0x7C00, run code 0"},
                      ReadoutCase{"TgfRowAfterAFault", PictureFormat::Tgf,
                                  Tgf(1, 2).Run(0, {0x7FFF}).Run(40, {0}).bytes(), 1, QPoint(0, 1),
                                  "0, 1: not decoded"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageViewerWindow, ReadoutFollowsARealPointer) {
    Viewer v(PictureFormat::B15, skn::test::B15(2, 1, {0x0001, 0x0002}));
    ASSERT_TRUE(v.Exposed());
    v.viewer->SetZoom(8);
    // At 8x, screen column 12 is picture column 12 / 8 = 1, and column 3 is picture column 0. The
    // move may arrive through the event loop, hence the waiting checks.
    QTest::mouseMove(&v.picView(), {12, 3});
    SKN_EXPECT_EQ_SOON(v.Readout(), QString("1, 0: R 19, G 0, B 0: 0x0002"));
    QTest::mouseMove(&v.picView(), {3, 3});
    SKN_EXPECT_EQ_SOON(v.Readout(), QString("0, 0: R 11, G 0, B 0: 0x0001"));
}

struct LooseCase {
    const char* name;
    QString file;
    Bytes bytes;
    QPoint pixel;
    QString readout;
};

void PrintTo(const LooseCase& c, std::ostream* os) { *os << c.name; }

class LoosePicture : public ::testing::TestWithParam<LooseCase> {};

TEST_P(LoosePicture, OpensInTheViewer) {
    const LooseCase& c = GetParam();
    QTemporaryDir dir;
    const std::string path = dir.filePath(c.file).toStdString();
    ASSERT_TRUE(skn::test::WriteFile(path, c.bytes));
    ASSERT_TRUE(skn::IsLoosePicture(path));
    // The viewer goes on using the prompt after it is opened, when saving, so prompt and folders
    // are declared before it and destroyed after it.
    skn::test::FakePrompt prompt;
    skn::DialogFolders folders(dir.path().toStdString());
    const std::unique_ptr<ImageViewer> viewer = skn::OpenLoosePicture(path, prompt, folders);
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(viewer->windowTitle(), c.file);
    EXPECT_EQ(viewer->parentWidget(), nullptr);
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    viewer->SetZoom(4);
    QMouseEvent move(QEvent::MouseMove, QPointF(c.pixel * 4), QPointF(c.pixel * 4), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&viewer->pictureView(), &move);
    EXPECT_EQ(viewer->pixelReadout()->text(), c.readout);
    viewer->SetBackground(ViewerBackground::Checkerboard);
    EXPECT_EQ(viewer->background(), ViewerBackground::Checkerboard);

    // Save as PNG starts in the folder given and writes the picture.
    prompt.saveResults = {dir.filePath("out.png").toStdString()};
    ASSERT_TRUE(viewer->SaveAsPng());
    ASSERT_FALSE(prompt.dialogs.empty());
    EXPECT_EQ(prompt.dialogs.at(0).initialFolder, dir.path().toStdString());
    // The viewer stands at 4x with a checkerboard by now, yet the file must have the size of the
    // picture itself and not of the zoomed widget.
    EXPECT_EQ(QImage(dir.filePath("out.png")).size(), viewer->pictureView().image().size());
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoosePicture,
    ::testing::Values(LooseCase{"B15", "logo.B15", skn::test::B15(2, 1, {0x001F, 0x03E0}),
                                QPoint(1, 0), "1, 0: R 0, G 255, B 0: 0x03E0"},
                      LooseCase{"TgfInSmallLetters", "button.tgf", ThreeRunsTgf(), QPoint(2, 0),
                                "2, 0: R 0, G 0, B 248, opacity 255: 0x7C00, run code 0"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    QString file;
    QString cause;
    // Whether a viewer comes back in spite of the message: a damaged picture is still shown as far
    // as it goes, while the other causes give null.
    bool shown;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class LoosePictureRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(LoosePictureRefusal, NamesTheFileAndTheCause) {
    const RefusalCase& c = GetParam();
    QTemporaryDir dir;
    // All three are made for every case, and the case picks one by name; none.B15 is left out on
    // purpose, to be the missing file. The folder has a picture's extension, so its name alone
    // cannot rule it out. short.B15 ends after the width word, before any height.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.TGF"));
    ASSERT_TRUE(skn::test::WriteFile(dir.filePath("notes.txt").toStdString(), Bytes{1, 0, 1, 0}));
    ASSERT_TRUE(skn::test::WriteFile(dir.filePath("short.B15").toStdString(), Bytes{2, 0}));
    const std::string path = dir.filePath(c.file).toStdString();
    skn::test::FakePrompt prompt;
    skn::DialogFolders folders;
    const std::unique_ptr<ImageViewer> viewer = skn::OpenLoosePicture(path, prompt, folders);
    EXPECT_EQ(viewer != nullptr, c.shown);
    // Has to be fatal, since the lines below read the first message. It also rules out a second
    // message about the same file.
    ASSERT_EQ(prompt.messages.size(), std::size_t{1});
    const QString message = QString::fromStdString(prompt.messages[0].text);
    EXPECT_TRUE(message.contains(QString::fromStdString(path))) << message.toStdString();
    EXPECT_TRUE(message.contains(c.cause)) << message.toStdString();
    EXPECT_EQ(prompt.messages[0].icon, skn::MessageIcon::Exclamation);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoosePictureRefusal,
    ::testing::Values(RefusalCase{"Missing", "none.B15", "the file does not exist", false},
                      RefusalCase{"AFolder", "folder.TGF", "it is not a regular file", false},
                      RefusalCase{"NoPictureName", "notes.txt",
                                  "only .B15 and .TGF files are pictures", false},
                      RefusalCase{"CutShort", "short.B15", "cannot be shown in full", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageViewerWindow, DispatchedViewerRedrawsTheEntry) {
    skn::SkinPackage package;
    skn::SkinEntry entry;
    entry.name = "pic.tgf";
    entry.data = ThreeRunsTgf();
    // The entry carries its size apart from the data, so the two have to be set to agree.
    entry.size = static_cast<std::int32_t>(entry.data.size());
    package.entries = {entry};
    skn::test::FakePrompt prompt;
    QImage grabbed;
    QString readout;
    // The last argument receives the dialog, so the test can work it here without a user. What is
    // needed later is copied into locals, because the dialog need not outlive the call.
    skn::ViewSelectedEntries(nullptr, {0}, package, prompt, [&](QDialog& dialog) {
        // The cast is unchecked and holds only because a .tgf entry is opened in an ImageViewer;
        // an entry of another kind could bring a different dialog.
        auto& viewer = static_cast<ImageViewer&>(dialog);
        viewer.show();
        viewer.SetBackground(ViewerBackground::White);
        grabbed = viewer.pictureView().grab().toImage();
        QMouseEvent move(QEvent::MouseMove, QPointF(1, 0), QPointF(1, 0), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&viewer.pictureView(), &move);
        readout = viewer.pixelReadout()->text();
    });
    EXPECT_TRUE(prompt.messages.empty());
    ASSERT_EQ(grabbed.size(), QSize(3, 1));
    EXPECT_EQ(Opaque(grabbed.pixel(0, 0)), qRgb(255, 255, 255));
    EXPECT_EQ(Opaque(grabbed.pixel(1, 0)), Blend135(qRgb(255, 255, 255), 248));
    EXPECT_EQ(readout, QString("1, 0: R 248, G 248, B 248, opacity 120: 0x3DEF, run code 16"));
}

}  // namespace
