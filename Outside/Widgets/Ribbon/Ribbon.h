#pragma once

#include "Base/Text/TranslatedString.h"
#include "Outside/Widgets/Containers/QCustomStackedWidgetBase.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Ribbon/RibbonLayoutMode.h"

#include <QPointer>
#include <QWidget>
#include <vector>

namespace KALTO
{
class ContainerWidget;
class RibbonGroup;
class SectionWidget;

/// Groups of buttons, each group the page of a dock that is a tab of the ribbon's section. Titles
/// compare as translated texts. User-interface thread only.
class Ribbon : public QWidget
{
    Q_OBJECT

  public:
    explicit Ribbon(QWidget* parent = nullptr);
    ~Ribbon() override;

    /// A new group whose dock becomes a shown tab of section().
    RibbonGroup* addGroup(TranslatedString const& title);
    /// Puts a group made elsewhere into a dock that becomes a shown tab titled with the group's title();
    /// the ribbon takes the group as its child. Null is ignored.
    void addGroup(RibbonGroup* group);
    [[nodiscard]] bool hasGroup(TranslatedString const& title) const;
    /// Null when there is no group of the title.
    [[nodiscard]] RibbonGroup* group(TranslatedString const& title) const;
    [[nodiscard]] DockWidget<RibbonGroup>* groupDock(TranslatedString const& title) const;
    [[nodiscard]] DockWidget<RibbonGroup>* groupDock(RibbonGroup* group) const;
    /// The section the group tabs are placed in (made when none is left).
    [[nodiscard]] SectionWidget* section() const;
    [[nodiscard]] ContainerWidget* container() const { return m_container; }

    /// Passed to every group and sub-group, present and later.
    void setLayoutMode(RibbonLayoutMode mode);
    [[nodiscard]] bool isVertical() const { return m_mode == e_vertical_ribbon; }
    void setFixedNumOfRows(unsigned rows);
    /// Passed to every group, present and later: a page narrower than its sub-groups scrolls.
    void setScrollingGroups(bool scrolling);
    void setTabLock(bool locked);
    [[nodiscard]] bool isTabLocked() const;
    /// Makes group i's tab current.
    void slideInIdx(int index, StackAnimationDirection direction = e_automatic);
    void updateRibbonLayout();

  private:
    struct Entry
    {
        TranslatedString title;
        QPointer<RibbonGroup> group;
        QPointer<DockWidget<RibbonGroup>> dock;
    };

    ContainerWidget* m_container;
    std::vector<Entry> m_groups;
    RibbonLayoutMode m_mode = e_horizontal_ribbon;
    unsigned m_rows = 3;
    bool m_rows_set = false;
    bool m_scrolling = false;
};
} // namespace KALTO
