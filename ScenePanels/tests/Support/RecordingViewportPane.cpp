/*
 * Answers the viewport manager's dock requests from a table alone: addView logs a dock before
 * testing it for null, then files it by view id, and removeView counts the call and erases the
 * matching entry without deleting the dock.
 */
#include "ScenePanels/tests/Support/RecordingViewportPane.h"

namespace KALTO::Testing
{
RecordingViewportPane::RecordingViewportPane(QWidget* parent) : QWidget(parent) {}

RecordingViewportPane::~RecordingViewportPane() = default;

bool RecordingViewportPane::removeView(DockPointer dock)
{
    ++remove_calls;
    for (auto it = viewports.begin(); it != viewports.end(); ++it)
        if (it->second == dock)
        {
            viewports.erase(it);
            return true;
        }
    return false;
}

bool RecordingViewportPane::addView(DockPointer dock)
{
    added.add(dock);
    if (dock.isNull())
        return false;
    dock->setParent(this);
    viewports.add(dock->widget()->id(), dock);
    return true;
}
} // namespace KALTO::Testing
