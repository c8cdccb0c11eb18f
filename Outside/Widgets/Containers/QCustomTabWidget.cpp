#include "Outside/Widgets/Containers/QCustomTabWidget.h"

#include "Outside/Widgets/Text/StringStreamQString.h"

#include <QBoxLayout>
#include <QEvent>
#include <QListWidget>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <algorithm>

namespace KALTO
{
namespace
{
/// Pages asking for the height of the shown one (a tall page elsewhere in the stack must not make the
/// window taller than the screen) and for the width of the widest: any page chosen later is whole
/// across, without scrolling sideways, its texts whole.
class PageStack : public QStackedWidget
{
  public:
    using QStackedWidget::QStackedWidget;
    [[nodiscard]] QSize sizeHint() const override
    {
        QWidget const* const shown = currentWidget();
        if (shown == nullptr)
            return QStackedWidget::sizeHint();
        QSize size = shown->sizeHint().expandedTo(shown->minimumSize());
        size.setWidth(std::max(size.width(), widest(&QWidget::sizeHint)));
        return size;
    }
    [[nodiscard]] QSize minimumSizeHint() const override
    {
        QWidget const* const shown = currentWidget();
        if (shown == nullptr)
            return QStackedWidget::minimumSizeHint();
        QSize size = shown->minimumSizeHint().expandedTo(shown->minimumSize());
        size.setWidth(std::max(size.width(), widest(&QWidget::minimumSizeHint)));
        return size;
    }

  private:
    [[nodiscard]] int widest(QSize (QWidget::*hint)() const) const
    {
        int width = 0;
        for (int index = 0; index < count(); ++index)
            if (QWidget const* const page = widget(index))
                width = std::max({width, (page->*hint)().width(), page->minimumWidth()});
        return width;
    }
};

/// Scrolls the shown page when the window has less room than it needs, and otherwise asks for all of it.
class PageScroller : public QScrollArea
{
  public:
    explicit PageScroller(QWidget* parent) : QScrollArea(parent)
    {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
    }
    [[nodiscard]] QSize sizeHint() const override
    {
        return widget() != nullptr ? widget()->sizeHint() : QScrollArea::sizeHint();
    }
};
} // namespace

QCustomTabWidget::QCustomTabWidget(QWidget* parent)
    : QWidget(parent), m_bar(new QTabBar(this)), m_list(new QListWidget(this)), m_stack(new PageStack()),
      m_empty(new QWidget(this)), m_back(new QToolButton(this))
{
    m_scroller = new PageScroller(this);
    m_scroller->setWidget(m_stack);
    m_stack->addWidget(m_empty);
    m_back->setArrowType(Qt::LeftArrow);
    m_back->setAutoRaise(true);
    connect(m_bar, &QTabBar::tabBarClicked, this, [this](int index) { userShowPage(index); });
    connect(m_bar, &QTabBar::currentChanged, this,
            [this](int index)
            {
                // Keys move the bar's current tab as well.
                if (!m_updating && index != m_current)
                    userShowPage(index);
            });
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { userShowPage(m_list->row(item)); });
    connect(m_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { userShowPage(m_list->row(item)); });
    connect(m_back, &QToolButton::clicked, this, [this]() { userShowPage(-1); });
    arrange();
}

QString QCustomTabWidget::titleOf(Page const& page) const
{
    if (page.follows_window_title && page.widget)
        return page.widget->windowTitle();
    TranslatedString title = page.title;
    title.retranslate();
    return StringStream<QString>::fromString(title.translation());
}

int QCustomTabWidget::addTab(QWidget* page)
{
    return insertTab(count(), page);
}

int QCustomTabWidget::insertTab(int index, QWidget* page)
{
    index = insertTab(index, page, TranslatedString());
    if (index < 0)
        return index;
    m_pages[static_cast<std::size_t>(index)].follows_window_title = true;
    page->installEventFilter(this);
    rebuildTitles();
    return index;
}

int QCustomTabWidget::addTab(QWidget* page, TranslatedString const& title)
{
    return insertTab(count(), page, title);
}

int QCustomTabWidget::insertTab(int index, QWidget* page, TranslatedString const& title)
{
    if (page == nullptr)
        return -1;
    index = std::clamp(index, 0, count());
    QWidget* const shown = currentWidget();
    m_pages.insert(m_pages.begin() + index, Page{page, title, false});
    m_stack->addWidget(page);
    rebuildTitles();
    if (shown != nullptr)
        m_current = indexOf(shown);
    else if (m_current < 0 && !m_menu_mode && count() == 1)
        // The first page is shown, as tab widgets do.
        m_current = 0;
    showPage(m_current, false);
    return index;
}

void QCustomTabWidget::removeTab(int index)
{
    if (index < 0 || index >= count())
        return;
    QWidget* const shown = currentWidget();
    QPointer<QWidget> const page = m_pages[static_cast<std::size_t>(index)].widget;
    m_pages.erase(m_pages.begin() + index);
    if (page)
    {
        page->removeEventFilter(this);
        m_stack->removeWidget(page);
        page->setParent(nullptr);
    }
    rebuildTitles();
    int next = shown == page ? std::min(index, count() - 1) : indexOf(shown);
    if (m_menu_mode && shown == page)
        next = -1;
    bool const changed = next != m_current || shown == page;
    m_current = next;
    showPage(m_current, false);
    if (changed)
        emit currentTabChangedSignal(m_current);
}

void QCustomTabWidget::clear()
{
    while (count() > 0)
        removeTab(count() - 1);
}

void QCustomTabWidget::setCurrentWidget(QWidget* page)
{
    int const index = indexOf(page);
    if (index >= 0)
        setCurrentIndex(index);
}

void QCustomTabWidget::setTabText(int index, TranslatedString const& title)
{
    if (index < 0 || index >= count())
        return;
    Page& page = m_pages[static_cast<std::size_t>(index)];
    page.title = title;
    page.follows_window_title = false;
    rebuildTitles();
}

QString QCustomTabWidget::tabText(int index) const
{
    if (index < 0 || index >= count())
        return {};
    return titleOf(m_pages[static_cast<std::size_t>(index)]);
}

int QCustomTabWidget::indexOf(QWidget const* page) const
{
    for (std::size_t i = 0; i < m_pages.size(); ++i)
        if (page != nullptr && m_pages[i].widget == page)
            return static_cast<int>(i);
    return -1;
}

QWidget* QCustomTabWidget::widget(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return m_pages[static_cast<std::size_t>(index)].widget;
}

void QCustomTabWidget::setCurrentIndex(int index)
{
    if (index < -1 || index >= count())
        return;
    showPage(index, index != m_current);
}

void QCustomTabWidget::showPage(int index, bool emit_signal)
{
    if (index >= count())
        index = count() - 1;
    bool const changed = index != m_current;
    m_current = index;
    m_updating = true;
    m_bar->setCurrentIndex(index);
    if (index >= 0)
        m_list->setCurrentRow(index);
    else
        m_list->clearSelection();
    m_updating = false;
    QWidget* const page = widget(index);
    m_stack->setCurrentWidget(page != nullptr ? page : m_empty);
    m_stack->updateGeometry();
    arrange();
    if (emit_signal && changed)
        emit currentTabChangedSignal(index);
}

void QCustomTabWidget::userShowPage(int index)
{
    int const before = m_current;
    showPage(index, true);
    if (m_current != before)
        emit userChangedCurrentTabSignal(m_current);
}

void QCustomTabWidget::setupAsBoxWidget(bool box)
{
    m_stack->setFrameShape(box ? QFrame::StyledPanel : QFrame::NoFrame);
}

void QCustomTabWidget::rebuildTitles()
{
    m_updating = true;
    while (m_bar->count() > 0)
        m_bar->removeTab(0);
    m_list->clear();
    for (Page const& page : m_pages)
    {
        QString const title = titleOf(page);
        m_bar->addTab(title);
        m_list->addItem(title);
    }
    m_bar->setCurrentIndex(m_current);
    if (m_current >= 0)
        m_list->setCurrentRow(m_current);
    m_updating = false;
}

void QCustomTabWidget::setTabPosition(QTabWidget::TabPosition position, bool horizontal_text)
{
    m_position = position;
    m_horizontal_text = horizontal_text;
    m_menu_mode = false;
    if (m_current < 0 && count() > 0)
        m_current = 0;
    showPage(m_current, false);
}

void QCustomTabWidget::setupAsMenu()
{
    m_menu_mode = true;
    showPage(-1, m_current != -1);
}

void QCustomTabWidget::arrange()
{
    delete layout();
    bool const side = m_position == QTabWidget::West || m_position == QTabWidget::East;
    QBoxLayout* outer = nullptr;
    if (m_menu_mode)
    {
        // The list fills the widget while no page is shown; a page comes with the way back.
        outer = new QVBoxLayout(this);
        bool const on_page = m_current >= 0;
        m_bar->hide();
        m_list->setVisible(!on_page);
        m_back->setVisible(on_page);
        m_scroller->setVisible(on_page);
        outer->addWidget(m_back, 0, Qt::AlignLeft);
        outer->addWidget(m_list, 1);
        outer->addWidget(m_scroller, 1);
    }
    else
    {
        m_back->hide();
        m_scroller->show();
        outer = side ? static_cast<QBoxLayout*>(new QHBoxLayout(this)) : new QVBoxLayout(this);
        QWidget* tabs = m_bar;
        if (side && m_horizontal_text)
        {
            m_bar->hide();
            m_list->show();
            m_list->setMaximumWidth(m_list->sizeHintForColumn(0) + 24);
            tabs = m_list;
        }
        else
        {
            m_list->hide();
            m_bar->show();
            m_list->setMaximumWidth(QWIDGETSIZE_MAX);
            m_bar->setShape(m_position == QTabWidget::West    ? QTabBar::RoundedWest
                            : m_position == QTabWidget::East  ? QTabBar::RoundedEast
                            : m_position == QTabWidget::South ? QTabBar::RoundedSouth
                                                              : QTabBar::RoundedNorth);
        }
        bool const first = m_position == QTabWidget::North || m_position == QTabWidget::West;
        if (first)
            outer->addWidget(tabs);
        outer->addWidget(m_scroller, 1);
        if (!first)
            outer->addWidget(tabs);
    }
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
}

bool QCustomTabWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowTitleChange && indexOf(qobject_cast<QWidget*>(watched)) >= 0)
        rebuildTitles();
    return QWidget::eventFilter(watched, event);
}

void QCustomTabWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        rebuildTitles();
    QWidget::changeEvent(event);
}
} // namespace KALTO
