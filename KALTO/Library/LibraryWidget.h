#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/UUID.h"

#include <QWidget>

namespace KALTO
{
class Button;
class ContainerWidget;
class DesignObjectChooser;
class ModelEditController;
class PointWidget;
class QCustomDockWidget;
class QTModelManager;

/// The content of the main window's "Library" dock: the model library in its browser. Picking an object
/// places a copy of it in the project through the edit controller (mode 9, or 14 while "Rubber Stamp" is
/// down) and shows the copy's Length, Width and Height; editing them rescales the copy's original
/// transform. The fields hide when the placement ends or nothing is picked.
///
/// A typed size that is no positive number changes nothing; an axis along which the copy has no extent
/// keeps its scale whatever is typed. The widget is made without a Qt parent; the dock that shows it takes
/// it. User-interface thread only; the controller's finish callback may come from elsewhere and posts its
/// work here (nothing once the widget is gone).
class LibraryWidget : public QWidget
{
    Q_OBJECT

  public:
    LibraryWidget(QTModelManager* manager, DynamicPointer<ModelEditController> const& controller, QWidget* parent);
    ~LibraryWidget() override;

    [[nodiscard]] DesignObjectChooser* browser() const { return m_browser; }
    [[nodiscard]] QCustomDockWidget* browserDock() const { return m_browser_dock; }
    [[nodiscard]] PointWidget* sizeFields() const { return m_size_fields; }
    [[nodiscard]] Button* rubberStampButton() const { return m_rubber_stamp; }
    /// The library object being placed; the unset id while none.
    [[nodiscard]] UUID currentObject() const { return m_current_object; }

  private:
    void reloadBrowser();
    void placeSelection(Buffer<UUID> const& selection);
    void sizeEdited();
    void resetController();

    ContainerWidget* m_container;
    PointWidget* m_size_fields;
    QCustomDockWidget* m_browser_dock = nullptr;
    DesignObjectChooser* m_browser = nullptr;
    Button* m_rubber_stamp = nullptr;
    DynamicPointer<ModelEditController> m_controller;
    QTModelManager* m_model_manager;
    UUID m_current_object;
};
} // namespace KALTO
