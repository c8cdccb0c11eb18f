/*
 * Builds the pane for a layer and registers its factory in the pane table during static
 * initialization. The two toggles mirror single bits of the layer's parent-matrix flags:
 * updateValues reads the bits under the read lock and sets the toggles, while a user's click goes
 * through writeFlag, which changes one bit and stamps the layer under the write lock. Both
 * directions look the layer up again by the target's id, so a layer that has left the scene is
 * noticed rather than used.
 */
#include "KALTO/Editors/LayerEditor.h"

#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"
#include "KALTO/Editors/MaterialWidget.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectPaneTable.h"
#include "KALTO/Properties/DesignObjectStringWidget.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Views/QCustomLabel.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace KALTO
{
namespace
{
struct LayerEditorPaneRegistrar
{
    LayerEditorPaneRegistrar()
    {
        DesignObjectPaneTable::Fill(DesignObjectPaneTable::Get().layer_editor,
                                    DesignObjectPaneTable::EditorSlot(
                                        [](DesignObjectDialog&, DynamicPointer<QTDesignObject> const& target) -> Editor*
                                        { return new LayerEditor(target, nullptr); }));
    }
};
// Defined for the effect of its constructor, which fills the table's layer slot before the pane is
// first asked for.
LayerEditorPaneRegistrar const layer_editor_pane_registrar;

TranslatedString LayerEditorText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

QString LayerEditorQString(TranslatedString const& text)
{
    // fromUtf8 copies the bytes, so the pointer has to stay valid just for this statement.
    return QString::fromUtf8(text.translation().c_str());
}
} // namespace

LayerEditor::LayerEditor(DynamicPointer<QTDesignObject> const& target, QWidget* parent)
    : Editor(target, parent), m_material_widget(new MaterialWidget(target, this)),
      m_name_widget(new DesignObjectStringWidget(this)),
      m_auto_scale_toggle(new Toggle(LayerEditorText("Auto Scale"), this)),
      m_orient_toggle(new Toggle(LayerEditorText("Orient to Camera"), this))
{
    m_name_widget->setTarget(DesignProperty::NAME, target);
    m_auto_scale_toggle->setObjectName("auto_scale_toggle");
    m_orient_toggle->setObjectName("orient_toggle");
    // A button that is not checkable ignores setChecked and reports false with each click, so
    // without these two calls the toggles could neither show a flag nor switch one on.
    m_auto_scale_toggle->setCheckable(true);
    m_orient_toggle->setCheckable(true);
    setWindowTitle(LayerEditorQString(LayerEditorText("Layer")));

    // Constructing the layout with the pane as parent installs it, so no setLayout call is needed.
    auto* const layout = new QVBoxLayout(this);
    auto* const name_row = new QHBoxLayout();
    auto* const name_label = new QCustomLabel(this);
    name_label->setText(LayerEditorQString(LayerEditorText("Name")));
    name_row->addWidget(name_label);
    name_row->addWidget(m_name_widget);
    layout->addLayout(name_row);
    layout->addWidget(m_material_widget);
    layout->addWidget(m_auto_scale_toggle);
    layout->addWidget(m_orient_toggle);
    // Takes up the spare height, which keeps the rows together at the top.
    layout->addStretch();

    // clicked is emitted for the user's action and not by setChecked, and its argument is the
    // state after the click, so it can be written as it is.
    connect(m_auto_scale_toggle, &QAbstractButton::clicked, this,
            [this](bool checked) { writeFlag(AutoScaleFlag, checked); });
    connect(m_orient_toggle, &QAbstractButton::clicked, this,
            [this](bool checked) { writeFlag(OrientToCameraFlag, checked); });
    updateValues();
}

LayerEditor::~LayerEditor() = default;

void LayerEditor::updateValues()
{
    // Stays zero without a target, a manager or a valid layer, and both toggles then show off.
    std::uint32_t flags = 0;
    if (!target().isNull() && target()->manager() != nullptr)
    {
        QTModelManager* const manager = target()->manager();
        // Held until the end of the enclosing block; the flags are copied, so the toggles are set
        // after the lock is released.
        auto const lock = manager->readLock();
        Model const layer(manager->object(target()->id()));
        if (layer.isValid())
            flags = layer.parentMatrixFlags();
    }
    // Shown from the layer's own flags without writing them back.
    QSignalBlocker const block_auto(m_auto_scale_toggle);
    QSignalBlocker const block_orient(m_orient_toggle);
    // The flag constants are bit positions, not masks. With flags 128, shifting by 7 gives 1 and
    // Auto Scale is on; shifting by 5 gives 4, whose lowest bit is 0, so Orient to Camera is off.
    m_auto_scale_toggle->setChecked((flags >> AutoScaleFlag) & 1u);
    m_orient_toggle->setChecked((flags >> OrientToCameraFlag) & 1u);
}

void LayerEditor::updateFromUISlot() {}

// Takes the same bit positions that updateValues shifts by. If the layer cannot be found nothing
// is written, although the clicked toggle has already changed its look.
void LayerEditor::writeFlag(unsigned flag, bool on)
{
    if (target().isNull() || target()->manager() == nullptr)
        return;
    QTModelManager* const manager = target()->manager();
    // One write lock spans the lookup, the flag and the stamp, so the layer cannot be removed
    // between the check and the write by code that honours the lock.
    auto const lock = manager->writeLock();
    Model const layer(manager->object(target()->id()));
    if (!layer.isValid())
        return;
    layer.setParentMatrixFlag(flag, on);
    // Views and editors learn of the change only through the update pass, which follows the stamp.
    layer.updateDesignModifiedTime(Time::SystemTime());
}
} // namespace KALTO
