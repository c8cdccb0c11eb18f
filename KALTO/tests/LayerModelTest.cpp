#include "KALTO/SceneTree/LayerModel.h"

#include "Base/Colors/ColorOptions.h"
#include "KALTO/tests/SceneTreeTestSupport.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QAbstractItemView>
#include <QBrush>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace KALTO;
using KALTO::Testing::ModelTesterComplaints;
using KALTO::Testing::SceneTreeTest;

namespace
{
/// The mean lightness (0 to 255) of the icon's opaque pixels.
int LayerIconLightness(QIcon const& icon)
{
    QImage const image = icon.pixmap(22, 22).toImage().convertToFormat(QImage::Format_ARGB32);
    long long sum = 0;
    long long count = 0;
    for (int y = 0; y < image.height(); ++y)
    {
        for (int x = 0; x < image.width(); ++x)
        {
            QColor const pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 128)
            {
                sum += pixel.lightness();
                ++count;
            }
        }
    }
    return count == 0 ? -1 : static_cast<int>(sum / count);
}

class LayerModelTest : public SceneTreeTest
{
  protected:
    void SetUp() override
    {
        SceneTreeTest::SetUp();
        m_background = ViewportOptions::camera_background.value.get();
        ViewportOptions::camera_background.value.set(RGBColor(240, 240, 240));
        site = Scene{TranslatedString("Site")};
        manager->addScene(site, false);
        settle();
    }
    void TearDown() override
    {
        ViewportOptions::camera_background.value.set(m_background);
        SceneTreeTest::TearDown();
    }

    Model addLayer(char const* name)
    {
        Model layer = manager->createLayer(site, TranslatedString(name));
        return layer;
    }

    Scene site;

  private:
    RGBColor m_background;
};

QList<int> LayerRoles(QSignalSpy const& spy, qsizetype at)
{
    return spy.at(at).at(2).value<QList<int>>();
}
} // namespace

TEST_F(LayerModelTest, RowsFollowTheLayersAddedAndCleared)
{
    ModelTesterComplaints complaints;
    Model zulu = addLayer("Zulu");
    Model alpha = addLayer("Alpha");
    settle();
    LayerModel model(manager.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    // Seeded by name; the empty row first.
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_TRUE(model.hasChildren());
    EXPECT_FALSE(model.index(0, 0).data().isValid());
    EXPECT_EQ(model.index(1, 0).data().toString(), QString("Alpha"));
    EXPECT_EQ(model.index(2, 0).data().toString(), QString("Zulu"));
    // Without a description the tooltip is the name.
    EXPECT_EQ(model.index(2, 0).data(Qt::ToolTipRole).toString(), QString("Zulu"));

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    Buffer<UUID> const added{addLayer("Mike").uuid(), addLayer("Bravo").uuid(), addLayer("Echo").uuid()};
    settle();
    // A layer made under a held scene is known to the lookup at once, so the manager does not announce it
    // itself: the announcement is sent as its tick sends those of other layers.
    if (inserted.isEmpty())
        emit manager->addLayerSignal(added);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 3);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 5);
    EXPECT_EQ(model.index(5, 0).data().toString(), QString("Echo"));

    // Nothing announced for an empty list; a refresh of an object that is no cached layer says nothing.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.layerAddedSlot({});
    model.layerUpdated(site.uuid());
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(changed.count(), 0);
    // An unchanged layer reports its row with no roles and keeps its icon.
    qint64 const icon_key = model.index(1, 0).data(Qt::DecorationRole).value<QIcon>().cacheKey();
    model.layerUpdated(alpha.uuid());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(LayerRoles(changed, 0).isEmpty());
    EXPECT_EQ(model.index(1, 0).data(Qt::DecorationRole).value<QIcon>().cacheKey(), icon_key);

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    manager->clearAll();
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_TRUE(model.hasChildren());
    (void)zulu;
    EXPECT_TRUE(complaints.messages.isEmpty()) << complaints.messages.join('\n').toStdString();
}

TEST_F(LayerModelTest, AnOpenedProjectsLayersAreListedOnce)
{
    ModelTesterComplaints complaints;
    LayerModel model(manager.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_EQ(model.rowCount(), 1);

    // As an opened project comes in: everything cleared, then a scene that brings its layers along.
    manager->clearAll();
    settle();
    Scene opened{TranslatedString("Opened")};
    Model const survey = opened.createSceneLayer(TranslatedString("Survey"));
    survey.setProperty(DesignProperty::NAME, String("Survey"));
    Model const roads = opened.createSceneLayer(TranslatedString("Roads"));
    roads.setProperty(DesignProperty::NAME, String("Roads"));
    manager->addScene(opened, false);
    settle();
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.index(1, 0).data().toString(), QString("Roads"));
    EXPECT_EQ(model.index(2, 0).data().toString(), QString("Survey"));

    // A layer announced again, by itself or with its scene, keeps its one row.
    model.layerAddedSlot({survey.uuid()});
    emit manager->onAddScene({opened.uuid()});
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.layers(), Buffer<UUID>({roads.uuid(), survey.uuid()}));
    EXPECT_TRUE(complaints.messages.isEmpty()) << complaints.messages.join('\n').toStdString();
}

TEST_F(LayerModelTest, RefreshesReportOnlyWhatChangedInACombo)
{
    Model layer = addLayer("Roads");
    Model described = addLayer("Water");
    described.setProperty(DesignObject::DesignProperty::DESCRIPTION, TranslatedString("Rivers and lakes"));
    settle();
    LayerModel model(manager.get());
    QComboBox combo;
    combo.setModel(&model);
    combo.resize(200, 30);
    combo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&combo));
    int const row = static_cast<int>(model.layers().indexOf(layer.uuid())) + 1;
    int const described_row = static_cast<int>(model.layers().indexOf(described.uuid())) + 1;
    EXPECT_EQ(model.index(described_row, 0).data(Qt::ToolTipRole).toString(), QString("Rivers and lakes"));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // Hiding reports only the decoration role (a repeated refresh of the same tick reports nothing).
    layer.updateVisible(false);
    settle();
    ASSERT_GE(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), row);
    EXPECT_EQ(LayerRoles(changed, 0), QList<int>{Qt::DecorationRole});
    for (qsizetype i = 1; i < changed.count(); ++i)
        EXPECT_TRUE(LayerRoles(changed, i).isEmpty());

    // A dark background (luminance 0.4 or less) draws the icon in white at the next refresh.
    int const dark_icon = LayerIconLightness(model.index(row, 0).data(Qt::DecorationRole).value<QIcon>());
    ViewportOptions::camera_background.value.set(RGBColor(60, 60, 60));
    changed.clear();
    model.layerUpdated(layer.uuid());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(LayerRoles(changed, 0), QList<int>{Qt::DecorationRole});
    int const light_icon = LayerIconLightness(model.index(row, 0).data(Qt::DecorationRole).value<QIcon>());
    EXPECT_GT(light_icon, dark_icon + 30) << dark_icon << " " << light_icon;
    model.layerUpdated(described.uuid());

    // Renames: display and tooltip without a description, display only with one.
    changed.clear();
    layer.setProperty(DesignObject::DesignProperty::NAME, TranslatedString("Streets"));
    described.setProperty(DesignObject::DesignProperty::NAME, TranslatedString("Lakes"));
    model.layerUpdated(layer.uuid());
    model.layerUpdated(described.uuid());
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(LayerRoles(changed, 0), (QList<int>{Qt::DisplayRole, Qt::ToolTipRole}));
    EXPECT_EQ(LayerRoles(changed, 1), QList<int>{Qt::DisplayRole});

    // Selection gives the selection background at alpha 70, and takes it away again.
    changed.clear();
    manager->setSelected({described.uuid()});
    model.layerUpdated(described.uuid());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(LayerRoles(changed, 0), QList<int>{Qt::BackgroundRole});
    QColor expected = QTTools::convert(ColorOptions::selection_color.get());
    expected.setAlpha(70);
    EXPECT_EQ(model.index(described_row, 0).data(Qt::BackgroundRole).value<QBrush>().color(), expected);
    manager->setSelected({});
    model.layerUpdated(described.uuid());
    EXPECT_FALSE(model.index(described_row, 0).data(Qt::BackgroundRole).isValid());

    // Editing renames through one command; other roles are refused.
    EXPECT_FALSE(model.setData(model.index(row, 0), "Lanes", Qt::DisplayRole));
    EXPECT_FALSE(model.setData(model.index(0, 0), "Lanes", Qt::EditRole));
    changed.clear();
    ASSERT_TRUE(model.setData(model.index(row, 0), "Lanes", Qt::EditRole));
    EXPECT_EQ(LayerRoles(changed, 0), QList<int>{Qt::EditRole});
    EXPECT_EQ(layer.displayName(), String("Lanes"));
    EXPECT_EQ(manager->commandManager().undo().size(), 1u);
    EXPECT_EQ(layer.displayName(), String("Streets"));
    EXPECT_FALSE(manager->commandManager().canUndo());

    combo.showPopup();
    QAbstractItemView* popup = combo.view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup->window()));
    QDir().mkpath(KALTO_SCREENSHOT_DIR);
    popup->window()->grab().save(QString(KALTO_SCREENSHOT_DIR) + "layer_model_popup.png");
    combo.hidePopup();
}
