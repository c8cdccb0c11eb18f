#pragma once

#include "Outside/Widgets/Buttons/Button.h"

#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

namespace KALTO::Testing
{
/// The icon names of the buttons under the roots that name an icon but draw none at their icon size.
inline std::vector<std::string> ButtonsWithoutIcons(std::vector<QWidget*> const& roots)
{
    std::vector<std::string> missing;
    for (QWidget* const root : roots)
    {
        if (root == nullptr)
            continue;
        for (Button* const button : root->findChildren<Button*>())
        {
            if (button->iconName().isEmpty())
                continue;
            if (button->icon().isNull() || button->icon().pixmap(button->iconSize()).isNull())
                missing.emplace_back(button->iconName().c_str());
        }
    }
    return missing;
}

/// The icon names of the buttons under the roots that have one.
inline std::vector<std::string> ButtonIconNames(std::vector<QWidget*> const& roots)
{
    std::vector<std::string> names;
    for (QWidget* const root : roots)
        if (root != nullptr)
            for (Button* const button : root->findChildren<Button*>())
                if (!button->iconName().isEmpty())
                    names.emplace_back(button->iconName().c_str());
    return names;
}
} // namespace KALTO::Testing
