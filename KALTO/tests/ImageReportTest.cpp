// The image report: its handler in the registry, the reports of a project's images, the document entries
// and the pages, rendered into the scene too.
#include "KALTO/Reports/ImageReport.h"

#include "Base/Files/File.h"
#include "Base/Math/Angle.h"
#include "Base/Math/Matrix.h"
#include "Base/Text/Base64Encoder.h"
#include "Base/Text/StringStream.h"
#include "Base/Time/Time.h"
#include "Base/Units/UnitDefinitions.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/Painting/ScenePaintEngine.h"
#include "KALTO/Reports/ImageReportHandler.h"
#include "KALTO/Reports/ReportIterator.h"
#include "KALTO/Reports/ReportJSONMaker.h"
#include "KALTO/Reports/ReportManager.h"
#include "KALTO/Startup/ApplicationSetup.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "Outside/Design/Models/ImageModel.h"
#include "Outside/Design/Models/Text.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Widgets/Views/WidgetIterator.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace KALTO;

namespace
{
// Looks a label up by object name anywhere below the page. A name that is not found gives a marker
// such as "<no heading_value>" instead of a null access, so the comparison fails and its message
// tells which label was absent.
std::string Shown(QWidget const* page, char const* name)
{
    auto const* label = page->findChild<QLabel*>(QString::fromLatin1(name));
    return label != nullptr ? label->text().toStdString() : std::string("<no ") + name + ">";
}

// The id in the text form StringStream writes, which is also the form of the keys of the image
// entries in the saved document.
std::string IdText(UUID const& id)
{
    String text;
    StringStream<UUID>::toString(id, text);
    return text.c_str();
}

/// Every text of the models below, in tree order.
void CollectTexts(Model const& model, std::vector<std::string>& texts)
{
    // Walks depth first: a child's own text comes before the texts below it. The model passed in
    // is not looked at itself, only what lies below it.
    for (Model const& child : model.getChildren())
    {
        if (child.isOfType(Text::TypeName()))
            texts.emplace_back(Text(child).plainText().c_str());
        CollectTexts(child, texts);
    }
}

/// "Site A" by "J. Doe": a group of three images (with times, descriptions and a turned transform) and an
/// export-ignored group of two.
class ImageReportTest : public Testing::ModelManagerTest
{
  protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        // Sets metric units only where no distance unit exists, so units set earlier in the same
        // process are left as they are.
        if (UnitManager::DefaultManager().unit(UnitCategory::DISTANCE).get() == nullptr)
            UnitManager::DefaultManager().setToDefaultMetric(false);
        // The report type is static and shared by all handlers. It is reset here and again in
        // TearDown, since the saved-document test changes it.
        ImageReportHandler::s_report_type.setToDefault();
        project = Scene(TranslatedString(String("Site A")));
        Project const marked(project);
        project.setProperty(DesignProperty::AUTHOR, String("J. Doe"));
        manager->addScene(project, false);
        // The pages take the project name and author from the active project; with none active
        // they show "-".
        manager->setActiveProject(project.uuid());
        group = add(project, "Survey", "model");
        // Stands in for images that have no description of their own, here the first and the
        // third.
        group.setProperty(DesignProperty::DESCRIPTION, String("Group notes"));
        for (int i = 0; i < 3; ++i)
        {
            Model const image = add(group, ("Photo " + std::to_string(i + 1)).c_str(), "image_model");
            // Pictures count from 0 and names from 1, so "Photo 2" holds "picture_1". A report
            // that mixed up two images would show in the mismatch.
            ImageModel(image).setImage(String(("picture_" + std::to_string(i)).c_str()));
            // The day follows the index: the image at index 1 gets day 14 + 1 = 15, so the three
            // times differ.
            image.setProperty(ModelProperty::TIME_STAMP, Time(2026, 3, 14 + static_cast<unsigned>(i), 9, 26, 53, true));
            images.add(image.uuid());
        }
        // Only the middle image has its own text. It overrides the group's, and its tags let the
        // tests see whether markup is kept as plain characters.
        Model(manager->model(images[1])).setProperty(DesignProperty::DESCRIPTION, String("<b>own</b> text"));
        ignored = add(project, "Ignored", "model");
        // The flag is set on the group, not on the two images below it, so leaving those out means
        // heeding the object above them.
        ignored.setProperty(DesignObjectBase::export_ignored_cell, true);
        add(ignored, "Hidden 1", "image_model");
        add(ignored, "Hidden 2", "image_model");
        settle();
    }

    void TearDown() override
    {
        ImageReportHandler::s_report_type.setToDefault();
        ModelManagerTest::TearDown();
    }

    // Creates the child with its type and name already set when the manager is told of it, and
    // returns the handle for further properties.
    Model add(Model const& parent, char const* name, char const* type)
    {
        Model model = parent.createChild();
        model.setType(String(type));
        model.setProperty(DesignProperty::NAME, String(name));
        manager->addModel(model);
        return model;
    }

    // Both groups, the ignored one included, so a run over them meets five images and has to drop
    // two.
    Buffer<UUID> groups() const { return Buffer<UUID>{group.uuid(), ignored.uuid()}; }

    // The iterators are given its address, so it has to outlive them; as a fixture member it lasts
    // for the whole test body.
    ImageReportHandler handler;
    Scene project;
    Model group;
    Model ignored;
    // Ids in creation order: index 0 is "Photo 1", index 2 is "Photo 3".
    Buffer<UUID> images;
};
} // namespace

TEST(ImageReportRegistrationTest, StartUpRegistersOneImageReportHandlerOnce)
{
    // The registry is static and may already be filled by other tests in the process, so sizes are
    // compared with one another and not with fixed numbers.
    std::uint32_t const before = ReportManager::ReportHandlers().size();
    ApplicationSetup setup;
    setup.setupFactories();
    std::uint32_t const after = ReportManager::ReportHandlers().size();
    setup.setupFactories();
    EXPECT_EQ(ReportManager::ReportHandlers().size(), after) << "a second start-up adds nothing";
    std::uint32_t image_handlers = 0;
    // Counts matches over the whole registry; a handler registered twice under this id would give
    // 2.
    for (ReportHandler const* registered : ReportManager::ReportHandlers())
    {
        if (registered->id() == UUID::CreateUUID("image_report"))
        {
            ++image_handlers;
            EXPECT_EQ(registered->name().translation(), String("Image Report"));
            EXPECT_EQ(registered->description().translationID(), String("image_report_description"));
            EXPECT_EQ(registered->icon(), String("image"));
        }
    }
    EXPECT_EQ(image_handlers, 1u);
    // Allows for both starting points: the handler was there already and after equals before, or
    // this set-up added it and after is before + 1.
    EXPECT_LE(after, before + 1);
}

TEST_F(ImageReportTest, ReportsTheImagesBelowTheObjectsLeavingOutExportIgnoredOnes)
{
    ReportIterator const iterator(Buffer<ReportHandler const*>{&handler}, groups(), manager.get());
    ASSERT_EQ(iterator.reportCount(), 3u);
    // The tree's own listing is the reference, and the comparison goes index by index, so the
    // order of the reports counts as well as their number.
    ModelBuffer const expected = group.getDescendentsByType(ImageModel::TypeName());
    ASSERT_EQ(expected.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(iterator.reports()[i].report_id, expected[i].uuid()) << i;

    // An image itself, an image reached twice, and an id that names nothing.
    Buffer<UUID> const mixed{images[2], UUID::CreateUUID("nothing"), group.uuid()};
    // The first id gives one image, the unknown id none and the group three, so 1 + 0 + 3 = 4.
    // Duplicates are kept: images[2] comes first for itself and again last as the group's third
    // image.
    Buffer<UUID> const ids = handler.defaultReportIDs(mixed, manager.get());
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids[0], images[2]);
    EXPECT_EQ(ids[3], images[2]);

    EXPECT_TRUE(handler.canHandle(group.uuid(), manager.get()));
    EXPECT_TRUE(handler.canHandle(images[0], manager.get()));
    // Handling and default reports differ here: the ignored group can be handled because images
    // lie below it, though the iterator above reported none of them.
    EXPECT_TRUE(handler.canHandle(ignored.uuid(), manager.get())) << "export-ignored still holds images";
    EXPECT_FALSE(handler.canHandle(UUID::CreateUUID("nothing"), manager.get()));
    Model const empty_group = add(project, "Empty", "model");
    EXPECT_FALSE(handler.canHandle(empty_group.uuid(), manager.get()));
    EXPECT_EQ(handler.popupOptions(), nullptr);
}

TEST_F(ImageReportTest, TheSavedDocumentReadsBackWithOneEntryPerImage)
{
    QTemporaryDir dir;
    ReportIterator const iterator(Buffer<ReportHandler const*>{&handler}, groups(), manager.get());
    // The iterator was built before the type is set, so both passes succeed only if the type is
    // read while the document is written. The second pass writes the same path again and must
    // replace the first document.
    for (ImageReportType const type : {e_best_fit, e_vertical})
    {
        ImageReportHandler::s_report_type.value.set(type);
        std::string const path = dir.filePath("report.json").toStdString();
        iterator.saveReportMetaData(File(String(path.c_str())));
        // Reads the file back from disk, so the checks cover what was written and not an object
        // still in memory.
        File file{String(path.c_str())};
        JSONNode const root(file);

        std::vector<std::string> keys;
        // The keys are gathered in document order. Comparing the whole list checks that the six
        // general entries come first, that the images follow in their order and that the hidden
        // images have no entry.
        for (auto const& member : root)
            keys.emplace_back(member.first.c_str());
        std::vector<std::string> expected_keys = {"version", "templates",     "project",
                                                  "author",  "creation_date", "project_units"};
        for (UUID const& id : images)
            expected_keys.push_back(IdText(id));
        EXPECT_EQ(keys, expected_keys);
        EXPECT_EQ(root["project"].value(), String("Site A"));
        EXPECT_EQ(root["author"].value(), String("J. Doe"));

        char const* const type_text = type == e_best_fit ? "BEST_FIT" : "VERTICAL";
        for (std::uint32_t i = 0; i < 3; ++i)
        {
            JSONNode const& entry = root[String(IdText(images[i]).c_str())];
            EXPECT_EQ(entry["template"].value(), String("deployment"));
            EXPECT_EQ(entry["report_type"].value(), String(type_text));
            EXPECT_EQ(entry["name"].value(), String(("Photo " + std::to_string(i + 1)).c_str()));
            EXPECT_EQ(entry["image"].value(), String(("picture_" + std::to_string(i)).c_str()));
            // The expected text is formatted from the same time values as in SetUp, with the
            // pattern the document uses.
            EXPECT_EQ(
                entry["survey_date"].value(),
                Time(2026, 3, 14 + static_cast<unsigned>(i), 9, 26, 53, true).toString(true, "YYYY-MM-DD HH:mm:ss"));
            // Index 1 has its own description, tags unchanged; indices 0 and 2 fall back to the
            // text of the group above them.
            EXPECT_EQ(entry["description"].value(), String(i == 1 ? "<b>own</b> text" : "Group notes"));
            // Only the presence of the two angles matters here; their values are checked on the
            // pages in the angle test.
            EXPECT_TRUE(entry.hasNode("heading"));
            EXPECT_TRUE(entry.hasNode("inclination"));
        }

        // The embedded template is the shipped word-processing document.
        Buffer<unsigned char> const docx =
            Base64Encoder::DecodeFromBase64(root["templates"]["deployment"].value(), false);
        // Stops this test before a missing or nearly empty template is written out and unpacked.
        ASSERT_GT(docx.size(), 100u);
        std::string const docx_path = dir.filePath("deployment.docx").toStdString();
        // The stream is a temporary, closed at the end of this statement, so the whole file is on
        // disk before unzip opens it. Binary mode keeps the bytes unchanged.
        std::ofstream(docx_path, std::ios::binary)
            .write(reinterpret_cast<char const*>(docx.data()), static_cast<std::streamsize>(docx.size()));
        // A .docx file is a zip archive; unzip -t checks its members without extracting them and
        // returns 0 if all are intact. The test needs unzip on the path and a shell that knows
        // /dev/null.
        EXPECT_EQ(std::system(("unzip -tq '" + docx_path + "' > /dev/null").c_str()), 0);
    }
}

TEST_F(ImageReportTest, NoEntryForAnIdThatNamesNoImage)
{
    ReportJSONMaker maker(manager.get());
    // The maker may put entries of its own into the root, so the count is compared with this one
    // and not with zero.
    std::uint32_t const before = maker.root.children().size();
    handler.createReportJSON(UUID::CreateUUID("nothing"), maker.root, maker);
    EXPECT_EQ(maker.root.children().size(), before);
    EXPECT_EQ(maker.templateRoot().size(), 0u) << "no template without an entry";
}

TEST_F(ImageReportTest, PagesShowTheImageAndTheProjectAndAreNewOnEveryCall)
{
    ReportIterator iterator(Buffer<ReportHandler const*>{&handler}, groups(), manager.get());
    // This size comes back as the geometry of the pages, placed at 0, 0.
    iterator.setPreferredSize(QSize(732, 478));
    // A page has no parent and belongs to the caller, hence the unique_ptr. Two calls with the
    // same index must give two widgets, or both pointers would delete the same one.
    std::unique_ptr<QWidget> const first(iterator.getReport(1));
    std::unique_ptr<QWidget> const second(iterator.getReport(1));
    ASSERT_NE(dynamic_cast<ImageReport*>(first.get()), nullptr);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->geometry(), QRect(0, 0, 732, 478));
    EXPECT_EQ(first->parent(), nullptr);
    EXPECT_EQ(Shown(first.get(), "label"), "Image Report");
    EXPECT_EQ(Shown(first.get(), "image_name_label"), "Photo 2");
    EXPECT_EQ(Shown(first.get(), "project_value"), "Site A");
    EXPECT_EQ(Shown(first.get(), "surveyer_value"), "J. Doe");
    EXPECT_EQ(Shown(first.get(), "deployment_survey_time"), "2026-03-15 09:26:53");
    EXPECT_EQ(Shown(first.get(), "description"), "<b>own</b> text");
    EXPECT_EQ(first->findChild<QLabel*>("description")->textFormat(), Qt::PlainText)
        << "project data is never read as markup";
    EXPECT_EQ(Shown(first.get(), "label_2"), "Desciption");
    EXPECT_EQ(first->findChild<QWidget*>("top_frame")->backgroundRole(), QPalette::AlternateBase);
    EXPECT_EQ(first->style(), ScenePaintEngine::SceneStyle());

    // The folder has to exist first, as saving a picture does not create it.
    QDir().mkpath(QString(KALTO_SCREENSHOT_DIR));
    EXPECT_TRUE(first->grab().save(QString(KALTO_SCREENSHOT_DIR) + "image_report.png"));

    // The null id leaves no project active. A page made from now on shows "-" for project and
    // author, while the image name still comes from the image itself.
    manager->setActiveProject(UUID());
    std::unique_ptr<QWidget> const without(iterator.getReport(0));
    EXPECT_EQ(Shown(without.get(), "project_value"), "-");
    EXPECT_EQ(Shown(without.get(), "surveyer_value"), "-");
    EXPECT_EQ(Shown(without.get(), "image_name_label"), "Photo 1");

    // An id that names nothing gives a page of empty values.
    std::unique_ptr<QWidget> const nothing(
        handler.getReport(UUID::CreateUUID("nothing"), manager.get(), QRect(0, 0, 400, 300)));
    // An unknown id still gives a widget and not null; its labels exist but are empty, which Shown
    // tells apart from a missing label.
    ASSERT_NE(nothing, nullptr);
    EXPECT_EQ(Shown(nothing.get(), "image_name_label"), "");
}

TEST_F(ImageReportTest, HeadingAndInclinationAreShownWithinOneTurnInTheOrientationUnit)
{
    struct Case
    {
        bool plain_degrees;
        double pitch_degrees;
        double yaw_degrees;
        char const* heading;
        char const* inclination;
    };
    // Angles are stored with 65536 units to a full turn, so -90 degrees becomes -16384 units.
    constexpr double units_per_degree = 65536.0 / 360.0;
    // Plain degrees show the angle brought into one turn; the default orientation unit reads the heading
    // clockwise from north (axis 2) and the inclination from the vertical (axis 1).
    std::vector<Case> const cases = {{true, 0.0, -90.0, "270.00°", "0.00°"},
                                     {true, -10.0, 0.0, "0.00°", "350.00°"},
                                     {true, 20.0, 45.0, "45.00°", "20.00°"},
                                     {false, -10.0, -90.0, "90.00°", "80.00°"}};
    // Serves twice: as the unit for the cases without plain degrees, and to put the shared unit
    // manager back at the end.
    ConstPointer<Unit> const kept = UnitManager::DefaultManager().unit(UnitCategory::ORIENTATION);
    Model const image = manager->model(images[0]);
    // Worked through: a yaw of -90 reads -90 + 360 = 270 in plain degrees, but 90 when read
    // clockwise. A pitch of -10 reads 350 in plain degrees, but 90 - 10 = 80 from the vertical.
    for (Case const& c : cases)
    {
        UnitManager::DefaultManager().setUnit(UnitCategory::ORIENTATION,
                                              c.plain_degrees ? UnitDefinitions::Degrees() : kept);
        {
            // The inner block limits the write lock to the change of the transform; it is released
            // before the page reads the model.
            auto const lock = manager->writeLock();
            // The vector holds one angle per axis: none about axis 0, the pitch about axis 1 and
            // the yaw about axis 2.
            image.setTransform(Matrix<double, 4, 4>::RotationMatrix(
                Vector<3, Angle<double>>(Angle<double>(0.0), Angle<double>(c.pitch_degrees * units_per_degree),
                                         Angle<double>(c.yaw_degrees * units_per_degree))));
        }
        std::unique_ptr<QWidget> const page(handler.getReport(images[0], manager.get(), QRect(0, 0, 600, 400)));
        EXPECT_EQ(Shown(page.get(), "heading_value"), c.heading) << c.yaw_degrees;
        EXPECT_EQ(Shown(page.get(), "inclination_value"), c.inclination) << c.pitch_degrees;
    }
    // The unit manager is shared by the process. The loop uses EXPECT and not ASSERT, so a failed
    // comparison does not skip this restore.
    UnitManager::DefaultManager().setUnit(UnitCategory::ORIENTATION, kept);
    // OneTurn works in the stored units: -65536 comes out as 0, and 65546 loses one turn and
    // leaves 10.
    EXPECT_EQ(ImageReportHandler::OneTurn(-65536.0), 0.0) << "a whole turn back is no turn";
    EXPECT_EQ(ImageReportHandler::OneTurn(65536.0 + 10.0), 10.0);
}

TEST_F(ImageReportTest, PagesRenderIntoTheSceneWithTheirTexts)
{
    ReportIterator iterator(Buffer<ReportHandler const*>{&handler}, groups(), manager.get());
    Buffer<QWidget*> pages;
    for (std::uint32_t i = 0; i < iterator.reportCount(); ++i)
        pages.add(iterator.getReport(i));
    Scene scene{TranslatedString(String("Report pages"))};
    // Each page becomes one child of the scene, in the order of the buffer, and one size is
    // returned for each.
    Buffer<QSize> const sizes = ScenePaintEngine::WidgetsToModel(WidgetIterator(pages), scene, QSize(732, 478), false);
    ASSERT_EQ(sizes.size(), 3u);
    ASSERT_EQ(scene.childCount(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        std::vector<std::string> texts;
        CollectTexts(scene.getChild(i), texts);
        // Matches whole texts only, so a label that merely contains the words does not count. The
        // list is rebuilt for every page.
        auto const has = [&texts](std::string const& text)
        { return std::find(texts.begin(), texts.end(), text) != texts.end(); };
        EXPECT_TRUE(has("Image Report")) << i;
        EXPECT_TRUE(has("Photo " + std::to_string(i + 1))) << i;
        EXPECT_TRUE(has("Site A")) << i;
    }
    // The buffer holds plain pointers to pages without a parent, so they are deleted by hand once
    // the rendering is done with them.
    for (QWidget* page : pages)
        delete page;
}
