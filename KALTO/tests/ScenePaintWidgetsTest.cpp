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
#include "FormatHub/tests/TestFactory.h"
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
#include "Outside/Widgets/Threads/QTTools.h"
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
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using namespace KALTO;

namespace
{
std::string PaintTreeText(String const& text)
{
    return std::string(text.c_str());
}

/// One line per model: depth, the model's name, then its geometry's name, type, vertex count and height, and
/// the solid material's colour.
void DumpPaintTreeLines(Model const& model, int depth, std::ostringstream& out)
{
    // Parents are written before their children and each model takes exactly one line, so counting
    // line breaks counts models. The model passed in first is not written itself.
    for (Model const& child : model.getChildren())
    {
        out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << "model '"
            << PaintTreeText(child.getProperty<String>(DesignProperty::NAME)) << "'";
        Geometry const geometry = child.getGeometry();
        if (geometry.isValid())
        {
            char height[32];
            // Two decimals are enough to show the engine's steps of 0.01 and hide rounding noise,
            // which keeps the text comparable.
            std::snprintf(height, sizeof height, "%.2f", geometry.getTransform()(2, 3));
            String const name = geometry.getProperty<String>(DesignProperty::NAME);
            out << " geometry '" << PaintTreeText(name) << "' type " << static_cast<int>(geometry.getGeometryType());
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
            // Written only for models with a geometry; a hidden container would not be marked.
            if (!child.isVisible())
                out << " hidden";
        }
        out << "\n";
        DumpPaintTreeLines(child, depth + 1, out);
    }
}

std::string DumpPaintTree(Model const& model)
{
    std::ostringstream out;
    DumpPaintTreeLines(model, 0, out);
    return out.str();
}

/// The fixed form of the rendering test.
struct PaintTestForm
{
    /// A form without a layout, hinting its size.
    class Form : public QWidget
    {
      public:
        // A plain QWidget without a layout has no valid size hint. The test renders with an
        // invalid size and expects this hint back as the size used.
        QSize sizeHint() const override { return QSize(100, 180); }
    };
    // The form owns the widgets below through Qt's parent relation and deletes them with itself,
    // so the raw pointers must not be deleted.
    Form form;
    QLabel* label = nullptr;
    QLineEdit* edit = nullptr;
    QCheckBox* check = nullptr;
    QPushButton* button = nullptr;
    QLabel* button_label = nullptr;
    QLabel* hidden = nullptr;
    QComboBox* combo = nullptr;

    PaintTestForm()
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
        // A child of the button, not of the form. It shows that the walk still goes down into a
        // widget that draws nothing itself.
        button_label = new QLabel("Go", button);
        button_label->setObjectName("button_label");
        button_label->setGeometry(2, 2, 40, 16);
        hidden = new QLabel("Hidden", &form);
        hidden->setObjectName("hidden");
        hidden->setGeometry(0, 120, 60, 20);
        // The form is never shown, so its other widgets are not visible either. The explicit hide
        // is what sets this label apart and keeps it out of the model tree.
        hidden->hide();
        combo = new QComboBox(&form);
        combo->setObjectName("combo");
        combo->addItem("Rock");
        combo->setGeometry(0, 150, 60, 20);
        form.resize(100, 180);
        // A minimum of its own, so that the test can tell whether rendering puts the size limits
        // back.
        form.setMinimumSize(100, 180);
    }
};
} // namespace

TEST(ScenePaintWidgetsTest, AFormBecomesItsModelTree)
{
    PaintTestForm test;
    // Rendering may resize the widget and change its palette. Both are noted here and compared at
    // the end.
    QRect const geometry_before = test.form.geometry();
    QPalette const palette_before = test.form.palette();
    Scene scene{TranslatedString(String("Widgets"))};
    // The invalid size leaves the choice to the widget, so the size returned is its hint, 100 ×
    // 180.
    Buffer<QSize> const sizes =
        ScenePaintEngine::WidgetsToModel(WidgetIterator(Buffer<QWidget*>{&test.form}), scene, QSize(-1, -1), false);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0], test.form.sizeHint());
    std::string const tree = DumpPaintTree(scene);

    // The picture and the dump are written before the comparison, so they are there to look at
    // when it fails. The folder macro has to end in a slash, as file names are appended directly.
    QDir().mkpath(KALTO_SCREENSHOT_DIR);
    test.form.grab().save(QString(KALTO_SCREENSHOT_DIR) + "scene_paint_form.png");
    std::ofstream(std::string(KALTO_SCREENSHOT_DIR) + "scene_paint_form.txt") << tree;
    // The heights follow the fill rule of the engine: the line edit's filled box at 0.00 lifts
    // what follows to 0.01, and the check box's visible square lifts its tick and the rest to
    // 0.02. Hidden backgrounds lift nothing. The outer model carries the name of the last widget
    // drawn, the combo.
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
    // QWIDGETSIZE_MAX is Qt's value for "no maximum", so a size fixed during rendering must not
    // remain on the widget.
    EXPECT_EQ(test.form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

namespace
{
/// A widget hinting a fixed size and painting a filled square, so that its model has bounds.
class PaintSquareWidget : public QWidget
{
  public:
    explicit PaintSquareWidget(QSize hint, QWidget* parent = nullptr) : QWidget(parent), m_hint(hint) {}
    QSize sizeHint() const override { return m_hint; }
    // Optional hook, run at the end of each paint while the painter is still active.
    std::function<void()> on_paint;

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setBrush(Qt::black);
        // Paints to the hint, not to the actual size, so the bounds of the model are known from
        // the hint alone.
        painter.drawRect(QRect(QPoint(0, 0), m_hint));
        // Calling an empty std::function would throw, and most uses leave the hook unset.
        if (on_paint)
            on_paint();
    }

  private:
    QSize m_hint;
};

Bounds<3, double, Vertex<3, double>> PaintWorldBoundsOf(Model const& model)
{
    return model.globalBounds();
}
} // namespace

TEST(ScenePaintWidgetsTest, WidgetsStackDownwardsAndNullEntriesGiveNoModel)
{
    PaintSquareWidget first(QSize(40, 30));
    PaintSquareWidget second(QSize(50, 20));
    Scene scene{TranslatedString(String("Stack"))};
    // The result has one size per entry passed in, so indices match the input. The null entry in
    // the middle gets the invalid size and no model, which is why three sizes go with two
    // children.
    Buffer<QSize> const sizes = ScenePaintEngine::WidgetsToModel(
        WidgetIterator(Buffer<QWidget*>{&first, nullptr, &second}), scene, QSize(-1, -1), true);
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_EQ(sizes[0], QSize(40, 30));
    EXPECT_EQ(sizes[1], QSize(-1, -1));
    EXPECT_EQ(sizes[2], QSize(50, 20));
    ASSERT_EQ(scene.childCount(), 2u);
    // The second widget's model starts 1000 below the first one's lowest point.
    Bounds<3, double, Vertex<3, double>> const a = PaintWorldBoundsOf(scene.getChild(0));
    Bounds<3, double, Vertex<3, double>> const b = PaintWorldBoundsOf(scene.getChild(1));
    // The extremes are read only once the bounds are known to hold something.
    ASSERT_TRUE(a.isValid());
    ASSERT_TRUE(b.isValid());
    // Widget x runs along scene -y (the integer rectangle of 40 centred at 19 spans -1 to 39).
    EXPECT_NEAR(a.maximum()[1], 1.0, 1e-9);
    EXPECT_NEAR(a.minimum()[1], -39.0, 1e-9);
    EXPECT_NEAR(scene.getChild(0).getTransform()(1, 3), 0.0, 1e-9);
    // With the first model's lowest y at -39, the second model is moved to -39 - 1000 = -1039.
    EXPECT_NEAR(scene.getChild(1).getTransform()(1, 3), a.minimum()[1] - 1000.0, 1e-9);
    // Like the first square, this one reaches 1 above its model's origin, so its top lies at
    // -1038.
    EXPECT_NEAR(b.maximum()[1], a.minimum()[1] - 1000.0 + 1.0, 1e-9);
}

TEST(ScenePaintWidgetsTest, DepthOneNestsOneModelPerWidget)
{
    QWidget form;
    form.resize(60, 60);
    auto* label = new QLabel("A", &form);
    label->setGeometry(0, 0, 30, 20);
    Scene scene{TranslatedString(String("Nested"))};
    ScenePaintDevice device(scene);
    device.setDevicePixelRatioScaled(65536);
    device.setRoot(scene);
    {
        // The inner block ends the painter through its destructor before the scene is examined.
        QPainter painter(&device);
        // Called directly with depth 1, where the tests above go through WidgetsToModel. At this
        // depth a widget's children get models inside its own one.
        device.drawWidget(&form, painter, QPoint(0, 0), 1);
    }
    // The form's model holds its background and the label's model.
    ASSERT_EQ(scene.childCount(), 1u);
    Model const form_model = scene.getChild(0);
    // Child 0 is the form's background and child 1 the label's model, so getChild(1).getChild(0)
    // is the first thing the label drew.
    ASSERT_EQ(form_model.childCount(), 2u);
    EXPECT_TRUE(form_model.getChild(1).getChild(0).getGeometry().isValid());
}

TEST(ScenePaintWidgetsTest, AWidgetDeletedWhileEventsAreServedIsSkipped)
{
    QWidget form;
    form.resize(100, 100);
    auto* trigger = new PaintSquareWidget(QSize(20, 20), &form);
    trigger->setGeometry(0, 0, 20, 20);
    // A QPointer turns null when the label is deleted, which the queued deletion and the check at
    // the end both rely on. The label below is its child and goes with it.
    QPointer<QLabel> victim = new QLabel("Gone", &form);
    victim->setGeometry(0, 30, 50, 20);
    (void)new QLabel("Kept", victim);
    auto* after = new QLabel("After", &form);
    after->setGeometry(0, 60, 50, 20);
    // Painting the trigger lets time pass and queues the victim's deletion: the next widget's turn serves
    // the events and finds its widget gone.
    trigger->on_paint = [&victim]()
    {
        Time::SetSystemTime(Time(Time::SystemTime().time() + 1'000'000'000ull));
        // Queued, so the deletion waits until events are served and does not run inside the paint
        // event. Should the trigger paint more than once, the later calls find a null pointer, and
        // deleting null does nothing.
        QMetaObject::invokeMethod(
            qApp, [victim]() { delete victim.data(); }, Qt::QueuedConnection);
    };
    Scene scene{TranslatedString(String("Deleted"))};
    ScenePaintEngine::WidgetsToModel(WidgetIterator(Buffer<QWidget*>{&form}), scene, QSize(-1, -1), false);
    // Proves that events were served while the form was being rendered; without that the label
    // would still exist here.
    EXPECT_TRUE(victim.isNull());
    std::string const tree = DumpPaintTree(scene);
    // The form's background, the trigger's square, then only the label after the deleted one.
    EXPECT_EQ(std::count(tree.begin(), tree.end(), '\n'), 1 + 2 + 4);
    EXPECT_EQ(form.size(), QSize(100, 100));
}

// --- PDF ----------------------------------------------------------------------------------------------------

namespace
{
/// Registers a ".pdf" writer for one test and puts the registry back afterwards.
class ScenePaintPdfTest : public ::testing::Test
{
  protected:
    // Takes hold of the registry before a test can add the writer. Registering is left to the
    // tests, because one of them needs the registry without it.
    void SetUp() override
    {
        m_restorer = std::make_unique<FormatHubTest::DefaultFactoriesRestorer>();
        m_folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_folder->isValid());
        // The writer is static and carries its state from one test to the next, so formats, result
        // and counter are reset here. The fixture's own fields are new for each test.
        writer.write_formats.clear();
        writer.write_formats.add(FormatHubTest::Format("Recording PDF", ".pdf", false, true));
        writer.write_result = true;
        writer.writes = 0;
        writer.on_write = [this](FactoryParameters& parameters)
        {
            // Pairs with the lock the deferred export test takes before it reads the ids.
            std::lock_guard const guard(m_mutex);
            written_ids = parameters.ids;
            written_roots = parameters.root_ids;
            // The file the writer is told to fill is not the target. Tests keep it to check that
            // it is gone afterwards.
            temporary = parameters.file("default");
            // Without the option group the copy stays empty, and the hasOption checks of the paper
            // test then fail.
            if (parameters.options.option_groups.contains("pdf_paper"))
                paper = parameters.options.option_groups.at("pdf_paper");
            if (write_partial)
            {
                // The stream is a temporary and closes at the end of the statement, so the partial
                // file is on disk before the writer fails or throws.
                std::ofstream(temporary.getPath().c_str()) << "partial";
                if (throw_in_writer)
                    throw Exception(String("Writer failed"));
            }
        };
    }
    void TearDown() override
    {
        // The callback holds a pointer to this fixture while the writer outlives it, so it has to
        // be cleared before the fixture goes.
        writer.on_write = nullptr;
        m_restorer.reset();
    }
    void registerWriter() { ModelFactory::DefaultFactory().addFactory(&writer); }
    File target(char const* name) const { return File(String((m_folder->path() + "/" + name).toUtf8().constData())); }
    // A file that is missing or cannot be opened reads as an empty string, so comparing with the
    // expected text also covers existence.
    static std::string Read(File const& file)
    {
        std::ifstream in(file.getPath().c_str());
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    /// A lookup holding one scene with one model.
    struct OneModel
    {
        DesignObjectLookup lookup;
        Buffer<UUID> ids;
        // The local scene handle ends with the constructor. From then on the scene is reached
        // through the lookup, by the id kept in ids.
        OneModel()
        {
            Scene scene{TranslatedString(String("Printed"))};
            lookup.addScene(scene, false);
            ids.add(scene.uuid());
        }
    };

    /// The registry keeps the factories it has seen by name and extension: the writer lives as long as it.
    static inline FormatHubTest::TestFactory writer{"Recording PDF"};
    std::mutex m_mutex;
    Buffer<UUID> written_ids;
    Buffer<UUID> written_roots;
    File temporary;
    GenericOptionGroup paper;
    bool write_partial = false;
    // Takes effect only together with write_partial, since the callback looks at it inside that
    // branch.
    bool throw_in_writer = false;

  private:
    std::unique_ptr<FormatHubTest::DefaultFactoriesRestorer> m_restorer;
    std::unique_ptr<QTemporaryDir> m_folder;
};

// Returns the first visible message box with this title, or null. A box that exists but is not
// shown yet does not count, so callers poll for it while events run.
QMessageBox* FindPdfErrorBox(QString const& title)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->windowTitle() == title && box->isVisible())
            return box;
    return nullptr;
}
} // namespace

TEST_F(ScenePaintPdfTest, TheWriterGetsTheCamerasAndThePaperOptions)
{
    registerWriter();
    PaintSquareWidget first(QSize(40, 30));
    PaintSquareWidget second(QSize(50, 20));
    File const file = target("report.pdf");
    ScenePaintEngine::WidgetsToPDF(file, Buffer<QWidget*>{&first, &second}, QSize(-1, -1));
    // Both widgets go into a single write: one file, with one id for each widget.
    EXPECT_EQ(writer.writes.load(), 1);
    EXPECT_EQ(Read(file), "written");
    // The export writes to a temporary file first, and nothing of it may stay behind once the
    // target is complete.
    EXPECT_FALSE(temporary.exists());
    EXPECT_EQ(written_ids.size(), 2u);
    // The writer walks the private scene from its roots: the default scene the widgets were drawn into.
    ASSERT_EQ(written_roots.size(), 1u);
    EXPECT_FALSE(written_ids.contains(written_roots[0]));
    struct Expected
    {
        char const* key;
        GenericOption option;
    };
    // The paper option is a factor relative to 96 DPI: a screen at 144 would give 1.5.
    double const scale = QTTools::DPI() / 96.0;
    // The expected values are built as options so that the type is compared along with the value:
    // the margin has to be an integer 20 and the scale a double.
    Expected const expected[4] = {{"draw_grid", GenericOption("draw_grid", TranslatedString(), false)},
                                  {"draw_border", GenericOption("draw_border", TranslatedString(), false)},
                                  {"margins", GenericOption("margins", TranslatedString(), 20)},
                                  {"dpi", GenericOption("dpi", TranslatedString(), scale)}};
    for (Expected const& e : expected)
    {
        SCOPED_TRACE(e.key);
        // Ends the test on a missing key before getOption is asked for it.
        ASSERT_TRUE(paper.hasOption(e.key));
        EXPECT_EQ(paper.getOption(e.key).value.get(), e.option.value.get());
        EXPECT_EQ(paper.getOption(e.key).type, e.option.type);
    }
}

TEST_F(ScenePaintPdfTest, TheWriterGetsTheRootsOfTheLookupWithoutTheApplicationsOwn)
{
    registerWriter();
    OneModel scene;
    Scene second{TranslatedString(String("Second"))};
    scene.lookup.addScene(second, false);
    Scene own{TranslatedString(String("Own"))};
    own.setApplicationOwned(true);
    scene.lookup.addScene(own, false);
    // Precondition of the test: the lookup does list the application's scene as a root when asked
    // this way. Its absence from the writer's roots is therefore the work of the export.
    ASSERT_TRUE(scene.lookup.getRootObjectIDs(true).contains(own.uuid()));

    File const file = target("roots.pdf");
    ASSERT_TRUE(ScenePaintEngine::ModelsToPDF(file, scene.lookup, Buffer<UUID>{second.uuid()}, 1.0));
    EXPECT_EQ(written_ids, Buffer<UUID>{second.uuid()});
    // Only the second scene is asked for, yet the roots name both user scenes, in the order they
    // were added. Ids say what to write; roots say where the walk through the scenes may start.
    EXPECT_EQ(written_roots, (Buffer<UUID>{scene.ids[0], second.uuid()}));
}

TEST_F(ScenePaintPdfTest, AFailedWriterLeavesTheTargetAndNoTemporaryFile)
{
    registerWriter();
    write_partial = true;
    // A writer can fail by returning false or by throwing. The first must come back as false, the
    // second must reach the caller as an Exception, and both must clean up alike.
    for (bool const throwing : {false, true})
    {
        SCOPED_TRACE(throwing ? "throwing" : "failing");
        throw_in_writer = throwing;
        writer.write_result = false;
        File const file = target("kept.pdf");
        // Written anew in each round, so the second one does not depend on what the first left.
        std::ofstream(file.getPath().c_str()) << "old pdf";
        OneModel scene;
        if (throwing)
            EXPECT_THROW(ScenePaintEngine::ModelsToPDF(file, scene.lookup, scene.ids, 1.0), Exception);
        else
            EXPECT_FALSE(ScenePaintEngine::ModelsToPDF(file, scene.lookup, scene.ids, 1.0));
        // The target keeps its old content although the writer had already produced "partial":
        // that text went to the temporary file.
        EXPECT_EQ(Read(file), "old pdf");
        EXPECT_FALSE(temporary.exists());
    }
}

TEST_F(ScenePaintPdfTest, WithoutAPdfWriterTheUserIsTold)
{
    OneModel scene;
    File const file = target("none.pdf");
    // No ids: nothing at all happens.
    EXPECT_FALSE(ScenePaintEngine::ModelsToPDF(file, scene.lookup, Buffer<UUID>(), 1.0));
    QTErrorDialog::SetForceGuiForTesting(true);
    // Returns false without waiting for the user. The box is found afterwards, while qWaitFor runs
    // the event loop.
    EXPECT_FALSE(ScenePaintEngine::ModelsToPDF(file, scene.lookup, scene.ids, 1.0));
    EXPECT_TRUE(QTest::qWaitFor([]() { return FindPdfErrorBox("No PDF Engine Detected") != nullptr; }, 5000));
    // Looked up again because the wait may have timed out, in which case there is no box to read
    // or close.
    if (QMessageBox* box = FindPdfErrorBox("No PDF Engine Detected"))
    {
        EXPECT_EQ(box->text(), QString("No PDF Engine Detected."));
        box->close();
        // Removed at once, so that a later search by title cannot find this box.
        delete box;
    }
    // The setting is global to the dialog class and has to be switched back for the tests that
    // follow.
    QTErrorDialog::SetForceGuiForTesting(false);
    EXPECT_FALSE(file.exists());
}

TEST_F(ScenePaintPdfTest, DeferredExportRendersTheWidgetsLeftAndOpensTheFile)
{
    registerWriter();
    // A stand-in for the desktop's opener, first on the path, that notes what it was asked to open.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    QString const record = bin.path() + "/opened.txt";
    {
        // The inner block closes the script before it is made executable and started.
        std::ofstream script((bin.path() + "/xdg-open").toStdString());
        // The script writes to a ".part" file and then renames it. The test polls for the record's
        // existence, and the rename makes it appear with its content complete.
        script << "#!/bin/sh\nprintf '%s' \"$1\" > '" << record.toStdString() << ".part'\nmv '" << record.toStdString()
               << ".part' '" << record.toStdString() << "'\n";
    }
    QFile::setPermissions(bin.path() + "/xdg-open", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Copied into a string because setenv may invalidate the pointer from getenv. An unset
    // variable gives a null pointer, which must not reach the string.
    std::string const old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.path().toStdString() + ":" + old_path).c_str(), 1);

    // Sending hands the file to the same program as opening.
    for (bool const send : {false, true})
    {
        SCOPED_TRACE(send ? "send" : "open");
        // Without this, the record from the first round would end the second round's wait at once.
        QFile::remove(record);
        auto* kept = new PaintSquareWidget(QSize(40, 30));
        auto* gone = new PaintSquareWidget(QSize(50, 20));
        File const file = target(send ? "sent.pdf" : "opened.pdf");
        ScenePaintEngine::AutoWidgetsToPDF(file, WidgetIterator(Buffer<QWidget*>{gone, kept}), QSize(-1, -1), send);
        // Deleted after the call has returned and before the event loop runs again. The deferred
        // export has to notice this and go on with the widget that is left, hence the single id
        // below.
        delete gone;
        // The export and the opener do their work while this wait runs the event loop.
        bool const opened = QTest::qWaitFor([&]() { return QFile::exists(record); }, 10000);
        EXPECT_TRUE(opened);
        std::ifstream in(record.toStdString());
        std::string const argument((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The path is absolute, so the argument starts with three slashes: two from the scheme and
        // one from the path.
        EXPECT_EQ(argument, std::string("file://") + file.getPath().c_str());
        EXPECT_EQ(Read(file), "written");
        {
            std::lock_guard const guard(m_mutex);
            EXPECT_EQ(written_ids.size(), 1u);
        }
        // Has to live until the export is over, so it is deleted only after the checks.
        delete kept;
    }
    setenv("PATH", old_path.c_str(), 1);
}

// --- Widgets in the 3D scene -----------------------------------------------------------------------------

namespace
{
/// Notes the mouse presses it receives.
class PaintPressRecorder : public QWidget
{
  public:
    QList<QPoint> presses;

  protected:
    // Stores the position in the widget's own coordinates, rounded to whole pixels, which is what
    // the mouse test compares.
    void mousePressEvent(QMouseEvent* event) override { presses.append(event->position().toPoint()); }
};

// Sets just the type and the button and leaves the rest at its defaults. Despite its name it also
// serves to build the wheel event.
MouseEvent WidgetPressEvent(std::uint32_t type, std::uint32_t button)
{
    MouseEvent event;
    event.type = type;
    event.button = button;
    return event;
}
} // namespace

TEST(ScenePaintWidgetModelTest, TheRectangleFollowsTheWidgetAndItsFrameIsStored)
{
    PaintPressRecorder widget;
    widget.resize(300, 100);
    Scene scene{TranslatedString(String("Live"))};
    DesignObjectLookup lookup;
    lookup.addScene(scene, false);
    auto model = std::make_unique<QWidgetModel>(&widget, scene.createChild(), nullptr);
    Geometry const geometry = model->getGeometry();
    ASSERT_TRUE(geometry.isValid());
    EXPECT_EQ(geometry.getGeometryType(), GeometryType::TRIANGLES);
    EXPECT_EQ(geometry.vertexCount(), 4u);
    Matrix<double, 4, 4> const scale = geometry.getTransform();
    // The rectangle's size lies in its scale, and the axes are swapped: the widget's height of 100
    // runs along model x and its width of 300 along model y.
    EXPECT_EQ(scale(0, 0), 100.0);
    EXPECT_EQ(scale(1, 1), 300.0);
    EXPECT_EQ(scale(2, 2), 1.0);

    String const id = model->imageID();
    EXPECT_EQ(model->getMaterial(PrimitiveProperty::SOLID).getUVImage(UVType::DIFFUSE), id);
    // The material holds only an id. Resolving it must give the rendered widget, and the empty
    // size asks for the frame as stored, 300 × 100.
    QPixmap const frame = DesignPixmapResolver().resolvePixmap(id, QIcon::Normal, QSize(), {});
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame.size(), QSize(300, 100));
    QDir().mkpath(KALTO_SCREENSHOT_DIR);
    frame.save(QString(KALTO_SCREENSHOT_DIR) + "widget_model_frame.png");

    // The refresh follows a resize.
    widget.resize(200, 50);
    // The model follows the new width through its periodic refresh, which needs a running event
    // loop. That is why the test waits instead of checking right after the resize.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return model->getGeometry().getTransform()(1, 1) == 200.0; }, 5000));

    // A second model of another model has its own image id; a model with content keeps it.
    Model const other = scene.createChild();
    // Geometry and material exist before the widget model is made. Both must be kept, and just the
    // image id is written into the material.
    Geometry const own = other.createChildGeometry();
    Material const material = other.createChildMaterial(false);
    other.setMaterial(PrimitiveProperty::SOLID, material);
    QWidgetModel const second(&widget, other, nullptr);
    EXPECT_NE(second.imageID(), id);
    EXPECT_TRUE(second.getGeometry() == own);
    EXPECT_TRUE(second.getMaterial(PrimitiveProperty::SOLID) == material);
    EXPECT_EQ(material.getUVImage(UVType::DIFFUSE), second.imageID());
}

TEST(ScenePaintWidgetModelTest, MouseEventsReachTheWidgetAtTheMatchingPoint)
{
    PaintPressRecorder widget;
    widget.resize(300, 100);
    Scene scene{TranslatedString(String("Mouse"))};
    DesignObjectLookup lookup;
    lookup.addScene(scene, false);
    QWidgetModel model(&widget, scene.createChild(), nullptr);
    WidgetMouseController controller(&model);

    // A hit at the model point (10, 20).
    SelectionInfo hit(model.uuid(), Vector<3, double>(10.0, 20.0, 0.0));
    // Model axes run against the widget's: widget x = 300 - 20 = 280 and widget y = 100 - 10 = 90,
    // so model y gives the column and model x the row.
    EXPECT_TRUE(controller.processMouseEvent(WidgetPressEvent(MouseEvent::PRESS, MouseEvent::LEFT), &lookup, hit));
    // The press arrives through the event loop, not within processMouseEvent. The ASSERT also
    // guards first(), which must not be called on an empty list.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !widget.presses.isEmpty(); }, 5000));
    EXPECT_EQ(widget.presses.first(), QPoint(280, 90));

    SelectionInfo wheel(model.uuid(), Vector<3, double>(10.0, 20.0, 0.0));
    // Each refused call differs from the accepted one in a single point: here the type, then the
    // button, then a hit that names no model.
    EXPECT_FALSE(controller.processMouseEvent(WidgetPressEvent(MouseEvent::WHEEL, MouseEvent::LEFT), &lookup, wheel));
    SelectionInfo no_button(model.uuid(), Vector<3, double>(10.0, 20.0, 0.0));
    EXPECT_FALSE(
        controller.processMouseEvent(WidgetPressEvent(MouseEvent::PRESS, MouseEvent::NO_BUTTON), &lookup, no_button));
    SelectionInfo miss;
    EXPECT_FALSE(controller.processMouseEvent(WidgetPressEvent(MouseEvent::PRESS, MouseEvent::LEFT), &lookup, miss));
}

TEST(ScenePaintWidgetModelTest, TheWidgetMayGoBeforeItsModel)
{
    auto* widget = new QWidget;
    widget->resize(40, 40);
    Scene scene{TranslatedString(String("Order"))};
    auto model = std::make_unique<QWidgetModel>(widget, scene.createChild(), nullptr);
    // The timer is the widget's child and goes with it; the model then frees only what is left.
    delete widget;
    // The model notices the deletion and answers null instead of keeping a dangling pointer.
    EXPECT_EQ(model->widget(), nullptr);
    model.reset();
    // Destroying the QWidgetModel does not take its child model out of the scene.
    EXPECT_EQ(scene.childCount(), 1u);
}
