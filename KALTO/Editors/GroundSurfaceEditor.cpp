/*
 * Builds and runs the pane through which a user sizes a ground surface and fills it with imagery,
 * elevations and linework. Extents typed in either coordinate system, picked on a map or taken
 * from a zip code are first written into the local bounds fields; updateBoundsFromDialog() then
 * reads those fields and rebuilds the surface from them. Changes to the surface pass through
 * editGround(), which holds the scene's write lock around the edit, while updateValues() goes the
 * other way and copies the surface's state into the widgets under the read lock. A registrar
 * object at the top puts the pane's factory into the shared pane table when the program loads.
 */
#include "KALTO/Editors/GroundSurfaceEditor.h"

#include "Base/Errors/Exception.h"
#include "Base/Logging/Log.h"
#include "Base/Settings/GenericOption.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/CoordinateBoundsSelector.h"
#include "KALTO/Properties/DesignObjectDialog.h"
#include "KALTO/Properties/DesignObjectPaneTable.h"
#include "KALTO/Properties/MaterialPropertySlider.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "KALTO/Windows/StatusBar.h"
#include "Outside/Design/Datasets/Dataset.h"
#include "Outside/Design/Models/GroundSurface.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Projections/CoordinateProjectionManager.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Inputs/BoundsWidget.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ui_GroundSurfaceEditorUI.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>

namespace KALTO
{
namespace
{
// Exists only for the side effect of its constructor, which fills the table's ground surface slot
// with a factory. The factory ignores the dialog it is given, because the pane receives the dialog
// later through setup().
struct GroundSurfacePaneRegistrar
{
    GroundSurfacePaneRegistrar()
    {
        DesignObjectPaneTable::Fill(DesignObjectPaneTable::Get().ground_surface_editor,
                                    DesignObjectPaneTable::EditorSlot(
                                        [](DesignObjectDialog&, DynamicPointer<QTDesignObject> const& target) -> Editor*
                                        { return new GroundSurfaceEditor(target, nullptr); }));
    }
};
// Nothing reads this object. Its initialisation runs the constructor above, so removing it as
// unused would leave the slot unfilled by this code.
GroundSurfacePaneRegistrar const ground_surface_pane_registrar;

// Marks a resolution that was never set. It is compared both with typed numbers and with the
// values the surface reports, so it has to stay equal to the marker GroundSurface uses.
constexpr std::uint32_t GroundUnsetResolution = 4294967295u;
constexpr std::uint32_t GroundDefaultResolution = 4096;
constexpr char const* GroundZipSource = "Zip Codes";

// The label is derived from the English wording itself, so rewording a text can also change the
// label under which its translation is found.
TranslatedString GroundText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

QString GroundQString(TranslatedString const& text)
{
    return QString::fromUtf8(text.translation().c_str());
}

/// The box with 0 as third coordinate.
Bounds<3, double> GroundFlatBox(Bounds<2, double> const& box, double scale)
{
    // Only X and Y are scaled. The scale converts units on the way, as from degrees to angle
    // units, and callers that already have the right unit pass 1.0.
    return Bounds<3, double>(Vertex<3, double>(box.minimum()[0] * scale, box.minimum()[1] * scale, 0.0),
                             Vertex<3, double>(box.maximum()[0] * scale, box.maximum()[1] * scale, 0.0));
}

/// The largest of width, depth and height; 0 for a box without extent.
double GroundLargestExtent(Bounds<3, double> const& box)
{
    // An invalid box has no meaningful corners to subtract, so it is answered before the loop. A
    // box of 300 by 120 by 15 gives 300.
    if (!box.isValid())
        return 0.0;
    double largest = 0.0;
    for (unsigned i = 0; i < 3; ++i)
        largest = std::max(largest, box.maximum()[i] - box.minimum()[i]);
    return largest;
}

/// The entered text read as an unsigned 32-bit number: digits only, without sign, space or anything else,
/// and not above the largest such number.
bool GroundReadUnsigned(String const& text, std::uint32_t& value)
{
    // Ten digits are enough for the largest 32-bit number, and the limit also keeps the 64-bit sum
    // below from overflowing. Leading zeros count towards the ten, so an eleven-character text is
    // refused whatever its value.
    if (text.isEmpty() || text.size() > 10)
        return false;
    std::uint64_t number = 0;
    for (unsigned i = 0; i < text.size(); ++i)
    {
        char const c = text[i];
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Ten digits can still exceed 32 bits: 4294967295 passes and 4294967296 is refused. The output
    // is written only after this test, so a refused text leaves the caller's value as it was.
    if (number > std::numeric_limits<std::uint32_t>::max())
        return false;
    value = static_cast<std::uint32_t>(number);
    return true;
}

// Read from the option at each call rather than kept, so a conversion uses the projection that is
// current at that moment.
UUID GroundProjection()
{
    return CoordinateOptions::current_projection.value.get();
}

void GroundShowError(char const* title, char const* message_id, char const* message)
{
    QTErrorDialog::CreateErrorDialog(Exception(GroundText(title), _td(message_id, message), false), nullptr);
}

void GroundOutOfProjection()
{
    GroundShowError("Out of Bounds Projection", "surface_out_of_bounds_warning",
                    "Surface is out of projection bounds. Consider choosing a different projection.");
}
} // namespace

// Sets up the widgets before the first updateValues() call at the end, which writes into them. The
// mode lists in particular must be filled by then, because updateValues() selects entries by
// index.
GroundSurfaceEditor::GroundSurfaceEditor(DynamicPointer<QTDesignObject> const& target, QWidget*)
    : Editor(target, nullptr), ui(new Ui_GroundSurfaceEditorUI), m_status(nullptr), m_log(std::make_unique<Log>())
{
    ui->setupUi(this);
    setWindowTitle(GroundQString(GroundText("Ground")));

    ui->local_coord_bounds->setDimensionCount(2);
    ui->wgs_84_bounds->setDimensionCount(2);
    // These fields work in the internal angle unit, not in plain degrees. Values are therefore
    // multiplied on the way in by showWGS84() and converted back in onWGS84BoundsEdited().
    ui->wgs_84_bounds->setUnit(UnitManager::DefaultManager().unit(UnitCategory::LATLON));
    ui->wgs_84_bounds->setDecimalCount(8);
    connect(ui->wgs_84_bounds, &BoundsWidget::editingFinished, this, [this]() { onWGS84BoundsEdited(); });
    connect(ui->local_coord_bounds, &BoundsWidget::editingFinished, this, [this]() { onLocalBoundsEdited(); });

    ui->image_texture_resolution->setup<unsigned int>(GroundText("Texture Resolution"));
    ui->image_texture_resolution->customValidator()->maximum = GroundSurface::MaxResolution;
    ui->linework_resolution->setup<unsigned int>(GroundText("Linework Resolution"));
    ui->linework_resolution->customValidator()->maximum = GroundSurface::MaxResolution;

    ui->transparency_slider->setTarget(target);

    ui->apply_material_button->setup(GroundText("Apply Material"), String(), [this](Button*) { applyMaterial(); });
    ui->apply_elevation_button->setup(GroundText("Apply Elevation"), String(), [this](Button*) { applyElevation(); });

    // Entries are added in the numeric order of AerialImageMode, so a list index equals the enum
    // value. The casts between index and mode elsewhere in the pane depend on this; sorting the
    // list or leaving out an entry would select the wrong imagery.
    Buffer<String> modes;
    for (std::uint32_t m = 0; m <= 4; ++m)
    {
        String name;
        StringStream<AerialImageMode>::toString(static_cast<AerialImageMode>(m), name);
        modes.add(name.formatAsTitleString());
    }
    Buffer<TranslatedString> labels;
    for (String const& mode : modes)
        labels.add(TranslatedString(mode));
    ui->image_map_mode->setup(GroundText("Image Mode"), modes, labels);
    ui->image_map_mode->setCurrentIndex(0);
    ui->linework_map_mode->setup(GroundText("Map Mode"), modes, labels);
    ui->linework_map_mode->setCurrentIndex(0);

    ui->apply_linework_button->setup(GroundText("Apply Linework"), String(), [this](Button*) { applyLinework(); });

    ui->elevation_resolution->setup<double>(GroundText("Elevation Resolution"));
    ui->elevation_resolution->setUnitType(UnitCategory::DISTANCE, 255);
    ui->elevation_resolution->setValue<double>(30.0);

    // Availability of the selector and of the zip dataset is checked once, here. One registered
    // later shows its button only in a pane created afterwards.
    ui->select_from_maps_button->setVisible(CoordinateBoundsSelector::CanCreateCoordinateSelector());
    ui->select_from_maps_button->setup(GroundText("Choose In Google Maps"), String(),
                                       [this](Button*) { chooseInMaps(); });
    ui->set_to_zip->setVisible(DatasetManager::DefaultManager().hasSource(GroundZipSource));
    ui->set_to_zip->setup(GroundText("Set From Zip"), String(), [this](Button*) { setFromZip(); });
    ui->set_to_zip->setButtonState(Button::ButtonState(1));

    if (InterfaceOrientationController* const controller = orientationController())
    {
        // The casts give the list a single element type, since the generated layouts can be of
        // different box layout classes.
        for (QBoxLayout* const layout :
             {static_cast<QBoxLayout*>(ui->bounds_layout), static_cast<QBoxLayout*>(ui->elevation_layout),
              static_cast<QBoxLayout*>(ui->texture_options_layout), static_cast<QBoxLayout*>(ui->linework_layout)})
            controller->run(layout, QBoxLayout::LeftToRight, QBoxLayout::TopToBottom);
    }

    m_status = new StatusBar();
    m_status->setParent(this);
    m_status->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_log->addStream(m_status, false);
    ui->main_layout->insertWidget(0, m_status);
    updateValues();
}

// The explicit deletes are about order. The log is a member, destroyed after this body but before
// the QWidget base deletes its children, so a status line left to its parent would outlive the log
// it is attached to.
GroundSurfaceEditor::~GroundSurfaceEditor()
{
    // The selector has no parent: it goes with the pane, so no answer of it can reach a pane that is gone.
    delete m_selector;
    // The status line leaves the log as it goes, so it must go while the log is still there.
    delete m_status;
    delete ui;
}

// Finds the object by the target's id again on each call instead of keeping a handle. The result
// is invalid when there is no target, no manager, or no object of that id that is a model, so
// callers test isValid() first. The read lock covers only the lookup and is released before
// returning; callers that read the surface's data take a lock of their own.
GroundSurface GroundSurfaceEditor::surface(void const* lock) const
{
    QTModelManager* const lookup = target() ? target()->manager() : nullptr;
    if (lookup == nullptr)
        return GroundSurface();
    Model model;
    {
        RLock const read = lookup->readLock();
        DesignObject const object = lookup->object(target()->uuid());
        if (object.isValid())
            model = Model(object);
    }
    if (!model.isValid())
        return GroundSurface();
    return GroundSurface(model, lock);
}

// Turns whatever was typed into a usable resolution. Empty or non-numeric text, and the marker
// number itself, give 4096; a number above the maximum is cut to GroundSurface::MaxResolution. An
// entry such as 1024 passes unchanged.
std::uint32_t GroundSurfaceEditor::resolutionOf(QCustomLineEdit const* edit) const
{
    std::uint32_t resolution = GroundUnsetResolution;
    if (!GroundReadUnsigned(edit->getValue(), resolution))
        resolution = GroundUnsetResolution;
    if (resolution == GroundUnsetResolution)
        return GroundDefaultResolution;
    return std::min(resolution, GroundSurface::MaxResolution);
}

// Starts from defaults, overwrites them if a surface is found, and then fills the widgets. With no
// valid surface the fields therefore show the defaults instead of values from an earlier one,
// except for the WGS-84 bounds.
void GroundSurfaceEditor::updateValues()
{
    QTModelManager* const lookup = target() ? target()->manager() : nullptr;
    GroundSurface const ground = surface(lookup != nullptr ? lookup->lockPtr() : nullptr);
    Bounds<3, double> local;
    Bounds<2, double> wgs84;
    std::uint32_t texture = GroundUnsetResolution;
    std::uint32_t linework = GroundUnsetResolution;
    bool surfaced = false;
    bool elevations = false;
    double spacing = std::numeric_limits<double>::quiet_NaN();
    AerialImageMode image_mode = AerialImageMode::SATELLITE;
    AerialImageMode linework_mode = AerialImageMode::SATELLITE;
    if (ground.isValid())
    {
        // A valid surface implies that surface() found a manager, so the pointer is not null here.
        // One lock spans all the reads so the values belong to the same state, and it ends before
        // the widgets are touched.
        RLock const lock = lookup->readLock();
        local = ground.globalBounds();
        wgs84 = ground.wgs84Bounds();
        texture = ground.surfaceMaterialResolution();
        linework = ground.lineworkResolution();
        surfaced = ground.hasSurfacedLinework();
        elevations = ground.appliedLineworkElevation();
        spacing = ground.gridSpacing();
        image_mode = ground.surfaceImageMode();
        linework_mode = ground.lineworkMode();
    }
    ui->local_coord_bounds->setBounds(local);
    // Without valid geographic bounds, the fields keep what they last showed.
    if (wgs84.isValid())
        showWGS84(wgs84);
    if (texture == GroundUnsetResolution)
        ui->image_texture_resolution->setValue<int>(4096);
    else
        ui->image_texture_resolution->setValue<unsigned int>(texture);
    if (linework == GroundUnsetResolution)
        ui->linework_resolution->setValue<int>(640);
    else
        ui->linework_resolution->setValue<unsigned int>(linework);
    ui->auto_surface->setChecked(surfaced);
    ui->pull_elevation->setChecked(elevations);
    // A surface without a grid spacing of its own gets a suggestion of a hundredth of its largest
    // extent: 3000 units wide suggests 30. An invalid extent gives 0.
    if (std::isnan(spacing))
        spacing = GroundLargestExtent(local) / 100.0;
    ui->elevation_resolution->setUnitValue(spacing);
    ui->image_map_mode->setCurrentIndex(static_cast<int>(image_mode));
    ui->linework_map_mode->setCurrentIndex(static_cast<int>(linework_mode));
}

void GroundSurfaceEditor::setup(DesignObjectDialog* dialog, ShowPropertiesSettings const& settings)
{
    Editor::setup(dialog, settings);
    // Kept as the anchor for the delayed selector. It is a QPointer, so it reads as null if the
    // dialog is destroyed before the timer fires.
    m_dialog = dialog;
    // Passing the pane as the timer's context makes Qt drop the call if the pane is destroyed
    // within the half second.
    if (settings.is_new_object && CoordinateBoundsSelector::CanCreateCoordinateSelector())
        QTimer::singleShot(500, this, [this]() { openSelectorForNewSurface(); });
}

// Takes degrees and shows angle units, 65536 to a full turn: 90 degrees becomes 16384.
void GroundSurfaceEditor::showWGS84(Bounds<2, double> const& degrees)
{
    ui->wgs_84_bounds->setBounds(GroundFlatBox(degrees, DegreesToAngleUnits));
}

// Reads the extent from the local fields, not from the surface, so callers must write those fields
// first. Only X and Y are used. Geometry, extent and material are redone within one editGround()
// call, so no other holder of the scene's lock sees the surface between the steps.
void GroundSurfaceEditor::updateBoundsFromDialog()
{
    editGround(
        [this](GroundSurface const& ground, QTModelManager& lookup)
        {
            Bounds<3, double> const box = ui->local_coord_bounds->getBounds();
            ground.createFlatGeometry();
            ground.setupSurface(Bounds<2, double>(Vertex<2, double>(box.minimum()[0], box.minimum()[1]),
                                                  Vertex<2, double>(box.maximum()[0], box.maximum()[1])),
                                0.0);
            setupGroundMaterial(ground, lookup);
        });
}

// The local fields are the source here: the geographic fields are recalculated from them before
// the surface is rebuilt.
void GroundSurfaceEditor::onLocalBoundsEdited()
{
    Bounds<2, double> const degrees = CoordinateProjectionManager::DefaultInstance().convertToWGS84(
        GroundProjection(), ui->local_coord_bounds->getBounds());
    showWGS84(degrees);
    updateBoundsFromDialog();
}

// The reverse direction: angle units go back to degrees, so 16384 becomes 90, and the projected
// result is written to the local fields, from which the rebuild takes its extent.
void GroundSurfaceEditor::onWGS84BoundsEdited()
{
    Bounds<3, double> box = ui->wgs_84_bounds->getBounds();
    for (unsigned i = 0; i < 3; ++i)
    {
        box.minimum()[i] *= AngleUnitsToDegrees;
        box.maximum()[i] *= AngleUnitsToDegrees;
    }
    Bounds<2, double> const local =
        CoordinateProjectionManager::DefaultInstance().convertFromWGS84(GroundProjection(), box);
    ui->local_coord_bounds->setBounds(GroundFlatBox(local, 1.0));
    updateBoundsFromDialog();
}

// The write lock is taken before the surface is looked up, so the object cannot change between
// lookup and edit. surface() takes the read lock inside it, which relies on the lock letting its
// writing thread read as well. The edit runs before this returns, so lambdas may capture the pane
// directly.
void GroundSurfaceEditor::editGround(std::function<void(GroundSurface const&, QTModelManager&)> const& edit)
{
    QTModelManager* const lookup = target() ? target()->manager() : nullptr;
    if (lookup == nullptr)
        return;
    WLock const lock = lookup->writeLock();
    GroundSurface const ground = surface(nullptr);
    if (ground.isValid())
        edit(ground, *lookup);
}

void GroundSurfaceEditor::setupGroundMaterial(GroundSurface const& ground, QTModelManager& lookup)
{
    // A combo box without a selection reports a negative index; it is raised to 0 so the cast
    // yields the first mode.
    ground.setupMaterial(static_cast<AerialImageMode>(std::max(0, ui->image_map_mode->currentIndex())),
                         resolutionOf(ui->image_texture_resolution), lookup.lockPtr(), m_log.get());
}

void GroundSurfaceEditor::applyMaterial()
{
    editGround([this](GroundSurface const& ground, QTModelManager& lookup) { setupGroundMaterial(ground, lookup); });
}

// Takes the spacing from its field, with 30 for an empty or unreadable one, and then applies the
// lower limit. On a surface 3000 units wide the limit is 3000 / 50 = 60, so an entry of 30 builds
// with 60 while 100 stays 100.
void GroundSurfaceEditor::applyElevation()
{
    editGround(
        [this](GroundSurface const& ground, QTModelManager& lookup)
        {
            double spacing = ui->elevation_resolution->getUnitValue(true);
            if (std::isnan(spacing))
                spacing = 30.0;
            // Finer grids than a fiftieth of the surface cost more than they show.
            spacing = std::max(spacing, GroundLargestExtent(ground.globalBounds()) / 50.0);
            ground.setupPositionCoordinates(spacing, lookup.lockPtr(), m_log.get());
        });
}

void GroundSurfaceEditor::applyLinework()
{
    editGround(
        [this](GroundSurface const& ground, QTModelManager& lookup)
        {
            ground.createLinework(static_cast<AerialImageMode>(std::max(0, ui->linework_map_mode->currentIndex())),
                                  resolutionOf(ui->linework_resolution), ui->pull_elevation->isChecked(),
                                  ui->auto_surface->isChecked(), lookup.lockPtr(), m_log.get());
        });
}

// Creates the selector once and connects it at the same time, so repeated openings do not stack up
// connections. Cancelling only hides it, and the same object is shown next time. The result can be
// null, when none can be made or creation fails, so callers must check.
CoordinateBoundsSelector* GroundSurfaceEditor::ensureSelector()
{
    if (m_selector == nullptr && CoordinateBoundsSelector::CanCreateCoordinateSelector())
    {
        m_selector = CoordinateBoundsSelector::CreateCoordinateSelector(nullptr);
        if (m_selector != nullptr)
        {
            connect(m_selector, &CoordinateBoundsSelector::canceledSignal, this,
                    [this]() { QTTools::HideDialog(m_selector, PopupInfo()); });
            connect(m_selector, &CoordinateBoundsSelector::finishedSignal, this, [this]() { onMapSelection(); });
        }
    }
    return m_selector;
}

// Opens the map at the surface's present extent. If that is invalid, no bounds are passed and the
// selector keeps whatever it had.
void GroundSurfaceEditor::chooseInMaps()
{
    CoordinateBoundsSelector* const selector = ensureSelector();
    if (selector == nullptr)
        return;
    Bounds<2, double> wgs84;
    if (GroundSurface const ground = surface(nullptr); ground.isValid())
    {
        RLock const lock = target()->manager()->readLock();
        wgs84 = ground.wgs84Bounds();
    }
    if (wgs84.isValid())
        selector->setCoordinateBounds(wgs84);
    QTTools::ShowDialog(selector, PopupInfo(ui->select_from_maps_button), PopupInfo());
}

void GroundSurfaceEditor::openSelectorForNewSurface()
{
    CoordinateBoundsSelector* const selector = ensureSelector();
    if (selector == nullptr)
        return;
    Bounds<2, double> box;
    if (GroundSurface const ground = surface(nullptr); ground.isValid())
    {
        RLock const lock = target()->manager()->readLock();
        box = ground.wgs84Bounds();
    }
    // A new surface may have no extent yet. The map then starts at the area covered by the current
    // projection, which is looked up only after checking that the projection is known.
    if (!box.isValid())
    {
        box = Bounds<2, double>();
        CoordinateProjectionManager const& projections = CoordinateProjectionManager::DefaultInstance();
        if (projections.hasProjection(GroundProjection()))
            box = projections.get(GroundProjection()).wgs84Area();
    }
    if (box.isValid())
        selector->setCoordinateBounds(box);
    QTTools::ShowDialog(selector, PopupInfo(m_dialog.data()), PopupInfo());
}

// Takes over the extent chosen on the map. An invalid or too large choice is reported and returns
// early, leaving the fields, the surface and the open selector as they were, so the user can
// choose again.
void GroundSurfaceEditor::onMapSelection()
{
    CoordinateBoundsSelector* const selector = m_selector;
    if (selector == nullptr)
        return;
    Bounds<2, double> const chosen = selector->coordinateBounds();
    if (!chosen.isValid())
    {
        GroundOutOfProjection();
        return;
    }
    CoordinateProjectionManager const& projections = CoordinateProjectionManager::DefaultInstance();
    Bounds<2, double> const local = projections.convertFromWGS84(GroundProjection(), chosen);
    // Measured after conversion to local coordinates, so the limit is in local units and not in
    // degrees. A side of exactly 5000 is still accepted.
    if (local.maximum()[0] - local.minimum()[0] > MaxSelectionExtent ||
        local.maximum()[1] - local.minimum()[1] > MaxSelectionExtent)
    {
        GroundShowError("Large Bounds Selection", "surface_exceeds_of_bounds_warning",
                        "Surface is too large. Consider zooming in to a smaller region of interest.");
        return;
    }
    // Must come before updateBoundsFromDialog() below, which builds from these fields.
    ui->local_coord_bounds->setBounds(GroundFlatBox(local, 1.0));

    Bounds<2, double> const area = projections.get(GroundProjection()).wgs84Area();
    bool const inside = chosen.minimum()[0] >= area.minimum()[0] && chosen.minimum()[0] <= area.maximum()[0] &&
                        chosen.minimum()[1] >= area.minimum()[1] && chosen.minimum()[1] <= area.maximum()[1];
    // The flag remembers that the warning was given, and a selection that passes the test clears
    // it, so a later failing one warns again. A projection without a valid area sets no limit. The
    // warning does not stop the selection: the surface is still built.
    if (!area.isValid() || inside)
        m_projection_warning = false;
    else if (!m_projection_warning)
    {
        m_projection_warning = true;
        GroundOutOfProjection();
    }

    Bounds<2, double> const again = selector->coordinateBounds();
    if (again.isValid())
        showWGS84(again);
    updateBoundsFromDialog();
    QTTools::HideDialog(selector, PopupInfo());
}

// Asks for a zip code and uses the bounds stored for it as the local extent. The answer arrives in
// a callback, which therefore holds the pane through a QPointer. An unreadable code, a missing
// dataset, an unknown entry or invalid bounds all leave the pane unchanged.
void GroundSurfaceEditor::setFromZip()
{
    GenericOption option;
    option.name = "Set Bounds To Zip";
    option.title = GroundText("Set Bounds To Zip");
    option.description = _td("set_bounds_to_zip_message", "Enter Zip Code for Bounds");
    option.type = GenericOption::TypeOf<std::uint32_t>();
    QPointer<GroundSurfaceEditor> const self(this);
    QTTools::ShowMessageBox(
        option,
        [self](String typed)
        {
            // The pane may be gone by the time the user answers.
            if (self.isNull())
                return true;
            // A zip code is a key of the dataset, never more than a number.
            std::uint32_t number = 0;
            // The number serves only to check that the text is all digits. The lookup below uses
            // the text as typed, because 00501 read as a number would become 501 and lose the
            // zeros that belong to the key.
            if (!GroundReadUnsigned(typed, number))
                return true;
            DynamicPointer<Dataset> const zips = DatasetManager::DefaultManager().source(GroundZipSource);
            if (!zips)
                return true;
            Dataset::Entry const* const entry = zips->entry(typed);
            if (entry == nullptr || !entry->bounds.isValid())
                return true;
            self->ui->local_coord_bounds->setBounds(entry->bounds);
            self->updateBoundsFromDialog();
            return true;
        },
        PopupInfo(ui->set_to_zip));
}
} // namespace KALTO
