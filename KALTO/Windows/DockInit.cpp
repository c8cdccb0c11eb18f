/*
 * Makes the dock lazily and keeps the pointer for later calls.
 */
#include "KALTO/Windows/DockInit.h"

namespace KALTO
{
QCustomDockWidget* DockInit::widget()
{
    if (m_widget == nullptr && m_creator)
        m_widget = m_creator();
    return m_widget;
}
} // namespace KALTO
