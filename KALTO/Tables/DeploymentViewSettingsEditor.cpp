/*
 * Shows and changes how a deployment is drawn, with the stored state as the only source for the
 * form. User choices pass through changeDeployment, which writes under the manager's lock and then
 * calls updateValues to read the result back. updateValues works out the mode from visibility and
 * geometry, as the editor keeps no mode of its own. The form shows a diameter while the deployment
 * stores a radius, so values are halved on writing and doubled on reading. Colour settings target
 * the shared deployment layer instead of the single deployment.
 */
#include "KALTO/Tables/DeploymentViewSettingsEditor.h"

#include "Base/Text/Translator.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Survey/Deployment.h"
#include "Outside/Widgets/Inputs/QCustomValidator.h"
#include "Outside/Widgets/Layout/ResizeVisibleAnimation.h"
#include "ui_DeploymentViewSettingsUI.h"

#include <cmath>

namespace KALTO
{
namespace
{
// The diameter shown when the deployment has no tube yet.
constexpr double deployment_default_diameter = 0.1;

// A null target gives an unset deployment, which updateValues and changeDeployment recognise with
// isValid.
Deployment ViewSettingsDeployment(DynamicPointer<QTDesignObject> const& target)
{
    return target.isNull() ? Deployment() : Deployment(target->getModel());
}

// Only the first child of the model part type counts. Without one the result is an invalid model,
// which the visibility test below treats as not visible.
Model ViewSettingsModelPart(Deployment const& deployment)
{
    ModelBuffer const parts = deployment.getChildrenByType(Deployment::ModelPartTypeName());
    return parts.isEmpty() ? Model() : parts[0];
}

// Looks at the part's own hidden flag only, so a hidden parent does not change the mode shown in
// the form.
bool ViewSettingsOwnVisible(Model const& part)
{
    return part.isValid() && !part.getProperty<bool>(DesignProperty::HIDDEN);
}
} // namespace

DeploymentViewSettingsEditor::DeploymentViewSettingsEditor(DynamicPointer<QTDesignObject> const& target,
                                                           QWidget* parent)
    : Editor(target, parent), m_form(new Ui_DeploymentViewSettingsUI())
{
    // The colour ramp depends on the layer's material, so a change to the layer has to refresh the
    // form too. The signal reports any layer, hence the comparison with the deployment layer's id.
    if (!target.isNull() && target->manager() != nullptr)
        connect(target->manager(), &QTModelManager::layerUpdatedSignal, this,
                [this](UUID id)
                {
                    if (id == Deployment::DeploymentLayerUUID())
                        updateValues();
                });
    m_form->setupUi(this);
    init();
}

DeploymentViewSettingsEditor::~DeploymentViewSettingsEditor()
{
    delete m_form;
}

// Gives the mode buttons a usable diameter even when the field holds none. With an unusable entry,
// a stored radius of 0.2 gives 0.4, and a radius of 0 gives the default of 0.1.
double DeploymentViewSettingsEditor::enteredDiameter() const
{
    double const entered = m_form->thickness_line_edit->getValue<double>();
    if (std::isfinite(entered) && entered > 0)
        return entered;
    double const radius = ViewSettingsDeployment(target()).tubeThickness();
    return radius > 0 ? 2 * radius : deployment_default_diameter;
}

void DeploymentViewSettingsEditor::changeDeployment(std::function<void(Deployment const&, void const*)> const& change)
{
    if (target().isNull() || target()->manager() == nullptr)
        return;
    QTModelManager* const manager = target()->manager();
    {
        // The lock covers both the lookup and the change, and its pointer is handed on for calls
        // that take the held lock as an argument.
        auto const lock = manager->writeLock();
        Deployment const deployment = ViewSettingsDeployment(target());
        if (deployment.isValid())
            change(deployment, manager->lockPtr());
    }
    // Runs after the lock is released and even when no change was made, so the form returns to the
    // stored state.
    updateValues();
}

void DeploymentViewSettingsEditor::init()
{
    m_form->thickness_line_edit->setup<double>(_t("Deployment Diameter"));
    // The field's minimum keeps out a diameter of zero, which the code treats as no tube.
    m_form->thickness_line_edit->customValidator()->minimum = 0.0001;
    m_form->color_by_widget->setTarget(target());
    // Starts hidden; updateValues at the end of init opens it when the layer's material uses a
    // ramp.
    m_form->color_by_widget->hide();
    if (!target().isNull() && target()->manager() != nullptr)
    {
        DynamicPointer<QTDesignObject> const layer =
            target()->manager()->getQTObject(Deployment::DeploymentLayerUUID());
        // Material and colouring are bound to the layer, so editing them here affects the other
        // deployments drawn with that layer as well.
        m_form->material_widget->setTarget(layer);
        m_form->color_by_widget->setTarget(layer);
    }

    // clicked is emitted for the user's action but not for setChecked, so updateValues can set the
    // buttons without writing to the deployment again.
    connect(m_form->model_mode, &QRadioButton::clicked, this,
            [this]()
            {
                if (!m_form->model_mode->isChecked())
                    return;
                changeDeployment(
                    [](Deployment const& deployment, void const* lock)
                    {
                        deployment.setUseModel();
                        // Choosing a drawing mode also makes the drawing visible, since the
                        // deployment may have been hidden before.
                        deployment.decoration().updateDesignVisible(true, lock);
                    });
            });
    connect(m_form->tube_mode, &QRadioButton::clicked, this,
            [this]()
            {
                if (!m_form->tube_mode->isChecked())
                    return;
                double const diameter = enteredDiameter();
                changeDeployment(
                    [diameter](Deployment const& deployment, void const* lock)
                    {
                        // The deployment takes a radius: a diameter of 0.3 is stored as 0.15, and
                        // updateValues doubles it to 0.3 again.
                        deployment.setUseTube(Geometry::tube_thickness, diameter / 2);
                        deployment.decoration().updateDesignVisible(true, lock);
                    });
            });
    connect(m_form->polyline_mode, &QRadioButton::clicked, this,
            [this]()
            {
                if (!m_form->polyline_mode->isChecked())
                    return;
                double const diameter = enteredDiameter();
                changeDeployment(
                    [diameter](Deployment const& deployment, void const* lock)
                    {
                        // The polyline mode passes the radius too, although the diameter field is
                        // hidden in this mode.
                        deployment.setUseTube(1, diameter / 2);
                        deployment.decoration().updateDesignVisible(true, lock);
                    });
            });
    connect(m_form->hidden_mode, &QRadioButton::clicked, this,
            [this]()
            {
                if (!m_form->hidden_mode->isChecked())
                    return;
                // Hiding touches only the visibility and leaves the drawing mode and the diameter
                // as they are.
                changeDeployment([](Deployment const& deployment, void const* lock)
                                 { deployment.decoration().updateDesignVisible(false, lock); });
            });
    connect(m_form->thickness_line_edit, &QCustomLineEdit::editingFinishedSignal, this,
            [this]()
            {
                double const diameter = m_form->thickness_line_edit->getValue<double>();
                // An unusable entry is ignored here instead of being replaced by the current
                // diameter, as the mode buttons do. A valid one also selects the tube mode.
                if (!std::isfinite(diameter) || diameter <= 0)
                    return;
                changeDeployment(
                    [diameter](Deployment const& deployment, void const* lock)
                    {
                        deployment.setUseTube(Geometry::tube_thickness, diameter / 2);
                        deployment.decoration().updateDesignVisible(true, lock);
                    });
            });
    updateValues();
}

void DeploymentViewSettingsEditor::updateValues()
{
    Deployment const deployment = ViewSettingsDeployment(target());
    // Without a valid deployment the form keeps what it last showed.
    if (!deployment.isValid())
        return;
    double const radius = deployment.tubeThickness();
    Model const drawn = deployment.decoration();
    bool const drawn_visible = ViewSettingsOwnVisible(drawn);
    bool tube = false;
    // The order matters: a hidden drawing counts as hidden whatever its parts say, then a visible
    // model part means model mode, and only then does the geometry decide between tube and
    // polyline. Missing geometry counts as a polyline.
    if (!drawn_visible)
        m_form->hidden_mode->setChecked(true);
    else if (ViewSettingsOwnVisible(ViewSettingsModelPart(deployment)))
        m_form->model_mode->setChecked(true);
    else
    {
        Geometry const geometry = drawn.shownGeometry();
        tube = geometry.isValid() && geometry.thicknessMode() == Geometry::tube_thickness;
        (tube ? m_form->tube_mode : m_form->polyline_mode)->setChecked(true);
    }
    // The field is filled in every mode, so the diameter is ready when the user switches to the
    // tube.
    m_form->thickness_line_edit->setValue<double>(radius > 0 ? 2 * radius : deployment_default_diameter);

    // Stays false without a layer or a valid material, which keeps the ramp settings closed.
    bool ramp = false;
    Model const layer = deployment.deploymentLayer();
    if (layer.isValid())
    {
        Material const material = layer.getRootMaterial(PrimitiveProperty(1));
        ramp = material.isValid() && std::uint32_t(material.getUVMode(UVType(0))) == 3;
    }
    ResizeVisibleAnimation::run(m_form->color_by_widget, ramp, true, -1, 0);
    // The diameter field is open only in tube mode; in the other three modes tube is still false.
    ResizeVisibleAnimation::run(m_form->thickness_widget, tube, true, -1, 0);
}
} // namespace KALTO
