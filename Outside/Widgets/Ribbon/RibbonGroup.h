#pragma once

#include "Base/Text/TranslatedString.h"
#include "Outside/Widgets/Ribbon/RibbonLayoutMode.h"

#include <QPointer>
#include <QWidget>
#include <vector>

class QBoxLayout;
class QScrollArea;

namespace KALTO
{
class RibbonSubGroup;

/// One page of a ribbon: sub-groups side by side (horizontal) or stacked (vertical). A scrolling page given less
/// room than its sub-groups need scrolls, so that a window holding a wide page still fits a small screen; any
/// other page asks for the room of all its sub-groups. User-interface thread only.
class RibbonGroup : public QWidget
{
    Q_OBJECT

  public:
    explicit RibbonGroup(QWidget* parent = nullptr);

    void setTitle(TranslatedString const& title) { m_title = title; }
    [[nodiscard]] TranslatedString const& title() const { return m_title; }
    RibbonSubGroup* addSubGroup(TranslatedString const& title);
    /// Adds a widget as a part of the page; answers it as a sub-group when it is one, else null.
    RibbonSubGroup* addSubGroup(QWidget* widget);
    /// The sub-group of the title, made when missing.
    RibbonSubGroup& operator[](TranslatedString const& title);
    [[nodiscard]] std::vector<RibbonSubGroup*> subGroups() const;
    /// Applied to the page and every sub-group.
    void setLayoutMode(RibbonLayoutMode mode);
    void setFixedNumOfRows(unsigned rows);
    void updateRibbonLayout();
    /// A vertical page stacks its sub-groups; a horizontal one places them side by side.
    void setVertical(bool vertical);
    [[nodiscard]] bool isVertical() const;
    void setScrolling(bool scrolling);
    [[nodiscard]] bool isScrolling() const { return m_scroll != nullptr; }
    /// Shows that part of the page wholly, scrolling the page as far as needed.
    void ensurePartVisible(QWidget* part);

    [[nodiscard]] QSize sizeHint() const override;
    /// Scrolling: as wide (horizontal) or as tall (vertical) as the largest sub-group, plus the scroll bar when
    /// shown.
    [[nodiscard]] QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    TranslatedString m_title;
    [[nodiscard]] bool scrolls() const;

    void setScrollBars();

    QBoxLayout* m_outer;
    /// Only while scrolling: the sub-groups' widget lies in it.
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content;
    QBoxLayout* m_layout;
    bool m_scrolls = false;
    std::vector<QPointer<QWidget>> m_parts;
    RibbonLayoutMode m_mode = e_horizontal_ribbon;
    unsigned m_rows = 3;
    bool m_rows_set = false;
};
} // namespace KALTO
