#include "Outside/Widgets/Containers/QCustomToolBox.h"

#include "Outside/Widgets/Text/StringStreamQString.h"

#include <QEvent>

namespace KALTO
{
QCustomToolBox::QCustomToolBox(QWidget* parent) : QToolBox(parent)
{
    connect(this, &QToolBox::currentChanged, this, &QCustomToolBox::currentTabChangedSignal);
}

void QCustomToolBox::setPageTitle(int index, TranslatedString const& title)
{
    QWidget const* const page = widget(index);
    if (page == nullptr)
        return;
    TranslatedString shown = title;
    shown.retranslate();
    setItemText(index, StringStream<QString>::fromString(shown.translation()));
    for (auto& entry : m_titles)
        if (entry.first == page)
        {
            entry.second = shown;
            return;
        }
    m_titles.emplace_back(page, shown);
}

void QCustomToolBox::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        for (auto& entry : m_titles)
        {
            int const index = indexOf(const_cast<QWidget*>(entry.first));
            if (index < 0)
                continue;
            entry.second.retranslate();
            setItemText(index, StringStream<QString>::fromString(entry.second.translation()));
        }
    QToolBox::changeEvent(event);
}
} // namespace KALTO
