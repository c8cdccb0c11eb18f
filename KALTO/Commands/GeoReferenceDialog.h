#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Containers/Relocatable.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Vertex.h"
#include "Base/Text/UUID.h"
#include "FormatHub/Options/FactoryOptionEnumerations.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

class Ui_GeoReferenceUI;

namespace KALTO
{
/// The ids of one reference pair's stations: side A's first, side B's second (the invalid id when none).
struct GeoReferencePair
{
    UUID first;
    UUID second;
};
KALTO_RELOCATABLE(GeoReferencePair);

class CameraView;
class GeoReferenceContextMenuCallback;
class GeoReferenceTable;
class QTModelManager;

/// Aligns dataset A (typically an import in its own coordinates) to dataset B (typically the rest of the
/// project) from like points that the user marks in two 3D views as numbered reference stations: station
/// "nA" in side A's pair scene and "nB" in side B's are pair n - 1. The best-fit transform of the pairs is
/// previewed (dataset A moved into side B's frame, shown in both views) and applied to dataset A by Accept.
///
/// Invariants: a pair's entry counts only while the scene holds a model of that id, so a deleted station
/// frees its number; the pair count never shrinks until the stations are cleared. The merge matrix is
/// undone (Cancel, Clear, a new station, preview off, another model manager) only on the models it was
/// applied to: Accept and replacing a dataset end the preview without moving anything.
///
/// Every change of the scene is made under the model manager's write lock. User-interface thread only.
class GeoReferenceDialog : public QWidget
{
    Q_OBJECT

  public:
    using Pair = GeoReferencePair;

    explicit GeoReferenceDialog(QWidget* parent = nullptr);
    ~GeoReferenceDialog() override;

    // --- Binding and datasets ------------------------------------------------------------------------
    /// Binds the dialog to a scene and builds the two views; nothing when the manager is already bound.
    void setModelManager(QTModelManager* manager);
    /// The ids become dataset A (view A shows them); with rest_as_b every other model becomes dataset B.
    void setDatasetA(Buffer<UUID> const& ids, bool rest_as_b);
    void setDatasetB(Buffer<UUID> const& ids, bool rest_as_a);
    [[nodiscard]] Buffer<UUID> const& datasetA() const { return m_datasets[0]; }
    [[nodiscard]] Buffer<UUID> const& datasetB() const { return m_datasets[1]; }

    // --- Preview and solve ---------------------------------------------------------------------------
    void setupForCombinedPreview(bool on);
    [[nodiscard]] bool isCombinedPreview() const { return m_combined_preview; }
    /// The best-fit transform of the pairs with both stations present; the identity without one, when
    /// every pair's points coincide, or when the solve gives NaN.
    [[nodiscard]] Matrix<double, 4, 4> calculateMergeMatrix() const;
    /// Replaces the transform T of each valid model of the side's dataset and stations by m × T.
    void applyMatrix(unsigned char side, Matrix<double, 4, 4> const& m);

    // --- Stations ------------------------------------------------------------------------------------
    /// The side's pair scene, created (and added to the scene) when the scene does not hold it.
    Scene referenceScene(unsigned char side);
    /// Creates the side's next station at the location, named by its number and the side letter.
    void createReferenceStationScene(unsigned char side, Vertex<3, double> const& location);
    /// The first pair whose entry for the side is not present; the pair count when all are.
    [[nodiscard]] unsigned char nextStationReferenceIndex(unsigned char side) const;
    [[nodiscard]] bool hasSiblingStationReferenceIndex(unsigned char side, unsigned char index) const;
    [[nodiscard]] bool hasReferenceStation(UUID const& id) const;
    void removeReference(unsigned char side, unsigned char index);
    /// Has no effect.
    void removeReference(UUID const& id);
    [[nodiscard]] Buffer<Pair> const& referencePairs() const { return m_pairs; }
    [[nodiscard]] UUID pairSceneID(unsigned char side) const { return m_pair_scenes[side & 1]; }
    void clearPairStations();
    /// Also empties both views and dataset A (dataset B keeps its ids).
    void clearAll();

    // --- Parts ---------------------------------------------------------------------------------------
    [[nodiscard]] CameraView* view(unsigned char side) const { return m_views[side & 1]; }
    [[nodiscard]] DynamicPointer<Camera> const& camera(unsigned char side) const { return m_cameras[side & 1]; }
    [[nodiscard]] GeoReferenceTable* referenceTable() const { return m_reference_table; }
    [[nodiscard]] Matrix<double, 4, 4> const& mergeMatrix() const { return m_merge_matrix; }

    // --- Entry points after an import and from the selection panel ------------------------------------
    /// Turns an import's geo-reference behaviour into its interaction; empty ids do nothing.
    static void ProcessGeoReferenceImport(GeoReferenceProperties behaviour, QTModelManager* manager,
                                          Buffer<UUID> const& ids);
    /// Starts placing the last of the ids with the mouse; abandoning the placement deletes that model.
    static void UserPlaceImport(QTModelManager* manager, Buffer<UUID> const& ids, bool transform_after);
    /// Shows the shared dialog (posted) with the ids as dataset A and every other model as dataset B.
    static void UserGeoReference(QTModelManager* manager, Buffer<UUID> const& ids, PopupInfo popup);
    /// The shared dialog; null until UserGeoReference made it (or after it was destroyed).
    [[nodiscard]] static GeoReferenceDialog* SharedDialog();

  signals:
    void finishedSignal(bool accepted);

  public slots:
    void orientationModeChangedSlot();
    void objectDeletedSlot(KALTO::UUID const& id);

  protected:
    void deleteStations();
    void deleteStations(unsigned char side);

  private:
    void init();
    void buildView(unsigned char side);
    void rotationModeEdited();
    /// Ends a preview without moving anything back: the models keep the applied transform.
    void forgetPreview();
    void showPreviewState();
    /// The side's view drops what it shows and shows the ids.
    void showOnly(unsigned char side, Buffer<UUID> const& ids);
    /// The side's camera brings the side's dataset into view.
    void frameDataset(unsigned char side);
    [[nodiscard]] bool isPresent(UUID const& id) const;
    /// Adds the present stations of the pairs: side A's to view a_view, side B's to view b_view.
    void addStations(unsigned char a_view, unsigned char b_view);
    [[nodiscard]] static Matrix<double, 4, 4> Identity();

    QTModelManager* m_model_manager = nullptr;
    Buffer<Pair> m_pairs;
    std::array<UUID, 2> m_pair_scenes;
    std::array<CameraView*, 2> m_views{nullptr, nullptr};
    std::array<QWidget*, 2> m_unavailable{nullptr, nullptr};
    std::array<DynamicPointer<Camera>, 2> m_cameras;
    std::array<Buffer<UUID>, 2> m_datasets;
    std::array<std::unique_ptr<GeoReferenceContextMenuCallback>, 2> m_menu_callbacks;
    GeoReferenceTable* m_reference_table = nullptr;
    Matrix<double, 4, 4> m_merge_matrix;
    bool m_combined_preview = false;
    std::unique_ptr<Ui_GeoReferenceUI> m_ui;
};
} // namespace KALTO
