#include "Base/Settings/BasicResourceListener.h"

#include <utility>

namespace KALTO
{
BasicResourceListener::BasicResourceListener(std::function<void()> function) : m_function(std::move(function)) {}

BasicResourceListener::~BasicResourceListener()
{
    m_function = nullptr;
}

void BasicResourceListener::onValueChanged()
{
    m_function();
}
} // namespace KALTO
