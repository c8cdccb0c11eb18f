#pragma once
// The offscreen application of a Qt benchmark program.
#include <QApplication>
#include <cstdlib>
#include <string>

/// Made on the first call and never destroyed: the process ends with it. An application destroyed by a static
/// destructor at exit would run Qt's clean-up routines after the Qt statics made since its start are gone.
inline QApplication& BenchApplication(char const* program_name)
{
    static QApplication* const application = [program_name]
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static std::string name = program_name;
        static char* argv[] = {name.data(), nullptr};
        static int argc = 1;
        return new QApplication(argc, argv);
    }();
    return *application;
}
