#pragma once

#include "Base/Text/TranslatedString.h"
#include "Outside/Widgets/Ribbon/RibbonLayoutMode.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <vector>

class QGridLayout;
class QLabel;

namespace KALTO
{
class Button;

/// A titled block of ribbon buttons laid out column by column, at most the fixed number of rows high
/// (3 by default; a large number gives one column). With an ignored size the buttons instead flow row by
/// row to fill the width given and the block asks for no width. The block owns its buttons.
/// User-interface thread only.
class RibbonSubGroup : public QWidget
{
    Q_OBJECT

  public:
    explicit RibbonSubGroup(TranslatedString const& title = {}, QWidget* parent = nullptr);
    /// Untitled, as forms make it.
    explicit RibbonSubGroup(QWidget* parent) : RibbonSubGroup(TranslatedString(), parent) {}
    ~RibbonSubGroup() override;

    /// Vertical: texts beside the icons; horizontal: texts under them.
    RibbonLayoutMode layout_mode = e_horizontal_ribbon;

    void setTitle(TranslatedString const& title);
    [[nodiscard]] TranslatedString const& title() const { return m_title; }
    /// Puts the button at the index (0 first; past the end, such as 4294967295, appends) and becomes its
    /// parent; the flag is kept.
    void addButton(Button* button, std::uint32_t index, bool flag);
    /// Deletes its buttons.
    void clear();
    [[nodiscard]] std::vector<Button*> buttons() const;
    void setFixedNumOfRows(unsigned rows);
    [[nodiscard]] unsigned fixedNumOfRows() const { return m_rows; }
    /// Sets layout_mode (true: vertical) and lays the buttons out again.
    void setVertical(bool vertical);
    void setIgnoredSize(bool ignored);
    /// Lays the shown buttons out again.
    virtual void updateRibbonLayout();
    /// Lays the buttons out once at the next turn of the event loop, however often it is asked before.
    void requestLayoutUpdate();
    [[nodiscard]] QSize sizeHint() const override;

  protected:
    bool m_layout_requested = false;

    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct Entry
    {
        QPointer<Button> button;
        bool flag;
    };
    [[nodiscard]] int flowColumns() const;

    TranslatedString m_title;
    QLabel* m_label;
    QWidget* m_area;
    QGridLayout* m_grid;
    std::vector<Entry> m_entries;
    unsigned m_rows = 3;
    int m_flow_columns = 0;
    bool m_ignored_size = false;
};
} // namespace KALTO
