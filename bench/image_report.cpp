// The image report over a large project: about 10^5 models (100 root trees, fan-out 10, depth 4) of which
// every hundredth leaf is an image (1,000 images).
// - defaultReportIDs of the 100 roots against a plain depth-first walk of the same trees collecting the same
//   ids under the same lock;
// - createJSONNode of the 1,000 reports (one template, embedded once) against writing as many members of
//   the same keys into a JSONNode directly, and the images' shown values alone.
#include "Base/Application/FileResource.h"
#include "Base/Settings/JSONNode.h"
#include "Base/Text/StringStream.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Reports/ImageReportHandler.h"
#include "KALTO/Reports/ReportIterator.h"
#include "Outside/Design/Models/ImageModel.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "bench/BenchApplication.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace
{
using namespace KALTO;

// Times the image report's search for images and its JSON output against hand-written equivalents.
// The fixture grows the model trees once, marks some leaves as images and builds a report iterator
// over the roots; the benchmarks reach it through Shared(). Two cases search the trees, by the
// handler and by a plain recursive walk, and both report the number of images found so that the
// results can be compared. The other three create the full JSON, compute only the image values,
// and write only the members.
struct Fixture
{
    Fixture()
    {
        BenchApplication("bench_image_report");
        ViewportOptions::default_render_engine_fps.value.set(0.0);
        // Metric units are set only when no distance unit exists yet, so units that are already
        // set up are kept.
        if (UnitManager::DefaultManager().unit(UnitCategory::DISTANCE).get() == nullptr)
            UnitManager::DefaultManager().setToDefaultMetric(false);
        manager = std::make_unique<QTModelManager>();
        for (int root = 0; root < 100; ++root)
        {
            Scene scene{TranslatedString("Root")};
            // Only the first of the 100 roots is wrapped as a Project.
            if (root == 0)
                Project(static_cast<Model const&>(scene));
            // The scene joins the manager before it grows, so its descendants are created under a
            // root the manager already holds.
            manager->addScene(scene, false);
            grow(scene, 1);
            roots.add(scene.uuid());
        }
        // The update is requested and pending events are run here, before the iterator exists, so
        // this work does not fall into a timed loop.
        manager->requestQTUpdate();
        QCoreApplication::processEvents();
        // The iterator receives the handler's address. The handler is declared before it and is
        // therefore destroyed after it.
        iterator = std::make_unique<ReportIterator>(Buffer<ReportHandler const*>{&handler}, roots, manager.get());
    }

    // Adds one model per call and recurses through depths 1 to 4. One root gives 1 + 10 + 100 +
    // 1,000 = 1,111 models, so 100 roots give 111,100, of which 100,000 are leaves.
    void grow(Model const& parent, int depth)
    {
        ++models;
        if (depth > 3)
        {
            // The counter runs on across the roots and is tested before it is raised, so leaves 0,
            // 100, 200 and so on become images: 10 per root.
            if (leaves++ % 100 == 0)
            {
                // The type is set before the model is wrapped as an ImageModel to receive its
                // picture.
                parent.setType(ImageModel::TypeName());
                parent.setProperty(DesignProperty::NAME, String("Photo"));
                ImageModel(parent).setImage(String("picture"));
            }
            return;
        }
        for (int i = 0; i < 10; ++i)
            grow(parent.createChild(), depth + 1);
    }

    std::unique_ptr<QTModelManager> manager;
    ImageReportHandler handler;
    Buffer<UUID> roots;
    std::unique_ptr<ReportIterator> iterator;
    unsigned models = 0;
    unsigned leaves = 0;
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

// Adds matching descendants in depth-first order, parents before their children. The model passed
// in is not tested itself, so the caller has to check it. The walk goes on below a match.
void Walk(Model const& model, String const& type, Buffer<UUID>& found)
{
    for (Model const& child : model.getChildren())
    {
        if (child.isOfType(type))
            found.add(child.uuid());
        Walk(child, type, found);
    }
}

void DefaultReportIDs(benchmark::State& state)
{
    Fixture& fixture = Shared();
    std::size_t count = 0;
    for (auto _ : state)
    {
        Buffer<UUID> const ids = fixture.handler.defaultReportIDs(fixture.roots, fixture.manager.get());
        count = ids.size();
        benchmark::DoNotOptimize(ids.data());
    }
    state.counters["models"] = double(fixture.models);
    state.counters["images"] = double(count);
}
BENCHMARK(DefaultReportIDs)->Unit(benchmark::kMillisecond);

void PlainWalk(benchmark::State& state)
{
    Fixture& fixture = Shared();
    String const type = ImageModel::TypeName();
    std::size_t count = 0;
    for (auto _ : state)
    {
        Buffer<UUID> ids;
        {
            // Taken inside the timed loop, so locking counts as part of the walk. One lock covers
            // all 100 trees and is released at the end of this block.
            auto const lock = fixture.manager->readLock();
            for (UUID const& root : fixture.roots)
            {
                Model const model = fixture.manager->model(root);
                // Walk skips its starting model, so the root is tested here. A matching root would
                // be added without searching below it; in this fixture only leaves are images, so
                // every tree is walked.
                if (model.isOfType(type))
                    ids.add(model.uuid());
                else
                    Walk(model, type, ids);
            }
        }
        count = ids.size();
        benchmark::DoNotOptimize(ids.data());
    }
    state.counters["images"] = double(count);
}
BENCHMARK(PlainWalk)->Unit(benchmark::kMillisecond);

void CreateJSONNode(benchmark::State& state)
{
    Fixture& fixture = Shared();
    for (auto _ : state)
    {
        // The node is destroyed at the end of each iteration, so freeing the tree is timed along
        // with building it.
        JSONNode const root = fixture.iterator->createJSONNode();
        benchmark::DoNotOptimize(&root);
    }
    state.counters["reports"] = double(fixture.iterator->reportCount());
}
BENCHMARK(CreateJSONNode)->Unit(benchmark::kMillisecond);

// What createJSONNode computes beside the members: the shown values of every image.
void ImageValues(benchmark::State& state)
{
    Fixture& fixture = Shared();
    for (auto _ : state)
    {
        auto const lock = fixture.manager->readLock();
        for (ReportIterator::Report const& report : fixture.iterator->reports())
        {
            // Each model is looked up again by its id, so the lookup is part of the measured time.
            ImageReportHandler::ImageValues const values =
                ImageReportHandler::Values(fixture.manager->model(report.report_id), fixture.manager.get());
            benchmark::DoNotOptimize(&values);
        }
    }
}
BENCHMARK(ImageValues)->Unit(benchmark::kMillisecond);

void DirectMembers(benchmark::State& state)
{
    Fixture& fixture = Shared();
    Buffer<String> keys;
    // The ids are turned into text before timing starts, so the loop below measures only the node
    // writes.
    for (ReportIterator::Report const& report : fixture.iterator->reports())
    {
        String key;
        StringStream<UUID>::toString(report.report_id, key);
        keys.add(key);
    }
    for (auto _ : state)
    {
        // A fresh root each time, so members are always created and never overwritten. With 1,000
        // keys and 8 members each, one iteration writes 8,000 strings.
        JSONNode root;
        for (String const& key : keys)
        {
            JSONNode& entry = root.createChildNode(key, JSONNode::object);
            entry["template"] = "deployment";
            entry["report_type"] = "BEST_FIT";
            entry["name"] = "Photo";
            entry["image"] = "picture";
            entry["survey_date"] = "2026-03-14 09:26:53";
            entry["description"] = "";
            entry["heading"] = "0.00°";
            entry["inclination"] = "90.00°";
        }
        benchmark::DoNotOptimize(&root);
    }
    state.counters["members"] = double(keys.size());
}
BENCHMARK(DirectMembers)->Unit(benchmark::kMillisecond);
} // namespace
