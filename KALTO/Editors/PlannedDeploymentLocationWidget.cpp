/*
 * Ties a point field to the world position of a plan's origin. Reading takes the translation out
 * of the plan's complete transform; writing builds a new complete transform around the typed point
 * and converts it to one relative to the parent, which is what the plan stores. Both directions
 * find the plan through deployment, under a lock taken by the caller.
 */
#include "KALTO/Editors/PlannedDeploymentLocationWidget.h"

#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Survey/Deployment.h"
#include "Outside/Widgets/Inputs/PointWidget.h"

#include <QSpacerItem>
#include <QVBoxLayout>
#include <cmath>

namespace KALTO
{
PlannedDeploymentLocationWidget::PlannedDeploymentLocationWidget(DynamicPointer<QTDesignObject> const& target,
                                                                 QWidget* parent)
    : Editor(target, parent), m_point(new PointWidget(this))
{
    setWindowTitle(QString::fromUtf8(_t("Planned Collar").translation().c_str()));
    auto* const layout = new QVBoxLayout();
    layout->addWidget(m_point);
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    setLayout(layout);
    connect(m_point, &PointWidget::editingFinished, this, &PlannedDeploymentLocationWidget::positionChangedSlot);
    updateValues();
}

// The point field is a child of this widget, so Qt deletes it.
PlannedDeploymentLocationWidget::~PlannedDeploymentLocationWidget() = default;

Deployment PlannedDeploymentLocationWidget::deployment() const
{
    if (target().isNull() || target()->manager() == nullptr)
        return Deployment();
    DesignObject const object = target()->manager()->object(target()->id());
    if (!object.isValid())
        return Deployment();
    return Deployment::GetAssociatedPlan(Model(object));
}

void PlannedDeploymentLocationWidget::updateValues()
{
    if (target().isNull() || target()->manager() == nullptr)
        return;
    auto const lock = target()->manager()->readLock();
    Deployment const plan = deployment();
    if (plan.isValid())
        updateFromDeployment(plan);
}

void PlannedDeploymentLocationWidget::updateFromDeployment(Deployment const& plan)
{
    // The origin is transformed as a point, so the result is the translation of the complete
    // transform, whatever its rotation or scale.
    Vertex<3, double> const collar = plan.getCompleteTransform() * Vertex<3, double>(0.0, 0.0, 0.0);
    m_point->setPoint(Vector<3, double>(collar[0], collar[1], collar[2]));
}

void PlannedDeploymentLocationWidget::positionChangedSlot()
{
    if (target().isNull() || target()->manager() == nullptr)
        return;
    QTModelManager* const manager = target()->manager();
    Vector<3, double> const point = m_point->getPoint();
    {
        // The enclosing block releases the write lock before the fallback at the end calls
        // updateValues, which takes a read lock of its own.
        auto const lock = manager->writeLock();
        Deployment const plan = deployment();
        if (!plan.isValid())
            return;
        Matrix<double, 4, 4> const complete = plan.getCompleteTransform();
        Matrix<double, 4, 4> const wanted =
            Matrix<double, 4, 4>::compose(point, complete.toAngles(), complete.scaleVector());
        // Complete is parent times local, so the parent's inverse gives the local part. With an
        // unrotated, unscaled parent at (100, 0, 0), a typed point of (130, 5, 0) is stored as
        // (30, 5, 0).
        Matrix<double, 4, 4> const local = plan.getParentTransform().invert() * wanted;
        // One infinite or NaN element, as a parent that cannot be inverted may give, is enough to
        // reject the whole matrix before it reaches the plan.
        bool finite = true;
        for (unsigned i = 0; i < 16; ++i)
            finite = finite && std::isfinite(local[i]);
        if (finite)
        {
            plan.updateTransform(local, nullptr);
            return;
        }
    }
    // Nothing written: show the collar where it stays.
    updateValues();
}
} // namespace KALTO
