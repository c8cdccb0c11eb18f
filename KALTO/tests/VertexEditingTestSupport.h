// Models of points and of line segments for the tests of the vertex table and its editors, made in a model
// manager whose ticks the test runs.
#pragma once

#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <vector>

namespace KALTO::Testing
{
using VertexPoint = Vector<3, double>;

// Gives each test a scene in the manager and helpers that build geometry below it, read and write
// vertices directly, and drive widgets by keyboard.
class VertexEditingTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        UnitManager::DefaultManager().setToDefaultMetric(false);
        scene = Scene{TranslatedString("Site")};
        manager->addScene(scene, false);
        settle();
    }

    // Deletes the delete-on-close windows a test left open, before the base fixture tears down;
    // otherwise they would reach into the next test and be counted by shownWindows.
    void TearDown() override
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->testAttribute(Qt::WA_DeleteOnClose))
                delete widget;
        // Tests change single units; the next test starts from the metric defaults.
        UnitManager::DefaultManager().setToDefaultMetric(false);
        ModelManagerTest::TearDown();
    }

    /// A new child of the scene whose geometry of that type holds the points and line pairs.
    Model addGeometryModel(GeometryType type, std::vector<VertexPoint> const& points,
                           std::vector<std::uint32_t> const& pairs = {})
    {
        Model model = scene.createChild();
        Geometry geometry = model.createChildGeometry();
        geometry.setGeometryType(type);
        // The vertex table has to be set up before the position column is fetched and before
        // vertexOffset() gives the first row to write.
        geometry.setupVertexTable(static_cast<std::uint32_t>(points.size()), 7, 0, 0, 0, 0, 0, 0);
        TableColumn& positions = geometry.column(VertexProperty::POSITION);
        for (std::uint32_t i = 0; i < points.size(); ++i)
            for (std::uint32_t c = 0; c < 3; ++c)
                positions.set(geometry.vertexOffset() + i, c, points[i][c]);
        if (!pairs.empty())
        {
            // The pairs are a flat list, two entries to a segment: {2, 0, 0, 1} makes the segments
            // 2-0 and 0-1.
            Buffer<std::uint32_t> indices;
            for (std::uint32_t e : pairs)
                indices.add(e);
            geometry.setPrimitiveIndices(PrimitiveProperty::LINES, PrimitiveMode::LINES, indices);
        }
        // The model is handed over only once its geometry is filled; settling then lets the
        // manager take it in before the caller looks it up.
        manager->addModel(model);
        settle();
        return model;
    }

    /// The local position of a vertex as stored.
    VertexPoint stored(Model const& model, std::uint32_t vertex)
    {
        Geometry const geometry = model.getGeometry();
        TableColumn const& positions = geometry.column(VertexProperty::POSITION);
        VertexPoint p(0.0, 0.0, 0.0);
        for (std::uint32_t c = 0; c < 3; ++c)
            positions.get(geometry.vertexOffset() + vertex, c, p[c]);
        return p;
    }

    // Writes the coordinates under the write lock but neither touches a modified time nor settles,
    // so a test has to refresh its view or mark the geometry itself.
    void setStored(Model const& model, std::uint32_t vertex, VertexPoint const& p)
    {
        WLock const lock = manager->writeLock();
        Geometry const geometry = model.getGeometry();
        TableColumn& positions = geometry.column(VertexProperty::POSITION);
        for (std::uint32_t c = 0; c < 3; ++c)
            positions.set(geometry.vertexOffset() + vertex, c, p[c]);
    }

    /// Visible top-level windows of that class.
    template <class T> std::vector<T*> shownWindows()
    {
        std::vector<T*> found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* typed = dynamic_cast<T*>(widget); typed != nullptr && typed->isVisible())
                found.push_back(typed);
        return found;
    }

    // Replaces the whole text, since everything is selected and deleted first, and commits it with
    // Return.
    static void typeInto(QLineEdit* field, QString const& text)
    {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // The name is appended to the directory as it stands, with no separator put between them. A
    // failed save fails the test without ending it.
    static void screenshot(QWidget& widget, char const* name)
    {
        QDir().mkpath(QString(KALTO_SCREENSHOT_DIR));
        EXPECT_TRUE(widget.grab().save(QString(KALTO_SCREENSHOT_DIR) + name));
    }

    // The assertion leaves only this helper: a window not exposed within two seconds marks the
    // test as failed, but its body goes on.
    static void show(QWidget& widget)
    {
        widget.show();
        QApplication::setActiveWindow(&widget);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget, 2000));
    }

    Scene scene;
};

// Compares component by component, so a failure names the axis; a NaN on either side fails too.
inline void ExpectVertexPoint(VertexPoint const& actual, VertexPoint const& expected, double tolerance = 1e-6)
{
    for (unsigned c = 0; c < 3; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << "component " << c;
}
} // namespace KALTO::Testing
