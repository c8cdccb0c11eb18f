#pragma once
// A format factory for the option dialog and round-trip tests: fixed formats, features the test sets, a
// plain text exchange file (one line per written id; a read adds one scene per line "new:<name>"), and a
// scope that lets it answer in the program's registry.
#include "Base/Files/File.h"
#include "FormatHub/Factories/FormatHub.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Scene.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>

namespace KALTO::Testing
{
class OptionsTestFactory : public FormatHub
{
  public:
    OptionsTestFactory() : FormatHub(String("Options Test Factory"))
    {
        format = FileFormat(UUID::CreateUUID("options_test_format"));
        format.name = TranslatedString("U Format");
        format.extension = ".kmfo";
        format.read_supported = true;
        format.write_supported = true;
    }
    void getSupportedFormats(Buffer<FileFormat>& formats, bool is_read) override
    {
        if (is_read ? format.read_supported : format.write_supported)
            formats.add(format);
    }
    using FormatHub::getSupportedFormats;
    [[nodiscard]] FactoryOptions defaultReadOptions(FactoryParameters const&) const override { return defaults; }
    [[nodiscard]] FactoryOptions defaultWriteOptions(FactoryParameters const&) const override { return defaults; }
    [[nodiscard]] FactoryFeatures factoryFeatures(FactoryParameters const&, bool) const override { return features; }
    bool readFile(FactoryParameters& params) override
    {
        ++reads;
        std::ifstream in(params.file("default").getPath().c_str());
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("new:", 0) == 0 && params.lookup != nullptr)
            {
                Scene scene{TranslatedString(String(line.substr(4).c_str()))};
                params.lookup->addScene(scene, false);
                params.ids.add(scene.uuid());
            }
        return true;
    }
    bool writeFile(FactoryParameters& params) override
    {
        ++writes;
        if (!write_result)
            return false;
        std::ostringstream text;
        for (UUID const& id : params.ids)
        {
            String id_text;
            StringStream<UUID>::toString(id, id_text);
            text << id_text.c_str() << "\n";
        }
        File file = params.file("default");
        if (file.open(File::WRITE_TEXT) == nullptr)
            return false;
        file << String(text.str().c_str());
        file.close();
        return true;
    }

    FileFormat format;
    FactoryFeatures features;
    FactoryOptions defaults;
    bool write_result = true;
    std::atomic<int> reads{0};
    std::atomic<int> writes{0};
};

/// The test factory answers first in the program's registry while this lives; the earlier active list
/// comes back afterwards.
class RegisteredOptionsFactory
{
  public:
    RegisteredOptionsFactory() : m_saved(ModelFactory::DefaultFactory().activeFactories())
    {
        factory().features = FactoryFeatures();
        factory().defaults = FactoryOptions();
        factory().write_result = true;
        factory().reads = 0;
        factory().writes = 0;
        ModelFactory::DefaultFactory().addFactory(&factory());
        ModelFactory::DefaultFactory().enableFactory(&factory());
    }
    ~RegisteredOptionsFactory()
    {
        ModelFactory& registry = ModelFactory::DefaultFactory();
        registry.clearFactories();
        for (unsigned i = m_saved.size(); i > 0; --i)
            registry.enableFactory(m_saved[i - 1]);
    }
    RegisteredOptionsFactory(RegisteredOptionsFactory const&) = delete;
    RegisteredOptionsFactory& operator=(RegisteredOptionsFactory const&) = delete;

    /// One factory for the whole program: the registry keeps its address.
    static OptionsTestFactory& factory()
    {
        static OptionsTestFactory s_factory;
        return s_factory;
    }

  private:
    Buffer<FormatHub*> m_saved;
};
} // namespace KALTO::Testing
