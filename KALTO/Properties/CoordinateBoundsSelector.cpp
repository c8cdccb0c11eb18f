/*
 * Holds one static creator function, replaced by each registration, through which code that knows
 * only the abstract selector class obtains a widget.
 */
#include "KALTO/Properties/CoordinateBoundsSelector.h"

#include <utility>

namespace KALTO
{
std::function<CoordinateBoundsSelector*(QWidget*)> CoordinateBoundsSelector::s_create_coordinate_selector;

CoordinateBoundsSelector::CoordinateBoundsSelector() : QWidget(nullptr) {}

CoordinateBoundsSelector::~CoordinateBoundsSelector() = default;

void CoordinateBoundsSelector::RegisterCreator(std::function<CoordinateBoundsSelector*(QWidget*)> creator)
{
    s_create_coordinate_selector = std::move(creator);
}

CoordinateBoundsSelector* CoordinateBoundsSelector::CreateCoordinateSelector(QWidget* parent)
{
    // Calling an empty std::function throws std::bad_function_call, so a missing creator is
    // answered with null instead.
    if (!s_create_coordinate_selector)
        return nullptr;
    return s_create_coordinate_selector(parent);
}

bool CoordinateBoundsSelector::CanCreateCoordinateSelector()
{
    return static_cast<bool>(s_create_coordinate_selector);
}
} // namespace KALTO
