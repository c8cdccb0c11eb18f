#pragma once
#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>

namespace KALTO::Testing
{
/// One QGuiApplication for the whole test program (fonts and image plugins are found through it), on the
/// offscreen platform unless the environment names another.
inline bool EnsureDesignGuiApplication()
{
    static int argc = 1;
    static char name[] = "DesignTests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr)
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
    }
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}
} // namespace KALTO::Testing
