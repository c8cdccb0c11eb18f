/*
 * Builds a table of alignments with a name and a rotation column. The constructor gathers the
 * matching layers and hands the same ids to the search box and the table model, then sets a filter
 * for models added later. addMagneticCalibration is a separate step that appends the declination
 * controls.
 */
#include "KALTO/Tables/CalibrationTable.h"

#include "Base/Text/Translator.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Tables/DesignObjectSearchWidget.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Parameters/DesignParameter.h"
#include "Outside/Design/Survey/Calibration.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Views/QCustomLabel.h"

namespace KALTO
{
CalibrationTable::CalibrationTable(QTModelManager* manager, QWidget* parent) : DesignPropertyTable(manager, parent)
{
    setWindowTitle(
        StringStream<QString>::fromString(TranslatedString("alignment_table_title", "Alignments").translation()));
    m_model->addColumn(DesignParameter(DesignProperty::NAME, DesignParameter::AllComponents), true);
    m_model->addColumn(DesignParameter(DesignParameter::SpecialParameter::ROTATION, 2), true);

    Buffer<UUID> rows;
    // Without a manager the row list stays empty, but the columns, filter and sort order are still
    // set up.
    if (manager != nullptr)
    {
        auto const lock = manager->readLock();
        for (Model const& layer : manager->getLayersByType(String()))
        {
            UUID const id = layer.uuid();
            if (!manager->hasLayerID(id, false))
                continue;
            ModelBuffer const models = manager->getModelsOnLayer(id);
            // The size test guards models[0] on an empty layer. The first model alone decides: a
            // layer with a calibration in second place is not listed.
            if (models.size() > 0 && models[0].isOfType(Calibration::TypeName()))
                rows.add(id);
        }
    }
    m_search->setSearchIDs(rows);
    m_model->setList(rows);
    m_model->setAddedFilter([](Model const& model) { return model.isOfType(Calibration::TypeName()); });
    m_proxy->sortBy(ModelTableColumnSpec(DesignParameter(DesignProperty::NAME, DesignParameter::AllComponents)),
                    Qt::DescendingOrder);
}

void CalibrationTable::addMagneticCalibration(std::function<void()> const& calculate)
{
    addWidget(new QCustomLabel(_t("Grid Magnetic Angle"), this));
    auto* const angle = new QCustomLineEdit(this);
    angle->setConstantUnit(UnitManager::DefaultManager().orientationOffsetUnit(), 2);
    angle->setup(CoordinateOptions::magnetic_declination.name(), CoordinateOptions::magnetic_declination.value);
    angle->setObjectName("magnetic_declination_edit");
    addWidget(angle);
    // The lambda keeps its own copy of the function, so the caller's may go away. An empty
    // function gets no button, as calling it would throw.
    if (calculate)
        addNewButton([calculate](Button*) { calculate(); }, _t("Calculate"), String());
}
} // namespace KALTO
