/*
 * Moves one dataset onto another with a transform fitted to point pairs marked in two views. The
 * menu callbacks create stations, m_pairs matches them by index, calculateMergeMatrix turns their
 * positions into one matrix, and applyMatrix multiplies it into the models. m_combined_preview
 * tells whether that matrix is in the scene now, so setupForCombinedPreview applies or inverts it
 * once per switch. Accept, Cancel and Clear settle the preview before deleteStations, because the
 * solve reads the stations. The static functions at the end start the work after an import,
 * through one shared dialog or by mouse placement.
 */
#include "KALTO/Commands/GeoReferenceDialog.h"

#include "Base/Math/MatrixFunctions.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "Base/Time/TimeSpan.h"
#include "KALTO/Commands/GeoReferenceContextMenuCallback.h"
#include "KALTO/Commands/GeoReferenceImportOptionsMenu.h"
#include "KALTO/Commands/GeoReferenceTable.h"
#include "KALTO/ImportExport/AutoModelFileDialog.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Tables/DesignObjectSearchWidget.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "KALTO/Windows/WindowContent.h"
#include "Outside/Design/Cameras/AutoZoomFocus.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Cameras/ViewportFormat.h"
#include "Outside/Design/Controllers/ModelEditController.h"
#include "Outside/Design/Input/MouseController.h"
#include "Outside/Design/Survey/StationModel.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ScenePanels/Cameras/CameraView.h"
#include "ScenePanels/Viewports/ViewportFactory.h"
#include "ui_GeoReferenceUI.h"

#include <QLabel>
#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>
#include <cmath>

namespace KALTO
{
namespace
{
String SideLetter(unsigned char side)
{
    return String::ConvertToCharString(side);
}

// Elements 12 to 14 hold the translation. The complete transform is used so that stations lying in
// two different pair scenes are compared in one common frame.
Vertex<3, double> WorldPosition(Model const& model)
{
    Matrix<double, 4, 4> const m = model.getCompleteTransform();
    return Vertex<3, double>(m[12], m[13], m[14]);
}

// The QPointer turns null by itself when the dialog is destroyed, so UserGeoReference can tell
// that it has to make a new one.
QPointer<GeoReferenceDialog>& SharedDialogPointer()
{
    static QPointer<GeoReferenceDialog> dialog;
    return dialog;
}

/// The least room of each side's view, in pixels: about square once its toolbar is below it.
constexpr int ViewWidth = 400;
constexpr int ViewHeight = 480;

// The offset combo's choices, in order, and the solver's translation switches they leave on.
constexpr char const* OffsetModes[] = {"No Offset", "Elevation Only", "Coordinates Only", "Full Offset"};
constexpr char const* ScaleModes[] = {"No Scaling", "Uniform Scaling", "Distortion Scaling"};
// The order is a contract: frameDataset and rotationModeEdited test for index 1, and
// calculateMergeMatrix tests for 1 and 2. Reordering the texts would change what is solved.
constexpr char const* RotationModes[] = {"No Rotation", "Heading Only", "Full Rotation"};

// The array length is deduced, so a choice added to a list appears without a change here. The
// labels keep the array's order, which makes the combo index equal to the array index.
template <std::size_t N> void SetupModeCombo(QCustomComboBox* combo, char const* title, char const* const (&options)[N])
{
    Buffer<TranslatedString> labels;
    for (char const* option : options)
        labels.add(_t(option));
    combo->setup(_t(title), labels);
}

// The value is never read; its initialiser runs at program start and registers
// ProcessGeoReferenceImport as the import dialog's geo-reference step.
[[maybe_unused]] bool const c_geo_reference_step_filled = []
{
    WindowContent::Fill(AutoModelFileDialog::GeoReferenceImport,
                        AutoModelFileDialog::GeoReferenceStep(&GeoReferenceDialog::ProcessGeoReferenceImport));
    return true;
}();
} // namespace

GeoReferenceDialog::GeoReferenceDialog(QWidget* parent) : QWidget(parent), m_ui(new Ui_GeoReferenceUI())
{
    init();
}

// The callbacks are unique_ptr members and would be released only after this body, so deleting the
// views here keeps them from outliving the callbacks they point to.
GeoReferenceDialog::~GeoReferenceDialog()
{
    // The views hold the menu callbacks: they go first.
    for (CameraView*& view : m_views)
    {
        delete view;
        view = nullptr;
    }
}

Matrix<double, 4, 4> GeoReferenceDialog::Identity()
{
    return Matrix<double, 4, 4>::Identity();
}

void GeoReferenceDialog::init()
{
    m_ui->setupUi(this);
    setWindowTitle(_t("Geo-Reference").translation().c_str());
    m_ui->accept_button->setup(_t("Accept"), "check",
                               [this](Button*)
                               {
                                   // Applies the matrix when the preview is off. With the preview
                                   // already on the call returns at once, so the models are not
                                   // moved a second time.
                                   setupForCombinedPreview(true);
                                   deleteStations();
                                   // Drops the flag and the matrix while the models stay moved.
                                   // Otherwise the next setupForCombinedPreview(false), for
                                   // example from a later Cancel, would take the accepted
                                   // alignment back.
                                   forgetPreview();
                                   emit finishedSignal(true);
                               });
    m_ui->cancel_button->setup(_t("Cancel"), "close_highlight",
                               [this](Button*)
                               {
                                   // The models move back first; after that the stations are no
                                   // longer needed.
                                   setupForCombinedPreview(false);
                                   deleteStations();
                                   emit finishedSignal(false);
                               });
    m_ui->clear_button->setup(_t("Clear"), "delete",
                              [this](Button*)
                              {
                                  // Clear emits no finishedSignal and keeps both datasets, so
                                  // marking can go on in the open dialog, starting again at number
                                  // 1.
                                  setupForCombinedPreview(false);
                                  deleteStations();
                              });
    m_ui->preview_combined->setup(_t("Preview"), "convert",
                                  [this](Button* button) { setupForCombinedPreview(button->isChecked()); });
    m_ui->preview_combined->setCheckable(true);
    // Esc does what Cancel does.
    auto* const escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The shortcut acts only while the dialog or one of its children has the focus, so Esc in
    // another window does not cancel the referencing.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, m_ui->cancel_button, [this]() { m_ui->cancel_button->click(); });

    m_reference_table = new GeoReferenceTable(nullptr);
    m_ui->table_layout->insertWidget(0, m_reference_table);
    // The table asks this filter about a model, so a station has to be in m_pairs before the
    // answer for it is true.
    m_reference_table->setAddedFilter([this](Model const& model) { return hasReferenceStation(model.uuid()); });

    SetupModeCombo(m_ui->offset_mode_combo, "Offset Mode", OffsetModes);
    SetupModeCombo(m_ui->scale_mode_combo, "Scale Mode", ScaleModes);
    SetupModeCombo(m_ui->rotation_mode_combo, "Rotation Mode", RotationModes);
    // The start values are "Full Offset", "No Scaling" and "Heading Only". They are set before the
    // signals are connected, so that no slot reacts to them.
    m_ui->offset_mode_combo->setCurrentIndex(3);
    m_ui->scale_mode_combo->setCurrentIndex(0);
    m_ui->rotation_mode_combo->setCurrentIndex(1);
    connect(m_ui->offset_mode_combo, &QCustomComboBox::edited, this, &GeoReferenceDialog::orientationModeChangedSlot);
    connect(m_ui->scale_mode_combo, &QCustomComboBox::edited, this, &GeoReferenceDialog::orientationModeChangedSlot);
    connect(m_ui->rotation_mode_combo, &QCustomComboBox::edited, this, &GeoReferenceDialog::rotationModeEdited);
}

void GeoReferenceDialog::setModelManager(QTModelManager* manager)
{
    if (manager == m_model_manager)
        return;
    // Runs while the old manager is still bound, because undoing the preview and deleting the
    // stations must happen in the scene that holds them. After the assignment below, the ids would
    // be looked up in the wrong scene.
    if (m_model_manager != nullptr)
        clearAll();
    m_model_manager = manager;
    m_reference_table->setModelManager(manager);
    // With null the dialog is only unbound. The old views, already emptied by clearAll, stay until
    // the next binding replaces them in buildView.
    if (manager == nullptr)
        return;
    {
        WLock const guard = manager->writeLock();
        buildView(0);
        buildView(1);
    }
    QWidget* const containers[] = {m_ui->camera_container_a, m_ui->camera_container_b};
    for (unsigned char side = 0; side < 2; ++side)
    {
        // Each side shows either its view or the label that buildView made in its place. Adding it
        // to the container's layout also gives it a parent.
        QWidget* const shown = m_views[side] != nullptr ? static_cast<QWidget*>(m_views[side]) : m_unavailable[side];
        if (shown == nullptr)
            continue;
        // A 3D view asks for most of the screen; two of them beside the list would make the window larger than
        // the screen. Each side takes the room the window gives it, at least enough to work in.
        shown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        containers[side]->setMinimumSize(ViewWidth, ViewHeight);
        containers[side]->layout()->addWidget(shown);
    }
}

// Replaces whatever the side showed before. The caller holds the write lock, since a camera is
// added to the scene. The old view is deleted at the start, before its callback is replaced near
// the end, because the view keeps a plain pointer to that callback.
void GeoReferenceDialog::buildView(unsigned char side)
{
    delete m_views[side];
    m_views[side] = nullptr;
    delete m_unavailable[side];
    m_unavailable[side] = nullptr;
    DynamicPointer<Camera> const camera = m_model_manager->createCamera(ViewportFormat());
    m_cameras[side] = camera;
    m_model_manager->addCamera(camera);
    m_views[side] = ViewportFactory::CreateView(camera, m_model_manager, false, nullptr);
    if (camera)
    {
        if (DynamicPointer<MouseController> const controller =
                m_model_manager->cameraManager().mouseController(camera->uuid()))
            controller->setInputMode(8);
        // No ids are given yet; frameDataset sets the focus again once the side has a dataset.
        camera->setAutoZoomFocus(AutoZoomFocus(SnapLocation::TOP, Buffer<UUID>()));
    }
    if (m_views[side] == nullptr)
    {
        // No view factory takes the camera: the side says so instead of staying blank.
        auto* const label = new QLabel(_t("3D view not available").translation().c_str());
        label->setAlignment(Qt::AlignCenter);
        label->setTextFormat(Qt::PlainText);
        m_unavailable[side] = label;
        return;
    }
    // The view gets only the raw pointer, so the callback has to stay in m_menu_callbacks for as
    // long as the view exists.
    m_menu_callbacks[side] = std::make_unique<GeoReferenceContextMenuCallback>(side, this);
    m_views[side]->addContextCustomMenu(UUID::CreateUUID("Geo-Ref"), m_menu_callbacks[side].get());
}

void GeoReferenceDialog::setDatasetA(Buffer<UUID> const& ids, bool rest_as_b)
{
    // A new dataset ends a preview of the old one in place: nothing is moved back or forth.
    forgetPreview();
    showOnly(0, ids);
    // Stored before frameDataset, which reads the ids from m_datasets and not from a parameter.
    m_datasets[0] = ids;
    frameDataset(0);
    if (rest_as_b && m_model_manager != nullptr)
    {
        m_datasets[1] = m_model_manager->getInverseOf(ids);
        showOnly(1, m_datasets[1]);
        frameDataset(1);
    }
}

void GeoReferenceDialog::setDatasetB(Buffer<UUID> const& ids, bool rest_as_a)
{
    forgetPreview();
    showOnly(1, ids);
    m_datasets[1] = ids;
    frameDataset(1);
    // Passing false stops the chain here: with true, setDatasetA would compute dataset B anew from
    // its own ids and replace the one just set.
    if (rest_as_a && m_model_manager != nullptr)
        setDatasetA(m_model_manager->getInverseOf(ids), false);
}

void GeoReferenceDialog::showOnly(unsigned char side, Buffer<UUID> const& ids)
{
    if (m_views[side] == nullptr)
        return;
    m_views[side]->clearModels();
    m_views[side]->addModels(ids);
}

void GeoReferenceDialog::frameDataset(unsigned char side)
{
    if (!m_cameras[side])
        return;
    // "Heading Only" looks from the top; the other choices keep the camera's direction.
    bool const heading_only = m_ui->rotation_mode_combo->currentIndex() == 1;
    m_cameras[side]->setAutoZoomFocus(
        AutoZoomFocus(heading_only ? SnapLocation::TOP : SnapLocation::NO_DIRECTION, m_datasets[side]));
}

// The matrix is reset even when no preview is on, so that mergeMatrix() reports the identity for a
// new dataset. Code that wants the models moved back has to call setupForCombinedPreview(false)
// instead, and before this.
void GeoReferenceDialog::forgetPreview()
{
    m_merge_matrix = Identity();
    if (!m_combined_preview)
        return;
    m_combined_preview = false;
    showPreviewState();
}

void GeoReferenceDialog::showPreviewState()
{
    // The posted call may run after the dialog is gone, hence the QPointer. It reads the flag only
    // when it runs, so after a quick off and on, as in orientationModeChangedSlot, both posted
    // calls set the final state.
    QPointer<GeoReferenceDialog> const self(this);
    QTTools::postToThread(
        [self]()
        {
            if (!self.isNull())
                self->m_ui->preview_combined->setChecked(self->m_combined_preview);
        },
        this);
}

// The manager is checked first, so a true result also tells callers that m_model_manager is not
// null. An empty pair entry holds the invalid id and counts as absent.
bool GeoReferenceDialog::isPresent(UUID const& id) const
{
    return m_model_manager != nullptr && id != UUID() && m_model_manager->hasModelID(id);
}

void GeoReferenceDialog::addStations(unsigned char a_view, unsigned char b_view)
{
    for (Pair const& pair : m_pairs)
    {
        if (isPresent(pair.first) && m_views[a_view] != nullptr)
            m_views[a_view]->addModels(Buffer<UUID>{pair.first});
        if (isPresent(pair.second) && m_views[b_view] != nullptr)
            m_views[b_view]->addModels(Buffer<UUID>{pair.second});
    }
}

// Equal states return at once, which keeps the matrix from being applied or inverted twice.
// Example: a shift of 10 in x takes a model from 5 to 15, and switching off applies the inverse,
// which gives 5 again. Switching on always solves anew, so changes to the stations made in between
// count.
void GeoReferenceDialog::setupForCombinedPreview(bool on)
{
    if (on == m_combined_preview)
        return;
    m_combined_preview = on;
    showPreviewState();
    if (on)
    {
        // Solved before anything moves: applyMatrix also shifts side A's stations, and a solve
        // after that would start from shifted points.
        m_merge_matrix = calculateMergeMatrix();
        applyMatrix(0, m_merge_matrix);
        if (m_views[1] != nullptr)
            m_views[1]->addModels(m_datasets[0]);
        if (m_views[0] != nullptr)
            m_views[0]->addModels(m_datasets[1]);
        // The views are crossed: A's stations join dataset A in view 1, and B's stations join
        // dataset B in view 0.
        addStations(1, 0);
        return;
    }
    applyMatrix(0, m_merge_matrix.invert());
    // showOnly empties the views, the side's own stations included, so addStations has to follow
    // to bring them back.
    for (unsigned char side = 0; side < 2; ++side)
        showOnly(side, m_datasets[side]);
    addStations(0, 1);
    if (m_cameras[0])
        m_cameras[0]->setAutoZoomFocus(AutoZoomFocus(m_datasets[0]));
}

// Collects the world positions of the complete pairs, from side A to side B, and solves for the
// best fit. A pair with only one station present is skipped on both lists, so equal indices still
// belong to the same pair. The identity is the answer whenever there is nothing to solve or the
// solver fails.
Matrix<double, 4, 4> GeoReferenceDialog::calculateMergeMatrix() const
{
    MatrixFunctions::TransformSolveOptions options;
    if (m_model_manager != nullptr)
    {
        RLock const guard = m_model_manager->readLock();
        for (Pair const& pair : m_pairs)
        {
            Model const a = m_model_manager->model(pair.first);
            Model const b = m_model_manager->model(pair.second);
            if (!a.isValid() || !b.isValid() || !isPresent(pair.first) || !isPresent(pair.second))
                continue;
            options.fromPoints.add(WorldPosition(a));
            options.toPoints.add(WorldPosition(b));
        }
    }
    if (options.fromPoints.isEmpty())
        return Identity();
    // The comparison is exact: one coordinate that differs in one pair is enough to run the
    // solver.
    bool coincide = true;
    for (std::uint32_t i = 0; i < options.fromPoints.size() && coincide; ++i)
        for (unsigned k = 0; k < 3; ++k)
            coincide = coincide && options.fromPoints[i][k] == options.toPoints[i][k];
    if (coincide)
        return Identity();
    int const offset = m_ui->offset_mode_combo->currentIndex();
    // Index 2, "Coordinates Only", frees x and y and holds the elevation; index 1 frees only z,
    // index 3 all three, and index 0 none.
    options.translateXY = offset == 2 || offset == 3;
    options.translateZ = offset == 1 || offset == 3;
    int const rotation = m_ui->rotation_mode_combo->currentIndex();
    // "Full Rotation" includes the heading, so index 2 turns on both switches while index 1 turns
    // on z alone.
    options.rotateZ = rotation == 1 || rotation == 2;
    options.rotateY = rotation == 2;
    // One uniform factor is all the solver offers; the scale choice does not select it.
    options.scale = false;
    Matrix<double, 4, 4> const solved = MatrixFunctions::SolveBestFitTransform(options);
    // A single NaN would spread into every transform it is multiplied with, and inverting the
    // matrix could not bring the models back.
    for (unsigned i = 0; i < 16; ++i)
        if (std::isnan(solved[i]))
            return Identity();
    return solved;
}

// The matrix is multiplied from the left, so it acts after the model's own transform. The side's
// stations move along with its dataset; otherwise they would no longer mark the same points, and
// the next solve would use wrong positions. Ids whose models were deleted meanwhile are skipped.
void GeoReferenceDialog::applyMatrix(unsigned char side, Matrix<double, 4, 4> const& m)
{
    if (m_model_manager == nullptr)
        return;
    WLock const guard = m_model_manager->writeLock();
    for (UUID const& id : m_datasets[side & 1])
    {
        Model const model = m_model_manager->model(id);
        if (model.isValid() && isPresent(id))
            model.updateTransform(m * model.getTransform(), nullptr);
    }
    for (Pair const& pair : m_pairs)
    {
        UUID const& id = (side & 1) == 0 ? pair.first : pair.second;
        Model const station = m_model_manager->model(id);
        if (station.isValid() && isPresent(id))
            station.updateTransform(m * station.getTransform(), nullptr);
    }
}

Scene GeoReferenceDialog::referenceScene(unsigned char side)
{
    side &= 1;
    if (m_model_manager == nullptr)
        return Scene();
    // An id left over from a deleted scene is not present, so a new scene is made and its id
    // replaces the old one.
    if (isPresent(m_pair_scenes[side]))
        return Scene(m_model_manager->model(m_pair_scenes[side]));
    TranslatedString name("geo_reference_scene_name", "Pair Scene [scene]");
    name.replace("[scene]", SideLetter(side));
    Scene scene(name);
    m_pair_scenes[side] = scene.uuid();
    WLock const guard = m_model_manager->writeLock();
    m_model_manager->addScene(scene, false);
    return scene;
}

void GeoReferenceDialog::createReferenceStationScene(unsigned char side, Vertex<3, double> const& location)
{
    side &= 1;
    if (m_model_manager == nullptr)
        return;
    // A station added to side A during a preview would never have received the matrix, yet
    // switching off would apply the inverse to it. Ending the preview first avoids that.
    setupForCombinedPreview(false);
    // Example: with 1A, 1B and 2A present, side B gets index 1 and the name 2B, while side A gets
    // index 2, equal to the pair count, so a new pair is added for 3A.
    unsigned char const n = nextStationReferenceIndex(side);
    if (n == m_pairs.size())
        m_pairs.add(Pair{UUID(), UUID()});
    UUID made;
    {
        WLock const guard = m_model_manager->writeLock();
        // referenceScene may take the same write lock again inside this one.
        Scene const scene = referenceScene(side);
        StationModel const station = StationModel::CreateDefault(scene);
        // A pair added above stays with two invalid ids, so its number is offered again next time.
        if (!station.isValid())
            return;
        station.setLocation(Vector<3, double>(location[0], location[1], location[2]));
        station.setProperty(DesignProperty::NAME, String(std::to_string(unsigned(n) + 1).c_str()) + SideLetter(side));
        station.update(nullptr);
        station.updateModifiedTime(Time::SystemTime());
        m_model_manager->addModel(station);
        made = station.uuid();
    }
    if (m_views[side] != nullptr)
        m_views[side]->addModels(Buffer<UUID>{made});
    (side == 0 ? m_pairs[n].first : m_pairs[n].second) = made;
    m_reference_table->addListItem(made);
}

// Gaps are filled first: if 1A was deleted and 2A remains, the answer for side A is 0, and the new
// station pairs with 1B again.
unsigned char GeoReferenceDialog::nextStationReferenceIndex(unsigned char side) const
{
    for (std::uint32_t i = 0; i < m_pairs.size(); ++i)
        if (!isPresent((side & 1) == 0 ? m_pairs[i].first : m_pairs[i].second))
            return static_cast<unsigned char>(i);
    return static_cast<unsigned char>(m_pairs.size());
}

bool GeoReferenceDialog::hasSiblingStationReferenceIndex(unsigned char side, unsigned char index) const
{
    if (index >= m_pairs.size())
        return false;
    return isPresent((side & 1) == 0 ? m_pairs[index].second : m_pairs[index].first);
}

// Compares ids only and does not ask whether the model still exists. The invalid id is refused
// because empty entries hold it and would match.
bool GeoReferenceDialog::hasReferenceStation(UUID const& id) const
{
    if (id == UUID())
        return false;
    for (Pair const& pair : m_pairs)
        if (pair.first == id || pair.second == id)
            return true;
    return false;
}

void GeoReferenceDialog::removeReference(unsigned char side, unsigned char index)
{
    if (index >= m_pairs.size())
        return;
    UUID& entry = (side & 1) == 0 ? m_pairs[index].first : m_pairs[index].second;
    if (isPresent(entry))
    {
        WLock const guard = m_model_manager->writeLock();
        m_model_manager->deleteObject(entry);
    }
    // Only the entry is emptied. Removing the pair would shift the later ones, and their indices
    // would no longer fit the numbers in the station names.
    entry = UUID();
}

void GeoReferenceDialog::removeReference(UUID const&) {}

// Deletes the pair scenes rather than station by station, then empties the table and the pairs, so
// numbering starts again at 1. The scene ids are reset as well, which makes referenceScene build
// new scenes for the next stations.
void GeoReferenceDialog::deleteStations()
{
    for (UUID& scene_id : m_pair_scenes)
    {
        if (isPresent(scene_id))
        {
            WLock const guard = m_model_manager->writeLock();
            m_model_manager->model(scene_id).deleteModel(true, true);
        }
        scene_id = UUID();
    }
    if (m_reference_table->searchWidget() != nullptr)
        m_reference_table->searchWidget()->setSearchIDs(Buffer<UUID>());
    if (m_reference_table->tableModel() != nullptr)
        m_reference_table->tableModel()->setList(Buffer<UUID>());
    m_pairs.clear();
}

// Empties one side only. The pairs stay, so the other side's stations keep their numbers and wait
// for new partners.
void GeoReferenceDialog::deleteStations(unsigned char side)
{
    for (Pair& pair : m_pairs)
    {
        UUID& entry = (side & 1) == 0 ? pair.first : pair.second;
        if (isPresent(entry))
        {
            WLock const guard = m_model_manager->writeLock();
            m_model_manager->deleteObject(entry);
        }
        entry = UUID();
    }
}

void GeoReferenceDialog::clearPairStations()
{
    setupForCombinedPreview(false);
    deleteStations();
}

void GeoReferenceDialog::clearAll()
{
    // The preview is undone while dataset A and the stations still have their ids; after the
    // clearing below, applyMatrix would find no models to move back.
    setupForCombinedPreview(false);
    deleteStations();
    for (CameraView* view : m_views)
        if (view != nullptr)
            view->clearModels();
    m_datasets[0].clear();
}

void GeoReferenceDialog::objectDeletedSlot(UUID const& id)
{
    // When a pair scene is deleted from outside, its stations are dropped too. The invalid id is
    // ruled out because m_pair_scenes holds it until a side's first station is made.
    for (unsigned char side = 0; side < 2; ++side)
        if (id != UUID() && id == m_pair_scenes[side])
            deleteStations(side);
}

void GeoReferenceDialog::orientationModeChangedSlot()
{
    if (!m_combined_preview)
        return;
    // Off and on again: the first call returns the models and stations to their own places, the
    // second solves from there with the new choices.
    setupForCombinedPreview(false);
    setupForCombinedPreview(true);
}

// "Heading Only" turns both cameras to the top and to an orthographic picture; the other choices
// switch the orthographic picture off and leave the direction alone. A running preview is then
// solved again.
void GeoReferenceDialog::rotationModeEdited()
{
    bool const heading_only = m_ui->rotation_mode_combo->currentIndex() == 1;
    TimeSpan const second(1.0);
    for (DynamicPointer<Camera> const& camera : m_cameras)
    {
        if (!camera)
            continue;
        if (heading_only)
            camera->setAutoZoomFocus(AutoZoomFocus(SnapLocation::TOP, Buffer<UUID>()));
        camera->addIsOrthographicAnimation(heading_only, second, false);
    }
    orientationModeChangedSlot();
}

// --- Entry points ----------------------------------------------------------------------------------------

GeoReferenceDialog* GeoReferenceDialog::SharedDialog()
{
    return SharedDialogPointer().data();
}

void GeoReferenceDialog::ProcessGeoReferenceImport(GeoReferenceProperties behaviour, QTModelManager* manager,
                                                   Buffer<UUID> const& ids)
{
    if (ids.isEmpty())
        return;
    switch (behaviour)
    {
    case GeoReferenceProperties::PLACE_WITH_CURSOR:
        UserPlaceImport(manager, ids, false);
        return;
    case GeoReferenceProperties::USER_GEO_REFERENCE_DIALOG:
        UserGeoReference(manager, ids, PopupInfo());
        return;
    case GeoReferenceProperties::PROMPT_USER:
    case GeoReferenceProperties::PROMPT_USER_NO_REFRENCE:
        // The menu is a widget, so it is made in the posted call. The ids are captured by value
        // because the caller's buffer may be gone by then. Both prompting behaviours share this
        // code and differ only in the flag handed to the menu.
        QTTools::postToThread(
            [manager, ids, offer = behaviour == GeoReferenceProperties::PROMPT_USER]()
            {
                auto* const menu = new GeoReferenceImportOptionsMenu(manager, ids, offer, nullptr);
                PopupInfo popup;
                popup.setFlag(PopupInfo::e_first);
                QPointer<GeoReferenceImportOptionsMenu> const guarded(menu);
                QObject::connect(menu, &GeoReferenceImportOptionsMenu::doneSignal, menu,
                                 [guarded, popup]()
                                 {
                                     if (!guarded.isNull())
                                         QTTools::HideDialog(guarded.data(), popup);
                                 });
                QTTools::ShowDialog(menu, popup, PopupInfo());
            });
        return;
    default:
        return;
    }
}

void GeoReferenceDialog::UserPlaceImport(QTModelManager* manager, Buffer<UUID> const& ids, bool transform_after)
{
    if (manager == nullptr || ids.isEmpty())
        return;
    DynamicPointer<ModelEditController> const editor = manager->editManager();
    if (!editor)
        return;
    editor->setMode(ModelEditController::PLACE);
    // Only the last id follows the mouse: of three ids it is ids[2]. The check for an empty list
    // above keeps this index in range.
    editor->setActiveModel(ids[ids.size() - 1]);
    ModelEditController* const controller = editor.get();
    editor->setFinishCallback(
        [manager, controller, transform_after](bool abandoned, UUID const& id)
        {
            // The callback belongs to this placement alone: a later edit that ends (an Escape in another tool)
            // must not act on the imported object any more.
            controller->setFinishCallback({});
            // An abandoned placement only ends the tool: the imported object stays where the file put it, since
            // nothing may leave the project without a command that Undo reverses.
            if (abandoned)
                return;
            // The object goes straight on to grip editing, and the properties window is not opened
            // in this case.
            if (transform_after)
            {
                controller->setMode(ModelEditController::GRIP_EDIT);
                return;
            }
            QTTools::postToThread(
                [manager, id]()
                {
                    ShowPropertiesSettings settings(id, PopupInfo());
                    settings.setupForStyle(DesignDialogStyle(0));
                    manager->ShowProperties(settings);
                },
                manager);
        });
}

void GeoReferenceDialog::UserGeoReference(QTModelManager* manager, Buffer<UUID> const& ids, PopupInfo popup)
{
    popup.setFlag(PopupInfo::e_second);
    QTTools::postToThread(
        [manager, ids, popup]()
        {
            QPointer<GeoReferenceDialog>& shared = SharedDialogPointer();
            if (shared.isNull())
            {
                // Made once without a parent and then reused: finishedSignal only hides it, so a
                // later call with the same manager finds the views already built.
                shared = new GeoReferenceDialog(nullptr);
                GeoReferenceDialog* const made = shared.data();
                QObject::connect(made, &GeoReferenceDialog::finishedSignal, made,
                                 [made](bool) { QTTools::HideDialog(made, PopupInfo()); });
            }
            // The manager comes before the dataset, since setDatasetA needs the views to show the
            // ids and the manager to find all other models for dataset B.
            shared->setModelManager(manager);
            shared->setDatasetA(ids, true);
            QTTools::ShowDialog(shared.data(), popup, PopupInfo());
        });
}
} // namespace KALTO
