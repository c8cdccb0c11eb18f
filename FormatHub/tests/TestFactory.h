#pragma once
#include "Base/Files/File.h"
#include "FormatHub/Factories/FormatHub.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Scene.h"

#include <atomic>
#include <functional>

namespace KALTO::FormatHubTest
{
/// A format record for tests.
inline FileFormat Format(char const* id, char const* extension, bool read, bool write, char const* icon = "")
{
    FileFormat format(UUID::CreateUUID(id));
    format.name = TranslatedString(id);
    format.extension = extension;
    format.icon = icon;
    format.read_supported = read;
    format.write_supported = write;
    return format;
}

/// A factory with a fixed format list whose reads and writes count their calls and answer as told. A
/// successful read adds one scene to the request's lookup and records its id; a successful write writes
/// the text "written" to the default file.
class TestFactory : public FormatHub
{
  public:
    explicit TestFactory(String const& factory_name) : FormatHub(factory_name) {}

    void getSupportedFormats(Buffer<FileFormat>& formats, bool is_read) override
    {
        formats.addAll(is_read ? read_formats : write_formats);
    }
    using FormatHub::getSupportedFormats;
    FactoryFeatures factoryFeatures(FactoryParameters const&, bool) const override
    {
        FactoryFeatures features;
        features.point_size = true;
        return features;
    }
    bool readFile(FactoryParameters& params) override
    {
        ++reads;
        if (on_read)
            on_read(params);
        if (!read_result)
            return false;
        if (params.lookup)
        {
            Scene scene{TranslatedString(name())};
            params.lookup->addScene(scene, false);
            params.ids.add(scene.uuid());
        }
        return true;
    }
    bool writeFile(FactoryParameters& params) override
    {
        ++writes;
        if (on_write)
            on_write(params);
        if (!write_result)
            return false;
        written_ids = params.ids.size();
        File file = params.file("default");
        file.open(File::WRITE_TEXT);
        file << String("written");
        file.close();
        return true;
    }

    Buffer<FileFormat> read_formats;
    Buffer<FileFormat> write_formats;
    bool read_result = true;
    bool write_result = true;
    std::atomic<int> reads{0};
    std::atomic<int> writes{0};
    unsigned written_ids = 0;
    std::function<void(FactoryParameters&)> on_read;
    std::function<void(FactoryParameters&)> on_write;
};

/// Puts the default registry's active factories back as they were when it was made.
class DefaultFactoriesRestorer
{
  public:
    DefaultFactoriesRestorer() : m_saved(ModelFactory::DefaultFactory().activeFactories()) {}
    ~DefaultFactoriesRestorer()
    {
        ModelFactory& registry = ModelFactory::DefaultFactory();
        registry.clearFactories();
        for (std::uint32_t i = m_saved.size(); i-- > 0;)
            registry.enableFactory(m_saved[i]);
    }
    DefaultFactoriesRestorer(DefaultFactoriesRestorer const&) = delete;
    DefaultFactoriesRestorer& operator=(DefaultFactoriesRestorer const&) = delete;

  private:
    Buffer<FormatHub*> m_saved;
};

/// A registry of its own for a test.
class TestRegistry : public ModelFactory
{
  public:
    TestRegistry() = default;
};
} // namespace KALTO::FormatHubTest
