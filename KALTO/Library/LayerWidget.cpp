/*
 * Shows the working layer and lets the user change it. Combo picks, manager signals, selections
 * and the deletion of the layer all lead to setCurrentLayer, which moves the signal connections
 * and the button targets to the new layer and then refreshes the combo through updateWidget.
 * setCurrentLayer itself is silent and comboEdited does the announcing, so a change that came from
 * the manager is not sent back out. m_layer_model and m_model_manager are either both set or both
 * null, and a layer's combo row is its place in the model's list plus one.
 */
#include "KALTO/Library/LayerWidget.h"

#include "Base/Text/Translator.h"
#include "KALTO/Editors/MaterialWidget.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectVisibleButton.h"
#include "KALTO/Properties/PropertiesButton.h"
#include "KALTO/Ribbon/KALTORibbon.h"
#include "KALTO/SceneTree/LayerModel.h"
#include "KALTO/Tables/LayerTable.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "KALTO/Windows/WindowContent.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/QCustomLabel.h"
#include "ui_LayerWidgetUI.h"

#include <QEvent>
#include <QLayout>
#include <QStyle>

namespace KALTO
{
namespace
{
/// The ribbon's layer chooser, from this class's own source.
struct LayerWidgetRegistrar
{
    LayerWidgetRegistrar()
    {
        WindowContent::Fill(
            WindowContent::Get().layers.createRibbonLayerChooser,
            std::function<QWidget*(QTModelManager*, KALTORibbon*)>(
                [](QTModelManager* manager, KALTORibbon* ribbon) -> QWidget*
                {
                    // Made without a parent, so the caller of the creation function has to take
                    // ownership.
                    auto* const chooser = new LayerWidget(manager, nullptr);
                    // The ribbon is the context object, so the connection ends with whichever of
                    // the two goes first and the captured pointers are not used after that. No
                    // current layer is passed on as the unset id.
                    if (ribbon != nullptr)
                        QObject::connect(chooser, &LayerWidget::currentLayerChangedSignal, ribbon,
                                         [chooser, ribbon]()
                                         {
                                             DynamicPointer<QTDesignObject> const layer = chooser->currentLayer();
                                             ribbon->setActiveLayerFromChooser(layer ? layer->id() : UUID());
                                         });
                    if (manager != nullptr)
                    {
                        // A change of the active layer elsewhere shows in the chooser; the
                        // listener runs once at once and ends with the chooser.
                        auto* const listener = new QTResourceListener(
                            [chooser, manager]() { chooser->setCurrentLayer(manager->active_layer.get()); }, chooser);
                        // A pick made in the chooser may come back through this listener;
                        // setCurrentLayer then sees the id it already holds and returns, which
                        // ends the round trip.
                        manager->active_layer.addListener(listener);
                    }
                    return chooser;
                }));
    }
};
// Nothing refers to this object by name: its constructor does the registering while static objects
// are initialised.
LayerWidgetRegistrar const layer_widget_registrar;

// The translation is taken at the moment of the call, so the returned string does not follow a
// later change of language.
QString LayerWidgetText(TranslatedString const& text)
{
    return StringStream<QString>::fromString(text.translation());
}
} // namespace

// The layer model is built from the parameter, not from m_model_manager: members are initialised
// in the order of their declaration, and m_model_manager comes later.
LayerWidget::LayerWidget(QTModelManager* manager, QWidget* parent)
    : QWidget(parent), m_layer_model(manager != nullptr ? new LayerModel(manager) : nullptr), m_model_manager(manager),
      ui(std::make_unique<Ui::LayerWidgetUI>())
{
    init();
}

LayerWidget::LayerWidget(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::LayerWidgetUI>())
{
    init();
}

// Defined here rather than in the header because destroying the unique_ptr needs the complete Ui
// type, which the header only declares.
LayerWidget::~LayerWidget()
{
    // The combo falls back to an empty model when its model goes; the table is a window of its own.
    delete m_layer_model;
    delete m_layer_table;
    m_current_layer = DynamicPointer<QTDesignObject>();
}

void LayerWidget::init()
{
    // Has to come first: the ui pointers used below are set by it.
    ui->setupUi(this);
    QFont bold = ui->layers_label->font();
    bold.setBold(true);
    ui->layers_label->setFont(bold);
    setWindowTitle(LayerWidgetText(_td("layers", "Layers")));
    QTIconManager::SetWindowIcon(String("layers"), this);
    if (m_layer_model != nullptr)
        ui->layer_dropdown->setModel(m_layer_model);
    connectManager();

    ui->layer_dropdown->setTitle(_td("current_layer", "Current Layer"));
    ui->layer_dropdown->setToolTip(_td("current_layer_tooltip", "Select the current working layer."));
    connect(ui->layer_dropdown, &QCustomComboBox::edited, this, &LayerWidget::comboEdited);

    ui->properties_button->setToolTip(_td("layer_properties_tooltipp", "Adjust the properties of this layer."));
    ui->layer_show_button->setButtonState(Button::e_icon_only);
    ui->layer_show_button->setToolTip(_td("layer_show_button_tooltip", "Show or hide this current layer"));
    ui->properties_button->setButtonState(Button::e_icon_only);

    ui->full_menu_button->setup(_td("list", "List"), String("list"), [this](Button* button) { showLayerList(button); });
    ui->full_menu_button->setButtonState(Button::e_icon_only);
    ui->full_menu_button->setToolTip(
        _td("list_layers_button_tooltip", "Show table containing all layers currently in the project"));

    ui->add_new_layer->setup(_td("add_new", "Add New"), String("plus"),
                             [this](Button* button) { addNewLayer(button); });
    ui->add_new_layer->setToolTip(_td("add_new_layer", "Adds a new layer to the scene, which can be applied."));
    ui->add_new_layer->setButtonState(Button::e_icon_only);

    // Runs last, once the combo has its model, since it selects a row in it.
    updateWidget();
}

// setModelManager disconnects these same two signals one by one; a connection added here needs its
// counterpart there, or the old manager would go on driving the widget.
void LayerWidget::connectManager()
{
    if (m_model_manager == nullptr)
        return;
    connect(m_model_manager, &QTModelManager::activeLayerChangedSignal, this, &LayerWidget::layerSelectedSlot);
    connect(m_model_manager, &QTModelManager::onSelectedSignal, this, &LayerWidget::objectsSelectedSlot);
}

void LayerWidget::setModelManager(QTModelManager* manager)
{
    // The same manager again would only rebuild the layer model and reset the combo for no gain.
    if (manager == m_model_manager)
        return;
    if (m_model_manager != nullptr)
    {
        // Deleting the model detaches it: the combo falls back to an empty one.
        delete m_layer_model;
        // With a null manager nothing below assigns the pointer again, so it must not keep the
        // deleted model: the other functions and the destructor test or delete it.
        m_layer_model = nullptr;
        disconnect(m_model_manager, &QTModelManager::activeLayerChangedSignal, this, &LayerWidget::layerSelectedSlot);
        disconnect(m_model_manager, &QTModelManager::onSelectedSignal, this, &LayerWidget::objectsSelectedSlot);
    }
    m_model_manager = manager;
    if (manager != nullptr)
    {
        m_layer_model = new LayerModel(manager);
        ui->layer_dropdown->setModel(m_layer_model);
        connectManager();
    }
}

void LayerWidget::setCurrentLayer(UUID layer)
{
    bool const set = layer != UUID();
    // Without a manager an id cannot be turned into a layer object. Clearing needs no manager and
    // goes on.
    if (set && m_model_manager == nullptr)
        return;
    // Done while m_current_layer still holds the old layer. Left connected, the deletion of that
    // layer would later clear whichever layer is current by then.
    if (m_current_layer && m_current_layer->id() != layer)
    {
        disconnect(m_current_layer.get(), &QTDesignObject::deletedSignal, this, &LayerWidget::currentLayerDeletedSlot);
        disconnect(m_current_layer.get(), &QTDesignObject::updatedSignal, this, &LayerWidget::currentLayerUpdatedSlot);
    }
    if (set)
    {
        // Leaving here also avoids connecting the two signals a second time, which would run each
        // slot twice per signal.
        if (m_current_layer && m_current_layer->id() == layer)
            return;
        // If the manager has no object for the id, the pointer is empty and the rest of the
        // function shows the state without a layer.
        m_current_layer = m_model_manager->getQTObject(layer);
    }
    else
    {
        if (!m_current_layer)
            return;
        m_current_layer = DynamicPointer<QTDesignObject>();
    }
    // Set for an empty pointer too, so that the editor and the buttons let go of the former layer.
    ui->material_properties->setTarget(m_current_layer);
    ui->layer_show_button->setTarget(m_current_layer);
    ui->properties_button->setTarget(m_current_layer);
    if (m_current_layer)
    {
        connect(m_current_layer.get(), &QTDesignObject::deletedSignal, this, &LayerWidget::currentLayerDeletedSlot);
        connect(m_current_layer.get(), &QTDesignObject::updatedSignal, this, &LayerWidget::currentLayerUpdatedSlot);
    }
    updateWidget();
}

void LayerWidget::clearCurrentLayer()
{
    setCurrentLayer(UUID());
}

void LayerWidget::updateLayerCombo()
{
    // Row 0 stays in force when there is no current layer or the model does not list it. A layer
    // at index 2 of the list gives row 3.
    int row = 0;
    if (m_current_layer && m_layer_model != nullptr)
    {
        Buffer<UUID> const& layers = m_layer_model->layers();
        UUID const id = m_current_layer->id();
        for (std::uint32_t i = 0; i < layers.size(); ++i)
            if (layers[i] == id)
            {
                row = int(i) + 1;
                break;
            }
    }
    ui->layer_dropdown->setCurrentIndex(row);
    ui->layer_dropdown->setEditable(false);
}

void LayerWidget::updateWidget()
{
    // Unlike updateLayerCombo, a current layer missing from the list leaves the row as it was;
    // only its name is then set, at the end.
    if (m_current_layer && m_layer_model != nullptr)
    {
        Buffer<UUID> const& layers = m_layer_model->layers();
        UUID const id = m_current_layer->id();
        for (std::uint32_t i = 0; i < layers.size(); ++i)
            if (layers[i] == id)
            {
                ui->layer_dropdown->setCurrentIndex(int(i) + 1);
                break;
            }
    }
    else
        ui->layer_dropdown->setCurrentIndex(0);
    if (!m_current_layer)
    {
        ui->layer_dropdown->setCurrentIndex(0);
        return;
    }
    ui->material_properties->setEnabled(true);
    // Set after the row, and again on every updatedSignal of the layer, so a new display name
    // reaches the combo.
    ui->layer_dropdown->setCurrentText(LayerWidgetText(m_current_layer->displayName()));
}

bool LayerWidget::event(QEvent* event)
{
    // The event is passed on afterwards in any case, so QWidget's own handling of a language
    // change still takes place.
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    return QWidget::event(event);
}

void LayerWidget::comboEdited()
{
    if (m_layer_model == nullptr)
        return;
    int const row = ui->layer_dropdown->currentIndex();
    Buffer<UUID> const& layers = m_layer_model->layers();
    // Row 3 picks layers[2]. A negative row or one beyond the list keeps the current layer, yet
    // the signal below is still emitted. The id is passed by value, so it stays good even if the
    // model's list changes during the call.
    if (row == 0)
        setCurrentLayer(UUID());
    else if (row > 0 && std::uint32_t(row) <= layers.size())
        setCurrentLayer(layers[std::uint32_t(row) - 1]);
    emit currentLayerChangedSignal();
}

void LayerWidget::objectsSelectedSlot(Buffer<UUID> objects, bool selected)
{
    // Deselecting objects leaves the current layer alone.
    if (!selected || m_model_manager == nullptr)
        return;
    // The unset id means that no layer has been found yet. Two models on layer A plus layer A
    // itself give A; one model on A and one on B end the search and leave the current layer as it
    // is.
    UUID candidate;
    {
        // Covers the lookups only: the inner block ends before setCurrentLayer, so the widgets are
        // not updated under the read lock.
        RLock const lock = m_model_manager->readLock();
        for (UUID const& id : objects)
        {
            UUID layer;
            Model const model = m_model_manager->model(id, false);
            if (model.isValid())
            {
                // A model without a layer is passed over and does not veto the others, as are ids
                // that are neither a model nor a layer.
                if (!model.hasLayer())
                    continue;
                layer = model.getLayer().uuid();
            }
            else if (m_model_manager->hasLayerID(id, false))
                layer = id;
            else
                continue;
            if (candidate == UUID())
                candidate = layer;
            else if (candidate != layer)
                return;
        }
    }
    // Still unset when the selection is empty or nothing in it led to a layer; the current layer
    // is then kept, not cleared.
    if (candidate != UUID())
        setCurrentLayer(candidate);
}

void LayerWidget::currentLayerDeletedSlot()
{
    // Clearing also disconnects from the layer being deleted and takes it away from the editor and
    // the buttons.
    clearCurrentLayer();
}

void LayerWidget::currentLayerUpdatedSlot()
{
    updateWidget();
}

void LayerWidget::layerSelectedSlot(UUID layer)
{
    setCurrentLayer(layer);
}

void LayerWidget::showLayerList(Button* button)
{
    if (m_model_manager == nullptr)
        return;
    // Made on the first click and reused for later ones. It has no parent, so the destructor
    // deletes it.
    if (m_layer_table == nullptr)
        m_layer_table = new LayerTable(m_model_manager, nullptr);
    if (QLayout* const layout = m_layer_table->layout())
    {
        int const margin = style()->pixelMetric(QStyle::PM_LayoutTopMargin);
        layout->setContentsMargins(margin, margin, margin, margin);
    }
    PopupInfo popup(button);
    popup.setFlag(PopupInfo::e_first);
    QTTools::ShowDialog(m_layer_table, popup, PopupInfo());
}

void LayerWidget::addNewLayer(Button* button)
{
    if (m_model_manager == nullptr)
        return;
    // Made, added and its dialog asked for in one go; showing the dialog never blocks.
    WLock const lock = m_model_manager->writeLock();
    Model const scene = m_model_manager->activeProjectModel();
    // Without a valid project model there is nothing to create the layer in, and the click has no
    // effect.
    if (!scene.isValid())
        return;
    Model const layer = scene.createSceneLayer(_t("Layer"));
    // Added before the dialog is requested, because the dialog settings carry only the layer's id.
    // Nothing here makes the new layer current.
    m_model_manager->addLayer(layer);
    ShowPropertiesSettings settings(layer.uuid(), PopupInfo(button));
    settings.setupForStyle(DesignDialogStyle::create_cancel);
    m_model_manager->ShowProperties(settings);
}
} // namespace KALTO
