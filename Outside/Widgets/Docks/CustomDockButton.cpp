/*
 * A tab that holds only a function: it passes null content to DockItem, and tabClicked runs the
 * function and reports the click as taken.
 */
#include "Outside/Widgets/Docks/CustomDockButton.h"

#include "Outside/Widgets/Docks/ContainerWidget.h"
#include "Outside/Widgets/Docks/SectionWidget.h"
#include "Outside/Widgets/Text/StringStreamQString.h"

namespace KALTO
{
CustomDockButton::CustomDockButton(TranslatedString const& title, ContainerWidget* container,
                                   std::function<void()> function)
    : DockItem(nullptr), m_function(std::move(function))
{
    setTitle(title);
    setContainer(container);
}

CustomDockButton::~CustomDockButton() = default;

void CustomDockButton::showButton(bool show, SectionWidget* in_section)
{
    if (!show)
    {
        if (isDocked())
            setShown(false);
        return;
    }
    // With no section given, a docked button stays where it is and an undocked one goes to the
    // container's first section.
    if (in_section != nullptr && in_section != section())
        setDockArea(e_center, in_section);
    else if (!isDocked())
        setDockArea(e_center, nullptr);
    setShown(true);
}

void CustomDockButton::removeButton()
{
    if (SectionWidget* const holder = section(); holder != nullptr && holder->container() != nullptr)
        holder->container()->takeOut(this);
}

QString CustomDockButton::tabText() const
{
    return StringStream<QString>::fromString(title().translation());
}

bool CustomDockButton::tabClicked()
{
    if (m_function)
    {
        // The copy keeps the callable alive if the function destroys this button; after the call
        // no member may be touched.
        auto const function = m_function;
        function();
    }
    return true;
}
} // namespace KALTO
