/*
 * Makes a widget lazily; after a null result, the next call retries.
 */
#include "KALTO/Windows/WidgetInit.h"

namespace KALTO
{
QWidget* WidgetInit::widget()
{
    if (m_widget == nullptr && m_creator)
        m_widget = m_creator();
    return m_widget;
}
} // namespace KALTO
