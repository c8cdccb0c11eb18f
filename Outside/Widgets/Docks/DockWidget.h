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
    DockWidget(T* main, ContainerWidget* container) : QCustomDockWidget(main, container) {}

    [[nodiscard]] T* widget() const { return static_cast<T*>(mainWidget()); }
};
} // namespace KALTO

#include "Base/Containers/Relocatable.h"

namespace KALTO
{
// A QPointer holds a pointer to its shared guard block and the object; nothing points into it, so the
// system's containers may hold dock pointers.
template <class T> struct IsBitwiseRelocatable<QPointer<T>> : std::true_type
{
};
} // namespace KALTO
