#pragma once

namespace KALTO
{
class QCustomDockWidget;
class QTWindowManager;

/// What a command panel's dock does on the panel's requestVisibleSignal: shown, it is placed by the window
/// manager's placement rules (ribbon area, drop area and reference), unless it is shown already, since placing
/// a shown dock again would hide its panel for a moment; not shown, it is taken out of its place.
void FollowPanelVisibility(QTWindowManager& manager, QCustomDockWidget* dock, bool visible);
} // namespace KALTO
