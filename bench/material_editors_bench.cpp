// The appearance panes' refreshes (offscreen). The model materials pane's update on an unchanged tree of
// 100 000 meshes sharing three materials, against a bare walk of the same tree: the update must not
// rebuild, so it should stay near the walk. And one refresh of a solid material pane with all seven
// texture channels in use.
#include "KALTO/Editors/ModelMaterialsDialog.h"
#include "KALTO/Editors/SolidMaterialEditor.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Iteration/BasicModelIterator.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace
{
constexpr int Meshes = 100000;

QApplication& Application()
{
    static int argc = 1;
    static char name[] = "bench_material_editors_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: the process ends with it, after every benchmark.
    static QApplication* const application = new QApplication(argc, argv);
    return *application;
}

/// Gives the protected refresh to the benchmark.
class OpenMaterialsPane : public KALTO::ModelMaterialsDialog
{
  public:
    using KALTO::ModelMaterialsDialog::ModelMaterialsDialog;
    using KALTO::ModelMaterialsDialog::updateValues;
};

/// One manager with a model of 100 000 mesh children sharing the three materials their parent holds.
struct Tree
{
    Tree()
    {
        Application();
        manager = std::make_unique<KALTO::QTModelManager>();
        scene = KALTO::Scene{KALTO::TranslatedString("Bench")};
        manager->addScene(scene, false);
        root = scene.createChild();
        KALTO::Material shared[3];
        for (auto& material : shared)
        {
            material = root.createChildMaterial(false);
            manager->addMaterial(material);
        }
        root.setMaterial(KALTO::PrimitiveProperty::SOLID, shared[0]);
        KALTO::ModelBuffer const children = root.createChildren(Meshes);
        for (std::uint32_t i = 0; i < children.size(); ++i)
        {
            children[i].createChildGeometry().setGeometryType(KALTO::GeometryType::TRIANGLES);
            children[i].setMaterial(KALTO::PrimitiveProperty::SOLID, shared[i % 3]);
        }
        manager->addModel(root);
    }
    std::unique_ptr<KALTO::QTModelManager> manager;
    KALTO::Scene scene;
    KALTO::Model root;
};

Tree& SharedTree()
{
    static Tree* const tree = new Tree();
    return *tree;
}

void BareWalk(benchmark::State& state)
{
    Tree& tree = SharedTree();
    std::uint64_t visited = 0;
    KALTO::BasicModelIterator walk(
        [&visited](KALTO::Model const&, KALTO::Geometry const&)
        {
            ++visited;
            return KALTO::ModelIterator::parse_children;
        });
    for (auto _ : state)
    {
        KALTO::RLock const lock = tree.manager->readLock();
        walk.parseAll(tree.root);
    }
    benchmark::DoNotOptimize(visited);
}
BENCHMARK(BareWalk)->Unit(benchmark::kMillisecond);

void UnchangedMaterialsPaneUpdate(benchmark::State& state)
{
    Tree& tree = SharedTree();
    OpenMaterialsPane pane(tree.manager->getQTObject(tree.root.uuid()), nullptr);
    if (pane.editors().size() != 3)
        state.SkipWithError("the pane should show the three shared materials");
    for (auto _ : state)
        pane.updateValues();
    benchmark::DoNotOptimize(pane.editors().size());
}
BENCHMARK(UnchangedMaterialsPaneUpdate)->Unit(benchmark::kMillisecond);

void SolidPaneRefreshWithSevenChannels(benchmark::State& state)
{
    Tree& tree = SharedTree();
    KALTO::Material const material = tree.root.getRootMaterial(KALTO::PrimitiveProperty::SOLID);
    material.setShadingModel(KALTO::Material::ShadingModel::PHONG);
    for (unsigned type = 0; type < KALTO::UVTypeCount; ++type)
        material.setUVMode(KALTO::UVType(type), KALTO::Material::UVMode::SOLID_COLOR);
    KALTO::SolidMaterialEditor pane(tree.manager->getQTObject(material.uuid()), nullptr);
    for (auto _ : state)
        pane.updateValues();
}
BENCHMARK(SolidPaneRefreshWithSevenChannels)->Unit(benchmark::kMicrosecond);
} // namespace
