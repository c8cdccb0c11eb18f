#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/UUID.h"

#include <QWidget>
#include <memory>

namespace Ui
{
class LayerWidgetUI;
}

namespace KALTO
{
class Button;
class LayerModel;
class LayerTable;
class QTDesignObject;
class QTModelManager;

/// The chooser of the project's working layer: a combo of the layers (row 0 is no layer), the chosen
/// layer's material, its visibility and properties buttons, "List" (the layer table) and "Add New".
///
/// The current layer changes by setCurrentLayer, by the user's pick in the combo (which then emits
/// currentLayerChangedSignal; nothing else emits it), by the manager's change of the active layer and by
/// a selection whose objects all lie on one layer. It is cleared when the layer is deleted. Without a
/// model manager the widget has no layer model and chooses nothing. User-interface thread only.
class LayerWidget : public QWidget
{
    Q_OBJECT

  public:
    LayerWidget(QTModelManager* manager, QWidget* parent);
    explicit LayerWidget(QWidget* parent);
    ~LayerWidget() override;

    /// Moves the widget to another manager (null: none); the current layer stays as it is.
    void setModelManager(QTModelManager* manager);
    /// Makes the layer current (the unset id: none) and shows it; emits nothing. The current layer's id
    /// again changes nothing.
    void setCurrentLayer(UUID layer);
    [[nodiscard]] DynamicPointer<QTDesignObject> currentLayer() const { return m_current_layer; }
    void clearCurrentLayer();
    /// Selects the combo row of the current layer (row 0 when none or not listed).
    void updateLayerCombo();
    void updateWidget();

    [[nodiscard]] LayerModel* layerModel() const { return m_layer_model; }
    /// The layer table of the List button; null before its first click.
    [[nodiscard]] LayerTable* layerTable() const { return m_layer_table; }

    bool event(QEvent* event) override;

  signals:
    void currentLayerChangedSignal();

  public slots:
    void objectsSelectedSlot(Buffer<UUID> objects, bool selected);
    void currentLayerDeletedSlot();
    void currentLayerUpdatedSlot();
    void layerSelectedSlot(UUID layer);

  private:
    void init();
    void connectManager();
    void comboEdited();
    void showLayerList(Button* button);
    void addNewLayer(Button* button);

    LayerModel* m_layer_model = nullptr;
    DynamicPointer<QTDesignObject> m_current_layer;
    QTModelManager* m_model_manager = nullptr;
    LayerTable* m_layer_table = nullptr;
    std::unique_ptr<Ui::LayerWidgetUI> ui;
};
} // namespace KALTO
