// Rulers: tick placement, tick and label texts, degenerate cameras and the ruler menu.
#include "ScenePanels/Rulers/Ruler.h"

#include "Base/Text/Translator.h"
#include "Base/Units/UnitManager.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "ScenePanels/Rulers/CameraRulerMenu.h"

#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWidgetAction>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace KALTO;

namespace
{
// NaN means "not set" to the code under test: a label at NaN has no fixed position, and a camera
// whose locked grid spacing is NaN has its grid unlocked.
constexpr double c_nan = std::numeric_limits<double>::quiet_NaN();

// Fills the unit manager shared by the whole program, and only if the angle or the coordinate unit
// is missing. Units that an earlier test put there are kept, so expected texts must be built from
// the current unit and not written out as literals.
void EnsureUnits()
{
    UnitManager& units = UnitManager::DefaultManager();
    if (!units.unit(UnitCategory::ANGLE) || !units.unit(UnitCategory::COORDINATE))
        units.setToDefaultMetric(false);
}

/// Looks along +y at (50, 0, 0): 100 units across 1000 px, x from 0 to 100, grid locked at 1.
DynamicPointer<Camera> SideCamera()
{
    DynamicPointer<Camera> camera(new Camera());
    camera->setIsOrthographic(true);
    camera->setZoomMultiplier(1.0);
    camera->setLookat(Vector<3, double>(50.0, 0.0, 0.0));
    camera->setOrientation(Vector<3, double>(0.0, 0.0, 0.0));
    camera->setWindowSize(Vector<2, std::uint32_t>(1000u, 500u));
    // The width follows from the window's shape: 50 * 1000 / 500 = 100 units. Centred on x = 50
    // this gives x from 0 to 100, at 10 px for a unit.
    camera->setOrthographicHeight(50.0);
    // The lock fixes the spacing at one unit, so ticks fall 10 px apart. Unlocked, the spacing
    // would be the camera's own choice and the pixel positions in the tests would not hold.
    camera->setLockedGridSpacing(1.0);
    return camera;
}

// Draws the ruler at exactly the given size. The magenta fill comes first, so a pixel the ruler
// leaves unpainted differs from its background colour and shows up in the comparisons.
QImage Render(Ruler& ruler, QSize size)
{
    ruler.resize(size);
    // A QImage of empty size is null and cannot be painted on, so an empty widget gets a 1x1 image
    // while the ruler itself keeps its empty size.
    QImage image(size.isEmpty() ? QSize(1, 1) : size, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    ruler.render(&image);
    return image;
}

// The comparison is exact, alpha included: QColor::rgb() gives an opaque value, and Format_ARGB32
// stores colours without premultiplying them.
bool IsBackground(QImage const& image, int x, int y, QRgb background)
{
    return image.pixel(x, y) == background;
}
} // namespace

TEST(Ruler, OrthographicTicksEveryTenAndFiftyPixels)
{
    EnsureUnits();
    DynamicPointer<Camera> const camera = SideCamera();
    Ruler ruler(true, true);
    // Without the fill, the gaps between ticks would stay magenta and the background checks below
    // would fail.
    ruler.setFillBackground(true);
    ruler.setCamera(camera);
    // Called after setCamera, because the axes depend on the view. Looking along +y, world x (0)
    // runs across the picture and world z (2) runs up it.
    ruler.setAxis();
    EXPECT_EQ(ruler.axis(0), 0);
    EXPECT_EQ(ruler.axis(1), 2);
    // 1000 px over 100 units is a scale of 10, and the left edge lies at 50 - 50 = 0. The pixel
    // checks rest on both values, so the test stops here if they are off.
    ASSERT_NEAR(ruler.scale()[0], 10.0, 1e-9);
    ASSERT_NEAR(ruler.worldOffset()[0], 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(ruler.worldGridSpacing()[0], 1.0);

    QImage const image = Render(ruler, QSize(1000, 40));
    QRgb const background = ruler.palette().color(ruler.backgroundRole()).rgb();
    int const bottom = image.height() - 1;
    int const thickness = image.height();
    int const minor_length = thickness / 4;
    // With a thickness of 40 the minor ticks are 10 px long and fill rows 30 to 39. Row 28 lies
    // just above them, where a major tick must still be visible.
    int const major_row = image.height() - minor_length - 2;
    for (int x = 10; x < 1000; x += 10)
    {
        SCOPED_TRACE(x);
        EXPECT_FALSE(IsBackground(image, x, bottom, background));
        // Halfway between two ticks the bottom row must be bare. The last sample is x = 995, still
        // inside the image.
        EXPECT_TRUE(IsBackground(image, x + 5, bottom, background));
        // Every fifth tick reaches above the minor ones (the texts beside them may cover the others there).
        if (x % 50 == 0)
        {
            EXPECT_FALSE(IsBackground(image, x, major_row, background));
        }
    }
    // QImage::save does not create missing folders, so the folder has to exist before the sheet is
    // written.
    QDir().mkpath(KALTO_SCREENSHOT_DIR);
    // The sheet holds the horizontal ruler in its top 40 rows and the vertical one, 500 px high,
    // below it. It is there to be looked at; no check reads it.
    QImage sheet(1000, 540, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    {
        // The block ends the painter before the sheet is saved.
        QPainter painter(&sheet);
        painter.drawImage(0, 0, image);
        Ruler vertical(false, false);
        vertical.setFillBackground(true);
        vertical.setCamera(camera);
        painter.drawImage(0, 40, Render(vertical, QSize(40, 500)));
    }
    // The file name is joined on directly, so KALTO_SCREENSHOT_DIR has to end with a slash.
    sheet.save(QString(KALTO_SCREENSHOT_DIR) + "rulers.png");
}

TEST(Ruler, TickTextsInTheCoordinateUnit)
{
    EnsureUnits();
    DynamicPointer<Camera> const camera = SideCamera();
    Ruler ruler(true, true);
    ruler.setCamera(camera);
    ruler.setAxis();
    ConstPointer<Unit> const unit = UnitManager::DefaultManager().unit(UnitCategory::COORDINATE);
    Ray<3, double> ray(0.0, 0.0, 0.0);
    ray[0] = 50.0;
    Ray<3, double> const converted = unit->convertToUnit(ray);
    // Just one component of the input is non-zero, so the sum finds the converted value in
    // whichever component the unit puts it.
    EXPECT_EQ(ruler.getFormattedTickText(50.0, 5.0, 0),
              unit->toString(converted[0] + converted[1] + converted[2], true, 0, 2, 0, true, 0));
    Ray<3, double> const small = unit->convertToUnit(Ray<3, double>(0.05, 0.0, 0.0));
    // The expected call differs from the one above in its fourth argument, 3 instead of 2: a value
    // and spacing of 0.05 are written differently from 50 at a spacing of 5.
    EXPECT_EQ(ruler.getFormattedTickText(0.05, 0.05, 0),
              unit->toString(small[0] + small[1] + small[2], true, 0, 3, 0, true, 0));
}

// With a perspective camera the ruler's values are angles in degrees, and the four main directions
// are written as letters instead of numbers.
TEST(Ruler, PerspectiveHeadingReadsCompassLetters)
{
    EnsureUnits();
    DynamicPointer<Camera> camera(new Camera());
    camera->setIsOrthographic(false);
    camera->setWindowSize(Vector<2, std::uint32_t>(800u, 600u));
    Ruler heading(true, true);
    heading.setCamera(camera);
    heading.setAxis();
    // W at 90 and E at 270 mean that the heading grows anticlockwise from north.
    EXPECT_EQ(heading.getFormattedTickText(90.0, 5.0, 0), String("W"));
    EXPECT_EQ(heading.getFormattedTickText(270.0, 5.0, 0), String("E"));
    // A value need not hit the direction exactly: 1.5 still reads as north, and 181 below as
    // south.
    EXPECT_EQ(heading.getFormattedTickText(1.5, 5.0, 0), String("N"));
    EXPECT_EQ(heading.getFormattedTickText(181.0, 5.0, 0), String("S"));
    // Negative headings wrap by a full turn: -90 + 360 = 270, which is E.
    EXPECT_EQ(heading.getFormattedTickText(-90.0, 5.0, 0), String("E"));
    ConstPointer<Unit> const angle = UnitManager::DefaultManager().unit(UnitCategory::ANGLE);
    String const written = heading.getFormattedTickText(358.5, 5.0, 0);
    // The angle unit takes 32768 for 180 degrees, so 358.5 degrees goes in as about 65262.9. It is
    // as near to north as 1.5 is, but is written as a number, which the next check pins down as
    // well.
    EXPECT_EQ(written, angle->convertToString(358.5 * 32768.0 / 180.0, true, 0, 0, 0, true, 2));
    EXPECT_NE(written, String("N"));
    EXPECT_TRUE(heading.getFormattedTickText(45.0, 5.0, 3).isEmpty());

    Ruler inclination(false, true);
    inclination.setCamera(camera);
    // An inclination of -190 is shown as -10, half a turn added. In the unit's input that is about
    // -1820.4.
    EXPECT_EQ(inclination.getFormattedTickText(-190.0, 5.0, 1),
              angle->convertToString(-10.0 * 32768.0 / 180.0, true, 0, 0, 0, true, 1));
}

TEST(Ruler, LabelsFollowModeAndVisibility)
{
    EnsureUnits();
    DynamicPointer<Camera> const camera = SideCamera();
    Ruler ruler(true, true);
    ruler.resize(400, 40);
    ruler.setCamera(camera);
    // A new ruler has no label mode and no fixed label, so the text is empty, the position NaN and
    // the colour the unset marker.
    EXPECT_TRUE(ruler.label().isEmpty());
    EXPECT_TRUE(std::isnan(ruler.labelPixelLocation()[0]));
    EXPECT_EQ(ruler.labelBackground(), Ruler::UnsetColor());

    ruler.setLabel(String("Fixed"), Vector<2, double>(10.0, 0.0));
    EXPECT_EQ(ruler.label(), String("Fixed"));
    // The given position counts in pixels from the middle of the ruler: 400 / 2 + 10 = 210. It is
    // not a world coordinate.
    EXPECT_DOUBLE_EQ(ruler.labelPixelLocation()[0], 210.0);

    // NaN takes the fixed position away again; otherwise it would still decide the place and hide
    // what the mode does.
    ruler.setLabel(String(), Vector<2, double>(c_nan, c_nan));
    ruler.setLabelMode(Ruler::camera_location);
    EXPECT_FALSE(ruler.label().isEmpty());
    // The camera looks at the middle of its view, which is 400 / 2 = 200 on this ruler.
    EXPECT_DOUBLE_EQ(ruler.labelPixelLocation()[0], 200.0);
    ruler.setLabelsVisible(false);
    EXPECT_TRUE(ruler.label().isEmpty());
    EXPECT_TRUE(std::isnan(ruler.labelPixelLocation()[1]));
    // A fixed position still shows when labels are hidden.
    ruler.setLabel(String(), Vector<2, double>(0.0, 0.0));
    EXPECT_FALSE(std::isnan(ruler.labelPixelLocation()[0]));
}

TEST(Ruler, FixedLabelWithoutBackgroundIsDrawnInModeTwo)
{
    EnsureUnits();
    DynamicPointer<Camera> const camera = SideCamera();
    Ruler ruler(true, true);
    ruler.setFillBackground(true);
    ruler.setCamera(camera);
    // The case under test is a label with no background colour of its own, so a changed default
    // would make the rest meaningless.
    ASSERT_EQ(ruler.labelBackground(), Ruler::UnsetColor());
    // The pointer line alone, then the same with the label's text.
    ruler.setLabel(String(), Vector<2, double>(0.0, 0.0));
    QImage const line = Render(ruler, QSize(400, 40));
    ruler.setLabel(String("Fixed"), Vector<2, double>(0.0, 0.0));
    QImage const labelled = Render(ruler, QSize(400, 40));
    // Both pictures have the same ruler, camera and pointer, so a differing pixel comes from the
    // label. Columns 150 to 249 surround the pointer at 200.
    int differing = 0;
    for (int y = 0; y < line.height(); ++y)
        for (int x = 150; x < 250; ++x)
            differing += line.pixel(x, y) != labelled.pixel(x, y) ? 1 : 0;
    EXPECT_GT(differing, 20) << "the label box and its text are drawn";
}

TEST(Ruler, DegenerateCamerasPaintOnlyTheBackground)
{
    EnsureUnits();
    struct Case
    {
        char const* name;
        double height;
        double grid;
        QSize widget;
    };
    // One value of the side camera or of the widget is spoilt in each case, the rest stays usable.
    // 1e308 * 10 overflows to infinity.
    Case const cases[] = {
        {"zero span", 0.0, 1.0, QSize(400, 40)},
        {"NaN scale", c_nan, 1.0, QSize(400, 40)},
        {"infinite span", 1e308 * 10, 1.0, QSize(400, 40)},
        {"grid 0", 50.0, 0.0, QSize(400, 40)},
        {"grid -1", 50.0, -1.0, QSize(400, 40)},
        {"widget 0x0", 50.0, 1.0, QSize(0, 0)},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        DynamicPointer<Camera> const camera = SideCamera();
        camera->setOrthographicHeight(c.height);
        camera->setLockedGridSpacing(c.grid);
        Ruler ruler(true, true);
        ruler.setFillBackground(true);
        ruler.setCamera(camera);
        QImage const image = Render(ruler, c.widget);
        if (c.widget.isEmpty())
            continue;
        QRgb const background = ruler.palette().color(ruler.backgroundRole()).rgb();
        // The inner break leaves a single row; the flag in the outer condition ends the whole
        // search.
        bool only_background = true;
        for (int y = 0; y < image.height() && only_background; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != background)
                {
                    only_background = false;
                    break;
                }
        EXPECT_TRUE(only_background);
    }
    // NaN grid spacing: a camera whose view has no finite size.
    DynamicPointer<Camera> const camera = SideCamera();
    // NaN unlocks the grid, so the spacing has to come from the view, whose height is NaN too. No
    // pixel is compared afterwards: the drawing just has to come to an end.
    camera->setLockedGridSpacing(c_nan);
    camera->setOrthographicHeight(c_nan);
    Ruler ruler(false, true);
    ruler.setCamera(camera);
    (void)Render(ruler, QSize(40, 400));
}

TEST(Ruler, PixelConversionsClampOutOfRangeValues)
{
    DynamicPointer<Camera> const camera = SideCamera();
    Ruler ruler(true, true);
    // Without a camera there is no scale to convert with, and the answer is 0.
    EXPECT_EQ(ruler.convertModelToPixel(0, 1.0), 0u);
    ruler.setCamera(camera);
    // Converting NaN or an out-of-range double to an unsigned integer is undefined in C++, so such
    // values must be caught before the cast.
    EXPECT_EQ(ruler.convertModelToPixel(0, c_nan), 0u);
    for (double const huge : {-1e300, 1e300})
    {
        std::uint32_t const pixel = ruler.convertModelToPixel(0, huge);
        // Either end of the 32-bit range is accepted for either sign; a value in between would
        // mean the number was not clamped.
        EXPECT_TRUE(pixel == 0u || pixel == 4294967295u) << pixel;
    }
}

TEST(CameraRulerMenu, TogglesAskForRulersAndSetTheGrid)
{
    DynamicPointer<Camera> const camera = SideCamera();
    // Unlocked and hidden, the grid starts with both of its toggles off, so one click on either
    // turns it on.
    camera->setLockedGridSpacing(c_nan);
    camera->setShowGrid(false);
    Button button;
    CameraRulerMenu menu(camera, &button, nullptr);
    EXPECT_EQ(button.menu(), menu.menu());
    // Two ruler toggles and two grid toggles, since this menu was built with a camera.
    ASSERT_EQ(menu.menu()->actions().size(), 4);
    QSignalSpy asked(&menu, &CameraRulerMenu::requestShowRuler);

    // popup() shows the menu and returns at once, where exec() would block the test. The toggles
    // have to be on screen to take clicks.
    menu.menu()->popup(QPoint(0, 0));
    QTest::mouseClick(menu.verticalToggle(), Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1);
    // The signal carries the vertical state first and the horizontal state second.
    EXPECT_TRUE(asked[0][0].toBool());
    EXPECT_FALSE(asked[0][1].toBool());
    QTest::mouseClick(menu.horizontalToggle(), Qt::LeftButton);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[1][1].toBool());

    QTest::mouseClick(menu.showGridToggle(), Qt::LeftButton);
    EXPECT_TRUE(camera->showGrid());
    // Read before the lock is clicked, because locking must freeze the spacing in use at that
    // moment.
    double const spacing = camera->getGridSpacing();
    QTest::mouseClick(menu.lockGridToggle(), Qt::LeftButton);
    EXPECT_TRUE(menu.gridLocked());
    EXPECT_DOUBLE_EQ(camera->lockedGridSpacing(), spacing);
    QTest::mouseClick(menu.lockGridToggle(), Qt::LeftButton);
    EXPECT_TRUE(std::isnan(camera->lockedGridSpacing()));
    menu.menu()->hide();

    camera->setShowGrid(true);
    camera->setLockedGridSpacing(2.0);
    // The camera was changed directly and not through the toggles; this call brings their state in
    // line with it.
    menu.updateFromModel();
    EXPECT_TRUE(menu.showGridToggle()->isChecked());
    EXPECT_TRUE(menu.lockGridToggle()->isChecked());
}

TEST(CameraRulerMenu, GridEntriesAndTitles)
{
    Button button;
    CameraRulerMenu menu(&button, nullptr);
    // The flags are vertical, horizontal and grid entries. Without the last one the menu has just
    // its two ruler actions.
    menu.setShowRuler(_t(String("Ruler")), true, false, false);
    ASSERT_EQ(menu.menu()->actions().size(), 2);
    EXPECT_TRUE(menu.verticalToggle()->isChecked());
    EXPECT_FALSE(menu.horizontalToggle()->isChecked());
    EXPECT_EQ(menu.verticalToggle()->title().translation(), String("Vertical Ruler"));
    menu.setShowRuler(_t(String("Compass")), false, true, true);
    // A second call rebuilds the entries instead of adding to them: four actions, not six.
    ASSERT_EQ(menu.menu()->actions().size(), 4);
    // The toggles sit inside widget actions, so the order is checked through the default widget.
    // The grid entries come first.
    auto const* first = qobject_cast<QWidgetAction*>(menu.menu()->actions()[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->defaultWidget(), menu.showGridToggle());
    EXPECT_EQ(menu.horizontalToggle()->title().translation(), String("Horizontal Compass"));
}
