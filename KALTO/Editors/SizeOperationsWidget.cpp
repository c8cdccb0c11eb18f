/*
 * Converts between a model's stored size and the extent it shows in its parent's frame. Reading
 * multiplies the size by the linear part of the parent transform under the read lock. Writing
 * multiplies the entered extent by that transform's inverse under the write lock, optionally
 * rescales the old proportions, and stores magnitudes. The model is looked up by the target's id
 * for each operation instead of being kept.
 */
#include "KALTO/Editors/SizeOperationsWidget.h"

#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Inputs/PointWidget.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"

#include <QVBoxLayout>
#include <cmath>

namespace KALTO
{
namespace
{
// An id that no longer resolves gives a default model. Both callers hold the manager's lock around
// the lookup and the use of the result.
Model SizeEditorModel(QTModelManager* manager, UUID const& id)
{
    DesignObject const object = manager->object(id);
    return object.isValid() ? Model(object) : Model();
}

/// The first three rows of the matrix times the vector (its translation left out).
Vector<3, double> SizeEditorLinear(Matrix<double, 4, 4> const& m, Vector<3, double> const& v)
{
    Vector<3, double> result;
    // Vectors multiply from the left, so x is v[0]·m[0] + v[1]·m[4] + v[2]·m[8]. A size is a
    // difference and not a place, which is why entries 12 to 14 take no part.
    for (unsigned i = 0; i < 3; ++i)
        result[i] = v[0] * m[i] + v[1] * m[4 + i] + v[2] * m[8 + i];
    return result;
}

bool SizeEditorFinite(Matrix<double, 4, 4> const& m)
{
    for (unsigned i = 0; i < 16; ++i)
        if (!std::isfinite(m[i]))
            return false;
    return true;
}
} // namespace

SizeOperationsWidget::SizeOperationsWidget(DynamicPointer<QTDesignObject> const& target, QWidget* parent)
    : Editor(target, parent), m_point_widget(new PointWidget(this)),
      m_lock_toggle(new Toggle(_t("Lock Aspect Ratio"), this))
{
    setWindowTitle(QString::fromUtf8(_t("Size").translation().c_str()));
    m_point_widget->setUnitToApplicationDistanceUnit();
    m_point_widget->setMinPoint(Vector<3, double>{0.001, 0.001, 0.001});
    char const* const labels[3] = {"Width", "Length", "Height"};
    for (unsigned axis = 0; axis < 3; ++axis)
        if (QCustomLineEdit* const field = m_point_widget->field(axis))
            field->setTitle(_t(labels[axis]));
    m_lock_toggle->setIconName(String());
    m_lock_toggle->setFunction([](Button*) {});
    m_lock_toggle->setChecked(true);

    auto* const layout = new QVBoxLayout(this);
    layout->addWidget(m_point_widget);
    layout->addWidget(m_lock_toggle);

    connect(m_point_widget, &PointWidget::editingFinished, this, &SizeOperationsWidget::setSizeFromDialogSlot);
    updateValues();
}

SizeOperationsWidget::~SizeOperationsWidget() = default;

void SizeOperationsWidget::updateValues()
{
    if (!target())
        return;
    Vector<3, double> shown;
    {
        // The scope ends the read lock before the input widgets are touched.
        QTModelManager* const manager = target()->manager();
        RLock const lock = manager->readLock();
        Model const model = SizeEditorModel(manager, target()->id());
        shown = SizeEditorLinear(model.getParentTransform(), model.size());
    }
    // A third extent of exactly zero means a flat model, shown with two dimensions. The signs are
    // dropped below because a mirroring or rotating parent can make components negative.
    m_point_widget->setNumberOfDimensions(shown[2] == 0.0 ? 2 : 3);
    m_point_widget->setPoint(Vector<3, double>{std::abs(shown[0]), std::abs(shown[1]), std::abs(shown[2])});
}

void SizeOperationsWidget::setSizeFromDialogSlot()
{
    if (!target())
        return;
    Vector<3, double> const entered = m_point_widget->getPoint();
    QTModelManager* const manager = target()->manager();
    WLock const lock = manager->writeLock();
    Matrix<double, 4, 4> const inverse = SizeEditorModel(manager, target()->id()).getParentTransform().invert();
    // A singular parent transform has no inverse: writing its NaN sizes would corrupt the model.
    if (!SizeEditorFinite(inverse))
        return;
    Vector<3, double> size = SizeEditorLinear(inverse, entered);
    if (m_lock_toggle->isChecked())
    {
        Vector<3, double> const current = SizeEditorModel(manager, target()->id()).size();
        for (unsigned axis = 0; axis < 3; ++axis)
        {
            // The first axis that differs by more than 0.001 sets the factor for all three. With a
            // current size of (2, 4, 6) and an entry of (3, 4, 6) the factor is 1.5 and the result
            // (3, 6, 9). A current extent of zero gives no ratio, so the entry then stands as it
            // is.
            if (std::abs(size[axis] - current[axis]) > 0.001)
            {
                if (current[axis] != 0.0)
                {
                    double const factor = size[axis] / current[axis];
                    size = Vector<3, double>{factor * current[0], factor * current[1], factor * current[2]};
                }
                break;
            }
        }
    }
    Vector<3, double> const stored{std::abs(size[0]), std::abs(size[1]), std::abs(size[2])};
    if (!std::isfinite(stored[0]) || !std::isfinite(stored[1]) || !std::isfinite(stored[2]))
        return;
    Model const model = SizeEditorModel(manager, target()->id());
    model.setSize(stored);
    model.updateDesignModifiedTime(Time::SystemTime());
}
} // namespace KALTO
