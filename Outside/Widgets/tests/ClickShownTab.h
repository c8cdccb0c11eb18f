#pragma once

#include <QString>
#include <QTabBar>
#include <QTest>
#include <QWidget>

namespace KALTO::Testing
{
/// Clicks the tab of that text on a shown tab bar in the window; false when there is none.
inline bool ClickShownTab(QWidget* window, QString const& text)
{
    for (QTabBar* tabs : window->findChildren<QTabBar*>())
    {
        if (!tabs->isVisible())
            continue;
        for (int i = 0; i < tabs->count(); ++i)
        {
            if (tabs->tabText(i) == text)
            {
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
                return true;
            }
        }
    }
    return false;
}
} // namespace KALTO::Testing
