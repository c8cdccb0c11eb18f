#pragma once

#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

namespace KALTO::Testing
{
/// The widget of that object name and type below the root; a test failure (and null) when there is none.
template <class W> W* ExpectChild(QWidget const& root, char const* name)
{
    W* const widget = root.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}
} // namespace KALTO::Testing
