#pragma once

#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Widgets/Docks/DropArea.h"

#include <QIcon>
#include <QPointer>
#include <QString>
#include <optional>

class QWidget;

namespace KALTO
{
class ContainerWidget;
class SectionWidget;

/// Something that stands as a tab in a section of a container: a dock with its content, or a tab button.
/// The item is docked while a section holds it; a docked item is shown or hidden (hidden keeps its
/// place). Taking an item out by code never counts as the user's close. User-interface thread only.
class DockItem
{
  public:
    DockItem(DockItem const&) = delete;
    DockItem& operator=(DockItem const&) = delete;
    /// Takes the item out of its section.
    virtual ~DockItem();

    // Behaviour -----------------------------------------------------------------------------------

    /// Whether its tab carries a close button.
    void setClosable(bool closable);
    [[nodiscard]] bool isClosable() const { return m_closable; }
    /// Whether the user may hide it while it covers its window: shown full screen, it gets a back bar
    /// and ESC hides it.
    void setHidable(bool hidable);
    [[nodiscard]] bool isHidable() const { return m_hidable; }
    void setWindowable(bool windowable) { m_windowable = windowable; }
    [[nodiscard]] bool isWindowable() const { return m_windowable; }
    /// Whether the user may drag its tab; only while WidgetOptions::global_allow_docking is set.
    void setMoveable(bool moveable);
    [[nodiscard]] bool isMoveable() const { return m_moveable; }

    // Place -----------------------------------------------------------------------------------------

    /// Docks the item, shown, at the area of the reference section (taking it out first when docked);
    /// its tab becomes current only when it is alone there.
    void setDockArea(DropArea area, SectionWidget* reference);
    /// Where its section's tab strip sits while it is current.
    void setRibbonArea(RibbonArea area);
    /// The area given, else the pop-up handler's default, else e_tabs_top_left.
    [[nodiscard]] RibbonArea ribbonArea() const;
    [[nodiscard]] bool hasRibbonArea() const { return m_ribbon_area.has_value(); }
    void setContainer(ContainerWidget* container);
    /// The container given, else its section's, else the pop-up handler's; may be null.
    [[nodiscard]] ContainerWidget* container() const;
    /// Whether its section shows the tab strip while it is current.
    void setShowTab(bool show);
    [[nodiscard]] bool showTab() const { return m_show_tab; }
    void setTabFlat(bool flat);
    [[nodiscard]] bool isTabFlat() const { return m_tab_flat; }
    /// The icon of its tab by name.
    void setIconID(String const& icon);
    [[nodiscard]] String const& iconID() const { return m_icon_id; }
    void setTitle(TranslatedString const& title);
    /// The title set, else the main widget's window title.
    [[nodiscard]] virtual TranslatedString title() const;

    [[nodiscard]] bool isDocked() const { return !m_section.isNull(); }
    /// Docked and not hidden.
    [[nodiscard]] bool isDockVisible() const { return isDocked() && m_shown; }
    [[nodiscard]] SectionWidget* section() const;
    /// Exchanges sections and tab indices with the other item (both must be docked).
    void swapWith(DockItem* other);
    /// Moves its tab behind every other tab of its section.
    void moveTabToEnd();

  protected:
    /// content: the widget shown while the tab is current; null for a tab without content.
    explicit DockItem(QWidget* content);

    /// The text of its tab.
    [[nodiscard]] virtual QString tabText() const;
    [[nodiscard]] virtual QIcon tabIcon() const;
    /// The user closed it (its tab's close button or its window).
    virtual void userClosed() {}
    /// Its tab became or stopped being current.
    virtual void tabSelected(bool) {}
    /// Its tab was clicked; answers true when the click is taken (the tab does not become current).
    virtual bool tabClicked() { return false; }
    /// Tells the section that its tab changed.
    void refreshTab();
    /// Shows or hides it in its place.
    void setShown(bool shown);

  private:
    friend class SectionWidget;
    friend class ContainerWidget;
    friend struct DockItemCloser;

    QWidget* m_content;
    QPointer<SectionWidget> m_section;
    QPointer<ContainerWidget> m_container;
    TranslatedString m_title;
    String m_icon_id;
    std::optional<RibbonArea> m_ribbon_area;
    bool m_shown = false;
    bool m_closable = false;
    bool m_hidable = false;
    bool m_windowable = true;
    bool m_moveable = true;
    bool m_show_tab = true;
    bool m_tab_flat = false;
};
} // namespace KALTO
