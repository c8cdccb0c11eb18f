#pragma once
#include <QtCore/QCoreApplication>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainterPath>

#if defined(__SANITIZE_ADDRESS__)
#define KALTO_DESIGN_TESTS_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KALTO_DESIGN_TESTS_LSAN 1
#endif
#endif
#if defined(KALTO_DESIGN_TESTS_LSAN)
#include <sanitizer/lsan_interface.h>
#endif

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
#if defined(KALTO_DESIGN_TESTS_LSAN)
        // The font configuration library keeps what it loads for the process and never frees it: loaded here
        // once, outside the leak check.
        __lsan::ScopedDisabler unchecked;
#endif
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
        QPainterPath warm_up;
        warm_up.addText(QPointF(0, 0), QFont(QStringLiteral("Liberation Sans")), QStringLiteral("A"));
    }
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}
} // namespace KALTO::Testing
