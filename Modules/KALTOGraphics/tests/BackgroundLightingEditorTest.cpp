// The background and lighting editor offscreen: the sun dial moves and colours the camera's sun (and tells the
// camera's listeners); the other controls change nothing.
#include "Base/Settings/BasicResourceListener.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Modules/KALTOGraphics/Editors/BackgroundandLightingEditor.h"
#include "Outside/Design/Cameras/ViewportFormat.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Properties/DesignProperty.h"
#include "Outside/Widgets/Inputs/SunDial.h"
#include "ui_BackgroundLightingUI.h"

#include <QDir>
#include <QGroupBox>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace KALTO;

namespace
{
// Opens the editor on one camera of a fresh model manager and counts the camera's change notices
// in tells. Tests act on the widgets, or on the dial's position directly, and then read the result
// from the camera, so each check covers the whole way from control to scene object.
class BackgroundLightingEditorTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        models = std::make_unique<QTModelManager>();
        camera = models->createCamera(ViewportFormat(false));
        models->addCamera(camera);
        // The name is set before the editor is built, because the first test expects it in the
        // window title.
        camera->setProperty(DesignProperty::NAME, String("Survey"));
        editor = std::make_unique<BackgroundandLightingEditor>(camera->uuid(), models.get());
        editor->resize(539, 470);
        editor->show();
        // The listener is attached last, so naming the camera and opening the editor are not
        // counted and each test body starts with tells at 0.
        told = std::make_unique<BasicResourceListener>([this]() { ++tells; });
        camera->changedResource().addListener(told.get(), true);
    }
    void TearDown() override
    {
        // Taken down in reverse order of creation: the listener goes while the camera still
        // exists, and the editor, which was given a raw pointer to the manager, goes before the
        // manager.
        told.reset();
        editor.reset();
        models.reset();
    }
    SunDial* dial() const { return editor->form()->lighting_position; }
    void clickDial(Vector<2, float> const& position)
    {
        // The position is in dial units, with the centre at (0, 0) and the rim at length 1.
        // Converting it to a whole pixel loses a little, so tests that click need tolerances.
        QTest::mouseClick(dial(), Qt::LeftButton, {}, dial()->pointOf(position).toPoint());
    }

    std::unique_ptr<QTModelManager> models;
    DynamicPointer<Camera> camera;
    std::unique_ptr<BackgroundandLightingEditor> editor;
    std::unique_ptr<BasicResourceListener> told;
    int tells = 0;
};
} // namespace

TEST_F(BackgroundLightingEditorTest, FormCarriesTheCameraNameTheTextsAndTheSkyDial)
{
    EXPECT_EQ(editor->windowTitle(), QString("Lighting and Background Survey"));
    EXPECT_EQ(editor->objectName(), QString("BackgroundLightingUI"));
    auto* const form = editor->form();
    EXPECT_EQ(form->solid_background_group->title(), QString("Solid"));
    EXPECT_TRUE(form->solid_background_group->isCheckable());
    EXPECT_EQ(form->sky_background_group->title(), QString("Sky"));
    EXPECT_EQ(form->lighting_group->title(), QString("Lighting"));
    EXPECT_EQ(form->environment_group->title(), QString("Environment"));
    EXPECT_EQ(form->label_3->text(), QString("Fog:"));
    EXPECT_EQ(form->label_6->text(), QString("Clouds:"));
    EXPECT_EQ(form->fog_slider->orientation(), Qt::Horizontal);
    EXPECT_EQ(form->lighting_position->baseSize(), QSize(300, 300));
}

TEST_F(BackgroundLightingEditorTest, SunDialMovesAndColoursTheCameraSun)
{
    // The centre: the sun at the zenith, white.
    clickDial(Vector<2, float>(0.0f, 0.0f));
    ASSERT_LT(std::hypot(dial()->position.get()[0], dial()->position.get()[1]), 0.02f);
    Vector<3, double> sun = camera->lightPosition();
    // A click lands on a whole pixel, a little off the centre.
    EXPECT_GT(sun[2], 9500.0);
    // The sun lies 10000 units out, so 200 allows an offset of 2 percent for the pixel rounding.
    EXPECT_LT(std::hypot(sun[0], sun[1]), 200.0);
    RGBColor colour = camera->lightColor();
    EXPECT_EQ(colour.r, 255);
    EXPECT_EQ(colour.g, 255);
    EXPECT_EQ(colour.b, 255);
    EXPECT_EQ(colour.a, 255);
    // Only a lower bound, since one click consists of a press and a release. The exact count is
    // checked further down, where the position is set directly.
    EXPECT_GE(tells, 1);

    // Exactly the centre and exactly the rim, as the dial's position.
    dial()->position.set(Vector<2, float>(0.0f, 0.0f));
    sun = camera->lightPosition();
    // No pixel is involved when the position is set directly, so exact equality can be asked for.
    EXPECT_EQ(sun[0], 0.0);
    EXPECT_EQ(sun[1], 0.0);
    EXPECT_EQ(sun[2], 10000.0);

    // The click and the first set may already have raised the counter, so the next step is
    // measured from here.
    int const before = tells;
    dial()->position.set(Vector<2, float>(1.0f, 0.0f));
    sun = camera->lightPosition();
    // From centre to rim the sun keeps its distance of 10000 and only changes direction: (0, 0,
    // 10000) becomes x = 10000 with z = 0.
    EXPECT_EQ(sun[0], 10000.0);
    EXPECT_EQ(sun[2], 0.0);
    colour = camera->lightColor();
    // The light fades from 255 at the zenith to 2 at the horizon, not to 0, while alpha stays at
    // 255. The knob takes the same colour.
    EXPECT_EQ(colour.r, 2);
    EXPECT_EQ(colour.g, 2);
    EXPECT_EQ(colour.b, 2);
    EXPECT_EQ(colour.a, 255);
    EXPECT_EQ(dial()->knobColor(), QColor(2, 2, 2, 255));
    EXPECT_EQ(dial()->knobOutlineColor(), QColor(0, 0, 0, 229));
    // Position and colour both change, yet the listeners must hear of it once.
    EXPECT_EQ(tells, before + 1);

    // A click on the rim lies on the horizon too.
    clickDial(Vector<2, float>(0.0f, 1.0f));
    EXPECT_NEAR(camera->lightPosition()[2], 0.0, 200.0);
}

TEST_F(BackgroundLightingEditorTest, SlidersGroupsAndColourButtonChangeNothing)
{
    Vector<3, double> const sun = camera->lightPosition();
    RGBColor const colour = camera->lightColor();
    RGBColor const background = camera->backgroundColor();
    auto* const form = editor->form();
    QTest::mouseClick(form->color_button, Qt::LeftButton);
    QTest::keyClick(form->fog_slider, Qt::Key_PageUp);
    QTest::keyClick(form->clouds_slider, Qt::Key_PageUp);
    // Proves that the key press reached the slider; otherwise an unchanged camera would say
    // nothing.
    EXPECT_GT(form->fog_slider->value(), 0);
    form->solid_background_group->setChecked(false);
    form->sky_background_group->setChecked(false);
    EXPECT_EQ(tells, 0);
    // A component may be NaN, and NaN never equals itself, so a NaN must be met by a NaN and any
    // other value by an equal one.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isnan(camera->lightPosition()[i]) ? std::isnan(sun[i]) : camera->lightPosition()[i] == sun[i]);
    EXPECT_EQ(camera->lightColor().convertToRGBA32BitColor(), colour.convertToRGBA32BitColor());
    EXPECT_EQ(camera->backgroundColor().convertToRGBA32BitColor(), background.convertToRGBA32BitColor());
}

TEST_F(BackgroundLightingEditorTest, PictureOfTheEditor)
{
    // Saving does not create folders, so the path is made first. The file name is appended without
    // a separator, so the macro has to end with one.
    QDir().mkpath(KALTO_SCREENSHOT_DIR);
    EXPECT_TRUE(editor->grab().save(QString(KALTO_SCREENSHOT_DIR) + "background_lighting_editor.png"));
}
