// Writes a small project file with the project writer, for the tests that start the program on it.
// Usage: kalto-write-project <file.kto> <project name>
#include "Base/Files/File.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Project/KTOFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Objects/Scene.h"

#include <cstdio>
#include <string>

// Exit codes tell the calling test what happened: 0 for a written file, 1 for a failed write or an
// exception, 2 for a wrong argument count.
int main(int argc, char** argv)
{
    using namespace KALTO;
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <file.kto> <project name>\n", argv[0]);
        return 2;
    }
    try
    {
        DesignObjectLookup lookup;
        Scene scene{TranslatedString(String(argv[2]))};
        Project const project(scene);
        // Gives the scene three children named "Object 1" to "Object 3", so the file has known
        // contents.
        for (int i = 1; i <= 3; ++i)
            scene.createChild().setProperty(DesignProperty::NAME,
                                            TranslatedString(String(("Object " + std::to_string(i)).c_str())));
        lookup.addScene(scene, false);
        FactoryParameters writing(File(argv[1]), KTOFactory::KTOFormat(), String("default"));
        // The parameters hold only a pointer to the lookup, which is declared earlier and so
        // outlives them. The ids list just the scene, not its children.
        writing.lookup = &lookup;
        writing.ids = Buffer<UUID>{scene.uuid()};
        return KTOFactory::DefaultFactory().writeFile(writing) ? 0 : 1;
    }
    catch (...)
    {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
}
