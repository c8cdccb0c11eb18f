/*
 * Shows the solid material of one target in a form and writes edits back along two routes.
 * updateValues() copies the material's values out under the read lock and then fills the controls.
 * Opacity, shininess, shading model and two-sidedness are posted as property commands with the
 * value as text, while coordinate mode, tiling, model coordinates and copied settings change the
 * material directly under the write lock and are then stamped. The copy list follows the manager's
 * material signals, and the channel widgets are created once and only laid out anew.
 */
#include "KALTO/Editors/SolidMaterialEditor.h"

#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"
#include "KALTO/Editors/MaterialEditing.h"
#include "KALTO/Editors/UVChannelEditWidget.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectPaneTable.h"
#include "KALTO/Properties/DesignObjectStringWidget.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "ui_SolidMaterialEditorUI.h"

#include <QGridLayout>
#include <QVBoxLayout>
#include <cmath>

namespace KALTO
{
namespace
{
// Constructing the one static instance below fills the pane table's slot, so the editor can be
// created through the table by code that doesn't name this class.
struct SolidMaterialPaneRegistrar
{
    SolidMaterialPaneRegistrar()
    {
        DesignObjectPaneTable::Fill(DesignObjectPaneTable::Get().solid_material_editor,
                                    DesignObjectPaneTable::EditorSlot(
                                        [](DesignObjectDialog&, DynamicPointer<QTDesignObject> const& target) -> Editor*
                                        { return new SolidMaterialEditor(target, nullptr); }));
    }
};
SolidMaterialPaneRegistrar const solid_material_pane_registrar;

TranslatedString SolidEditorText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

/// A slider position for the value, limited to the slider's range; not a number shows the minimum.
int SolidSliderPosition(double value, int maximum)
{
    // Every comparison with NaN is false, so the negated test catches it together with zero and
    // negative values.
    if (!(value > 0.0))
        return 0;
    // The upper limit must be tested before the cast, because converting a double outside the
    // range of int is undefined.
    if (value >= maximum)
        return maximum;
    return static_cast<int>(value);
}

/// The value limited to 0 to the maximum; not a number shows 0.
double SolidBoxValue(double value, double maximum)
{
    if (!(value > 0.0))
        return 0.0;
    return value < maximum ? value : maximum;
}
} // namespace

// The parent argument is ignored and the pane starts without a parent, so whoever receives it has
// to take ownership.
SolidMaterialEditor::SolidMaterialEditor(DynamicPointer<QTDesignObject> const& target, QWidget*)
    : Editor(target, nullptr), m_ui(new Ui_SolidMaterialEditorUI())
{
    // 1.
    m_ui->setupUi(this);
    setWindowTitle(QString::fromUtf8(SolidEditorText("Appearance").translation().c_str()));

    // 2. The mode combos list every value of their enumerations.
    QCustomComboBox::setupEnum(*m_ui->shading_model_combo, SolidEditorText("Shading Model"),
                               Material::ShadingModel::CONSTANT, Material::ShadingModel::DEPTH);
    QCustomComboBox::setupEnum(*m_ui->coordinate_mode_dropdown, SolidEditorText("Coordinate Mode"),
                               Material::TextureCoordMode::VERTEX, Material::TextureCoordMode::GEOGRAPHIC);
    QCustomComboBox::setupEnum(*m_ui->tiling_dropdown_x, SolidEditorText("Tiling Mode X"),
                               Material::TileTextureMode::REPEAT, Material::TileTextureMode::MIRROR_CLAMP_TO_EDGE);
    QCustomComboBox::setupEnum(*m_ui->tiling_dropdown_y, SolidEditorText("Tiling Mode Y"),
                               Material::TileTextureMode::REPEAT, Material::TileTextureMode::MIRROR_CLAMP_TO_EDGE);

    // 3.
    for (QBoxLayout* const layout :
         {static_cast<QBoxLayout*>(m_ui->transparency_shininess_layout),
          static_cast<QBoxLayout*>(m_ui->texture_settings_layout), static_cast<QBoxLayout*>(m_ui->model_layout)})
        orientationController()->run(layout, QBoxLayout::LeftToRight, QBoxLayout::TopToBottom);

    // 4.
    connect(m_ui->transparancy_box, &QDoubleSpinBox::editingFinished, this,
            &SolidMaterialEditor::updateTransparencyFromLineEdit);
    // A release comes once at the end of a drag, so a drag posts one command and not one per step.
    // Setting the slider from updateValues() does not emit it, so a refresh posts nothing.
    connect(m_ui->transparency_slider, &QSlider::sliderReleased, this,
            &SolidMaterialEditor::updateTransparencyFromSlider);
    connect(m_ui->shininess_box, &QDoubleSpinBox::editingFinished, this,
            &SolidMaterialEditor::updateShininessFromLineEdit);
    connect(m_ui->shininess_slider, &QSlider::sliderReleased, this, &SolidMaterialEditor::updateShininessFromSlider);
    connect(m_ui->shading_model_combo, &QCustomComboBox::edited, this, &SolidMaterialEditor::updateShadingModel);
    connect(m_ui->copy_settings_combo, &QCustomComboBox::edited, this, &SolidMaterialEditor::copySettingsFrom);
    // This connection finds the slot by its name at run time. Renaming the method, or no longer
    // declaring it as a slot, would break it without a compile error.
    connect(m_ui->use_model_coord_button, SIGNAL(clicked()), this, SLOT(setMaterialCoordinateMode()));
    // activated is emitted for a choice by the user and not when code changes the selection, so
    // refreshing the combo does not write to the material.
    connect(
        m_ui->coordinate_mode_dropdown, &QComboBox::activated, m_ui->coordinate_mode_dropdown,
        [this](int) { setCoordinateMode(); }, Qt::DirectConnection);
    connect(
        m_ui->tiling_dropdown_x, &QComboBox::activated, m_ui->tiling_dropdown_x, [this](int) { setTiling(0); },
        Qt::DirectConnection);
    connect(
        m_ui->tiling_dropdown_y, &QComboBox::activated, m_ui->tiling_dropdown_y, [this](int) { setTiling(1); },
        Qt::DirectConnection);

    // 5. The copy list follows the manager's materials.
    fillCopyList();
    // The constructor's parameter hides the method of the same name, hence the explicit this.
    if (!this->target().isNull() && this->target()->manager() != nullptr)
    {
        QTModelManager* const manager = this->target()->manager();
        // The new entries are read from the manager that announced them: the pane may be rebound meanwhile.
        connect(manager, &QTModelManager::onAddMaterial, this,
                [this, manager](Buffer<UUID> ids) { addCopyEntries(manager, ids); });
        // Removal compares only the id's text, so unlike an addition it needs nothing from the
        // manager.
        connect(manager, &QTModelManager::onDeleteMaterial, this, [this](UUID id) { removeCopyEntry(id); });
    }

    // 6. and 7.
    m_ui->name_edit->setTarget(DesignProperty::NAME, this->target());
    m_ui->two_sided_box->setup(SolidEditorText("Two-Sided"), String(), [this](Button*) { setTwoSided(); });

    // 8. The channel widgets stay children of the pane, hidden while the grid does not hold them.
    for (unsigned type = 0; type < UVTypeCount; ++type)
    {
        auto* const channel = new UVChannelEditWidget(this->target(), UVType(type), nullptr);
        channel->setParent(m_ui->shading_group);
        channel->hide();
        // Channels are added in type order, because layoutChannels() relies on m_channels[type]
        // being the widget of UVType(type).
        m_channels.add(channel);
    }

    // 9.
    updateValues();
}

SolidMaterialEditor::~SolidMaterialEditor()
{
    // The form's controls go with the widget after this destructor; a spin box that loses the focus then
    // must not reach this pane's slots.
    for (QObject* const child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);
    // The form object only holds pointers to the controls, which are children of the pane and are
    // deleted by the QWidget destructor.
    delete m_ui;
}

// Returns an invalid material when there is no target or manager, which callers test with
// isValid(). It takes the read lock itself and releases it on return, so the methods that change
// the material call it before they take the write lock.
Material SolidMaterialEditor::currentMaterial() const
{
    if (target().isNull() || target()->manager() == nullptr)
        return Material();
    RLock const lock = target()->manager()->readLock();
    return EditedMaterialOf(target().get(), PrimitiveProperty::SOLID);
}

// --- Refresh -----------------------------------------------------------------------------------------------

void SolidMaterialEditor::updateValues()
{
    // Filling the controls and refreshing the channels can lead back here, and the flag turns such
    // a nested call into nothing. It is set only after the early return for an invalid material,
    // so that path cannot leave it on.
    if (m_updating)
        return;
    Material const material = currentMaterial();
    followShownObject(material.isValid() ? material.uuid() : UUID());
    if (!material.isValid())
        return;
    m_updating = true;
    float opacity = 0.0f;
    double shininess = 0.0;
    bool two_sided = false;
    bool active_image = false;
    String shading, coordinates, tiling_x, tiling_y;
    {
        // Everything needed is copied into locals under the lock, and the controls are filled
        // after it is released. The modes are turned into text because the combos are set by text.
        RLock const lock = target()->manager()->readLock();
        opacity = material.getProperty<float>(Material::PropertyCell(Material::OPACITY));
        shininess = material.getProperty<float>(Material::PropertyCell(Material::SHININESS));
        two_sided = material.getProperty<bool>(Material::PropertyCell(Material::TWO_SIDED));
        active_image = material.hasActiveImage();
        StringStream<Material::ShadingModel>::toString(material.getShadingModel(), shading);
        StringStream<Material::TextureCoordMode>::toString(material.getTextureCoordinateMode(), coordinates);
        Vector<3, Material::TileTextureMode> const tiling = material.getTileTextureMode();
        StringStream<Material::TileTextureMode>::toString(tiling[0], tiling_x);
        StringStream<Material::TileTextureMode>::toString(tiling[1], tiling_y);
    }
    // 1.
    if (!m_ui->transparency_slider->hasFocus())
        m_ui->transparency_slider->setValue(SolidSliderPosition(opacity * 10000.0f, 10000));
    // An opacity of 0.75 shows as 75 in the box and 7500 on the slider. A control with the focus
    // is left alone, so a refresh does not overwrite what the user is entering.
    if (!m_ui->transparancy_box->hasFocus())
        m_ui->transparancy_box->setValue(SolidBoxValue(opacity * 100.0f, 100.0));
    // 2. and 3.
    m_ui->texture_settings_group->setVisible(active_image);
    m_ui->shading_model_combo->setValue(shading);
    m_ui->coordinate_mode_dropdown->setValue(coordinates);
    m_ui->tiling_dropdown_x->setValue(tiling_x);
    m_ui->tiling_dropdown_y->setValue(tiling_y);
    // 4.
    m_ui->copy_settings_combo->clearValue();
    // 5. A shininess of 1 or less shows 0; not a number shows 0 too.
    double const shown = 25.0 * std::log10(shininess);
    if (!m_ui->shininess_slider->hasFocus())
        m_ui->shininess_slider->setValue(SolidSliderPosition(shown * 100.0, 10000));
    if (!m_ui->shininess_box->hasFocus())
        m_ui->shininess_box->setValue(SolidBoxValue(shown, 100.0));
    // 6. and 7.
    m_ui->two_sided_box->setChecked(two_sided);
    layoutChannels();
    m_updating = false;
}

void SolidMaterialEditor::setHorizontal(bool horizontal)
{
    // The orientation must be set first, since layoutChannels() derives the number of columns from
    // it.
    orientationController()->setHorizontal(horizontal);
    layoutChannels();
}

// Builds a new grid on each call. Channels in use come first, row by row, then those the shading
// model supports but that are idle; unsupported ones are hidden. Without a valid material no
// channel counts as supported, so all are hidden.
void SolidMaterialEditor::layoutChannels()
{
    Material const material = currentMaterial();
    unsigned const columns = orientationController()->isHorizontalMode() ? 4u : 2u;
    auto* const grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    unsigned count = 0;
    Buffer<UVChannelEditWidget*> idle;
    Buffer<UVChannelEditWidget*> placed;
    for (unsigned type = 0; type < UVTypeCount; ++type)
    {
        UVChannelEditWidget* const channel = m_channels[type];
        channel->refreshWidget();
        bool supported = false;
        bool in_use = false;
        if (material.isValid())
        {
            // The lock covers only the two queries. It is taken anew for each channel, so it is
            // not held while widgets are refreshed or placed.
            RLock const lock = target()->manager()->readLock();
            supported = material.isSupportedByShadingModel(UVType(type));
            in_use = material.getUVMode(UVType(type)) != Material::UVMode::NONE;
        }
        if (!supported)
        {
            channel->hide();
            continue;
        }
        if (in_use)
        {
            // Cells fill from left to right: with 4 columns, the sixth channel has count 5 and
            // goes to row 1, column 1.
            grid->addWidget(channel, static_cast<int>(count / columns), static_cast<int>(count % columns));
            ++count;
            placed.add(channel);
        }
        else
            idle.add(channel);
    }
    if (!idle.isEmpty())
    {
        // If the used channels exactly fill their rows, the idle ones get cells of their own from
        // a new row on. Otherwise they share the next free cell as a vertical stack. With 4
        // columns, 4 used channels put the first idle one in row 1, column 0, while 3 used ones
        // put the whole stack in row 0, column 3. With none in use, the stack takes the first
        // cell.
        if (count > 0 && count % columns == 0)
        {
            for (UVChannelEditWidget* const channel : idle)
            {
                grid->addWidget(channel, static_cast<int>(count / columns), static_cast<int>(count % columns));
                ++count;
            }
        }
        else
        {
            auto* const stack = new QVBoxLayout();
            stack->setContentsMargins(0, 0, 0, 0);
            for (UVChannelEditWidget* const channel : idle)
                stack->addWidget(channel);
            grid->addLayout(stack, static_cast<int>(count / columns), static_cast<int>(count % columns));
        }
        for (UVChannelEditWidget* const channel : idle)
            placed.add(channel);
    }
    // The old grid goes; its widgets stay children of the group.
    delete m_ui->shading_group->layout();
    // A widget that already has a layout does not accept another, so the old one has to be deleted
    // before this call.
    m_ui->shading_group->setLayout(grid);
    for (UVChannelEditWidget* const channel : placed)
        channel->show();
    // Recomputes the pane's layout at once, without waiting for the event loop to do it.
    if (layout() != nullptr)
        layout()->activate();
}

// --- Copy list ---------------------------------------------------------------------------------------------

void SolidMaterialEditor::fillCopyList()
{
    // Both buffers are emptied together because entry i of each describes the same material.
    // Either branch below ends in refreshCopyCombo(), so the combo is rebuilt even when there is
    // no manager.
    m_copy_ids.clear();
    m_copy_labels.clear();
    if (!target().isNull() && target()->manager() != nullptr)
        addCopyEntries(target()->manager(), target()->manager()->getMaterialIDs());
    else
        refreshCopyCombo();
}

void SolidMaterialEditor::addCopyEntries(QTModelManager* manager, Buffer<UUID> const& ids)
{
    {
        // Display names are read under the lock, and the combo is rebuilt after the scope has
        // released it.
        RLock const lock = manager->readLock();
        for (UUID const& id : ids)
        {
            String text;
            // Ids are kept as text because that is the value the combo hands back, and
            // removeCopyEntry() compares the same form.
            StringStream<UUID>::toString(id, text);
            m_copy_ids.add(text);
            m_copy_labels.add(TranslatedString(manager->material(id, false).displayName()));
        }
    }
    refreshCopyCombo();
}

void SolidMaterialEditor::removeCopyEntry(UUID const& id)
{
    String text;
    StringStream<UUID>::toString(id, text);
    for (std::uint32_t i = 0; i < m_copy_ids.size(); ++i)
        if (m_copy_ids[i] == text)
        {
            // Both buffers lose the same index, or the later labels would belong to the wrong ids.
            // The loop ends here because the removal shifts the following entries. An id that is
            // not listed changes nothing.
            m_copy_ids.removeAt(i);
            m_copy_labels.removeAt(i);
            refreshCopyCombo();
            return;
        }
}

void SolidMaterialEditor::refreshCopyCombo()
{
    m_ui->copy_settings_combo->setup(TranslatedString(), m_copy_ids, m_copy_labels);
    // The combo triggers an action and shows no state of the material, so it is left without a
    // value.
    m_ui->copy_settings_combo->clearValue();
}

// --- Changes by command ------------------------------------------------------------------------------------

void SolidMaterialEditor::postProperty(Material::MaterialProperties property, String const& value)
{
    Material const material = currentMaterial();
    if (!material.isValid())
        return;
    PostMaterialProperty(target()->manager(), material.uuid(), property, value);
}

void SolidMaterialEditor::postFloat(Material::MaterialProperties property, double value)
{
    String text;
    // The value is narrowed to float first, the type in which updateValues() reads these
    // properties back.
    StringStream<float>::toString(static_cast<float>(value), text);
    postProperty(property, text);
}

void SolidMaterialEditor::setTwoSided()
{
    String text;
    StringStream<bool>::toString(m_ui->two_sided_box->isChecked(), text);
    postProperty(Material::TWO_SIDED, text);
}

void SolidMaterialEditor::updateShadingModel()
{
    Material::ShadingModel model{};
    // The combo holds the enumerator's name, but the command carries its number, so the name is
    // parsed and the result is written as an unsigned integer.
    StringStream<Material::ShadingModel>::fromString(m_ui->shading_model_combo->getValue(), model);
    String text;
    StringStream<unsigned int>::toString(static_cast<unsigned int>(model), text);
    postProperty(Material::SHADING_MODEL, text);
}

void SolidMaterialEditor::updateTransparencyFromLineEdit()
{
    postFloat(Material::OPACITY, m_ui->transparancy_box->value() / 100.0);
}

void SolidMaterialEditor::updateTransparencyFromSlider()
{
    // The slider has 10000 steps for the full range, so position 7500 posts 0.75, the same as 75
    // in the box.
    postFloat(Material::OPACITY, m_ui->transparency_slider->value() / 10000.0);
}

void SolidMaterialEditor::updateShininessFromLineEdit()
{
    // Inverse of the scale in updateValues(): 50 in the box posts 10 to the power 2, which is 100.
    // The lowest entry, 0, posts 1.
    postFloat(Material::SHININESS, std::pow(10.0, m_ui->shininess_box->value() / 25.0));
}

void SolidMaterialEditor::updateShininessFromSlider()
{
    // The divisor is the box's 25 times the slider's 100 steps per unit, so position 5000 also
    // posts 100.
    postFloat(Material::SHININESS, std::pow(10.0, m_ui->shininess_slider->value() / 2500.0));
}

// --- Direct changes ----------------------------------------------------------------------------------------

void SolidMaterialEditor::stampDirectChange(Material const& material) const
{
    // One time is used for both stamps, so the material and the object showing it agree on when
    // the change happened. Callers hold the write lock, as this changes both.
    Time const now = Time::SystemTime();
    material.updateModifiedTime(now);
    DesignObject const object = target()->manager()->object(target()->id());
    if (object.isValid())
        object.updateDesignModifiedTime(now);
}

void SolidMaterialEditor::setCoordinateMode()
{
    Material const material = currentMaterial();
    if (!material.isValid())
        return;
    // Starts from the present mode, so a parse that writes nothing leaves the material's mode as
    // it was.
    Material::TextureCoordMode mode = material.getTextureCoordinateMode();
    StringStream<Material::TextureCoordMode>::fromString(m_ui->coordinate_mode_dropdown->getValue(), mode);
    WLock const lock = target()->manager()->writeLock();
    material.setTextureCoordinateMode(mode);
    stampDirectChange(material);
}

void SolidMaterialEditor::setTiling(unsigned axis)
{
    Material const material = currentMaterial();
    if (!material.isValid())
        return;
    QCustomComboBox const* const combo = axis == 0 ? m_ui->tiling_dropdown_x : m_ui->tiling_dropdown_y;
    WLock const lock = target()->manager()->writeLock();
    // All three modes are read and written back, so only the chosen axis changes. Reading them
    // under the write lock keeps a change from another thread from being lost in between.
    Vector<3, Material::TileTextureMode> modes = material.getTileTextureMode();
    StringStream<Material::TileTextureMode>::fromString(combo->getValue(), modes[axis]);
    material.setTileTextureMode(modes);
    stampDirectChange(material);
}

void SolidMaterialEditor::setMaterialCoordinateMode()
{
    Material const material = currentMaterial();
    if (!material.isValid())
        return;
    WLock const lock = target()->manager()->writeLock();
    material.setProperty(Material::PropertyCell(Material::MODEL_COORDINATES),
                         m_ui->use_model_coord_button->isChecked());
    stampDirectChange(material);
}

void SolidMaterialEditor::copySettingsFrom()
{
    Material const material = currentMaterial();
    if (!material.isValid())
        return;
    UUID source_id;
    String const text = m_ui->copy_settings_combo->getValue();
    if (!text.isEmpty())
        StringStream<UUID>::fromString(text, source_id);
    QTModelManager* const lookup = target()->manager();
    WLock const lock = lookup->writeLock();
    // The source is looked up under the same write lock as the copy, so it cannot be changed or
    // removed by another lock holder between the check and copyFrom().
    Material const source = lookup->material(source_id, false);
    // Copying the material onto itself would change nothing but its stamps.
    if (!source.isValid() || source.uuid() == material.uuid())
        return;
    material.copyFrom(source);
    // The copied-into material is stamped too, so views and its other editors hear of the change.
    stampDirectChange(material);
}
} // namespace KALTO
