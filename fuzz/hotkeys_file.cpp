// Reads arbitrary bytes as the hotkeys file of a controller holding the main ribbon's seven commands, then
// offers every default key to it: reading never crashes, never rewrites the file, keeps exactly the seven
// commands, and matching any key never crashes.
#include "Base/Files/File.h"
#include "Base/Settings/BasicKeyController.h"
#include "ScratchFolder.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using namespace KALTO;

namespace
{
struct Command
{
    char const* name;
    std::uint32_t key;
    std::uint8_t modifiers;
};

constexpr Command commands[] = {{"SAVE", 83, 2}, {"SAVE_AS", 83, 3}, {"OPEN_PROJECT", 79, 2}, {"UNDO", 90, 2},
                                {"REDO", 89, 2}, {"HELP", 72, 2},    {"SETTINGS", 256, 2}};

class Controller : public BasicKeyController
{
  public:
    Controller() : BasicKeyController(TranslatedString(String("Main Actions"))) { resetKeyControllerToDefaults(); }

    bool processKeyEvent(String const& id, KeyEvent const& event, DesignObjectLookup*, Camera*) override
    {
        // As the ribbon: a key without a code never runs a command.
        if (event.key == 0)
            return false;
        ++handled;
        return !id.isEmpty();
    }
    void resetKeyControllerToDefaults() override
    {
        clearKeyOptions();
        for (Command const& command : commands)
            addKeyOption(KeyOption{String(command.name), TranslatedString(String(command.name)),
                                   KeyEvent(command.key, command.modifiers, KeyEvent::ANY)});
    }
    using BasicKeyController::processKeyEvent;

    int handled = 0;
};

std::string ReadBack(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const path = Fuzzing::ScratchFolder::Path() + "Main Actions.ini";
    std::string const input(reinterpret_cast<char const*>(data), size);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << input;
    }
    Controller controller;
    File file(String(path.c_str()));
    try
    {
        controller.readINIOptions(file);
    }
    catch (...)
    {
        // A file that cannot be read leaves the defaults in place.
    }
    if (controller.currentKeyMaps().size() != std::size(commands))
        std::abort();
    if (ReadBack(path) != input)
        std::abort();
    for (Command const& command : commands)
    {
        for (std::uint32_t kind : {1u, 2u, 3u})
            (void)controller.processKeyEvent(KeyEvent(command.key, command.modifiers, kind), nullptr, nullptr);
    }
    (void)controller.processKeyEvent(KeyEvent(0, 0, 1), nullptr, nullptr);
    return 0;
}
