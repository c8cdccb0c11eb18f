/*
 * Shows and edits the opacity and pixel thickness of the material that draws a target's lines, and
 * sends a picked colour to the target. An edit runs from a control's signal through a slot that
 * scales the control's number to the property's unit, then through postProperty(), which looks the
 * material up afresh and posts a command naming it. The way back is updateValues(), which reads
 * the material under the read lock and scales its values for the controls. Both ways must use the
 * same factors: 100 for the opacity box, 10000 for its slider, 1000 for the thickness slider, none
 * for the thickness box.
 */
#include "KALTO/Editors/LineworkMaterialEditor.h"

#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"
#include "KALTO/Editors/MaterialEditing.h"
#include "KALTO/Editors/MaterialWidget.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectPaneTable.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Widgets/Dialogs/QCustomColorDialog.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ui_LineworkMaterialEditorUI.h"

#include <QColorDialog>

namespace KALTO
{
namespace
{
struct LineworkMaterialPaneRegistrar
{
    LineworkMaterialPaneRegistrar()
    {
        DesignObjectPaneTable::Fill(DesignObjectPaneTable::Get().linework_material_editor,
                                    DesignObjectPaneTable::EditorSlot(
                                        [](DesignObjectDialog&, DynamicPointer<QTDesignObject> const& target) -> Editor*
                                        { return new LineworkMaterialEditor(target, nullptr); }));
    }
};
// Its constructor runs during static initialisation and fills the pane table's slot; nothing needs
// to refer to the object afterwards.
LineworkMaterialPaneRegistrar const linework_material_pane_registrar;
} // namespace

LineworkMaterialEditor::LineworkMaterialEditor(DynamicPointer<QTDesignObject> const& target, QWidget*)
    : Editor(target, nullptr), m_ui(new Ui_LineworkMaterialEditorUI())
{
    m_ui->setupUi(this);
    TranslatedString const title(Translator::DefaultLabel("Outline Appearance"), "Outline Appearance");
    setWindowTitle(QString::fromUtf8(title.translation().c_str()));

    // The chooser is embedded and applies each colour change at once, so it has no use for OK and
    // Cancel.
    m_ui->color_widget->setOption(QColorDialog::NoButtons, true);
    m_ui->color_widget->setContentsMargins(0, 0, 0, 0);
    connect(m_ui->color_widget, &QCustomColorDialog::currentColorChanged, this,
            [this](QColor const& color) { applyColor(color); });

    orientationController()->run(m_ui->slider_layout, QBoxLayout::LeftToRight, QBoxLayout::TopToBottom);

    // editingFinished comes on Enter or loss of focus, not from setValue(), so the refresh that
    // fills this box does not post its number back as an edit.
    connect(m_ui->transparancy_box, &QDoubleSpinBox::editingFinished, this,
            &LineworkMaterialEditor::updateTransparencyFromLineEdit);
    connect(m_ui->transparency_slider, &QSlider::sliderMoved, this,
            &LineworkMaterialEditor::updateTransparencyFromSlider);
    connect(m_ui->pixel_thickness_box, &QDoubleSpinBox::editingFinished, this,
            &LineworkMaterialEditor::updatePixelThicknessFromLineEdit);
    connect(m_ui->pixel_thickness_slider, &QSlider::sliderMoved, this,
            &LineworkMaterialEditor::updatePixelThicknessFromSlider);
    updateValues();
}

LineworkMaterialEditor::~LineworkMaterialEditor()
{
    // The form's controls go with the widget after this destructor; a spin box that loses the focus then
    // must not reach this pane's slots.
    for (QObject* const child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);
    // Frees only the form object with its pointers to the controls; the controls themselves are
    // children of this widget.
    delete m_ui;
}

Material LineworkMaterialEditor::outlineMaterial() const
{
    if (target().isNull() || target()->manager() == nullptr)
        return Material();
    RLock const lock = target()->manager()->readLock();
    PrimitiveProperty const solid = PrimitiveProperty::SOLID;
    // The pointer to the local fallback kind has to last only for this call. It matters for a
    // model without a root material for lines: the solid root material is edited instead.
    return EditedMaterialOf(target().get(), PrimitiveProperty::LINES, &solid);
}

void LineworkMaterialEditor::updateValues()
{
    // A nested call leaves the flag alone; the outer call clears it once the controls are filled.
    if (m_updating)
        return;
    m_updating = true;
    // Without an outline material these zeros are what the controls show.
    float opacity = 0.0f;
    float thickness = 0.0f;
    {
        Material const material = outlineMaterial();
        followShownObject(material.isValid() ? material.uuid() : UUID());
        if (material.isValid())
        {
            // outlineMaterial() released its own read lock on return, so reading the properties
            // takes it again.
            RLock const lock = target()->manager()->readLock();
            opacity = material.getProperty<float>(Material::PropertyCell(Material::OPACITY));
            thickness = material.getProperty<float>(Material::PropertyCell(Material::PIXEL_THICKNESS));
        }
    }
    // An opacity of 0.25 puts the slider at 2500 and the box at 25; a thickness of 1.5 puts its
    // box at 1.5 and its slider at 1500. The casts to int cut off what is finer than a slider
    // step.
    if (!m_ui->transparency_slider->hasFocus())
        m_ui->transparency_slider->setValue(static_cast<int>(opacity * 10000.0f));
    if (!m_ui->transparancy_box->hasFocus())
        m_ui->transparancy_box->setValue(opacity * 100.0);
    if (!m_ui->pixel_thickness_box->hasFocus())
        m_ui->pixel_thickness_box->setValue(thickness);
    if (!m_ui->pixel_thickness_slider->hasFocus())
        m_ui->pixel_thickness_slider->setValue(static_cast<int>(thickness * 1000.0f));
    m_updating = false;
}

void LineworkMaterialEditor::setIsDynamic()
{
    if (target().isNull() || target()->manager() == nullptr)
        return;
    QTModelManager* const lookup = target()->manager();
    // The object is changed in place and not through a command, hence the write lock. The object
    // is looked up by id under that lock, and nothing is stamped if the lookup yields no valid
    // one.
    WLock const lock = lookup->writeLock();
    DesignObject const object = lookup->object(target()->id());
    if (object.isValid())
        object.updateDesignModifiedTime(Time::SystemTime());
}

void LineworkMaterialEditor::applyColor(QColor const& color)
{
    if (target().isNull())
        return;
    RGBColor const c = QTTools::convert(color);
    // The marker for no colour (255, 255, 254 with alpha 0) is dropped before either command goes
    // out, so the UV mode stays as it was too.
    if (c == MaterialWidget::InvalidColor())
        return;
    // Both commands go to the target itself; the lookup resolves its material.
    target()->postCommand(ManagedDesignCommand::SetUVMode(UVType::DIFFUSE, Material::UVMode::SOLID_COLOR));
    target()->postCommand(ManagedDesignCommand::SetUVColor(c));
}

void LineworkMaterialEditor::postProperty(Material::MaterialProperties property, float value)
{
    // A valid result also means that there is a target with a manager, because outlineMaterial()
    // returns an empty material otherwise; the dereference in the last line relies on this.
    Material const material = outlineMaterial();
    if (!material.isValid())
        return;
    String text;
    StringStream<float>::toString(value, text);
    PostMaterialProperty(target()->manager(), material.uuid(), property, text);
}

void LineworkMaterialEditor::updateTransparencyFromLineEdit()
{
    // The box holds a percentage: 25 is posted as 0.25.
    postProperty(Material::OPACITY, static_cast<float>(m_ui->transparancy_box->value() / 100.0));
}

void LineworkMaterialEditor::updateTransparencyFromSlider()
{
    // While dragging, the slider's value follows its position only after sliderMoved is told.
    postProperty(Material::OPACITY, static_cast<float>(m_ui->transparency_slider->sliderPosition() / 10000.0));
}

void LineworkMaterialEditor::updatePixelThicknessFromLineEdit()
{
    // The box already holds the property's own unit, so nothing is scaled.
    postProperty(Material::PIXEL_THICKNESS, static_cast<float>(m_ui->pixel_thickness_box->value()));
}

void LineworkMaterialEditor::updatePixelThicknessFromSlider()
{
    // A position of 1500 is posted as 1.5. It reads the position, not the value, for the same
    // reason as the transparency slider.
    postProperty(Material::PIXEL_THICKNESS,
                 static_cast<float>(m_ui->pixel_thickness_slider->sliderPosition() / 1000.0));
}
} // namespace KALTO
