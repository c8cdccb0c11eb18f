#pragma once
#include "Base/Containers/Buffer.h"
#include "Outside/Design/Cameras/ViewportFormat.h"
#include "Outside/Design/Cameras/ViewportLayoutTheme.h"

namespace KALTO
{
/// The views of a main window: a theme and its view slots in order. Layouts compare equal when the themes and
/// every slot are equal.
struct ViewportLayout
{
    ViewportLayoutTheme theme = ONE_PANEL;
    Buffer<ViewportFormat> formats;

    bool operator==(ViewportLayout const& other) const;
};
} // namespace KALTO
