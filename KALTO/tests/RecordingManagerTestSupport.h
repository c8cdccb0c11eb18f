// A model manager that records what widgets post and ask for, and a fixture with one model drawing with
// its own material.
#pragma once

#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace KALTO::Testing
{
inline std::string Str(String const& text)
{
    return std::string(text.c_str(), text.size());
}

/// Keeps every posted command as "kind:params" instead of queuing it.
class RecordingManager : public QTModelManager
{
  public:
    void postCommand(DynamicPointer<DesignCommand> const& command) override
    {
        auto const* managed = dynamic_cast<ManagedDesignCommand const*>(command.get());
        ASSERT_NE(managed, nullptr);
        posted.push_back(std::to_string(managed->kind()) + ":" + Str(managed->params()));
        targets.push_back(command->target_ids.size() == 1 ? command->target_ids[0] : UUID());
    }
    void ShowProperties(ShowPropertiesSettings const& settings) override { shown.push_back(settings); }
    std::vector<std::string> posted;
    std::vector<UUID> targets;
    std::vector<ShowPropertiesSettings> shown;
};

/// A fresh recording manager with one scene and one model that draws solids with its own material.
class ColorWidgetsTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        manager = std::make_unique<RecordingManager>();
        recorder = static_cast<RecordingManager*>(manager.get());
        scene = Scene{TranslatedString("Site")};
        manager->addScene(scene, false);
        model = scene.createChild();
        material = model.createChildMaterial(false);
        material.setProperty(DesignProperty::BUILD, true);
        model.setMaterial(PrimitiveProperty::SOLID, material);
        manager->addModel(model);
        manager->addMaterial(material);
        settle();
    }
    /// Gives the model a geometry with one column per name (and the built-in ones asked for).
    void addColumns(std::vector<char const*> const& names, bool positions, bool normals, bool colors)
    {
        constexpr TypeInfo double1{8, 8, 0, true, false, true};
        constexpr TypeInfo double3{24, 8, 3, true, false, true};
        Geometry geometry = model.createChildGeometry();
        geometry.setVertexSize(1);
        for (char const* name : names)
            geometry.createVertexProperty(String(name), double1);
        if (positions)
            geometry.createVertexProperty(VertexProperty::POSITION, double3);
        if (normals)
            geometry.createVertexProperty(VertexProperty::NORMAL, double3);
        if (colors)
            geometry.createVertexProperty(VertexProperty::COLOR, double3);
    }
    DynamicPointer<QTDesignObject> modelHandle() { return manager->getQTObject(model.uuid()); }
    DynamicPointer<QTDesignObject> materialHandle() { return manager->getQTObject(material.uuid()); }

    RecordingManager* recorder = nullptr;
    Scene scene;
    Model model;
    Material material;
};
} // namespace KALTO::Testing
