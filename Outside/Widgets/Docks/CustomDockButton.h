#pragma once

#include "Base/Text/TranslatedString.h"
#include "Outside/Widgets/Docks/DockItem.h"

#include <QObject>
#include <functional>

namespace KALTO
{
class ContainerWidget;
class SectionWidget;

/// A tab without content that runs its function when clicked and never becomes current.
/// User-interface thread only.
class CustomDockButton : public QObject, public DockItem
{
    Q_OBJECT

  public:
    CustomDockButton(TranslatedString const& title, ContainerWidget* container, std::function<void()> function);
    ~CustomDockButton() override;

    /// Shows the tab in the section (moving it there when it is elsewhere), or hides it.
    void showButton(bool show, SectionWidget* section);
    /// Takes the tab out of its section.
    void removeButton();

  protected:
    [[nodiscard]] QString tabText() const override;
    bool tabClicked() override;

  private:
    std::function<void()> m_function;
};
} // namespace KALTO
