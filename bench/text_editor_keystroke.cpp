// One keystroke in the text pane: the walk of a 10,000-character, 500-paragraph document into the runs of
// the text, against QTextDocument::toPlainText() of the same document; and the rebuild of the text object
// from those runs on its own.
#include "Base/Threads/WLock.h"
#include "KALTO/Editors/TextCreatorWidget.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Models/Text.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "bench/BenchApplication.h"

#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <memory>

namespace
{
using namespace KALTO;

/// 500 paragraphs of 19 characters and a line break: 10,000 characters.
QString KeystrokeDocumentText()
{
    QString text;
    for (int i = 0; i < 500; ++i)
        text += QString("paragraph %1 text.").arg(i, 4, 10, QChar('0')).left(19) + "\n";
    return text;
}

struct KeystrokeFixture
{
    KeystrokeFixture()
    {
        BenchApplication("bench_text_editor_keystroke");
        document.setPlainText(KeystrokeDocumentText());
        font.family = String("Liberation Sans");
        font.point_size = 12.0;
    }
    QTextDocument document;
    Font font;
};

KeystrokeFixture& Keystroke()
{
    static KeystrokeFixture fixture;
    return fixture;
}

void BM_DocumentRuns(benchmark::State& state)
{
    KeystrokeFixture& fixture = Keystroke();
    for (auto _ : state)
        benchmark::DoNotOptimize(TextCreatorWidget::DocumentRuns(fixture.document, fixture.font));
    state.SetItemsProcessed(state.iterations() * fixture.document.characterCount());
}
BENCHMARK(BM_DocumentRuns)->Unit(benchmark::kMicrosecond);

void BM_ToPlainText(benchmark::State& state)
{
    KeystrokeFixture& fixture = Keystroke();
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.document.toPlainText());
    state.SetItemsProcessed(state.iterations() * fixture.document.characterCount());
}
BENCHMARK(BM_ToPlainText)->Unit(benchmark::kMicrosecond);

/// The text object rebuilt from the runs, as each keystroke ends.
void BM_TextUpdate(benchmark::State& state)
{
    KeystrokeFixture& fixture = Keystroke();
    ViewportOptions::default_render_engine_fps.value.set(0.0);
    QTModelManager manager;
    Scene scene{TranslatedString("Site")};
    Model model = scene.createChild();
    model.setType(Text::TypeName());
    manager.addScene(scene, false);
    Buffer<TextBlock> const runs = TextCreatorWidget::DocumentRuns(fixture.document, fixture.font);
    WLock const lock = manager.writeLock();
    Text const text(model, fixture.font);
    text.setText(runs, false);
    for (auto _ : state)
        text.update();
}
BENCHMARK(BM_TextUpdate)->Unit(benchmark::kMillisecond);
} // namespace
