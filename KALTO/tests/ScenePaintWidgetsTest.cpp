// Widgets rendered into the scene, exported to PDF and shown live in it.
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Settings/GenericOption.h"
#include "Base/Settings/GenericOptionGroup.h"
#include "Base/Text/StringStream.h"
#include "Base/Time/Time.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Factories/FormatHub.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "KALTO/Painting/QWidgetModel.h"
#include "KALTO/Painting/ScenePaintDevice.h"
#include "KALTO/Painting/ScenePaintEngine.h"
#include "Outside/Design/Cameras/SelectionInfo.h"
#include "Outside/Design/Input/MouseEvent.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Properties/DesignProperty.h"
#include "Outside/Design/Types/UVType.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Views/WidgetIterator.h"
#include "ScenePanels/Icons/DesignPixmapResolver.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace KALTO;

namespace
{
std::string WidgetsText(String const& text)
{
    return std::string(text.c_str());
}

/// One line per model: depth, the model's name, then its geometry's name, type, vertex count and height, and
/// the solid material's colour.
void DumpTree(Model const& model, int depth, std::ostringstream& out)
{
    for (Model const& child : model.getChildren())
    {
        out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << "model '"
            << WidgetsText(child.getProperty<String>(DesignProperty::NAME)) << "'";
        Geometry const geometry = child.getGeometry();
        if (geometry.isValid())
        {
            char height[32];
            std::snprintf(height, sizeof height, "%.2f", geometry.getTransform()(2, 3));
            String const name = geometry.getProperty<String>(DesignProperty::NAME);
            out << " geometry '" << WidgetsText(name) << "' type " << static_cast<int>(geometry.getGeometryType());
            // Glyph outlines (the unnamed geometries of texts) depend on the fonts installed.
            if (name.isEmpty())
                out << (geometry.vertexCount() > 0 ? " glyphs" : " no glyphs");
            else
                out << " vertices " << geometry.vertexCount() << " z " << height;
            Material const solid = child.getMaterial(PrimitiveProperty::SOLID);
            if (solid.isValid())
            {
                RGBColor const c = solid.getUVColor(UVType::DIFFUSE);
                out << " solid " << int(c.r) << "," << int(c.g) << "," << int(c.b);
            }
            if (!child.isVisible())
                out << " hidden";
        }
        out << "\n";
        DumpTree(child, depth + 1, out);
    }
}

std::string Dump(Model const& model)
{
    std::ostringstream out;
    DumpTree(model, 0, out);
    return out.str();
}

/// The fixed form of the rendering test.
struct TestForm
{
    /// A form without a layout, hinting its size.
    class Form : public QWidget
    {
      public:
        QSize sizeHint() const override { return QSize(100, 180); }
    };
    Form form;
    QLabel* label = nullptr;
    QLineEdit* edit = nullptr;
    QCheckBox* check = nullptr;
    QPushButton* button = nullptr;
    QLabel* button_label = nullptr;
    QLabel* hidden = nullptr;
    QComboBox* combo = nullptr;

    TestForm()
    {
        form.setObjectName("form");
        label = new QLabel("Dam", &form);
        label->setObjectName("label");
        label->setGeometry(0, 0, 60, 20);
        edit = new QLineEdit(&form);
        edit->setObjectName("edit");
        edit->setGeometry(0, 30, 60, 20);
        check = new QCheckBox("On", &form);
        check->setObjectName("check");
        check->setChecked(true);
        check->setGeometry(0, 60, 60, 20);
        button = new QPushButton(&form);
        button->setObjectName("button");
        button->setGeometry(0, 90, 60, 20);
        button_label = new QLabel("Go", button);
        button_label->setObjectName("button_label");
        button_label->setGeometry(2, 2, 40, 16);
        hidden = new QLabel("Hidden", &form);
        hidden->setObjectName("hidden");
        hidden->setGeometry(0, 120, 60, 20);
        hidden->hide();
        combo = new QComboBox(&form);
        combo->setObjectName("combo");
        combo->addItem("Rock");
        combo->setGeometry(0, 150, 60, 20);
        form.resize(100, 180);
        form.setMinimumSize(100, 180);
    }
};
} // namespace

TEST(ScenePaintWidgetsTest, AFormBecomesItsModelTree)
{
    TestForm test;
    QRect const geometry_before = test.form.geometry();
    QPalette const palette_before = test.form.palette();
    Scene scene{TranslatedString(String("Widgets"))};
    Buffer<QSize> const sizes =
        ScenePaintEngine::WidgetsToModel(WidgetIterator(Buffer<QWidget*>{&test.form}), scene, QSize(-1, -1), false);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0], test.form.sizeHint());
    std::string const tree = Dump(scene);

    QDir().mkpath(KALTO_SCREENSHOT_DIR);
    test.form.grab().save(QString(KALTO_SCREENSHOT_DIR) + "scene_paint_form.png");
    std::ofstream(std::string(KALTO_SCREENSHOT_DIR) + "scene_paint_form.txt") << tree;
    std::string const expected = "model 'combo'\n"
                                 // the form's own (transparent) background
                                 "  model '' geometry 'RectsT' type 3 vertices 4 z 0.00 solid 0,0,0 hidden\n"
                                 // the label: its transparent background, then its text
                                 "  model '' geometry 'RectsT' type 3 vertices 4 z 0.00 solid 0,0,0 hidden\n"
                                 "  model ''\n"
                                 "    model ''\n"
                                 "      model '' geometry '' type 4 glyphs\n"
                                 // the empty line edit: a filled box and "-"
                                 "  model '' geometry 'RectsT' type 3 vertices 4 z 0.00 solid 225,225,225\n"
                                 "  model ''\n"
                                 "    model ''\n"
                                 "      model '' geometry '' type 4 glyphs\n"
                                 // the check box, rendered by its style, with its tick and its text
                                 "  model '' geometry 'RectsT' type 3 vertices 4 z 0.01 solid 0,0,0 hidden\n"
                                 "  model '' geometry 'RectsT' type 3 vertices 4 z 0.01 solid 0,0,0\n"
                                 "  model '' geometry 'QPainterPath' type 1 vertices 3 z 0.02 solid 0,0,0\n"
                                 "  model ''\n"
                                 "    model ''\n"
                                 "      model '' geometry '' type 4 glyphs\n"
                                 // no button, but the label in it; nothing of the hidden label
                                 "  model '' geometry 'RectsT' type 3 vertices 4 z 0.02 solid 0,0,0 hidden\n"
                                 "  model ''\n"
                                 "    model ''\n"
                                 "      model '' geometry '' type 4 glyphs\n"
                                 // the combo: a box with a clear brush and its text
                                 "  model '' geometry 'RectsT' type 3 vertices 4 z 0.02 solid 0,0,0\n"
                                 "  model ''\n"
                                 "    model ''\n"
                                 "      model '' geometry '' type 4 glyphs\n";
    EXPECT_EQ(tree, expected);

    // The widget comes back as it was.
    EXPECT_EQ(test.form.geometry(), geometry_before);
    EXPECT_EQ(test.form.palette(), palette_before);
    EXPECT_EQ(test.form.minimumSize(), QSize(100, 180));
}
