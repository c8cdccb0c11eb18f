#pragma once

#include "Base/Text/TranslatedString.h"

#include <QPointer>
#include <QTabWidget>
#include <QWidget>
#include <vector>

class QListWidget;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace KALTO
{
/// Pages with titled tabs: on top, on a side (with horizontal or turned texts) or as a menu that lists
/// the page titles while no page is shown (index -1) and offers a way back from a chosen page.
/// Choosing a tab or menu entry emits currentTabChangedSignal; code changes of the page too.
/// User-interface thread only.
class QCustomTabWidget : public QWidget
{
    Q_OBJECT

  public:
    explicit QCustomTabWidget(QWidget* parent = nullptr);

    /// Adds a page whose tab follows its window title.
    int addTab(QWidget* page);
    int addTab(QWidget* page, TranslatedString const& title);
    /// Inserts a page whose tab follows its window title.
    int insertTab(int index, QWidget* page);
    int insertTab(int index, QWidget* page, TranslatedString const& title);
    /// Takes the page out without deleting it.
    void removeTab(int index);
    /// addTab(page): the tab follows the page's window title.
    int addWidget(QWidget* page) { return addTab(page); }
    /// Takes every page out without deleting it (each is left without a parent).
    void clear();
    /// Shows the page; a page not in the widget is ignored.
    void setCurrentWidget(QWidget* page);
    void setTabText(int index, TranslatedString const& title);
    [[nodiscard]] QString tabText(int index) const;
    [[nodiscard]] int indexOf(QWidget const* page) const;
    [[nodiscard]] int count() const { return static_cast<int>(m_pages.size()); }
    [[nodiscard]] QWidget* widget(int index) const;
    [[nodiscard]] int currentIndex() const { return m_current; }
    [[nodiscard]] QWidget* currentWidget() const { return widget(m_current); }
    /// Shows the page; -1 shows none (the menu, in menu mode).
    void setCurrentIndex(int index);
    /// Tabs on the side; with horizontal_text a side list keeps texts level.
    void setTabPosition(QTabWidget::TabPosition position, bool horizontal_text = false);
    [[nodiscard]] QTabWidget::TabPosition tabPosition() const { return m_position; }
    /// Lists the page titles while no page is shown; a chosen page offers a way back.
    void setupAsMenu();
    /// Draws the pages in a framed box (false: no frame).
    void setupAsBoxWidget(bool box);
    [[nodiscard]] bool isMenu() const { return m_menu_mode; }

  signals:
    void currentTabChangedSignal(int index);
    /// The user picked another tab (a click, a key or the menu list); changes made by code never emit it.
    void userChangedCurrentTabSignal(int index);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    struct Page
    {
        QPointer<QWidget> widget;
        TranslatedString title;
        bool follows_window_title = false;
    };

    void rebuildTitles();
    void arrange();
    void showPage(int index, bool emit_signal);
    void userShowPage(int index);
    [[nodiscard]] QString titleOf(Page const& page) const;

    std::vector<Page> m_pages;
    QTabBar* m_bar;
    QListWidget* m_list;
    QStackedWidget* m_stack;
    /// Holds the stack; scrolls the shown page when it does not fit.
    QScrollArea* m_scroller = nullptr;
    QWidget* m_empty;
    QToolButton* m_back;
    QTabWidget::TabPosition m_position = QTabWidget::North;
    int m_current = -1;
    bool m_horizontal_text = false;
    bool m_menu_mode = false;
    bool m_updating = false;
};
} // namespace KALTO
