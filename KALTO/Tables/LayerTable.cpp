/*
 * Builds the layer table entirely in its constructor: columns first, then the present layers, then
 * the filter for later ones and the button. The button changes no rows itself; it asks the manager
 * for a layer and leaves the listing to the manager's signal.
 */
#include "KALTO/Tables/LayerTable.h"

#include "Base/Text/Translator.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Tables/DesignObjectSearchWidget.h"
#include "KALTO/Tables/DesignSortFilterProxyModel.h"
#include "Outside/Design/Parameters/DesignParameter.h"
#include "Outside/Widgets/Text/StringStreamQString.h"

namespace KALTO
{
LayerTable::LayerTable(QTModelManager* manager, QWidget* parent) : DesignPropertyTable(manager, parent)
{
    setWindowTitle(StringStream<QString>::fromString(_t("Layers").translation()));

    DesignParameter name(DesignProperty::NAME, DesignParameter::AllComponents);
    name.setCustomDisplayName(_t("Layer Name"));
    m_model->addColumn(name, true);
    m_model->addColumn(DesignParameter(String("visible_3d")), true);
    m_model->addMaterialDataColumn(TranslatedString());
    setEditable(true);

    Buffer<UUID> layers;
    if (manager != nullptr)
    {
        // The read lock covers both the walk over the layers and the hasLayerID test, and is
        // released before the widgets get their ids.
        auto const lock = manager->readLock();
        for (Model const& layer : manager->getLayersByType(String()))
        {
            if (manager->hasLayerID(layer.uuid(), false))
                layers.add(layer.uuid());
        }
    }
    m_search->setSearchIDs(layers);
    m_model->setList(layers);
    // Applies to layers announced later; the list set above is not filtered, so its ids had to be
    // chosen by hand.
    m_model->setAddedFilter([](Model const& model) { return model.isLayer(); });

    addNewButton(
        [this](Button*)
        {
            // The new row is named "Layer": a search that would hide it is cleared, so that it shows at once.
            if (m_search != nullptr && !m_search->text().isEmpty())
            {
                // The search line and the proxy are both emptied, so the text shown and the filter
                // applied agree.
                m_search->forceValue(String());
                if (m_proxy != nullptr)
                    m_proxy->setSearchString(String());
            }
            // The manager announces the new layer; the row comes with that announcement.
            if (m_model_manager != nullptr)
                m_model_manager->createLayer(Model(), _t("Layer"));
        },
        _t("Add Layer"), "plus");
}
} // namespace KALTO
