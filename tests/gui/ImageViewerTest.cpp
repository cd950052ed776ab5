/*
 * Drives the picture viewer window with keys, wheel turns, menu items and pointer moves, then
 * compares the painted pixels, scroll position and readout text with values worked out by hand.
 * Small pictures are built in memory in the B15 and TGF formats and handed to the viewer directly,
 * through a file on disk, or through a package entry. Tests wait for the window to be exposed
 * before they send events. Most events are delivered synchronously, so the result is checked at
 * once, while checks that depend on the event loop poll for it. Grabbed images are compared pixel
 * by pixel, which makes the zoom arithmetic and the blending over the background visible.
 */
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
#include "tests/support/FakePrompt.h"
#include "tests/support/PackageBuilder.h"
#include "tests/support/PictureBytes.h"

// The test tables carry these types through QVariant, so addColumn and QFETCH need them
// registered. The macro specialises a Qt template and has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(std::vector<std::uint8_t>)
Q_DECLARE_METATYPE(skn::PictureFormat)
Q_DECLARE_METATYPE(skn::ViewerBackground)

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
    // Width, height and four zero bytes come before the pixels, one word each, row by row.
    Bytes bytes;
    skn::test::PutWord(bytes, width);
    skn::test::PutWord(bytes, height);
    bytes.insert(bytes.end(), 4, 0);
    for (unsigned i = 0; i < width * height; ++i) {
        // An odd multiplier permutes the values modulo 32768, so the masked words differ for up to
        // 32768 pixels. The largest picture used here, 200 x 150, needs 30000. A bigger one would
        // repeat colours, and a shifted picture could then pass unnoticed.
        skn::test::PutWord(bytes, (i * 2654435761u) & 0x7FFF);
    }
    return bytes;
}

// Transparent, partly transparent (code 16, grey 15) and opaque blue, left to right.
Bytes ThreeRunsTgf() {
    // The readout tests give the expected meaning of the codes: 16 is opacity 120, and 0 is
    // opacity 255. The word 0x7C00 has only its top five colour bits set, which TGF reads as blue:
    // 31 * 8 = 248.
    return Tgf(3, 1).Transparent(1).Run(16, {Grey(15)}).Run(0, {0x7C00}).bytes();
}

// Forces alpha to 255 so that comparisons look at the colour alone, whatever alpha the grabbed or
// decoded image stores.
QRgb Opaque(QRgb pixel) { return pixel | 0xFF000000u; }

// Expected colour of the code 16 pixel over a background. 135 is 255 less the opacity of 120, and
// colour is one value used for red, green and blue alike, so this fits grey pixels only. It calls
// the same channel function as the library, so it tests which background is blended, not the
// blending formula.
QRgb Blend135(QRgb background, int colour) {
    const auto channel = [colour](int under) {
        return static_cast<int>(
            skn::BlendTgfChannel(135, static_cast<unsigned>(under), static_cast<unsigned>(colour)));
    };
    return qRgb(channel(qRed(background)), channel(qGreen(background)), channel(qBlue(background)));
}

// Empty when every screen pixel of grabbed is the picture pixel it covers at zoom.
QString ScaledMismatch(const QImage& grabbed, const QImage& picture, int zoom) {
    // Checked first, because the loop below would read outside the picture if the grab were larger
    // than the scaled picture.
    if (grabbed.size() != picture.size() * zoom) {
        return QString("grabbed %1 x %2").arg(grabbed.width()).arg(grabbed.height());
    }
    for (int y = 0; y < grabbed.height(); ++y) {
        for (int x = 0; x < grabbed.width(); ++x) {
            // Integer division maps a block of zoom x zoom screen pixels to one picture pixel: at
            // zoom 3, columns 3, 4 and 5 all give picture column 1. Smooth scaling would therefore
            // fail at the block edges.
            if (Opaque(grabbed.pixel(x, y)) != Opaque(picture.pixel(x / zoom, y / zoom))) {
                return QString("screen pixel %1, %2").arg(x).arg(y);
            }
        }
    }
    return {};
}

// A shown viewer holding one picture.
struct Viewer {
    // The viewer has no parent, so this pointer is its only owner and the window goes away at the
    // end of the test. References from picView() and pointers from Action() must not outlive it.
    std::unique_ptr<ImageViewer> viewer = std::make_unique<ImageViewer>(nullptr);

    // The picture is loaded before the window is shown. Activation matters for the key tests, as
    // shortcuts depend on the active window.
    Viewer(PictureFormat format, const Bytes& bytes) {
        viewer->ShowPicture(format, bytes);
        viewer->show();
        viewer->activateWindow();
    }
    // Runs the event loop until the window is on screen and returns false on a timeout. Call it
    // before sending input or checking geometry, since the layout settles only as events are
    // handled.
    bool Exposed() { return QTest::qWaitForWindowExposed(viewer.get()); }
    PictureView& picView() { return viewer->pictureView(); }
    QImage Grab() { return picView().grab().toImage(); }
    // findChild searches all levels, so items of the Background submenu are found by object name
    // too. A wrong name gives null, so callers check the result before they trigger it.
    QAction* Action(const char* name) {
        return viewer->contextMenu()->findChild<QAction*>(QString::fromLatin1(name));
    }
    QString Readout() { return viewer->pixelReadout()->text(); }
    // Sends a Ctrl+wheel event straight to target, with at in the coordinates of that widget. The
    // amount travels in the angle delta, where 120 is one notch, and the pixel delta stays null.
    void Wheel(QWidget* target, QPoint at, int delta) {
        QWheelEvent wheel(QPointF(at), QPointF(target->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
    }
    // Takes a position in the scaled picture's own coordinates, not in picture pixels. Sending the
    // event directly leaves the real cursor alone and does not depend on mouse tracking.
    void MoveTo(QPoint at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(picView().mapToGlobal(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&picView(), &move);
    }
};

}  // namespace

// Qt Test runs the private slots one by one, and a slot named with _data fills the table for the
// test of the same name. Tests share no state: a viewer is made afresh for each table row.
class ImageViewerTest : public QObject {
    Q_OBJECT

  private slots:
    void zoomRepeatsEveryPixel_data() {
        // Steps are words separated by spaces, applied from 1x, and zoom is the factor expected at
        // the end. One step changes the factor by one, so "= =" goes from 1 to 3.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("zoom");
        QTest::newRow("1:1") << "" << 1;
        QTest::newRow("Ctrl++") << "+" << 2;
        QTest::newRow("Ctrl+= twice") << "= =" << 3;
        QTest::newRow("keypad plus") << "kp+" << 2;
        QTest::newRow("Ctrl+Shift+= as the plus key") << "shift+" << 2;
        // Twenty steps would reach 21x without the upper limit.
        QTest::newRow("stops at 16x") << QString("+ ").repeated(20) << 16;
        QTest::newRow("Ctrl+- back") << "+ + + -" << 3;
        // The first minus has no effect at 1x, the plus gives 2x, the next minus returns to 1x and
        // the last is ignored. If steps below the limit were remembered, the plus would not take
        // effect.
        QTest::newRow("Ctrl+- stops at 1x") << "- + - -" << 1;
        QTest::newRow("Ctrl+0 back to 1:1") << "+ + + 0" << 1;
        QTest::newRow("wheel up") << "wheel+ wheel+" << 3;
        QTest::newRow("wheel down") << "+ + + wheel-" << 3;
        // Two deltas of 60 make one notch of 120, so the viewer has to keep the remainder between
        // events.
        QTest::newRow("wheel halves add up") << "half half" << 2;
        QTest::newRow("wheel over the empty viewport") << "viewport+" << 2;
        QTest::newRow("menu items") << "menu+ menu+ menu-" << 2;
        QTest::newRow("menu Actual Size") << "menu+ menu1" << 1;
    }

    void zoomRepeatsEveryPixel() {
        QFETCH(QString, steps);
        QFETCH(int, zoom);
        Viewer v(PictureFormat::B15, DistinctB15(5, 3));
        QVERIFY(v.Exposed());
        QWidget* viewport = v.viewer->scrollArea()->viewport();
        // Skipping empty parts makes the empty string of the 1:1 row mean no steps, and drops the
        // trailing space left by repeated(). A word that matches no branch below is ignored
        // silently, so a new step needs its own branch.
        for (const QString& step : steps.split(' ', Qt::SkipEmptyParts)) {
            if (step == "+") QTest::keyClick(&v.picView(), Qt::Key_Plus, Qt::ControlModifier);
            if (step == "=") QTest::keyClick(&v.picView(), Qt::Key_Equal, Qt::ControlModifier);
            if (step == "shift+") {
                QTest::keyClick(&v.picView(), Qt::Key_Plus,
                                Qt::ControlModifier | Qt::ShiftModifier);
            }
            if (step == "kp+") {
                QTest::keyClick(&v.picView(), Qt::Key_Plus,
                                Qt::ControlModifier | Qt::KeypadModifier);
            }
            if (step == "-") QTest::keyClick(&v.picView(), Qt::Key_Minus, Qt::ControlModifier);
            if (step == "0") QTest::keyClick(&v.picView(), Qt::Key_0, Qt::ControlModifier);
            if (step == "wheel+") v.Wheel(&v.picView(), {1, 1}, 120);
            if (step == "wheel-") v.Wheel(&v.picView(), {1, 1}, -120);
            if (step == "half") v.Wheel(&v.picView(), {1, 1}, 60);
            // The picture is 5 x 3, so this point lies well outside it and the event reaches the
            // viewport rather than the picture.
            if (step == "viewport+") v.Wheel(viewport, {200, 100}, 120);
            if (step.startsWith("menu")) {
                // A real popup emits this signal before it appears. The menu is not opened here,
                // so the signal is emitted by hand to let the items be brought up to date first.
                emit v.viewer->contextMenu()->aboutToShow();
                // Any word that begins with menu and is neither menu+ nor menu- ends up as Actual
                // Size, which is how menu1 works.
                const char* name = step == "menu+"   ? "mnuZoomIn"
                                   : step == "menu-" ? "mnuZoomOut"
                                                     : "mnuActualSize";
                QAction* action = v.Action(name);
                QVERIFY(action != nullptr);
                action->trigger();
            }
        }
        QCOMPARE(v.viewer->zoom(), zoom);
        // The largest case is 80 x 48 at 16x, which still fits the window, so the picture stays at
        // the origin without scrolling.
        QCOMPARE(v.picView().geometry(), QRect(0, 0, 5 * zoom, 3 * zoom));
        // image() stays at the picture's own size, and the zoom appears only in what the widget
        // paints.
        const QString mismatch = ScaledMismatch(v.Grab(), v.picView().image(), zoom);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        // What the window shows is the same, from the client origin.
        const QImage shown = viewport->grab(QRect(0, 0, 5 * zoom, 3 * zoom)).toImage();
        const QString shownMismatch = ScaledMismatch(shown, v.picView().image(), zoom);
        QVERIFY2(shownMismatch.isEmpty(), qPrintable(shownMismatch));
        // No margin or frame may shift the picture from the top left corner of the window.
        QCOMPARE(v.picView().mapTo(v.viewer.get(), QPoint(0, 0)), QPoint(0, 0));
    }

    void wheelZoomKeepsThePointUnderThePointerAndScrolls() {
        Viewer v(PictureFormat::B15, DistinctB15(200, 150));
        QVERIFY(v.Exposed());
        QWidget* viewport = v.viewer->scrollArea()->viewport();
        QScrollBar* horizontal = v.viewer->scrollArea()->horizontalScrollBar();
        QScrollBar* vertical = v.viewer->scrollArea()->verticalScrollBar();
        const QPoint anchor(100, 60);
        // A delta of 240 is two notches, from 1x to 3x. The anchor lies over picture pixel (100,
        // 60), whose block then starts at (300, 180). To keep it under the pointer the view
        // scrolls by 300 - 100 = 200 and 180 - 60 = 120.
        v.Wheel(viewport, anchor, 240);
        QCOMPARE(v.viewer->zoom(), 3);
        QCOMPARE(horizontal->value(), 200);
        QCOMPARE(vertical->value(), 120);
        QCOMPARE(v.picView().mapFrom(viewport, anchor), QPoint(300, 180));
        const QImage shown = viewport->grab().toImage();
        QCOMPARE(Opaque(shown.pixel(anchor)), Opaque(v.picView().image().pixel(100, 60)));
        // An offset of (2, 2) is the last screen pixel of the 3 x 3 block, and three to the right
        // is the first of the next block.
        QCOMPARE(Opaque(shown.pixel(anchor + QPoint(2, 2))),
                 Opaque(v.picView().image().pixel(100, 60)));
        QCOMPARE(Opaque(shown.pixel(anchor + QPoint(3, 0))),
                 Opaque(v.picView().image().pixel(101, 60)));

        // Redrawing over another background keeps the zoom and the scroll position.
        v.viewer->SetBackground(ViewerBackground::Black);
        QCOMPARE(v.viewer->zoom(), 3);
        QCOMPARE(horizontal->value(), 200);
        QCOMPARE(vertical->value(), 120);
        // The scroll area places its widget at minus the scroll values, so this catches a redraw
        // that moves the widget without touching the bars.
        QCOMPARE(v.picView().pos(), QPoint(-200, -120));

        // Back at 1x the old scroll offset has to be dropped as well, or the picture would sit
        // partly outside the viewport.
        QTest::keyClick(&v.picView(), Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(v.picView().geometry(), QRect(0, 0, 200, 150));
    }

    void windowIsResizableAndThePictureScrolls() {
        Viewer v(PictureFormat::B15, DistinctB15(300, 10));
        QVERIFY(v.Exposed());
        // The picture is 300 wide and the window starts at 256, so a horizontal bar is needed at
        // first. At 400 the picture fits and the bar has to disappear.
        QCOMPARE(v.viewer->size(), QSize(256, 192));
        QVERIFY(v.viewer->minimumSize().width() < 256);
        QVERIFY(v.viewer->maximumSize().width() > 256);
        QScrollArea* area = v.viewer->scrollArea();
        QVERIFY(area->horizontalScrollBar()->isVisible());
        QCOMPARE(area->geometry().topLeft(), QPoint(0, 0));
        v.viewer->resize(400, 300);
        // The new layout arrives through the event loop, so these checks poll rather than compare
        // once.
        QTRY_COMPARE(area->width(), 400);
        QTRY_VERIFY(!area->horizontalScrollBar()->isVisible());
        QVERIFY(v.viewer->pixelReadout()->geometry().top() >= area->geometry().bottom());
    }

    void windowBackgroundShowsAroundTheScaledPicture() {
        Viewer v(PictureFormat::B15, DistinctB15(2, 2));
        QVERIFY(v.Exposed());
        // The 2 x 2 picture covers screen pixels 0 to 7 in both directions. Column 8 and row 8 are
        // the first outside it and show the window colour, while (7, 7) is the last one of picture
        // pixel (1, 1).
        v.viewer->SetZoom(4);
        const QImage shown = v.viewer->scrollArea()->viewport()->grab().toImage();
        const QRgb window = v.viewer->palette().color(QPalette::Window).rgb();
        QCOMPARE(Opaque(shown.pixel(8, 3)), Opaque(window));
        QCOMPARE(Opaque(shown.pixel(3, 8)), Opaque(window));
        QCOMPARE(Opaque(shown.pixel(7, 7)), Opaque(v.picView().image().pixel(1, 1)));
    }

    void backgroundIsRedrawnUnderThePicture_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<ViewerBackground>("background");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("Black") << "mnuBackgroundBlack" << ViewerBackground::Black
                               << QColor(0, 0, 0);
        QTest::newRow("White") << "mnuBackgroundWhite" << ViewerBackground::White
                               << QColor(255, 255, 255);
        QTest::newRow("Other Colour")
            << "mnuBackgroundOther" << ViewerBackground::Other << QColor(10, 200, 30);
        // The invalid colour stands for the palette's button colour, which is known only once a
        // widget exists. The test replaces it when it runs.
        QTest::newRow("Default") << "mnuBackgroundDefault" << ViewerBackground::Default << QColor();
    }

    void backgroundIsRedrawnUnderThePicture() {
        QFETCH(QString, item);
        QFETCH(ViewerBackground, background);
        QFETCH(QColor, colour);
        Viewer v(PictureFormat::Tgf, ThreeRunsTgf());
        QVERIFY(v.Exposed());
        const QRgb face = v.picView().palette().color(QPalette::Button).rgb();
        const QRgb expected = colour.isValid() ? colour.rgb() : face;
        QColor offered;
        // Answers at once with the colour of the row instead of asking a user, and records the
        // colour it was offered as the starting point. The captured locals must be alive while the
        // action is triggered.
        v.viewer->SetColourChooser([&](QWidget*, const QColor& initial) {
            offered = initial;
            return std::optional<QColor>(colour);
        });
        // Start from another background so that Default, too, has to redraw.
        v.viewer->SetBackground(ViewerBackground::Checkerboard);
        QCOMPARE(Opaque(v.Grab().pixel(0, 0)), PictureView::kCheckerLight);
        // Zooming before the background changes shows that the redraw keeps the zoom: the grab
        // below has to be 6 x 2, not 3 x 1.
        v.viewer->SetZoom(2);
        QAction* action = v.Action(item.toLatin1().constData());
        QVERIFY(action != nullptr);
        action->trigger();
        QCOMPARE(v.viewer->background(), background);
        QVERIFY(action->isChecked());
        if (background == ViewerBackground::Other) {
            // A checkerboard has no single colour, so the chooser is offered that of the light
            // squares.
            QCOMPARE(offered, QColor::fromRgb(PictureView::kCheckerLight));
        }
        const QImage grabbed = v.Grab();
        QCOMPARE(grabbed.size(), QSize(6, 2));
        // At 2x the transparent pixel covers columns 0 and 1, the partly transparent one 2 and 3,
        // and the blue one 4 and 5. The samples take both rows and both halves of a block.
        QCOMPARE(Opaque(grabbed.pixel(1, 1)), Opaque(expected));
        QCOMPARE(Opaque(grabbed.pixel(2, 0)), Blend135(expected, 248));
        QCOMPARE(Opaque(grabbed.pixel(3, 1)), Blend135(expected, 248));
        QCOMPARE(Opaque(grabbed.pixel(5, 0)), qRgb(0, 0, 248));
        // The decoder sees the new background where it blends.
        QCOMPARE(v.picView().ReadPixel(0, 0),
                 (skn::Rgb{static_cast<std::uint8_t>(qRed(expected)),
                           static_cast<std::uint8_t>(qGreen(expected)),
                           static_cast<std::uint8_t>(qBlue(expected))}));
    }

    void checkerboardShowsThroughTransparentPixels() {
        // 20 x 10: transparent but for a partly transparent pixel at (9, 0).
        Tgf picture(20, 10);
        // The runs of the first row add up to its width: 9 + 1 + 10 = 20.
        picture.Transparent(9).Run(16, {Grey(15)}).Transparent(10);
        for (int row = 1; row < 10; ++row) picture.Transparent(20);
        Viewer v(PictureFormat::Tgf, picture.bytes());
        QVERIFY(v.Exposed());
        QAction* action = v.Action("mnuBackgroundCheckerboard");
        QVERIFY(action != nullptr);
        action->trigger();
        QVERIFY(action->isChecked());
        QCOMPARE(v.viewer->background(), ViewerBackground::Checkerboard);
        const QRgb light = PictureView::kCheckerLight;
        const QRgb dark = PictureView::kCheckerDark;
        QVERIFY(light != dark && qRed(light) == qBlue(light) && qRed(dark) == qGreen(dark));
        QImage grabbed = v.Grab();
        // The squares are 8 x 8 and start light at the origin. Pixel (7, 7) is the last of the
        // first square, and crossing one edge turns it dark, while crossing two turns it light
        // again. Pixel (9, 0) lies on a dark square, so it blends with dark.
        QCOMPARE(Opaque(grabbed.pixel(0, 0)), light);
        QCOMPARE(Opaque(grabbed.pixel(7, 7)), light);
        QCOMPARE(Opaque(grabbed.pixel(8, 0)), dark);
        QCOMPARE(Opaque(grabbed.pixel(0, 8)), dark);
        QCOMPARE(Opaque(grabbed.pixel(8, 8)), light);
        QCOMPARE(Opaque(grabbed.pixel(16, 0)), light);
        QCOMPARE(Opaque(grabbed.pixel(9, 0)), Blend135(dark, 248));
        // The squares are picture pixels, so they grow with the zoom.
        v.viewer->SetZoom(2);
        grabbed = v.Grab();
        // At 2x the edge between picture columns 7 and 8 moves to screen column 16, and picture
        // column 9 covers screen columns 18 and 19.
        QCOMPARE(Opaque(grabbed.pixel(15, 0)), light);
        QCOMPARE(Opaque(grabbed.pixel(16, 0)), dark);
        QCOMPARE(Opaque(grabbed.pixel(19, 1)), Blend135(dark, 248));
    }

    void cancelledColourChangesNothing() {
        Viewer v(PictureFormat::Tgf, ThreeRunsTgf());
        QVERIFY(v.Exposed());
        v.viewer->SetBackground(ViewerBackground::Black);
        int asked = 0;
        v.viewer->SetColourChooser([&](QWidget* parent, const QColor& initial) {
            ++asked;
            // QCOMPARE leaves the enclosing function with a plain return, which a lambda returning
            // an optional cannot contain. The inner lambda returns nothing and gives it a place to
            // do so. A failure is still recorded, but the outer lambda goes on.
            [&] {
                QCOMPARE(parent, static_cast<QWidget*>(v.viewer.get()));
                QCOMPARE(initial, QColor(0, 0, 0));
            }();
            // An empty optional means that the user cancelled.
            return std::optional<QColor>();
        });
        QAction* other = v.Action("mnuBackgroundOther");
        QVERIFY(other != nullptr);
        other->trigger();
        QCOMPARE(asked, 1);
        QCOMPARE(v.viewer->background(), ViewerBackground::Black);
        // Triggering a checkable item changes its check mark before the viewer hears of it, so
        // after a cancel the mark has to go back to Black.
        QVERIFY(!other->isChecked());
        QVERIFY(v.Action("mnuBackgroundBlack")->isChecked());
        QCOMPARE(Opaque(v.Grab().pixel(0, 0)), qRgb(0, 0, 0));
    }

    void contextMenuOffersZoomAndBackgrounds() {
        Viewer v(PictureFormat::B15, DistinctB15(4, 4));
        QVERIFY(v.Exposed());
        QMenu* menu = v.viewer->contextMenu();
        QStringList items;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) items << action->text();
        }
        // Both the texts and their order are checked. The part after a tab is what Qt shows in the
        // shortcut column, and the Background submenu appears in the list as an ordinary action.
        QCOMPARE(items, (QStringList{"Zoom: 100%", "Zoom &In\tCtrl++", "Zoom &Out\tCtrl+-",
                                     "&Actual Size\tCtrl+0", "&Background", "&Save as PNG...",
                                     "&Copy\tCtrl+C"}));
        auto* backgrounds = menu->findChild<QMenu*>("mnuBackground");
        QVERIFY(backgrounds != nullptr);
        QStringList choices;
        for (QAction* action : backgrounds->actions()) choices << action->text();
        QCOMPARE(choices, (QStringList{"&Default", "&Checkerboard", "&Black", "&White",
                                       "&Other Colour..."}));
        QVERIFY(v.Action("mnuBackgroundDefault")->isChecked());
        // Enabled states and the zoom text are read after this signal, so it is sent again after
        // the zoom changes. At 1x nothing can shrink or be reset, and at 16x nothing can grow.
        emit menu->aboutToShow();
        QVERIFY(v.Action("mnuZoomIn")->isEnabled());
        QVERIFY(!v.Action("mnuZoomOut")->isEnabled());
        QVERIFY(!v.Action("mnuActualSize")->isEnabled());
        QVERIFY(!v.Action("mnuZoomLevel")->isEnabled());
        v.viewer->SetZoom(16);
        emit menu->aboutToShow();
        QCOMPARE(v.Action("mnuZoomLevel")->text(), QString("Zoom: 1600%"));
        QVERIFY(!v.Action("mnuZoomIn")->isEnabled());
        QVERIFY(v.Action("mnuZoomOut")->isEnabled());
    }

    void contextMenuOpens_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("right button") << "right";
        QTest::newRow("Menu key") << "menu";
        QTest::newRow("Shift+F10") << "shift+f10";
        QTest::newRow("right button beside the picture") << "viewport";
    }

    void contextMenuOpens() {
        QFETCH(QString, how);
        Viewer v(PictureFormat::B15, DistinctB15(4, 4));
        QVERIFY(v.Exposed());
        QMenu* menu = v.viewer->contextMenu();
        QVERIFY(!menu->isVisible());
        // Through the window, as the platform delivers a click, so that Qt makes the event.
        const auto rightClick = [&v](QWidget* widget, QPoint at) {
            // The window handle exists only once the window has been created, so the viewer is
            // shown first. The position is translated to window coordinates, and Qt then picks the
            // widget beneath it.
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
        // The menu has to open without blocking: a nested menu loop would return here only after
        // the menu had closed.
        QTRY_VERIFY(menu->isVisible());
        menu->close();
        QVERIFY(v.viewer->isVisible());
        // hasFocus() is true only in an active window, which some platforms do not grant.
        // focusWidget() then tells which widget would take the keys.
        QVERIFY(v.picView().hasFocus() || v.viewer->focusWidget() == &v.picView());
    }

    void readoutNamesThePixelUnderThePointer_data() {
        QTest::addColumn<PictureFormat>("format");
        QTest::addColumn<Bytes>("bytes");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<QPoint>("pixel");
        QTest::addColumn<QString>("text");
        // B15 keeps red in the low five bits, unlike TGF. The word 0x1234 splits into 20, 17 and 4
        // from the low end, shown as 163, 139 and 35, that is 8 * n + 3, while 0 stays 0 and 31
        // becomes 255.
        const Bytes b15 = skn::test::B15(3, 2, {0x001F, 0x03E0, 0xFFFF, 0, 0x7C00, 0x1234});
        QTest::newRow("B15") << PictureFormat::B15 << b15 << 1 << QPoint(1, 0)
                             << "1, 0: R 0, G 255, B 0: 0x03E0";
        QTest::newRow("B15 bit 15 as stored") << PictureFormat::B15 << b15 << 1 << QPoint(2, 0)
                                              << "2, 0: R 255, G 255, B 255: 0xFFFF";
        QTest::newRow("B15 at 4x")
            << PictureFormat::B15 << b15 << 4 << QPoint(2, 1) << "2, 1: R 163, G 139, B 35: 0x1234";
        QTest::newRow("B15 at 16x")
            << PictureFormat::B15 << b15 << 16 << QPoint(0, 1) << "0, 1: R 0, G 0, B 0: 0x0000";
        const Bytes tgf = ThreeRunsTgf();
        QTest::newRow("TGF transparent")
            << PictureFormat::Tgf << tgf << 1 << QPoint(0, 0) << "0, 0: transparent";
        QTest::newRow("TGF partly transparent")
            << PictureFormat::Tgf << tgf << 2 << QPoint(1, 0)
            << "1, 0: R 248, G 248, B 248, opacity 120: 0x3DEF, run code 16";
        QTest::newRow("TGF opaque") << PictureFormat::Tgf << tgf << 3 << QPoint(2, 0)
                                    << "2, 0: R 0, G 0, B 248, opacity 255: 0x7C00, run code 0";
        // The picture is one pixel wide, so the first run completes row 0 and the run with code 40
        // fails in row 1. The viewer still opens, and the readout tells such a pixel from a
        // transparent one.
        QTest::newRow("TGF row after a fault")
            << PictureFormat::Tgf << Tgf(1, 2).Run(0, {0x7FFF}).Run(40, {0}).bytes() << 1
            << QPoint(0, 1) << "0, 1: not decoded";
    }

    void readoutNamesThePixelUnderThePointer() {
        QFETCH(PictureFormat, format);
        QFETCH(Bytes, bytes);
        QFETCH(int, zoom);
        QFETCH(QPoint, pixel);
        QFETCH(QString, text);
        Viewer v(format, bytes);
        QVERIFY(v.Exposed());
        QLabel* readout = v.viewer->findChild<QLabel*>("lblPixel");
        QVERIFY(readout != nullptr);
        QVERIFY(readout->text().isEmpty());
        v.viewer->SetZoom(zoom);
        // The last screen pixel of the picture pixel still names it.
        v.MoveTo(pixel * zoom + QPoint(zoom - 1, zoom - 1));
        QCOMPARE(v.Readout(), text);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&v.picView(), &leave);
        QCOMPARE(v.Readout(), QString());
        v.MoveTo(pixel * zoom);
        QCOMPARE(v.Readout(), text);
    }

    void readoutFollowsARealPointer() {
        Viewer v(PictureFormat::B15, skn::test::B15(2, 1, {0x0001, 0x0002}));
        QVERIFY(v.Exposed());
        v.viewer->SetZoom(8);
        // Goes through Qt's own mouse simulation rather than MoveTo(), so the readout is polled.
        // At 8x, 12 / 8 gives column 1 and 3 / 8 gives column 0.
        QTest::mouseMove(&v.picView(), {12, 3});
        QTRY_COMPARE(v.Readout(), QString("1, 0: R 19, G 0, B 0: 0x0002"));
        QTest::mouseMove(&v.picView(), {3, 3});
        QTRY_COMPARE(v.Readout(), QString("0, 0: R 11, G 0, B 0: 0x0001"));
    }

    void loosePictureOpensInTheViewer_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Bytes>("bytes");
        QTest::addColumn<QPoint>("pixel");
        QTest::addColumn<QString>("readout");
        QTest::newRow("B15") << "logo.B15" << skn::test::B15(2, 1, {0x001F, 0x03E0}) << QPoint(1, 0)
                             << "1, 0: R 0, G 255, B 0: 0x03E0";
        QTest::newRow("TGF in small letters")
            << "button.tgf" << ThreeRunsTgf() << QPoint(2, 0)
            << "2, 0: R 0, G 0, B 248, opacity 255: 0x7C00, run code 0";
    }

    void loosePictureOpensInTheViewer() {
        QFETCH(QString, name);
        QFETCH(Bytes, bytes);
        QFETCH(QPoint, pixel);
        QFETCH(QString, readout);
        // The folder and what is in it are deleted when the test row ends, so the file stays
        // readable until then.
        QTemporaryDir dir;
        const std::string path = dir.filePath(name).toStdString();
        QVERIFY(skn::test::WriteFile(path, bytes));
        QVERIFY(skn::IsLoosePicture(path));
        skn::test::FakePrompt prompt;
        skn::DialogFolders folders(dir.path().toStdString());
        const std::unique_ptr<ImageViewer> viewer = skn::OpenLoosePicture(path, prompt, folders);
        QVERIFY(viewer != nullptr);
        QVERIFY(prompt.messages.empty());
        QCOMPARE(viewer->windowTitle(), name);
        // Without a parent widget, the returned pointer is the only owner.
        QCOMPARE(viewer->parentWidget(), nullptr);
        viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(viewer.get()));
        viewer->SetZoom(4);
        QMouseEvent move(QEvent::MouseMove, QPointF(pixel * 4), QPointF(pixel * 4), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&viewer->pictureView(), &move);
        QCOMPARE(viewer->pixelReadout()->text(), readout);
        viewer->SetBackground(ViewerBackground::Checkerboard);
        QCOMPARE(viewer->background(), ViewerBackground::Checkerboard);

        // Save as PNG starts in the folder given and writes the picture.
        prompt.saveResults = {dir.filePath("out.png").toStdString()};
        QVERIFY(viewer->SaveAsPng());
        QCOMPARE(prompt.dialogs.at(0).initialFolder, dir.path().toStdString());
        // The viewer is at 4x here, yet the saved file has the size of the picture itself.
        QCOMPARE(QImage(dir.filePath("out.png")).size(), viewer->pictureView().image().size());
    }

    void loosePictureRefusals_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<bool>("shown");
        QTest::newRow("missing") << "none.B15"
                                 << "the file does not exist" << false;
        QTest::newRow("a folder") << "folder.TGF"
                                  << "it is not a regular file" << false;
        QTest::newRow("no picture name") << "notes.txt"
                                         << "only .B15 and .TGF files are pictures" << false;
        // A damaged picture differs from the other refusals: the message appears, but a viewer is
        // returned as well.
        QTest::newRow("cut short") << "short.B15"
                                   << "cannot be shown in full" << true;
    }

    void loosePictureRefusals() {
        QFETCH(QString, name);
        QFETCH(QString, cause);
        QFETCH(bool, shown);
        QTemporaryDir dir;
        // The folder is given a picture extension, so it gets past the name check and is refused
        // for not being a regular file.
        QVERIFY(QDir(dir.path()).mkdir("folder.TGF"));
        QVERIFY(skn::test::WriteFile(dir.filePath("notes.txt").toStdString(), Bytes{1, 0, 1, 0}));
        // Two bytes hold the width alone, so the file ends before the height.
        QVERIFY(skn::test::WriteFile(dir.filePath("short.B15").toStdString(), Bytes{2, 0}));
        const std::string path = dir.filePath(name).toStdString();
        skn::test::FakePrompt prompt;
        skn::DialogFolders folders;
        const std::unique_ptr<ImageViewer> viewer = skn::OpenLoosePicture(path, prompt, folders);
        QCOMPARE(viewer != nullptr, shown);
        // The count is checked before the first message is read, and it rules out a second message
        // for the same fault.
        QCOMPARE(prompt.messages.size(), std::size_t{1});
        const QString message = QString::fromStdString(prompt.messages[0].text);
        QVERIFY2(message.contains(QString::fromStdString(path)), qPrintable(message));
        QVERIFY2(message.contains(cause), qPrintable(message));
        QCOMPARE(prompt.messages[0].icon, skn::MessageIcon::Exclamation);
    }

    void dispatchedViewerRedrawsTheEntry() {
        skn::SkinPackage package;
        skn::SkinEntry entry;
        entry.name = "pic.tgf";
        entry.data = ThreeRunsTgf();
        entry.size = static_cast<std::int32_t>(entry.data.size());
        package.entries = {entry};
        skn::test::FakePrompt prompt;
        QImage grabbed;
        QString readout;
        // The callback receives the dialog in place of a user's session with it. The results are
        // copied out and compared afterwards, because a failed QCOMPARE inside the callback would
        // leave only the callback.
        skn::ViewSelectedEntries(nullptr, {0}, package, prompt, [&](QDialog& dialog) {
            // The cast holds only because the selected entry is a .tgf picture. Another kind of
            // entry could bring another dialog.
            auto& viewer = static_cast<ImageViewer&>(dialog);
            viewer.show();
            viewer.SetBackground(ViewerBackground::White);
            grabbed = viewer.pictureView().grab().toImage();
            QMouseEvent move(QEvent::MouseMove, QPointF(1, 0), QPointF(1, 0), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(&viewer.pictureView(), &move);
            readout = viewer.pixelReadout()->text();
        });
        QVERIFY(prompt.messages.empty());
        QCOMPARE(grabbed.size(), QSize(3, 1));
        QCOMPARE(Opaque(grabbed.pixel(0, 0)), qRgb(255, 255, 255));
        QCOMPARE(Opaque(grabbed.pixel(1, 0)), Blend135(qRgb(255, 255, 255), 248));
        QCOMPARE(readout, QString("1, 0: R 248, G 248, B 248, opacity 120: 0x3DEF, run code 16"));
    }
};

// Provides main() with a QApplication, which widgets need. The class is declared in a .cpp file,
// so the moc output has to be included after it.
QTEST_MAIN(ImageViewerTest)
#include "ImageViewerTest.moc"
