// One rebuild of the language editor's rows over a 2 000-id translation (offscreen), against building the
// same number of plain rows (an id QLabel, a reference QLabel and a QPlainTextEdit in a grid): the widget
// floor. The ratio tells how much the highlighters and the editor's own work add to each keystroke.
#include "Base/Application/FileResource.h"
#include "Base/Files/File.h"
#include "Base/Text/Translator.h"
#include "KALTO/Startup/LanguageEditor.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
constexpr int Ids = 2000;

QApplication& Application()
{
    static int argc = 1;
    static char name[] = "bench_language_editor_rebuild";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: the process ends with it, after every benchmark.
    static QApplication* const application = new QApplication(argc, argv);
    return *application;
}

std::string Text(int i, char const* language)
{
    return std::string(language) + " text " + std::to_string(i) + " for [item_name] of the <b>project</b>";
}

/// A program translation folder with English and German tables of the same ids, made once per process.
struct Fixture
{
    Fixture()
    {
        char pattern[] = "/tmp/kalto-bench-XXXXXX";
        folder = std::string(mkdtemp(pattern)) + "/";
        std::string const translations = folder + "const/Translations/";
        [[maybe_unused]] int const made =
            std::system(("mkdir -p '" + translations + "' '" + folder + "user/application_settings'").c_str());
        std::ofstream(translations + "en_US.ini") << "translation_id=en_US\nlanguage_name=English\n";
        std::ofstream(translations + "de_DE.ini") << "translation_id=de_DE\nlanguage_name=Deutsch\n";
        std::ofstream english(translations + "en_US.tr");
        std::ofstream german(translations + "de_DE.tr");
        for (int i = 0; i < Ids; ++i)
        {
            english << "text_id_" << i << "=" << Text(i, "English") << "\n";
            german << "text_id_" << i << "=" << Text(i, "Deutsch") << "\n";
        }
        KALTO::FileResource::setPathToConstResources(KALTO::File(KALTO::String((folder + "const/").c_str())));
        KALTO::FileResource::SetPathToUserDynamicResources(KALTO::File(KALTO::String((folder + "user/").c_str())));
    }
    ~Fixture() { [[maybe_unused]] int const removed = std::system(("rm -rf '" + folder + "'").c_str()); }
    std::string folder;
};

Fixture& Files()
{
    static Fixture fixture;
    return fixture;
}

void BM_LanguageEditorRebuild(benchmark::State& state)
{
    Application();
    Files();
    KALTO::LanguageEditor editor;
    editor.resize(900, 700);
    editor.show();
    editor.setTranslation(KALTO::Translator(KALTO::String("de_DE")));
    QCoreApplication::processEvents();
    for (auto _ : state)
    {
        editor.updateTranslationList();
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = Ids;
}
BENCHMARK(BM_LanguageEditorRebuild)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PlainRowsFloor(benchmark::State& state)
{
    Application();
    QScrollArea area;
    area.setWidgetResizable(true);
    area.resize(900, 600);
    area.show();
    std::vector<std::pair<QString, QString>> rows;
    for (int i = 0; i < Ids; ++i)
        rows.emplace_back(QString::fromStdString(Text(i, "English")), QString::fromStdString(Text(i, "Deutsch")));
    for (auto _ : state)
    {
        auto* const container = new QWidget();
        auto* const grid = new QGridLayout(container);
        int r = 0;
        for (int i = 0; i < Ids; ++i)
        {
            grid->addWidget(new QLabel(QStringLiteral("text_id_%1").arg(i), container), r, 0);
            grid->addWidget(new QLabel(rows[static_cast<std::size_t>(i)].first, container), r + 1, 0);
            auto* const field = new QPlainTextEdit(container);
            field->setFixedHeight(64);
            field->setPlainText(rows[static_cast<std::size_t>(i)].second);
            grid->addWidget(field, r + 1, 1);
            r += 2;
        }
        area.setWidget(container);
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = Ids;
}
BENCHMARK(BM_PlainRowsFloor)->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace
