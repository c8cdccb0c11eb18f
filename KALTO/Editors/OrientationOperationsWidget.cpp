/*
 * Edits one rotation component of a design object: 0 is roll, 1 is pitch and 2 is heading. User
 * input runs from the widgets to the model: a slot stores the inputs and the azimuth type through
 * OrientationOperations, recomputes under the write lock, and passes the resulting transform to
 * updateOrientation, which shows the angle and announces the change. updateValues runs the other
 * way and fills the widgets from the target model. Without a valid model the slots work on a
 * temporary scene, so the computed angle can still be shown or sent out by signal. The lookup,
 * which comes from the target or from m_lookup, supplies the locks and the reference models.
 */
#include "KALTO/Editors/OrientationOperationsWidget.h"

#include "Base/Colors/RGBColor.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectPaneTable.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Settings/DesignSettings.h"
#include "Outside/Design/Survey/Calibration.h"
#include "Outside/Design/Survey/LocationOperations.h"
#include "Outside/Design/Survey/StationModel.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ui_OrientationOperationsUI.h"

#include <QEvent>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace KALTO
{
namespace
{
// NaN stands for a value that is not set: it empties a reference point, and a magnetic angle of
// NaN removes the magnetic page.
constexpr double OrientationNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int PaletteChangeEvent = 39;
static_assert(QEvent::PaletteChange == PaletteChangeEvent, "the palette change event keeps its number");

Vector<3, double> NaNPoint()
{
    return Vector<3, double>(OrientationNaN, OrientationNaN, OrientationNaN);
}

// Elements 12 to 14 hold the translation, the fourth column when the sixteen values are stored
// column by column.
Vector<3, double> TranslationOf(Matrix<double, 4, 4> const& m)
{
    return Vector<3, double>(m[12], m[13], m[14]);
}

/// The combos' entry for a new model counts as no reference.
UUID ReferenceOf(ModelChooserCombo const* combo)
{
    UUID const id = combo->getValue<UUID>();
    return id == ModelChooserCombo::NewModelID() ? UUID() : id;
}

QString Text(TranslatedString const& text)
{
    return QString::fromUtf8(text.translation().c_str());
}

// Calibrations and alignments get the heading editor as their first pane.
struct OrientationOperationsPaneRegistrar
{
    OrientationOperationsPaneRegistrar()
    {
        // The slot makes an editor for component 2, the heading. It has no parent yet, so the
        // caller has to place it or delete it.
        DesignObjectPaneTable::Fill(DesignObjectPaneTable::Get().orientation_operations_editor,
                                    DesignObjectPaneTable::EditorSlot(
                                        [](DesignObjectDialog&, DynamicPointer<QTDesignObject> const& target) -> Editor*
                                        { return new OrientationOperationsWidget(2, target, nullptr); }));
    }
};
// The object exists for its constructor, which fills the table during static initialization
// without a call from elsewhere.
OrientationOperationsPaneRegistrar const orientation_operations_pane_registrar;
} // namespace

OrientationOperationsWidget::GNSSCallback* OrientationOperationsWidget::s_gnss_reading_callback = nullptr;
std::function<void(Button*)> OrientationOperationsWidget::s_magnetic_callback;

OrientationOperationsWidget::OrientationOperationsWidget(unsigned char component,
                                                         DynamicPointer<QTDesignObject> const& target, QWidget* parent)
    : Editor(target, parent), ui(new Ui_OrientationOperationsUI), m_component(component)
{
    init();
}

// This form has no target. The given lookup then supplies the reference models and locks, and it
// may be null.
OrientationOperationsWidget::OrientationOperationsWidget(unsigned char component, DesignObjectLookup* lookup,
                                                         QWidget* parent)
    : Editor(parent), ui(new Ui_OrientationOperationsUI), m_component(component), m_lookup(lookup)
{
    init();
}

// Frees the struct of pointers made by the constructors; the widgets themselves go with their Qt
// parents. That is why updateValues gives a removed magnetic page this editor as its parent.
OrientationOperationsWidget::~OrientationOperationsWidget()
{
    delete ui;
}

void OrientationOperationsWidget::SetGNSSCallback(GNSSCallback* callback)
{
    s_gnss_reading_callback = callback;
}

// Button visibility is settled in init, so editors that already exist keep their button shown or
// hidden as it was, while a click uses the callback set at that time.
void OrientationOperationsWidget::SetGridMagnetCallback(std::function<void(Button*)> const& callback)
{
    s_magnetic_callback = callback;
}

// Both constructors end here. setupUi has to run first, as it creates the widgets that the rest
// configures, and updateValues comes last because it fills them and may take the magnetic page out
// again.
void OrientationOperationsWidget::init()
{
    ui->setupUi(this);
    // Both pages are added at first, whatever the target; updateValues drops the magnetic one if
    // there is no magnetic angle to show.
    ui->calculated_type_tab->addTab(ui->calculated_tab, _t("Calculated"));
    ui->calculated_type_tab->addTab(ui->magnetic_tab, _t("Magnetic"));
    ui->calculated_type_tab->setCurrentIndex(0);
    InterfaceOrientationController::Default().run(ui->main_layout, QBoxLayout::LeftToRight,
                                                  QBoxLayout::TopToBottom);

    ui->magnetic_angle_value->setLabelTheme(QCustomLabel::LabelTheme(2));
    ui->magnetic_angle_value->setFontMultiplier(1.2f);
    ui->grid_magnet_offset->setFont(QTTools::MultiplyFontSize(ui->grid_magnet_offset->font(), 1.2));
    ui->grid_magnet_offset->setConstantUnit(UnitManager::DefaultManager().orientationOffsetUnit(), 2);
    ui->grid_magnet_offset->setup<Angle<double>>(CoordinateOptions::magnetic_declination.name(),
                                                 CoordinateOptions::magnetic_declination.value);

    ui->heading_line_edit->setUnitType(UnitCategory::ORIENTATION, m_component);
    ui->heading_line_edit->setup<double>(_t("Heading"));
    ui->heading_line_edit->setToolTip(
        _td("rotation_edit_tooltip", "Rotate the model(s) by entering an angle or scrolling with mouse wheel."));

    ui->front_location_group->setTitle(Text(DesignSettings::defaultSettings().front_location_title.get()));
    ui->back_location_group->setTitle(Text(DesignSettings::defaultSettings().back_location_title.get()));

    for (DesignPointWidget* point : {ui->front_point, ui->back_point})
    {
        point->setNumberOfDimensions(2);
        point->setUnitToApplicationSpatialUnit();
    }

    connect(ui->calculated_type_tab, &QCustomTabWidget::userChangedCurrentTabSignal, this,
            &OrientationOperationsWidget::updateOrientationCalcOptionsSlot);
    // A point typed by hand replaces the reference model on its side. The combo is emptied before
    // the recomputation, because onCalculatedUpdatedSlot prefers a valid reference model and would
    // overwrite the typed point with that model's location. The front point below works the same
    // way.
    connect(ui->back_point, &PointWidget::editingFinished, this,
            [this]()
            {
                ui->back_reference_combo->setCurrentSelection(UUID());
                onCalculatedUpdatedSlot();
            });
    connect(ui->front_point, &PointWidget::editingFinished, this,
            [this]()
            {
                ui->front_reference_combo->setCurrentSelection(UUID());
                onCalculatedUpdatedSlot();
            });

    // The calculated and the magnetic page are offered for the heading alone, not for roll or
    // pitch.
    ui->calculated_type_tab->setVisible(m_component == 2);
    // The combos are set up before their edited signals are connected, so the setup cannot start a
    // recomputation.
    updateReletiveCombos();

    connect(ui->front_reference_combo, &QCustomComboBox::edited, this,
            &OrientationOperationsWidget::onCalculatedUpdatedSlot);
    connect(ui->back_reference_combo, &QCustomComboBox::edited, this,
            &OrientationOperationsWidget::onCalculatedUpdatedSlot);
    connect(ui->heading_line_edit, &QCustomLineEdit::editingFinishedSignal, this,
            &OrientationOperationsWidget::onSpecifiedAngleUpdatedSlot);
    connect(ui->mirror_heading_combo, &QCustomComboBox::edited, this,
            &OrientationOperationsWidget::onCopyFromExistingSlot);

    ui->back_point->requestGNSSSupport(UUID::CreateUUID("orientation_back_gnss"));
    ui->front_point->requestGNSSSupport(UUID::CreateUUID("orientation_front_gnss"));

    // The listener captures this editor and is its child, so it does not outlive it. The
    // declination is drawn on the dial just for a magnetic reference, hence the test.
    CoordinateOptions::magnetic_declination.value.addListener(new QTResourceListener(
        [this]()
        {
            if (m_magnetic_reference)
                updateDialImages();
        },
        this));
    CoordinateOptions::allow_gnss_readings.value.addListener(
        new QTResourceListener([this]() { updateGNSSWidget(); }, this));

    ui->direction_dial->tieToLineEdit(ui->heading_line_edit, false);

    ui->calculate_grid_magnetic_offset->setup(_t("Calculate"), String(),
                                              [](Button* button)
                                              {
                                                  // Tested at the click as well, since the callback
                                                  // can be replaced by an empty one after the button
                                                  // was shown.
                                                  if (s_magnetic_callback)
                                                      s_magnetic_callback(button);
                                              });
    ui->calculate_grid_magnetic_offset->setVisible(static_cast<bool>(s_magnetic_callback));
    ui->calculate_grid_magnetic_offset->setButtonState(Button::ButtonState(1));

    updateDialImages();
    ui->calculated_type_tab->setupAsBoxWidget(true);
    orientationController()->run(ui->main_layout, QBoxLayout::LeftToRight, QBoxLayout::TopToBottom);
    updateValues();
}

// The reading widget is made at most once and then kept in m_gnss_widget. If the callback returns
// null, the member stays null and a later call tries again.
void OrientationOperationsWidget::updateGNSSWidget()
{
    if (s_gnss_reading_callback != nullptr && CoordinateOptions::allow_gnss_readings.value.get() &&
        m_gnss_widget == nullptr)
    {
        m_gnss_widget = s_gnss_reading_callback->createReadingWidget(UUID::CreateUUID("orientation_gnss"),
                                                                     ui->heading_line_edit, m_component);
        if (m_gnss_widget != nullptr)
            ui->heading_label_layout->insertWidget(2, m_gnss_widget);
    }
    if (m_gnss_widget != nullptr)
        m_gnss_widget->show();
}

// The red used for a magnetic reference depends on whether the theme's text is light or dark, so a
// palette change applies the current mode again with unchanged arguments. setIsMagneticReference
// sets palettes on child widgets and not on this editor, so it does not bring the event back here.
bool OrientationOperationsWidget::event(QEvent* event)
{
    bool const handled = QWidget::event(event);
    if (event->type() == QEvent::Type(PaletteChangeEvent))
        setIsMagneticReference(m_magnetic_reference, m_lookup);
    return handled;
}

QSize OrientationOperationsWidget::sizeHint() const
{
    return QWidget::sizeHint();
}

bool OrientationOperationsWidget::fullscreenTouch() const
{
    return true;
}

// The target's manager wins over m_lookup, even after setIsMagneticReference has stored another
// lookup. The result can be null, and the slots that also work without a target check for that.
DesignObjectLookup* OrientationOperationsWidget::lookup() const
{
    if (!target().isNull())
        return target()->manager();
    return m_lookup;
}

// Gives an invalid model without a target or a lookup, so callers test isValid. The read lock ends
// with this call; whoever reads the model's data afterwards takes the lock again.
Model OrientationOperationsWidget::targetModel() const
{
    DesignObjectLookup* const objects = lookup();
    if (target().isNull() || objects == nullptr)
        return Model();
    RLock const lock = objects->readLock();
    return objects->model(target()->id(), false);
}

// Takes the read lock itself. Code that already holds the write lock calls getCompleteTransform
// directly, as updateOrientationFromDialogSlot does. Without a lookup there is no lock to take,
// which is the case of the temporary scene.
Matrix<double, 4, 4> OrientationOperationsWidget::completeTransformOf(Model const& model) const
{
    DesignObjectLookup* const objects = lookup();
    if (objects == nullptr)
        return model.getCompleteTransform();
    RLock const lock = objects->readLock();
    return model.getCompleteTransform();
}

// Without a valid model each call creates a new temporary scene. A slot therefore has to set its
// inputs, recompute and read the result through one and the same object; a second call would start
// from an empty one.
OrientationOperations OrientationOperationsWidget::operations() const
{
    Model const model = targetModel();
    if (model.isValid())
        return OrientationOperations(m_component, model);
    return OrientationOperations(m_component, Scene(TranslatedString("Temp Orientation"), nullptr));
}

// The slots call this with no lock held, after the inputs and the azimuth type are stored, since
// those are what the recomputation works from.
void OrientationOperationsWidget::recomputeAzimuth(OrientationOperations const& operations) const
{
    // The recomputation rewrites the model's transform: it runs under the scene's write lock.
    DesignObjectLookup* const objects = lookup();
    if (objects == nullptr)
    {
        operations.updateAzimuth(nullptr);
        return;
    }
    WLock const lock = objects->writeLock();
    operations.updateAzimuth(objects);
}

void OrientationOperationsWidget::updateValues()
{
    QCustomTabWidget* const tabs = ui->calculated_type_tab;
    // The index is -1 while the page is taken out. It is read once, so the page may be added or
    // removed at most once in a call; the branches below keep to that.
    int const magnetic_index = tabs->indexOf(ui->magnetic_tab);
    // A removed page leaves the tab widget's care: the editor keeps it, hidden, for its return.
    auto const remove_magnetic = [this, tabs, magnetic_index]()
    {
        tabs->removeTab(magnetic_index);
        ui->magnetic_tab->setParent(this);
        ui->magnetic_tab->hide();
    };
    // A magnetic angle is read from a model, so without a target that page goes and the other
    // fields stay as they are.
    if (target().isNull())
    {
        if (magnetic_index >= 0)
            remove_magnetic();
        return;
    }
    Model const model = targetModel();
    OrientationOperations const ops(m_component, model);
    double magnetic = OrientationNaN, specified = OrientationNaN;
    std::uint32_t type = 0;
    UUID reference_a, reference_b;
    Vector<3, double> location_a, location_b;
    {
        // Angles, type and references are read under one lock, so that the values shown belong to
        // the same state of the model.
        DesignObjectLookup* const objects = lookup();
        RLock const lock = objects->readLock();
        magnetic = ops.magneticAngle();
        type = ops.aziType();
        specified = ops.specifiedAngle();
        reference_a = ops.aziReferenceA();
        reference_b = ops.aziReferenceB();
        Model const a = objects->model(reference_a, false);
        Model const b = objects->model(reference_b, false);
        // A valid reference model decides the point shown, and the stored location counts just
        // without one. With reference A at (10, 20, 5) the front point shows 10 and 20 even if
        // another location is stored.
        location_a = a.isValid() ? TranslationOf(a.getCompleteTransform()) : ops.aziLocationA();
        location_b = b.isValid() ? TranslationOf(b.getCompleteTransform()) : ops.aziLocationB();
    }
    if (!std::isnan(magnetic) && magnetic_index < 0)
        tabs->addTab(ui->magnetic_tab, _t("Magnetic"));
    else if (std::isnan(magnetic) && magnetic_index >= 0)
        remove_magnetic();

    bool const calibration = model.isValid() && model.isOfType(Calibration::TypeName());
    // A calibration of type 0 is shown as type 1, the type that onSpecifiedAngleUpdatedSlot stores
    // for a typed angle. The change is to the local copy; the model keeps its 0.
    if (calibration && type == 0)
    {
        type = 1;
        tabs->setCurrentIndex(0);
    }
    else if (type == 0 || type == 1 || type == 3 || type == 4 || type == 5)
        tabs->setCurrentIndex(0);
    else if (type == 2)
        tabs->setCurrentWidget(ui->magnetic_tab);

    ConstPointer<Unit> const unit = UnitManager::DefaultManager().unit(UnitCategory::ORIENTATION);
    if (unit.get() != nullptr)
        ui->magnetic_angle_value->setText(
            QString::fromUtf8(unit->convertToString(magnetic, false, 5, 5, 5, true, m_component).c_str()));
    // For components 0 to 2 this value is replaced at the end by updateComputedPosition, which
    // shows the angle of the model's complete transform.
    ui->heading_line_edit->setUnitValue(specified);
    ui->front_point->setPoint(location_a);
    ui->back_point->setPoint(location_b);
    updateTitles(OrientationOperations::AzimuthType(type));
    ui->back_location_group->setTitle(isPrismModel()
                                          ? Text(_t("Orientation Prism"))
                                          : Text(DesignSettings::defaultSettings().back_location_title.get()));
    // Copying a heading from another calibration makes sense for a calibration that is edited
    // directly, not while the editor serves as a magnetic or geo reference.
    ui->copy_heading_widget->setVisible(!m_magnetic_reference && !m_geo_reference && calibration);
    // The heading dial of a calibration carries the model's own icon. The flag stays set for later
    // calls of updateDialImages.
    if (calibration && m_component == 2)
    {
        m_dial_model_icon = true;
        updateDialImages();
    }
    updateComputedPosition();
}

// Shows what the model's complete transform really gives, as opposed to the stored inputs, and
// then matches the combos to the stored references.
void OrientationOperationsWidget::updateComputedPosition()
{
    if (target().isNull())
        return;
    OrientationOperations const ops(m_component, targetModel());
    Vector<3, double> scale, translation;
    Vector<3, Angle<double>> angles;
    completeTransformOf(ops.model()).decompose(scale, angles, translation);
    // The model's own position serves as the default of both points.
    ui->front_point->setDefaultPoint(translation);
    ui->back_point->setDefaultPoint(translation);
    // There are three angles, so a component of 3 or more has none to show.
    if (m_component < 3)
        ui->heading_line_edit->setUnitValue(angles[m_component].value());
    UUID reference_a, reference_b;
    std::uint32_t type = 0;
    {
        // The transform above was read through completeTransformOf, which has released its own
        // lock by now; the references need a new one.
        RLock const lock = lookup()->readLock();
        reference_a = ops.aziReferenceA();
        reference_b = ops.aziReferenceB();
        type = ops.aziType();
    }
    ui->front_reference_combo->setCurrentSelection(reference_a);
    // For types 4 and 5 reference A is the model the heading is copied from, not a front point.
    // With A = X, type 4 selects X in the mirror combo and empties the other two; type 3 with A =
    // X and B = Y selects X in front, Y at the back and nothing to mirror.
    if (type == 4 || type == 5)
    {
        ui->mirror_heading_combo->setCurrentSelection(reference_a);
        ui->front_reference_combo->setCurrentSelection(UUID());
        ui->back_reference_combo->setCurrentSelection(UUID());
    }
    else
    {
        ui->mirror_heading_combo->setCurrentSelection(UUID());
        ui->front_reference_combo->setCurrentSelection(reference_a);
        ui->back_reference_combo->setCurrentSelection(reference_b);
    }
}

// The texts go by the component. For the heading the two differ: the window says Heading, the
// label Grid Heading. Any component above 2 keeps the texts it has.
void OrientationOperationsWidget::updateTitles(OrientationOperations::AzimuthType)
{
    switch (m_component)
    {
    case 0:
        setWindowTitle(Text(_t("Roll")));
        ui->heading_offset_label->setText(_t("Roll"));
        break;
    case 1:
        setWindowTitle(Text(_t("Pitch")));
        ui->heading_offset_label->setText(_t("Pitch"));
        break;
    case 2:
        setWindowTitle(Text(_t("Heading")));
        ui->heading_offset_label->setText(_t("Grid Heading"));
        break;
    default:
        break;
    }
}

bool OrientationOperationsWidget::isPrismModel() const
{
    Model const model = targetModel();
    if (!model.isValid() || !model.isOfType(StationModel::TypeName()))
        return false;
    // A valid model implies a target and a lookup, so lookup() is not null here. The prism count
    // is read under the lock because targetModel has already released its own.
    RLock const lock = lookup()->readLock();
    return LocationOperations(model).prismCount() != 0;
}

// Runs again whenever setIsMagneticReference may have changed the lookup, so it has to work
// repeatedly and in both directions, showing the combos as well as hiding them.
void OrientationOperationsWidget::updateReletiveCombos()
{
    DesignObjectLookup* candidate = lookup();
    Model const model = targetModel();
    if (!target().isNull())
    {
        Buffer<UUID> excluded;
        // Keeps the model from being offered as the source of its own heading.
        excluded.add(target()->id());
        ui->mirror_heading_combo->setExclusionList(excluded);
    }
    // The combos need a QTModelManager, not just any lookup. The cast gives null for another kind
    // of lookup and for a null one, and then the reference inputs are hidden.
    auto* const manager = dynamic_cast<QTModelManager*>(candidate);
    if (manager != nullptr)
    {
        for (ModelChooserCombo* combo : {ui->front_reference_combo, ui->back_reference_combo})
        {
            combo->setManager(manager);
            combo->setIncludeParentName(true, "drill_pattern_row");
            combo->setModelType(StationModel::TypeName());
            combo->show();
        }
        ui->mirror_heading_combo->setManager(manager);
        ui->mirror_heading_combo->setModelType(Calibration::TypeName());
        ui->copy_heading_widget->setVisible(!target().isNull() && model.isValid() &&
                                            model.isOfType(Calibration::TypeName()));
    }
    else
    {
        ui->front_reference_combo->hide();
        ui->back_reference_combo->hide();
        ui->copy_heading_widget->hide();
    }
}

// Empties the widgets alone. The references stored in the model are changed by the slots that call
// this.
void OrientationOperationsWidget::clearReferences()
{
    ui->front_point->setPoint(NaNPoint());
    ui->back_point->setPoint(NaNPoint());
    ui->front_reference_combo->setCurrentSelection(UUID());
    ui->back_reference_combo->setCurrentSelection(UUID());
}

// Has the same effect as typing the angle: references are cleared, and the type becomes a
// specified angle.
void OrientationOperationsWidget::setAngle(Angle<double> const& angle)
{
    ui->heading_line_edit->setUnitValue(angle.value());
    onSpecifiedAngleUpdatedSlot();
}

// A typed angle replaces every other source of the orientation, so front and back references are
// dropped from the widgets as well as from the model.
void OrientationOperationsWidget::onSpecifiedAngleUpdatedSlot()
{
    clearReferences();
    OrientationOperations const ops = operations();
    DesignObjectLookup* const objects = lookup();
    // The lock pointer goes along to each setter below; it is null when there is no lookup, as for
    // the temporary scene. The other slots do the same.
    void const* const lock = objects != nullptr ? objects->lockPtr() : nullptr;
    // Angle and type 1 are stored before the recomputation, so that it works from the typed angle
    // and not from the former source.
    ops.setSpecifiedAngle(ui->heading_line_edit->getUnitValue(true), lock);
    ops.setAziType(1, lock);
    recomputeAzimuth(ops);
    ops.setReferenceModels(UUID(), UUID(), lock);
    ops.setReferencePoints(NaNPoint(), NaNPoint(), lock);
    updateOrientation(completeTransformOf(ops.model()));
}

// Stores type 3, an orientation from a front and a back side, where either side can be a reference
// model or a plain point. The two may be mixed.
void OrientationOperationsWidget::onCalculatedUpdatedSlot()
{
    OrientationOperations const ops = operations();
    DesignObjectLookup* const objects = lookup();
    void const* const lock = objects != nullptr ? objects->lockPtr() : nullptr;
    UUID const front = ReferenceOf(ui->front_reference_combo);
    UUID const back = ReferenceOf(ui->back_reference_combo);
    ops.setReferenceModels(front, back, lock);
    ops.setAziType(3, lock);
    // Each side keeps one source. A valid reference model sets the stored location to NaN and its
    // position is shown in the point widget; otherwise the reference is cleared and the widget's
    // point is stored. With a front model at (10, 20, 5) and a typed back point (0, 0), the front
    // location becomes NaN, the front widget shows 10 and 20, and the back location is taken from
    // its widget.
    auto const side = [&](UUID const& id, DesignPointWidget* point, bool is_front)
    {
        Model reference;
        if (objects != nullptr)
        {
            // The lock covers just the search and is released before the setters and
            // completeTransformOf, which takes the read lock itself.
            RLock const read = objects->readLock();
            reference = objects->model(id, false);
        }
        if (reference.isValid())
        {
            if (is_front)
                ops.setFrontLocation(NaNPoint(), lock);
            else
                ops.setBackLocation(NaNPoint(), lock);
            point->setPoint(TranslationOf(completeTransformOf(reference)));
        }
        else if (is_front)
        {
            ops.setFrontReferenceModel(UUID(), false, lock);
            ops.setFrontLocation(point->getPoint(), lock);
        }
        else
        {
            ops.setBackReferenceModel(UUID(), false, lock);
            ops.setBackLocation(point->getPoint(), lock);
        }
    };
    side(front, ui->front_point, true);
    side(back, ui->back_point, false);
    // Has to follow both sides, or the angle would come from one new and one old end.
    recomputeAzimuth(ops);
    updateOrientation(completeTransformOf(ops.model()));
}

void OrientationOperationsWidget::onCopyFromExistingSlot()
{
    UUID const source = ReferenceOf(ui->mirror_heading_combo);
    // An empty choice, or the entry for a new model, leaves the orientation untouched.
    if (source == UUID())
        return;
    clearReferences();
    OrientationOperations const ops = operations();
    DesignObjectLookup* const objects = lookup();
    void const* const lock = objects != nullptr ? objects->lockPtr() : nullptr;
    ops.setBackReferenceModel(UUID(), false, lock);
    ops.setMirrorFromAzimuth(source, lock);
    // Type 4 is what makes updateComputedPosition show the source in the mirror combo later on.
    ops.setAziType(4, lock);
    recomputeAzimuth(ops);
    updateOrientation(completeTransformOf(ops.model()));
}

// Called when the user changes the page. The magnetic page stores type 2; going back to the
// calculated page stores type 3 from the points and references shown there.
void OrientationOperationsWidget::updateOrientationCalcOptionsSlot()
{
    if (ui->calculated_type_tab->currentIndex() != 0)
    {
        if (target().isNull())
            return;
        OrientationOperations const ops(m_component, targetModel());
        ops.setAziType(2, lookup()->lockPtr());
        recomputeAzimuth(ops);
        // This path does not pass through updateOrientation, so it announces the change itself.
        lookup()->change_time.set(Time::SystemTime());
        return;
    }
    onCalculatedUpdatedSlot();
}

// The last step of the slots for typed, calculated and copied angles. The heading field gets the
// component's angle out of the new transform, so it shows the computed result and not the input.
void OrientationOperationsWidget::updateOrientation(Matrix<double, 4, 4> const& transform)
{
    Angle<double> const a = m_component < 3 ? transform.toAngles()[m_component] : Angle<double>::Invalid();
    ui->heading_line_edit->setUnitValue(a.value());
    // As a magnetic reference the editor hands the angle to whoever listens to the signal and
    // leaves the lookup's change time alone.
    if (m_magnetic_reference)
    {
        emit updateMagneticReferenceSignal(a);
        return;
    }
    if (DesignObjectLookup* const objects = lookup())
        objects->change_time.set(Time::SystemTime());
}

// Stores the flag without a refresh. It takes effect at the next updateValues, which then hides
// the copy widget, and in updateOrientationFromDialogSlot.
void OrientationOperationsWidget::setIsGeoReference(bool geo_reference)
{
    m_geo_reference = geo_reference;
}

// Asks for the model's icon in place of the direction arrow. The arrow stays if the target has no
// valid model or the model has no icon.
void OrientationOperationsWidget::setDialToModelIcon()
{
    m_dial_model_icon = true;
    updateDialImages();
}

// The lookup is stored first, since updateReletiveCombos and updateDialImages at the end work with
// it. Passing null is allowed and hides the reference combos when there is no target.
void OrientationOperationsWidget::setIsMagneticReference(bool magnetic_reference, DesignObjectLookup* objects)
{
    m_lookup = objects;
    m_magnetic_reference = magnetic_reference;
    QWidget* const themed[] = {ui->heading_offset_label, ui->front_location_group, ui->back_location_group};
    if (magnetic_reference)
    {
        ui->calculated_tab->layout()->setContentsMargins(0, 0, 0, 0);
        QPalette shown = palette();
        // Light text means a dark background, which gets the bright red of 255; dark text gets the
        // darker 128, so that the red stays readable in both cases.
        bool const light_text = QTTools::convert(shown.color(QPalette::Text)).isLight();
        QColor const red = light_text ? QColor(255, 0, 0, 255) : QColor(128, 0, 0, 255);
        shown.setColor(ui->heading_offset_label->foregroundRole(), red);
        shown.setColor(ui->front_point->foregroundRole(), red);
        shown.setColor(QPalette::Text, red);
        shown.setColor(QPalette::Highlight, red);
        for (QWidget* widget : themed)
            widget->setPalette(shown);
        ui->front_location_group->setFlat(true);
        ui->back_location_group->setFlat(true);
        // The field starts from its own palette and changes just its background, so its text keeps
        // its colour and does not turn red like the labels.
        QPalette field = ui->heading_line_edit->palette();
        field.setColor(ui->heading_line_edit->backgroundRole(), QColor(128, 0, 0, 255));
        ui->heading_line_edit->setPalette(field);
    }
    else
    {
        // Takes the red off again, so that the widgets follow the surrounding theme.
        for (QWidget* widget : themed)
            QTTools::ClearPallete(widget);
    }
    updateReletiveCombos();
    updateDialImages();
}

// Builds the dial's layers from bottom to top in a fixed order: compass markings, magnetic arrow,
// direction arrow or model icon. The list is a copy, so nothing changes on the dial until setIcons
// at the end.
void OrientationOperationsWidget::updateDialImages()
{
    Buffer<DialIcon> icons = ui->direction_dial->icons();
    std::uint32_t k = 0;
    // Fills slot k and moves on. A slot past the end is added, one with another name is
    // overwritten, and one with the same name is kept as it is, with its pictures and its current
    // angle. Heading with a known declination as a magnetic reference uses slots 0, 1 and 2;
    // without the magnetic arrow the direction takes slot 1.
    auto const write = [&icons, &k](String const& name, bool first, bool second, bool third, double angle,
                                    double scale) -> DialIcon&
    {
        if (k >= icons.size())
        {
            DialIcon icon;
            icon.name = name;
            icon.first_flag = first;
            icon.second_flag = second;
            icon.third_flag = third;
            icon.angle = angle;
            icon.scale = scale;
            icons.add(icon);
        }
        else if (!(icons[k].name == name))
        {
            DialIcon& icon = icons[k];
            icon.name = name;
            // The old pictures belong to the old name and must not be shown under the new one.
            icon.pixmap = QPixmap();
            icon.disabled_pixmap = QPixmap();
            icon.first_flag = first;
            icon.second_flag = second;
            icon.third_flag = third;
            icon.angle = angle;
            icon.scale = scale;
        }
        return icons[k++];
    };
    // For the heading the markings picture takes the place of the dial's notches.
    ui->direction_dial->setNotchesVisible(m_component != 2);
    if (m_component == 2)
        write("Images/compass_arrow_markings.png", true, false, false, 0.0, 1.35);
    Angle<double> const declination = CoordinateOptions::magnetic_declination.value.get();
    // The angle is assigned after the call because a kept slot ignores the one passed in;
    // otherwise a changed declination would not move the arrow. A declination of NaN is not set
    // and draws nothing.
    if (m_magnetic_reference && !std::isnan(declination.value()))
        write("Images/compass_arrow_magnetic.png", true, true, true, 0.0, 1.15).angle = declination.degrees();
    // Roll and pitch get this layer just when the model icon was asked for.
    if (m_component == 2 || m_dial_model_icon)
    {
        String icon_name;
        Model const model = targetModel();
        if (m_dial_model_icon && model.isValid())
        {
            RLock const lock = lookup()->readLock();
            icon_name = model.getIcon();
        }
        if (!icon_name.isEmpty())
            write(icon_name, false, true, true, 0.0, 1.0);
        else
            write("Images/compass_arrow_direction.png", true, true, true, 0.0, 1.0);
    }
    ui->direction_dial->setIcons(icons);
}

void OrientationOperationsWidget::updateOrientationFromDialogSlot()
{
    Model const model = targetModel();
    DesignObjectLookup* const objects = lookup();
    // From here on the lookup is known to exist, so its locks can be taken without further checks.
    if (!model.isValid() || objects == nullptr)
        return;
    Vector<3, Angle<double>> const before = completeTransformOf(model).toAngles();
    if (m_geo_reference)
    {
        WLock const lock = objects->writeLock();
        Matrix<double, 4, 4> const frame = model.getCompleteTransform();
        Vector<3, Angle<double>> const after = frame.toAngles();
        bool const same = after[0].value() == before[0].value() && after[1].value() == before[1].value() &&
                          after[2].value() == before[2].value();
        if (!same)
        {
            Buffer<UUID> self;
            self.add(model.uuid());
            Buffer<UUID> const ids = objects->getInverseOf(self);
            // A set, because each model's parent is looked up in it in the loop below.
            std::unordered_set<UUID> const set(ids.begin(), ids.end());
            Vector<3, double> const c = TranslationOf(frame);
            Vector<3, Angle<double>> change;
            for (unsigned i = 0; i < 3; ++i)
                change[i] = Angle<double>(after[i].value() - before[i].value());
            // Read from right to left: moves the point c to the origin, turns there, and moves
            // back. A model located at c keeps its place.
            Matrix<double, 4, 4> const turn = Matrix<double, 4, 4>::Translation(c) *
                                              Matrix<double, 4, 4>::RotationMatrix(change) *
                                              Matrix<double, 4, 4>::Translation(-c);
            Time const now = Time::SystemTime();
            for (Model const& other : objects->getModelsByID(ids))
            {
                // Only the topmost models of the set turn, each once and in world coordinates: their
                // children follow through them.
                if (set.count(other.getParent().uuid()) != 0)
                    continue;
                Matrix<double, 4, 4> const parent = other.getParentTransform();
                // The turn is meant in world coordinates but the stored transform is relative to
                // the parent. Multiplying the new value by the parent cancels the inverse and
                // leaves turn * parent * old transform, the old world position turned. With an
                // identity parent it is simply turn * old transform.
                other.setTransform(parent.invert() * turn * parent * other.getTransform());
                other.updateModifiedTime(now);
            }
        }
    }
    // Applies to a station with or without the geo reference. The write lock of the block above
    // has been released by now, and the lock pointer is passed on instead.
    if (model.isOfType(StationModel::TypeName()))
        StationModel(model).azimuthModel().updateDesignVisible(true, objects->lockPtr());
}
} // namespace KALTO
