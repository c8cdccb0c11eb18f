#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Polyline.h"
#include "Base/Text/UUID.h"
#include "KALTO/Editors/Editor.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Tiling/ModelTileOptions.h"
#include "Outside/Design/Tiling/ModelTiler.h"

#include <cstdint>
#include <memory>

class QTimer;

namespace Ui
{
class GeometryToSymbolUI;
}

namespace KALTO
{
class Geometry;
class LibraryManager;
class QTModelManager;

/// The "Symbol" pane: copies of a model picked from the user's library are laid along every line and on
/// every point of the target, as children of the target's "Tiles" scene. Copies keep their identity from
/// one tiling to the next; per-model default options live in "<user library>/TilingOptions/<uuid>.ini".
///
/// The pane writes the scene directly under the write lock of the target's lookup. Target updates are
/// batched by a 30 ms single-shot timer; control changes re-tile at once. User-interface thread only.
class GeometryToSymbol : public Editor
{
    Q_OBJECT

  public:
    /// A tiling of more copies than this changes nothing and is reported to the lookup's log.
    static constexpr std::uint64_t MaxTileCopies = 100000;

    explicit GeometryToSymbol(QWidget* parent);
    GeometryToSymbol(DynamicPointer<QTDesignObject> target, QWidget* parent);
    ~GeometryToSymbol() override;

    /// Restarts the update timer.
    void updateValues() override;
    void setTarget(DynamicPointer<QTDesignObject> const& target) override;

    /// Makes the process-wide tile library on the user library and scans it; an earlier one is kept alive.
    static void CreateTileLibraryManager(QTModelManager* manager);
    /// The process-wide tile library; null until created.
    [[nodiscard]] static LibraryManager* TileLibraryManager();
    /// Adds the pane to the properties dialog of every model or layer with point or line geometry.
    static void RegisterEditor();

  public slots:
    void updateFromUISlot();
    void onModelChosen(Buffer<UUID> const& selection);

  protected:
    void init();
    void _updateFromUI();
    void tileModel(Model const& tile, ModelTileOptions const& options);
    void extrudeModel(Polyline<3, double> profile);
    void loadDefaultSettings(Model const& tile, bool force);
    void setSettings(ModelTileOptions const& options);
    void setOptionsFromUI(ModelTileOptions& options) const;
    void saveDefaultSettings(UUID const& tile);

    // The steps of a tiling.
    void tileGeometry(Geometry const& geometry, ModelTiler::TileOptions& record);
    void tileAlongPolyline(Polyline<3, double> const& line, ModelTiler::TileOptions& record);
    Model firstTileCopy(ModelTiler::TileOptions& record);
    Model tileCopy(std::uint32_t index, Model const& first, ModelTiler::TileOptions& record);
    void geometryPolylines(Geometry const& geometry, Buffer<Polyline<3, double>>& polylines, std::uint32_t count);
    void removeRedundantVertices(Polyline<3, double>& line);
    Polyline<3, double> pointsAtSpacing(Polyline<3, double> const& line, double spacing);
    // The steps of a sweep.
    void extrudeGeometry(Geometry const& geometry, Polyline<3, double> const& profile,
                         Matrix<double, 4, 4> const& model_transform);
    void sweepProfile(Buffer<Vector<3, std::uint32_t>>& triangles, Buffer<Vertex<3, double>>& vertices,
                      Polyline<3, double> const& profile, Polyline<3, double> const& path, Vector<3, double> const& up,
                      bool closed_loop, Matrix<double, 4, 4> const& inverse_world);

    [[nodiscard]] Ui::GeometryToSymbolUI* form() const { return m_ui.get(); }
    [[nodiscard]] Model const& tilesModel() const { return m_tiles_model; }
    [[nodiscard]] Model const& tileModelChosen() const { return m_tile_model; }
    [[nodiscard]] ModelTileOptions const& options() const { return m_options; }
    [[nodiscard]] bool settingsTouched() const { return m_settings_touched; }
    [[nodiscard]] QTimer* updateTimer() const { return m_update_timer; }

  private:
    /// The length conversion of the relative-to-length toggle.
    void onRelativeToLengthClicked();
    void onReset();
    void onSave();
    /// The number of copies a tiling of the target would place, counting no further than the limit.
    [[nodiscard]] std::uint64_t countTileCopies(Model const& target, ModelTiler::TileOptions const& record,
                                                std::uint64_t limit) const;
    [[nodiscard]] static File TileSettingsFile(UUID const& tile);

    std::unique_ptr<Ui::GeometryToSymbolUI> m_ui;
    Model m_tiles_model;
    Model m_tile_model;
    QTimer* m_update_timer = nullptr;
    ModelTileOptions m_options;
    bool m_settings_touched = false;
};
} // namespace KALTO
