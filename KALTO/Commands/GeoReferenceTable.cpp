#include "KALTO/Commands/GeoReferenceTable.h"

#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Parameters/DesignParameter.h"

namespace KALTO
{
GeoReferenceTable::GeoReferenceTable(QWidget* parent) : DesignPropertyTable(parent)
{
    setup();
    setWindowTitle(_t("References").translation().c_str());
    DesignTableModel* const columns = tableModel();
    DesignParameter name(DesignProperty::NAME, 0xFFFFFFFFu);
    name.setCustomDisplayName(TranslatedString(String(" ")));
    columns->addColumn(name, true);
    for (std::uint32_t axis = 0; axis < 3; ++axis)
        columns->addColumn(DesignParameter(DesignParameter::SpecialParameter::POSITION, axis), true);
    columns->addColumn(_t("Delete"), String(),
                       [this](UUID id)
                       {
                           if (m_model_manager == nullptr)
                               return;
                           WLock const guard = m_model_manager->writeLock();
                           m_model_manager->deleteObject(id);
                       });
    setEditable(true);
}
} // namespace KALTO
