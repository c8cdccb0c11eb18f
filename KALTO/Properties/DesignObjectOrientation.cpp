/*
 * Links an orientation editor to the transform of one design object, in both directions. Binding
 * and the object's update signal lead to refresh(), which shows the stored matrix; the editor's
 * edited signal leads to apply(), which compares the shown matrix with the stored one and runs a
 * command if they differ. Centring takes a shorter way: it changes the model directly under the
 * write lock.
 */
#include "KALTO/Properties/DesignObjectOrientation.h"

#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Widgets/Buttons/Button.h"

#include <QHBoxLayout>
#include <cmath>

namespace KALTO
{
DesignObjectOrientation::DesignObjectOrientation(DynamicPointer<QTDesignObject> const& target, QWidget*)
    : OrientationEditor(nullptr)
{
    // The title names the page where a tab widget takes the pane.
    setWindowTitle(QString::fromUtf8(_t("Orientation").translation().c_str()));
    connect(this, &OrientationEditor::edited, this, &DesignObjectOrientation::apply);
    bindTarget(target);
    m_center_button = new Button(_t("Center"), String(), [this](Button*) { center(); });
    offsetLayout()->addWidget(m_center_button);
}

DesignObjectOrientation::~DesignObjectOrientation() = default;

void DesignObjectOrientation::bindTarget(DynamicPointer<QTDesignObject> const& target)
{
    // The null slot drops whatever this editor has connected to the old object's signal, so a
    // former target can no longer refresh it.
    if (m_target)
        disconnect(m_target.get(), &QTDesignObject::updatedSignal, this, nullptr);
    m_target = target;
    if (m_target)
        connect(m_target.get(), &QTDesignObject::updatedSignal, this, &DesignObjectOrientation::refresh);
    refresh();
}

Matrix<double, 4, 4> DesignObjectOrientation::objectTransform() const
{
    if (!m_target)
        return Matrix<double, 4, 4>::Identity();
    RLock const lock = m_target->manager()->readLock();
    return m_target->get().getTransform();
}

void DesignObjectOrientation::refresh()
{
    setMatrix(objectTransform());
}

void DesignObjectOrientation::apply()
{
    if (!m_target)
        return;
    Matrix<double, 4, 4> const edited = getMatrix();
    // The read lock ends inside objectTransform(), so none is held when the command runs below.
    Matrix<double, 4, 4> const current = objectTransform();
    bool differs = false;
    for (unsigned i = 0; i < 16; ++i)
    {
        // A field left without a number would write a transform that places the object nowhere.
        if (!std::isfinite(edited[i]))
        {
            setMatrix(current);
            return;
        }
        // The comparison is exact, without a tolerance. Written as a negated equality, it also
        // counts a stored NaN as different, so a finite edit can replace it.
        differs = differs || !(edited[i] == current[i]);
    }
    if (differs)
        m_target->runCommand(ManagedDesignCommand::SetTransform(edited));
}

void DesignObjectOrientation::center()
{
    if (!m_target)
        return;
    // The lock spans both the move and the reading back, so the matrix shown is the one this
    // centring produced.
    WLock const lock = m_target->manager()->writeLock();
    Model const model = m_target->get();
    model.centerAlignModel();
    setMatrix(model.getTransform());
}
} // namespace KALTO
