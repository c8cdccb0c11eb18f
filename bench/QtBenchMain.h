#pragma once
// The main function of a Qt benchmark program: an offscreen application of that kind alive while the
// benchmarks run, ended before the program returns.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>

/// Runs the benchmarks the command line asks for under an offscreen Application (QApplication or
/// QGuiApplication) named program_name; the exit code of main.
template <class Application> int RunQtBenchmarks(int argc, char** argv, char const* program_name)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string name = program_name;
    char* qt_argv[] = {name.data(), nullptr};
    int qt_argc = 1;
    Application application(qt_argc, qt_argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
