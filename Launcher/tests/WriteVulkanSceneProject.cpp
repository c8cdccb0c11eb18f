// Writes the renderer's test scene (a lit cube, a line loop, points, a textured quad) as a project file, for the
// check that starts the program on it and looks at its camera pane.
// Usage: kalto-write-vulkan-scene <file.kto>
#include "Base/Files/File.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Project/KTOFactory.h"
#include "Modules/GpuRenderer/tests/VulkanTestScene.h"
#include "Outside/Design/Objects/Project.h"

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace KALTO;
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <file.kto>\n", argv[0]);
        return 2;
    }
    try
    {
        DesignObjectLookup lookup;
        Testing::VulkanTestSceneIds const ids = Testing::BuildVulkanTestScene(lookup);
        Project const project(ids.scene);
        FactoryParameters writing(File(argv[1]), KTOFactory::KTOFormat(), String("default"));
        writing.lookup = &lookup;
        writing.ids = Buffer<UUID>{ids.scene.uuid()};
        return KTOFactory::DefaultFactory().writeFile(writing) ? 0 : 1;
    }
    catch (...)
    {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
}
