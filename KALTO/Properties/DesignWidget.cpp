/*
 * Shows the properties of the selected models: name, created time, vertex count, line or mesh
 * measurements and material controls. updateFromTargets is the entry point and picks the empty,
 * single or multiple display by the number of targets. Both filled displays go through
 * updateMeasurements, which first gathers flags from the model trees into properties, then shows
 * the rows these call for and hands volume and area to a calculation thread. The volumePending
 * lock is taken around the pending flag and around most uses of the target list, while model data
 * is read under the manager's read lock. Button clicks do not change models directly but post a
 * command to the manager.
 */
#include "KALTO/Properties/DesignWidget.h"

#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/Cameras/CameraLocationCombo.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignCalcThread.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Iteration/BasicModelIterator.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"
#include "Outside/Widgets/Layout/ResizeVisibleAnimation.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "ui_DesignWidgetUI.h"

#include <QStyle>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace KALTO
{
namespace
{
constexpr double DesignWidgetNaN = std::numeric_limits<double>::quiet_NaN();

TranslatedString DesignWidgetText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

QString DesignWidgetQString(String const& text)
{
    return QString::fromUtf8(text.c_str(), qsizetype(text.size()));
}

/// The transform that stands for each model's complete transform in the geometry calls.
Matrix<double, 4, 4> CompleteTransformMarker()
{
    Matrix<double, 4, 4> matrix;
    for (unsigned i = 0; i < 16; ++i)
        matrix[i] = DesignWidgetNaN;
    return matrix;
}

// Without a unit for the category the bare number is written, so a row still gets a text.
String UnitText(UnitCategory category, double value)
{
    ConstPointer<Unit> const unit = UnitManager::DefaultManager().unit(category);
    if (unit.isNull())
        return String().append(value);
    return unit->convertToString(value, true, 2, 2, 4, true, 0);
}

// An invalid material counts as the flag being off, so callers need not test it first.
bool MaterialFlag(Material const& material, unsigned property)
{
    return material.isValid() && material.getProperty<bool>(Material::PropertyCell(property));
}

/// The shown text of a created time, to the minute.
String CreatedText(Time const& time)
{
    return time.toString(true, "MMM-DD HH:mm");
}

/// The created texts of many models, compared: their common text, or "-" once two differ. A text holds
/// for the whole minute it names (the invalid time always writes the same), so a time in a minute already
/// written is not written again.
class CreatedTexts
{
  public:
    void add(Time const& time)
    {
        if (isDecided())
            return;
        // No valid time reaches the last minute count: it stands for the invalid time.
        std::uint64_t const minute = time.isValid() ? time.time() / c_minute : Time::InvalidValue;
        // A time in the minute last written needs no new text. Counts of 125,000,000,000 and
        // 170,000,000,000 both divide to minute 2, so the second returns here.
        if (m_known && minute == m_minute)
            return;
        String const text = CreatedText(time);
        // The first text is taken as it is. Later ones are compared as texts, not as minutes: the
        // format has no year, so the same day and minute in two different years count as equal.
        if (m_common.isEmpty())
            m_common = text;
        else if (m_common != text)
        {
            m_common = "-";
            return;
        }
        // Both ends of the minute give the text only when the local offset is whole minutes then.
        m_known = !time.isValid() || (CreatedText(Time(minute * c_minute)) == text &&
                                      CreatedText(Time(minute * c_minute + c_minute - 1)) == text);
        // Stored even when m_known is false; the test above then ignores it and the next time is
        // written out and compared in full.
        m_minute = minute;
    }
    [[nodiscard]] bool isDecided() const { return m_common == "-"; }
    [[nodiscard]] String const& common() const { return m_common; }

  private:
    static constexpr std::uint64_t c_minute = 60'000'000'000ull;
    String m_common;
    std::uint64_t m_minute = 0;
    bool m_known = false;
};
} // namespace

// The figures start as NaN, which showVolumeAndArea writes as "-" until real ones arrive.
DesignWidget::DesignWidget(QTModelManager* manager_, QWidget* parent)
    : QWidget(parent), volumeAndArea{DesignWidgetNaN, DesignWidgetNaN}, manager(manager_), ui(new Ui_DesignWidgetUI)
{
    ui->setupUi(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);

    ui->name_line_edit->setDesignProperty(DesignProperty::NAME);

    ui->popup_settings_button->setup(DesignWidgetText("Properties"), "edit_properties",
                                     [this](Button*) { onPropertiesClicked(); });
    ui->popup_settings_button->setButtonState(Button::e_icon_only);
    ui->popup_settings_button->setFlat(true);

    cameraCombo = new CameraLocationCombo(manager, ui->zoom_to_button, true);
    ui->zoom_to_button->setButtonState(Button::e_icon_only);
    ui->zoom_to_button->setFlat(true);

    ui->by_layer_material->setup(DesignWidgetText("Layer"), String(), [this](Button*) { onLayerClicked(); });
    ui->custom_material->setup(DesignWidgetText("Custom"), String(), [this](Button*) { onCustomClicked(); });

    for (QLabel* value : {ui->vertex_count_value, ui->volume_value, ui->surface_area_value, ui->length_value,
                          ui->heading_value, ui->incline_value, ui->horz_length_value, ui->vert_length_value})
        value->setTextInteractionFlags(Qt::TextBrowserInteraction);

    // The same direction and spacing that setHorizontalLayout gives for a horizontal layout.
    ui->main_layout->setDirection(QBoxLayout::LeftToRight);
    ui->main_layout->setSpacing(-1);
    ui->measurement_info->hide();

    // A change of unit runs the whole update again, because the shown texts hold values already
    // converted.
    unitListener = new QTResourceListener([this] { updateFromTargets(); }, this);
    UnitManager& units = UnitManager::DefaultManager();
    for (UnitCategory category : {UnitCategory::ORIENTATION, UnitCategory::DISTANCE, UnitCategory::COORDINATE})
        units.unitResource(category).addListener(unitListener, true);

    // Choosing a colour channel opens the channel widget, emptied first; the two other choices
    // below close it again.
    connect(ui->material_widget, &MaterialWidget::colorChannelChosenSignal, this,
            [this]()
            {
                ui->color_by_widget->clear();
                ResizeVisibleAnimation::run(ui->color_by_widget, true, false, -1, 0);
            });
    // Both signals must have the same signature, since the braced list can only hold member
    // pointers of one type.
    for (auto signal : {&MaterialWidget::solidColorChosenSignal, &MaterialWidget::computedColorChosenSignal})
        connect(ui->material_widget, signal, this,
                [this]()
                {
                    ui->color_by_widget->clear();
                    ResizeVisibleAnimation::run(ui->color_by_widget, false, false, -1, 0);
                });
    // The widget is not visible yet, so animationDuration gives 0 and the rows are hidden without
    // a 200 step animation.
    clear();
}

DesignWidget::~DesignWidget()
{
    // The pass under way ends at its next check; its figures are then no longer posted.
    if (calcThread != nullptr)
    {
        calcThread->requestStopThread();
        calcThread->detach();
        delete calcThread;
        calcThread = nullptr;
    }
    delete unitListener;
    unitListener = nullptr;
    delete ui;
}

// The duration passed to the animations; 0 while the widget is hidden, when there is nothing to
// watch.
int DesignWidget::animationDuration() const
{
    return isVisible() ? 200 : 0;
}

void DesignWidget::animate(QWidget* widget, bool visible, int duration, bool flag)
{
    ResizeVisibleAnimation::run(widget, visible, flag, duration, 0);
}

// Reads the count and the first id together under the lock, then lets it go before choosing a
// display, as each of the displays takes the same lock again. No target clears the widget, one
// shows that model's details, and two or more show combined figures.
void DesignWidget::updateFromTargets()
{
    std::uint32_t count = 0;
    UUID first;
    {
        WLock const lock(&volumePending);
        count = std::uint32_t(targets.size());
        if (count > 0)
            first = targets[0];
    }
    if (count == 0)
        clear();
    else if (count == 1)
        showSingleTarget(first);
    else
        showSeveralTargets();
}

// Besides resetting the texts this empties the target list, so a later updateFromTargets comes
// back here until new targets are set. It is also the way out for a single target whose model can
// no longer be found.
void DesignWidget::clear()
{
    {
        WLock const lock(&volumePending);
        targets.clear();
    }
    properties = PropertiesStruct();
    ui->created_value->setText("-");
    ui->vertex_count_value->setText("-");
    ui->name_line_edit->_setText("-", true);
    int const duration = animationDuration();
    // The casts give the braced list one element type; without them the differing label and widget
    // pointers would not compile in this loop.
    for (QWidget* widget :
         {static_cast<QWidget*>(ui->volume_label), static_cast<QWidget*>(ui->volume_value),
          static_cast<QWidget*>(ui->surface_area_label), static_cast<QWidget*>(ui->surface_area_value),
          static_cast<QWidget*>(ui->length_label), static_cast<QWidget*>(ui->length_value),
          static_cast<QWidget*>(ui->heading_label), static_cast<QWidget*>(ui->heading_value),
          static_cast<QWidget*>(ui->incline_label), static_cast<QWidget*>(ui->incline_value),
          static_cast<QWidget*>(ui->horz_length_label), static_cast<QWidget*>(ui->horz_length_value),
          static_cast<QWidget*>(ui->vert_length_label), static_cast<QWidget*>(ui->vert_length_value),
          static_cast<QWidget*>(ui->thickness_slider), static_cast<QWidget*>(ui->thickness_label),
          ui->active_material_group, ui->custom_display_settings})
        animate(widget, false, duration);
    animate(ui->color_by_widget, false, duration, false);
    ui->name_line_edit->clearTarget();
}

// An unchanged direction returns at once and leaves the layout alone. Side by side, the details
// lose their top margin and the spacing of -1 leaves the choice to Qt's default; stacked, the
// style's top margin returns and the spacing is 0.
void DesignWidget::setHorizontalLayout(bool horizontal_)
{
    if (horizontal_ == horizontal)
        return;
    horizontal = horizontal_;
    QMargins margins = ui->design_details_layout->contentsMargins();
    margins.setTop(horizontal ? 0 : style()->pixelMetric(QStyle::PM_LayoutTopMargin));
    ui->design_details_layout->setContentsMargins(margins);
    ui->main_layout->setDirection(horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    ui->main_layout->setSpacing(horizontal ? -1 : 0);
}

// Walks the targets and their descendants and merges what it finds into one set of flags. Most
// flags are joined with "or", so a single matching geometry anywhere is enough to set them.
void DesignWidget::collectProperties(PropertiesStruct& collected) const
{
    // Starting afresh keeps flags of an earlier selection from surviving the merging below.
    // Without a manager the result stays at these defaults.
    collected = PropertiesStruct();
    if (manager == nullptr)
        return;
    BasicModelIterator iterator(
        [&collected](Model const& model, Geometry const& geometry)
        {
            // Both the model's visibility and the geometry's BUILD property must hold. The vertex
            // flags below do not ask for this, so hidden geometry still sets them.
            bool const shown = model.isVisible() && geometry.getProperty<bool>(DesignProperty::BUILD);
            bool const has_vertices = geometry.vertexCount() > 0;
            unsigned const type = unsigned(geometry.getGeometryType());
            Material const lines_material = model.getRootMaterial(PrimitiveProperty::LINES);
            Material const solid_material = model.getRootMaterial(PrimitiveProperty::SOLID);
            bool const wireframe = MaterialFlag(lines_material, Material::WIREFRAME);
            // Faces are drawn with the solid material: its flag is the one the Wireframe command sets.
            bool const faces_wireframe = MaterialFlag(solid_material, Material::WIREFRAME);
            // Sum and count are kept apart so that a mean can be formed: thicknesses of 2 and 4
            // give sum 6 and count 2. An invalid material adds to neither, so it does not pull the
            // mean down.
            auto add_thickness = [&collected, &lines_material]()
            {
                if (!lines_material.isValid())
                    return;
                collected.thickness_sum +=
                    double(lines_material.getProperty<float>(Material::PropertyCell(Material::PIXEL_THICKNESS)));
                collected.thickness_count += 1.0;
            };
            // Type 0 is handled as points, 1 as lines and 2 to 6 as meshes; a higher type sets no
            // flag, but its children are still visited.
            if (type == 0)
            {
                collected.hasPointVertices |= has_vertices;
                if (shown)
                {
                    collected.points_shown = true;
                    if (geometry.hasVertexProperty(VertexProperty(1)))
                    {
                        collected.two_sided_available |= MaterialFlag(solid_material, Material::TWO_SIDED);
                        collected.two_sided |= MaterialFlag(solid_material, Material::TWO_SIDED);
                    }
                    add_thickness();
                }
            }
            else if (type == 1)
            {
                collected.hasLineVertices |= has_vertices;
                collected.linesShown |= shown;
                if (shown)
                    add_thickness();
            }
            else if (type <= 6)
            {
                collected.hasMeshVertices |= has_vertices;
                if (shown)
                {
                    collected.meshShown = true;
                    collected.volumeShown |= geometry.getProperty<bool>(Geometry::volume_flag_cell);
                    collected.meshLinesShown |= wireframe;
                    // Two flags instead of one tell a mixed selection apart: one wireframe mesh
                    // and one ordinary mesh set both.
                    collected.wireframe |= faces_wireframe;
                    collected.not_wireframe |= !faces_wireframe;
                    bool const closed = geometry.isClosedSolid();
                    // One closed mesh is enough for any_closed_solid, while a single open one
                    // clears closed_solid for the rest of the walk.
                    collected.any_closed_solid |= closed;
                    collected.closed_solid &= closed;
                    collected.two_sided_available = true;
                    collected.two_sided |= MaterialFlag(solid_material, Material::TWO_SIDED);
                    collected.gridlines |=
                        solid_material.isValid() && solid_material.getProperty<std::uint32_t>(
                                                        Material::PropertyCell(Material::GRID_LINE_MODE)) != 0u;
                    // A mesh has line thickness to report only while its lines material is in
                    // wireframe.
                    if (wireframe)
                        add_thickness();
                }
            }
            return ModelIterator::parse_children;
        });
    // Models not listed in trees are kept out, so their geometry does not affect the flags.
    iterator.setModelFilter([](Model const& model)
                            { return model.getProperty<bool>(DesignProperty::LISTED_IN_TREES); });

    // Held from the first lookup to the end of the walk, so the models gathered here stay valid
    // while the iterator visits them.
    RLock const lock = manager->readLock();
    Buffer<Model> models;
    for (UUID const& id : targets)
    {
        // An id without a valid model is passed over, so a target deleted in the meantime does not
        // stop the others.
        Model model = manager->model(id, false);
        if (model.isValid())
            models.add(std::move(model));
    }
    iterator.parseAll(models);
}

// Fills the widget for one model, holding the manager's read lock throughout so that every part
// describes the same state of the model.
void DesignWidget::showSingleTarget(UUID const& id)
{
    int const duration = animationDuration();
    RLock const lock = manager->readLock();
    Model const model = manager->model(id, false);
    if (!model.isValid())
    {
        clear();
        return;
    }
    DynamicPointer<QTDesignObject> const handle = manager->getQTObject(id);
    ui->name_line_edit->setTarget(handle);
    cameraCombo->setTarget(handle);

    Time const created = model.getProperty<Time>(8u);
    ui->created_value->setText(DesignWidgetQString(CreatedText(created)));
    // The tooltip adds the year and the seconds that the short text leaves out.
    ui->created_value->setToolTip(DesignWidgetQString(created.toString(true, "YYYY-MM-DD HH:mm:ss")));

    // Must come before the material section, which reads the properties gathered here to decide on
    // the thickness controls.
    updateMeasurements(duration);
    updateMaterialSection(model, duration);
    animate(ui->active_material_group, true, duration);
}

// Shows what can be said of several models together: summed measurements, a common created time or
// "-", and the number selected. The material group is hidden because it works on a single model.
void DesignWidget::showSeveralTargets()
{
    int const duration = animationDuration();
    updateMeasurements(duration);

    // The ids are copied so that the list's lock is released before the manager's read lock is
    // taken.
    Buffer<UUID> ids;
    {
        WLock const lock(&volumePending);
        ids = targets;
    }
    CreatedTexts texts;
    {
        RLock const lock = manager->readLock();
        for (UUID const& id : ids)
        {
            // Once two texts differ the result is settled, so a large selection need not be looked
            // up to its end.
            if (texts.isDecided())
                break;
            Model const model = manager->model(id, false);
            if (model.isValid())
                texts.add(model.getProperty<Time>(8u));
        }
    }
    String const& created = texts.common();
    ui->created_value->setText(DesignWidgetQString(created));
    ui->created_value->setToolTip(DesignWidgetQString(created));

    animate(ui->active_material_group, false, duration);
    // Lets go of the handle of an earlier single target before the title is written. With three
    // targets the English title reads "Selection(3)"; ids without a valid model are counted too.
    ui->name_line_edit->setTarget(DynamicPointer<QTDesignObject>());

    String title = DesignWidgetText("Selection").translation();
    title += "(";
    title += String(std::uint32_t(ids.size()));
    title += ")";
    ui->name_line_edit->_setText(title, false);
}

// Gathers the flags, shows or hides the measurement rows, then sums the figures over the targets.
// Lengths and angles are worked out at once, volume and area in a separate thread.
void DesignWidget::updateMeasurements(int duration)
{
    collectProperties(properties);
    // Line rows appear only when no mesh is shown; a selection of both gets the surface area row
    // and no length, heading or incline.
    bool const line_figures = properties.linesShown && !properties.meshShown;

    animate(ui->volume_label, properties.volumeShown, duration);
    animate(ui->volume_value, properties.volumeShown, duration);
    animate(ui->surface_area_label, properties.meshShown, duration);
    animate(ui->surface_area_value, properties.meshShown, duration);
    for (QWidget* widget :
         std::initializer_list<QWidget*>{ui->length_label, ui->length_value, ui->heading_label, ui->heading_value,
                                         ui->incline_label, ui->incline_value, ui->horz_length_label,
                                         ui->horz_length_value, ui->vert_length_label, ui->vert_length_value})
        animate(widget, line_figures, duration);

    Buffer<UUID> ids;
    {
        WLock const lock(&volumePending);
        ids = targets;
    }
    std::uint64_t vertices = 0;
    double length = 0.0;
    // The targets' directions are summed here and brought to length 1 later, so opposite lines can
    // cancel out.
    Vector<3, double> direction{0.0, 0.0, 0.0};
    Vector<2, double> hv{0.0, 0.0};
    Matrix<double, 4, 4> const complete = CompleteTransformMarker();
    {
        RLock const lock = manager->readLock();
        for (UUID const& id : ids)
        {
            Model const model = manager->model(id, false);
            if (!model.isValid())
                continue;
            vertices += model.visibleVertexCount();
            if (!line_figures)
                continue;
            // A target without segments (NaN) adds nothing rather than spoiling the sum.
            if (double const l = model.calculateLength(complete); !std::isnan(l))
                length += l;
            Vector<3, double> const d = model.calculateAverageDirection(complete);
            if (!std::isnan(d[0]) && !std::isnan(d[1]) && !std::isnan(d[2]))
                for (unsigned c = 0; c < 3; ++c)
                    direction[c] += d[c];
            // Horizontal length comes first and vertical second; the pair is added only if both
            // are numbers.
            Vector<2, double> const s = model.calculateHVLength(complete);
            if (!std::isnan(s[0]) && !std::isnan(s[1]))
            {
                hv[0] += s[0];
                hv[1] += s[1];
            }
        }
    }
    String count(static_cast<unsigned long long>(vertices));
    count.formatNumberString(true, 0, 10, 0, '.', ',');
    ui->vertex_count_value->setText(DesignWidgetQString(count));

    if (line_figures)
    {
        ui->length_label->setText(DesignWidgetQString(DesignWidgetText("Distance").translation()));
        ui->length_value->setText(DesignWidgetQString(UnitText(UnitCategory::DISTANCE, length)));
        double const squared = direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2];
        // No usable direction, or directions that cancel out, leave nothing to measure an angle
        // from. NaN carries through atan2 and ends as "-" in both rows, where zeros would show a
        // false heading of 0.
        if (squared == 0.0)
            direction = Vector<3, double>{DesignWidgetNaN, DesignWidgetNaN, DesignWidgetNaN};
        else
        {
            double const norm = std::sqrt(squared);
            for (unsigned c = 0; c < 3; ++c)
                direction[c] /= norm;
        }
        double const pi = 3.14159265358979323846;
        // Half a turn is 32768. Directions (1,0,0) and (0,1,0) sum to (1,1,0), normalized to about
        // (0.707,0.707,0), which gives a heading of 8192, an eighth of a turn, and an incline of
        // 0.
        double const heading = std::atan2(direction[1], direction[0]) / pi * 32768.0;
        double const incline =
            std::atan2(direction[2], std::sqrt(direction[0] * direction[0] + direction[1] * direction[1])) / pi *
            32768.0;
        ConstPointer<Unit> const orientation = UnitManager::DefaultManager().unit(UnitCategory::ORIENTATION);
        // The order matters: incline sits at index 1 and heading at index 2, and they are read
        // back from the same places after conversion.
        Vertex<3, double> converted{0.0, incline, heading};
        if (!orientation.isNull())
            converted = orientation->convertToUnit(converted);
        // The raw angle decides on "-", so the result does not depend on what the unit makes of
        // NaN. Without a unit the raw number is shown.
        auto angle_text = [&orientation](double raw, double shown) -> QString
        {
            if (std::isnan(raw))
                return QStringLiteral("-");
            return DesignWidgetQString(orientation.isNull() ? String().append(shown)
                                                            : orientation->toString(shown, false, 2, 2, 0, true, 0));
        };
        ui->incline_value->setText(angle_text(incline, converted[1]));
        ui->heading_value->setText(angle_text(heading, converted[2]));
        ui->horz_length_value->setText(DesignWidgetQString(UnitText(UnitCategory::DISTANCE, hv[0])));
        ui->vert_length_value->setText(DesignWidgetQString(UnitText(UnitCategory::DISTANCE, hv[1])));
    }

    // Asks for mesh vertices, not shown meshes, so a hidden mesh also starts the calculation.
    if (properties.hasMeshVertices)
    {
        {
            WLock const lock(&volumePending);
            // Raised before the thread is started, so a new pass finds it set. The previous
            // figures stay in view, marked with "*", instead of the rows going blank.
            volumePending = true;
            showVolumeAndArea(volumeAndArea);
        }
        // Made when first needed and then kept for later selections; the destructor ends it.
        if (calcThread == nullptr)
            calcThread = new DesignCalcThread(this);
        if (!calcThread->isRunning())
        {
            // A thread that has stopped by itself must be joined before it can start again.
            calcThread->join();
            calcThread->start();
        }
    }
}

// Writes volume from the first figure and surface area from the second, each followed by "*" while
// a calculation is pending and by a space otherwise. updateMeasurements calls this with the lock
// already held, so it relies on one thread being able to take the write lock twice.
void DesignWidget::showVolumeAndArea(Vector<2, double> const& figures)
{
    WLock const lock(&volumePending);
    String const mark = volumePending ? "*" : " ";
    auto text = [&mark](UnitCategory category, double value)
    {
        // NaN fails this comparison as zero and negative values do, so all of them read "-". A
        // pending pair of 12.5 and NaN shows the converted volume with "*" and "-*" for the area.
        String shown = value > 0.0 ? UnitText(category, value) : String("-");
        shown += mark;
        return DesignWidgetQString(shown);
    };
    ui->volume_value->setText(text(UnitCategory::VOLUME, figures[0]));
    ui->surface_area_value->setText(text(UnitCategory::SURFACE_AREA, figures[1]));
}

// Sets the material buttons and controls from the model's solid material. The caller holds the
// manager's read lock and has refreshed properties.
void DesignWidget::updateMaterialSection(Model const& model, int duration)
{
    Model const layer = model.hasLayer() ? model.getLayer() : Model();
    // The Layer choice is offered only if the model's layer has a material to give.
    animate(ui->by_layer_material, layer.isValid() && layer.hasMaterial(), duration, false);

    Material const root = model.getRootMaterial(PrimitiveProperty::SOLID);
    bool const has_root = root.isValid();
    // Mode 0 leaves both buttons off, 1 checks Layer and 2 checks Custom, the last two only with a
    // valid root material. Any other mode leaves the buttons as they are.
    switch (unsigned(model.getMaterialMode(PrimitiveProperty::SOLID)))
    {
    case 0:
        ui->by_layer_material->setChecked(false);
        ui->custom_material->setChecked(false);
        break;
    case 1:
        ui->by_layer_material->setChecked(has_root);
        ui->custom_material->setChecked(false);
        break;
    case 2:
        ui->custom_material->setChecked(has_root);
        ui->by_layer_material->setChecked(false);
        break;
    default:
        break;
    }

    std::uint32_t count = 0;
    UUID first;
    {
        WLock const lock(&volumePending);
        count = std::uint32_t(targets.size());
        if (count > 0)
            first = targets[0];
    }
    if (has_root && count == 1)
    {
        // Line and point vertices count even while hidden, whereas a mesh needs shown wireframe
        // lines to bring up the thickness controls.
        bool const thickness = properties.hasLineVertices || properties.meshLinesShown || properties.hasPointVertices;
        animate(ui->thickness_slider, thickness, duration);
        animate(ui->thickness_label, thickness, duration);
        // The three editors get the same handle, so they all work on the one selected model.
        DynamicPointer<QTDesignObject> const handle = manager->getQTObject(first);
        ui->material_widget->setTarget(handle);
        ui->thickness_slider->setTarget(handle);
        ui->color_by_widget->setTarget(handle);
        animate(ui->custom_display_settings, true, duration);
        animate(ui->color_by_widget, root.getUVMode(UVType::DIFFUSE) == Material::UVMode::COLOR_BY_CHANNEL, duration,
                false);
    }
    else
    {
        // The controls are only hidden; they keep their earlier target until a single model with a
        // material is shown again.
        animate(ui->custom_display_settings, false, duration);
        animate(ui->color_by_widget, false, duration, false);
        animate(ui->thickness_slider, false, duration);
        animate(ui->thickness_label, false, duration);
    }
}

// Custom must be unchecked before the mode is applied: applyMaterialMode looks at Custom first and
// would otherwise choose it although Layer was clicked.
void DesignWidget::onLayerClicked()
{
    if (ui->by_layer_material->isChecked())
        ui->custom_material->setChecked(false);
    applyMaterialMode();
}

// Unchecks Layer so that at most one button stays on. Clicking a checked button off leaves both
// unchecked, which applyMaterialMode takes as the parent's material.
void DesignWidget::onCustomClicked()
{
    if (ui->custom_material->isChecked())
        ui->by_layer_material->setChecked(false);
    applyMaterialMode();
}

// Turns the two buttons into one mode and posts a single command for all targets. With neither
// button checked the mode is BY_PARENT.
void DesignWidget::applyMaterialMode()
{
    MaterialMode mode = MaterialMode::BY_PARENT;
    if (ui->custom_material->isChecked())
        mode = MaterialMode::CUSTOM;
    else if (ui->by_layer_material->isChecked())
        mode = MaterialMode::BY_LAYER;
    DynamicPointer<DesignCommand> const command =
        ManagedDesignCommand::SetModelMaterialMode(PrimitiveProperty::SOLID, mode);
    {
        // The ids are added before the command is posted, and the lock is released by then, so
        // posting does not run under it.
        WLock const lock(&volumePending);
        for (UUID const& id : targets)
            command->target_ids.add(id);
    }
    manager->postCommand(command);
}

// Opens the properties for exactly one target; with none or several it does nothing. The id is
// copied out so that the lock is free before the manager is called.
void DesignWidget::onPropertiesClicked()
{
    UUID first;
    {
        WLock const lock(&volumePending);
        if (targets.size() != 1)
            return;
        first = targets[0];
    }
    ShowPropertiesSettings settings(first, PopupInfo(ui->popup_settings_button));
    settings.setupForStyle(DesignDialogStyle(0));
    manager->ShowProperties(settings);
}
} // namespace KALTO
