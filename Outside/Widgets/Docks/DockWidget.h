#pragma once

#include "Outside/Widgets/Docks/QCustomDockWidget.h"

namespace KALTO
{
/// A dock whose main widget is a T. The class names T only through pointers, so the dock may be held
/// (as a pointer, a QPointer or a QCustomDockWidget*) where T is only declared; constructing one and
/// widget() need T complete.
template <class T> class DockWidget : public QCustomDockWidget
{
  public:
    DockWidget(T* main, RibbonArea area, ContainerWidget* container = nullptr)
        : QCustomDockWidget(main, area, container)
    {
    }
    /// The main widget may also come from elsewhere as a plain QWidget (a window-content slot): widget() is
    /// only for a main that is a T.
    DockWidget(QWidget* main, ContainerWidget* container) : QCustomDockWidget(main, container) {}

    [[nodiscard]] T* widget() const { return static_cast<T*>(mainWidget()); }
};
} // namespace KALTO

// The system's containers may hold dock pointers.
#include "Outside/Widgets/Containers/RelocatableQPointer.h"
