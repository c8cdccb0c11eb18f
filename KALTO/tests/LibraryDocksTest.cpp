// The library dock, the download dock and the ribbon's layer chooser in the real main window manager.
#include "Base/Application/FileResource.h"
#include "Base/Threads/WLock.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "KALTO/Library/DesignObjectChooser.h"
#include "KALTO/Library/DesignObjectGallery.h"
#include "KALTO/Library/DownloadDatasetWidget.h"
#include "KALTO/Library/LayerWidget.h"
#include "KALTO/Library/LibraryManager.h"
#include "KALTO/Library/LibraryWidget.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "KALTO/Ribbon/KALTORibbon.h"
#include "KALTO/SceneTree/LayerModel.h"
#include "KALTO/Tables/LayerTable.h"
#include "KALTO/Windows/MainWindow.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "KALTO/tests/support/RealWindowsTest.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Controllers/ModelEditController.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Docks/SectionWidget.h"
#include "Outside/Widgets/Inputs/PointWidget.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Views/ProgressWidget.h"
#include "Outside/Widgets/Views/QCustomProgressBar.h"
#include "Outside/Widgets/tests/TestHttpServer.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
constexpr TypeInfo DockTestDouble3{24, 8, 3, true, false, true};

/// A visible button of the application with that text; null when none shows.
QAbstractButton* ShownButton(QString const& text)
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* button = qobject_cast<QAbstractButton*>(widget);
            button != nullptr && button->isVisible() && button->text() == text)
            return button;
    return nullptr;
}

QByteArray FileBytes(std::string const& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class LibraryDocksTest : public RealWindowsTest
{
  protected:
    /// A new project through the new-project flow, its views set up.
    void newProject()
    {
        qt->onNewProjectSelected(false, PopupInfo());
        manager->commandManager().runQueued({});
        PumpUntil([&]() { return manager->activeProject() != UUID(); }, 3000);
        settle();
    }

    /// A model of the scene whose points span the box from the origin to the size.
    Model addBox(Model const& scene, char const* name, Vector<3, double> const& size)
    {
        WLock const lock = manager->writeLock();
        Model model = scene.createChild();
        model.setProperty(DesignProperty::NAME, String(name));
        Geometry geometry = model.createChildGeometry();
        geometry.setGeometryType(GeometryType::POINTS);
        geometry.setVertexSize(2);
        TableColumn& positions = geometry.createVertexProperty(VertexProperty::POSITION, DockTestDouble3);
        for (std::uint32_t c = 0; c < 3; ++c)
        {
            positions.set(geometry.vertexOffset(), c, 0.0);
            positions.set(geometry.vertexOffset() + 1, c, size[c]);
        }
        manager->addModel(model);
        return model;
    }
};

// --- The library dock -------------------------------------------------------------------------------------

TEST_F(LibraryDocksTest, TheLibraryDockPlacesACopyOfThePickedObjectAndRescalesIt)
{
    std::filesystem::create_directories(FileResource::PathToUserLibrary().getPath().c_str());
    Scene shelf{TranslatedString("Shelf")};
    manager->addScene(shelf, false);
    UUID const crate_id = UUID::CreateUUID(), mat_id = UUID::CreateUUID();
    manager->libraryManager()->addToLibrary(addBox(shelf, "Crate", {2.0, 3.0, 4.0}).uuid(), crate_id);
    manager->libraryManager()->addToLibrary(addBox(shelf, "Mat", {5.0, 1.0, 0.0}).uuid(), mat_id);
    settle();

    QTWindowManager& windows = start();
    newProject();
    DockWidget<LibraryWidget>* const dock = windows.libraryEditor();
    ASSERT_NE(dock, nullptr);
    ASSERT_TRUE(PumpUntil([&]() { return dock->isDocked(); }, 3000));
    SectionWidget* const section = dock->section();
    ASSERT_NE(section, nullptr);
    QTabBar* const tabs = section->tabBar();
    int tab = -1;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == "Library")
            tab = i;
    ASSERT_GE(tab, 0);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
    PumpFor(50);
    LibraryWidget* const library = dock->widget();
    ASSERT_TRUE(PumpUntil([&]() { return library->isVisible(); }, 2000));
    EXPECT_EQ(library->windowTitle(), "Library");
    EXPECT_EQ(library->browserDock()->title().translation(), String("Models"));
    EXPECT_TRUE(library->browser()->isVisible());
    EXPECT_FALSE(library->sizeFields()->isVisible());

    DynamicPointer<ModelEditController> const controller = manager->editManager();
    DesignObjectGallery* const gallery = library->browser()->gallery();
    struct Pick
    {
        UUID id;
        bool stamp;
        Vector<3, double> extents;
    };
    for (Pick const& pick : {Pick{crate_id, false, {2.0, 3.0, 4.0}}, Pick{mat_id, true, {5.0, 1.0, 0.0}}})
    {
        SCOPED_TRACE(pick.stamp ? "flat object, stamping" : "box");
        library->rubberStampButton()->setChecked(pick.stamp);
        ASSERT_TRUE(PumpUntil([&]() { return gallery->button(pick.id) != nullptr; }, 3000));
        QTest::mouseClick(gallery->button(pick.id), Qt::LeftButton);
        ASSERT_TRUE(PumpUntil([&]() { return library->sizeFields()->isVisible(); }, 2000));
        for (unsigned axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(library->sizeFields()->getPoint()[axis], pick.extents[axis], 1e-9) << axis;
        UUID const copy = controller->activeModel();
        ASSERT_TRUE(manager->model(copy).isValid()) << "the copy is in the project";
        EXPECT_NE(copy, pick.id);
        EXPECT_EQ(controller->mode(), pick.stamp ? ModelEditController::RUBBER_STAMP : ModelEditController::PLACE);
        EXPECT_EQ(library->currentObject(), pick.id);
        if (!pick.stamp)
        {
            PumpFor(300);
            EXPECT_TRUE(SaveScreenshot(*windows.window(0), "library_dock.png"));
        }

        // Twice the length doubles x only; a height of 0, a negative size or no number changes nothing.
        Matrix<double, 4, 4> const before = controller->originalTransform();
        struct Typed
        {
            unsigned axis;
            char const* text;
        };
        for (Typed const& typed : {Typed{2, "0"}, Typed{1, "-3"}, Typed{0, "abc"}})
        {
            QCustomLineEdit* const field = library->sizeFields()->field(typed.axis);
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, typed.text);
            QTest::keyClick(field, Qt::Key_Return);
            library->sizeFields()->setPoint(pick.extents);
            EXPECT_EQ(controller->originalTransform(), before) << typed.text;
        }
        QCustomLineEdit* const length = library->sizeFields()->field(0);
        length->setFocus();
        length->selectAll();
        QTest::keyClicks(length, QString::number(2.0 * pick.extents[0]));
        QTest::keyClick(length, Qt::Key_Return);
        Matrix<double, 4, 4> const scaled = controller->originalTransform();
        EXPECT_NEAR(scaled(0, 0), 2.0 * before(0, 0), 1e-9);
        EXPECT_NEAR(scaled(1, 1), before(1, 1), 1e-9);
        EXPECT_NEAR(scaled(2, 2), before(2, 2), 1e-9);
        if (pick.stamp)
        {
            // The flat object keeps height 0 whatever is typed: its z scale stays 1.
            QCustomLineEdit* const height = library->sizeFields()->field(2);
            height->setFocus();
            height->selectAll();
            QTest::keyClicks(height, "7");
            QTest::keyClick(height, Qt::Key_Return);
            EXPECT_NEAR(controller->originalTransform()(2, 2), before(2, 2), 1e-9);
        }

        // The user's click in a view ends the placement: the selection empties and the fields hide.
        controller->finish();
        ASSERT_TRUE(PumpUntil([&]() { return !library->sizeFields()->isVisible(); }, 2000));
        EXPECT_TRUE(gallery->selected().isEmpty());
        EXPECT_EQ(library->currentObject(), UUID());
        EXPECT_EQ(controller->mode(), ModelEditController::NO_EDIT);
    }
}

// --- The download dock ------------------------------------------------------------------------------------

TEST_F(LibraryDocksTest, TheDownloadDockImportsAServedFileOnceAndFailuresWriteNothing)
{
    // The served file: a project file of one scene holding one named model.
    Scene served{TranslatedString("Served Site")};
    Model const post = served.createChild();
    post.setProperty(DesignProperty::NAME, String("Served Post"));
    std::string const made = folder.path() + "made/served.kto";
    std::filesystem::create_directories(folder.path() + "made");
    ASSERT_TRUE(ModelFactory::DefaultFactory().writeScenesToFile(File(made.c_str()), Buffer<Scene>{served}));
    QByteArray const body = FileBytes(made);
    ASSERT_FALSE(body.isEmpty());

    QTWindowManager& windows = start();
    newProject();
    DockWidget<DownloadDatasetWidget>* const dock = windows.downloadWidget();
    ASSERT_NE(dock, nullptr);
    DownloadDatasetWidget* const download = dock->widget();
    QSignalSpy active(download, &DownloadDatasetWidget::downloadActiveSignal);
    QSignalSpy failed(download, &DownloadDatasetWidget::onFailureSignal);
    auto const served_posts = [&]()
    {
        int count = 0;
        for (UUID const& id : manager->getRootObjectIDs(false))
            for (Model const& model : Scene(manager->model(id)).getSceneModels(false, false))
                count += model.displayName() == String("Served Post") ? 1 : 0;
        return count;
    };

    TestServer server(TestServer::e_with_length, body);
    std::string const target = folder.path() + "Downloads/new/served.kto";
    download->startDownload(server.address("/served.kto"), File(target.c_str()));
    EXPECT_TRUE(dock->isDockVisible());
    ASSERT_TRUE(PumpUntil(
        [&]()
        {
            // The import may ask first; its confirmation is the user's.
            if (QAbstractButton* const confirm = ShownButton("Import"))
                QTest::mouseClick(confirm, Qt::LeftButton);
            settle();
            return served_posts() > 0;
        },
        10000));
    PumpFor(200);
    settle();
    EXPECT_EQ(FileBytes(target), body);
    EXPECT_FALSE(dock->isDocked()) << "the dock is removed once the file is read";
    EXPECT_EQ(served_posts(), 1) << "imported exactly once";
    ASSERT_EQ(active.count(), 2);
    EXPECT_FALSE(active.at(1).at(0).toBool());

    // Failures: the bar says so, nothing is written and the window goes on.
    TestServer not_found(TestServer::e_not_found, QByteArray());
    TestServer cut(TestServer::e_cut_short, body);
    QByteArray const local = QByteArray("file://") + made.c_str();
    TestServer to_file(TestServer::e_redirect, local);
    struct Case
    {
        char const* name;
        String address;
    };
    for (Case const& c :
         {Case{"404", not_found.address()}, Case{"cut short", cut.address()},
          Case{"redirect to file:", to_file.address()}, Case{"file: address", String(local.constData())}})
    {
        SCOPED_TRACE(c.name);
        active.clear();
        failed.clear();
        std::string const never = folder.path() + "Never/served.kto";
        download->startDownload(c.address, File(never.c_str()));
        ASSERT_TRUE(PumpUntil([&]() { return failed.count() == 1; }, 10000));
        PumpFor(20);
        EXPECT_EQ(download->progressWidget()->progressBar()->format(), "Download\nFailed");
        EXPECT_EQ(active.count(), 1) << "no downloadActiveSignal(false) after a failure";
        EXPECT_FALSE(std::filesystem::exists(folder.path() + "Never"));
        EXPECT_TRUE(windows.window(0)->isEnabled());
    }
    EXPECT_TRUE(SaveScreenshot(*dock, "download_failed.png"));
    EXPECT_EQ(served_posts(), 1);

    // Two quick starts: only the second file is written.
    TestServer first(TestServer::e_with_length, QByteArray("first"));
    TestServer second(TestServer::e_with_length, QByteArray("second"));
    std::string const first_file = folder.path() + "Quick/first.bin";
    std::string const second_file = folder.path() + "Quick/second.bin";
    download->startDownload(first.address(), File(first_file.c_str()));
    download->startDownload(second.address(), File(second_file.c_str()));
    ASSERT_TRUE(PumpUntil([&]() { return std::filesystem::exists(second_file); }, 10000));
    PumpFor(200);
    EXPECT_FALSE(std::filesystem::exists(first_file));
    EXPECT_EQ(FileBytes(second_file), "second");
    CloseBoxes();
}

// --- The ribbon's layer chooser ----------------------------------------------------------------------------

TEST_F(LibraryDocksTest, TheRibbonLayerChooserFollowsAndSetsTheActiveLayer)
{
    QTWindowManager& windows = start();
    newProject();
    Model const project = manager->activeProjectModel();
    ASSERT_TRUE(project.isValid());
    Model const a = manager->createLayer(project, TranslatedString("A"));
    Model const b = manager->createLayer(project, TranslatedString("B"));
    settle();
    KALTORibbon* const ribbon = windows.window(0)->ribbon();
    ASSERT_NE(ribbon, nullptr);
    auto* const chooser = ribbon->mainWidget()->findChild<LayerWidget*>();
    ASSERT_NE(chooser, nullptr);
    auto* const grid = qobject_cast<QGridLayout*>(ribbon->mainWidget()->layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_GE(grid->indexOf(chooser), 0) << "among the ribbon's right widgets";
    auto* const combo = chooser->findChild<QCustomComboBox*>("layer_dropdown");
    ASSERT_EQ(combo->count(), 3);
    auto const current = [chooser]() { return chooser->currentLayer() ? chooser->currentLayer()->id() : UUID(); };

    // B picked with the keys becomes the active layer.
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_End);
    EXPECT_EQ(current(), b.uuid());
    EXPECT_EQ(manager->active_layer.get(), b.uuid());
    // A made active elsewhere shows in the combo.
    manager->active_layer.value = a.uuid();
    manager->active_layer.refreshListeners();
    EXPECT_EQ(current(), a.uuid());
    EXPECT_EQ(combo->currentIndex(), 1);
    // Row 0 writes the unset id.
    QTest::keyClick(combo, Qt::Key_Home);
    EXPECT_EQ(manager->active_layer.get(), UUID());

    // A selection of three objects of A makes A current; objects of A and B change nothing.
    Buffer<UUID> on_a;
    UUID on_b;
    {
        WLock const lock = manager->writeLock();
        for (int i = 0; i < 3; ++i)
        {
            Model const model = project.createChild();
            model.setLayer(a);
            manager->addModel(model);
            on_a.add(model.uuid());
        }
        Model const model = project.createChild();
        model.setLayer(b);
        manager->addModel(model);
        on_b = model.uuid();
    }
    settle();
    manager->setSelected(on_a);
    settle();
    EXPECT_EQ(current(), a.uuid());
    manager->setSelected(Buffer<UUID>());
    settle();
    chooser->clearCurrentLayer();
    manager->setSelected(Buffer<UUID>{on_a[0], on_b});
    settle();
    EXPECT_EQ(current(), UUID());
    manager->setSelected(Buffer<UUID>());
    settle();

    // Add New opens the new layer's properties in the creation style and leaves the current layer.
    chooser->setCurrentLayer(a.uuid());
    QTest::mouseClick(chooser->findChild<Button*>("add_new_layer"), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([]() { return ShownButton("Create") != nullptr; }, 3000));
    EXPECT_NE(ShownButton("Cancel"), nullptr);
    settle();
    EXPECT_EQ(chooser->layerModel()->layers().size(), 3u);
    EXPECT_EQ(current(), a.uuid());
    EXPECT_TRUE(SaveScreenshot(*windows.window(0), "ribbon_layer_chooser.png"));
    QTest::mouseClick(ShownButton("Cancel"), Qt::LeftButton);
    PumpFor(50);

    // List shows the same table on every click.
    auto* const list = chooser->findChild<Button*>("full_menu_button");
    QTest::mouseClick(list, Qt::LeftButton);
    LayerTable* const table = chooser->layerTable();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(PumpUntil([table]() { return table->isVisible(); }, 2000));
    QTest::mouseClick(list, Qt::LeftButton);
    EXPECT_EQ(chooser->layerTable(), table);

    // Hidden by the ribbon's option.
    KALTORibbonOptions options;
    options.show_layers = KALTORibbonOptions::e_hide;
    ribbon->setRibbonOptions(options);
    EXPECT_TRUE(chooser->isHidden());
    // The ribbon lays itself out anew.
    auto* const relaid = qobject_cast<QGridLayout*>(ribbon->mainWidget()->layout());
    ASSERT_NE(relaid, nullptr);
    EXPECT_LT(relaid->indexOf(chooser), 0);
}
