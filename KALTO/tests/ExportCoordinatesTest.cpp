// Survey files imported and exported through the main window manager, as a user does it: Import, the import dock
// confirmed, Export, the export dock confirmed. What comes out lies where the file had it.
#include "Base/Application/ApplicationResource.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Survey/CRDFactory.h"
#include "FormatHub/Survey/LandXMLFactory.h"
#include "FormatHub/tests/WorldPointsTestSupport.h"
#include "KALTO/ImportExport/AutoModelFileDialog.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/ExportRequest.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "KALTO/tests/support/EndWindowManager.h"
#include "KALTO/tests/support/RealWindowTest.h"
#include "KALTO/tests/support/WindowManagerTestSupport.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QSignalSpy>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
using Points = WorldPoints;

class ExportCoordinatesTest : public RealWindowTest
{
  protected:
    void SetUp() override
    {
        RealWindowTest::SetUp();
        // The two survey formats as the program registers them, without the column-template fallback that
        // would take every other test's unclaimed writes.
        static CRDFactory crd;
        static LandXMLFactory landxml;
        ModelFactory& registry = ModelFactory::DefaultFactory();
        for (FormatHub* factory : {static_cast<FormatHub*>(&crd), static_cast<FormatHub*>(&landxml)})
        {
            Buffer<FileFormat> readers;
            registry.getSupportedFormatsForExtension(readers, true, factory == &crd ? ".crd" : ".xml");
            if (readers.isEmpty())
                registry.addFactory(factory);
        }
        start();
        qt->onNewProjectSelected(false, PopupInfo());
        ASSERT_TRUE(runUntil([&]() { return manager->activeProject() != UUID(); }));
    }

    /// Confirms the import or export dock when it waits for the user (one that needs nobody runs by itself).
    static void ConfirmWhenShown()
    {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* dialog = qobject_cast<AutoModelFileDialog*>(widget); dialog != nullptr && dialog->isVisible())
                if (auto* button = dialog->findChild<QAbstractButton*>("confirm_button");
                    button != nullptr && button->isVisible() && button->isEnabled())
                {
                    QTest::mouseClick(button, Qt::LeftButton);
                    return;
                }
    }

    /// Imports the file as the window's Import does: the chooser typed into, the import dock confirmed; the ids
    /// of the objects it added.
    Buffer<UUID> import(std::string const& path)
    {
        QSignalSpy added(qt.get(), &WindowManager::userDataAdded);
        qt->userImportFile(PopupInfo());
        EXPECT_TRUE(ChooseInChooser(qt->fileChooser(), QString::fromStdString(path)));
        EXPECT_TRUE(runUntil(
            [&]()
            {
                ConfirmWhenShown();
                return added.count() > 0;
            }))
            << path;
        EXPECT_EQ(OpenBox(), nullptr);
        return added.isEmpty() ? Buffer<UUID>() : added.takeFirst().at(0).value<Buffer<UUID>>();
    }

    /// Exports the objects as the window's Export does: the chooser typed into, the export dock confirmed.
    void exportTo(Buffer<UUID> const& ids, std::string const& path)
    {
        manager->exportModels(ExportRequest(ids, PopupInfo()));
        EXPECT_TRUE(ChooseInChooser(qt->fileChooser(), QString::fromStdString(path)));
        EXPECT_TRUE(runUntil(
            [&]()
            {
                ConfirmWhenShown();
                return Exists(path);
            }))
            << path;
        CloseBoxes();
    }

    /// Every vertex below the objects in world terms.
    Points worldVertices(Buffer<UUID> const& ids) const
    {
        Points points;
        for (UUID const& id : ids)
            for (auto const& point : WorldVertices(manager->model(id)))
                points.push_back(point);
        return points;
    }
};

} // namespace

TEST_F(ExportCoordinatesTest, SurveyPointsImportedAndExportedThroughTheWindowKeepTheirCoordinates)
{
    Points const utm = {{289814.15, 4320978.61, 170.76},
                        {289815.40, 4320980.59, 171.02},
                        {289790.02, 4320999.97, 169.33},
                        {289812.88, 4320975.31, 170.11}};
    std::string const source = folder / "utm.crd";
    {
        CRDFactory::CRDInfo info;
        info.coordinate_unit = UnitDefinitions::EastingNorthingElevation(UnitDefinitions::Meters());
        info.date = Time::SystemTime();
        for (std::size_t i = 0; i < utm.size(); ++i)
        {
            CRDPoint point;
            point.position = Vertex<3, double>(utm[i][0], utm[i][1], utm[i][2]);
            point.description = String("P");
            point.number = static_cast<std::int32_t>(i);
            info.points.add(point);
        }
        ProgressInfo progress;
        ASSERT_TRUE(CRDFactory::WriteCRD(info, File(source.c_str()), progress));
    }
    Buffer<UUID> const ids = import(source);
    ASSERT_FALSE(ids.isEmpty());
    // One point object per record, wherever the import's unit puts them.
    EXPECT_EQ(worldVertices(ids).size(), utm.size());

    std::string const target = folder / "exported.crd";
    exportTo(ids, target);
    ASSERT_TRUE(Exists(target));
    ExpectSamePoints(utm, ReadCrdPoints(target), "exported");
}

TEST_F(ExportCoordinatesTest, ASurfaceImportedThroughTheWindowLiesWhereTheFileHasIt)
{
    std::string const source = folder / "surface.xml";
    std::ofstream(source, std::ios::binary) << DesignSurfaceXml();
    Buffer<UUID> const ids = import(source);
    ASSERT_FALSE(ids.isEmpty());
    ExpectSamePoints(DesignSurfaceCorners(), worldVertices(ids), "imported");
    EXPECT_TRUE(SaveScreenshot(*qt->window(0), "surface_imported_window.png"));
}
