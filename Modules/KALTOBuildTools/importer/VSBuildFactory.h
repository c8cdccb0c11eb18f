#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Relocatable.h"
#include "Base/Text/String.h"
#include "FormatHub/Factories/FormatHub.h"
#include "Outside/Design/Objects/Model.h"

namespace tinyxml2
{
class XMLElement;
}

namespace KALTO
{
class BuildActionDefinition;

/// Reads Visual Build project files (".bld", XML) into one workflow of build actions: macros become
/// variable-setting actions, steps become actions of the matching kinds, step indentation becomes nesting,
/// and retries, delay, profile, failure policy, disabled flag and start condition become action settings.
/// Importing runs nothing; values are stored as data.
///
/// Invariants: the factory holds no state, reads only and never writes. A failed read adds nothing to the
/// project and leaves exactly one warning on the request. The workflow nests at most MaxNesting levels of
/// steps below its root.
class VSBuildFactory : public FormatHub
{
  public:
    /// Steps nested deeper than this are refused: the engine walks workflows recursively.
    static constexpr unsigned MaxNesting = 256;

    /// One step that later steps may still nest under: its model and its indent.
    struct OpenStep
    {
        Model model;
        int indent = 0;
    };

    /// The program's instance, made on the first call (thread-safe) and kept for the program's lifetime.
    [[nodiscard]] static VSBuildFactory* DefaultFactory();

    VSBuildFactory();
    ~VSBuildFactory() override;

    // --- Formats ---------------------------------------------------------------------------------
    using FormatHub::getSupportedFormats;
    /// Appends the one format "Visual Build" (".bld", read only), whichever way is asked.
    void getSupportedFormats(Buffer<FileFormat>& formats, bool is_read) override;
    bool determineExtension(File const& file, String& extension) override;
    [[nodiscard]] bool isAutoEnabled() const override;
    /// The default features without the units group and the advanced page.
    [[nodiscard]] FactoryFeatures factoryFeatures(FactoryParameters const& parameters, bool is_read) const override;

    // --- Reading ---------------------------------------------------------------------------------
    /// Adds one workflow to the request's lookup and records its id. False, with one warning and nothing
    /// added, when there is no lookup, the file cannot be read, is not well-formed XML or nests its steps
    /// deeper than MaxNesting.
    bool readFile(FactoryParameters& parameters) override;
    /// Always false: the format is read only.
    bool writeFile(FactoryParameters& parameters) override;

    // --- Conversion ------------------------------------------------------------------------------
    /// Converts one macro into a `set_variable` action (type "group") appended to the parent. False, and
    /// nothing made, for a macro without a name.
    static bool ReadMacro(tinyxml2::XMLElement const& macro, Model const& parent);
    /// Converts one step into an action. Its parent is the nearest open step whose indent is smaller than
    /// the step's own, else the root; the steps it closes leave `open` and the new one joins it. The new
    /// action's model is returned; an empty model when it would nest deeper than MaxNesting (nothing made).
    static Model ReadStep(tinyxml2::XMLElement const& step, Model const& root, Buffer<OpenStep>& open);

    /// The text without any "<![CDATA[" or "]]>" and with every "<tab>" turned into a tab character.
    [[nodiscard]] static String CleanText(String const& text);
    /// CleanText, then the non-empty lines joined by commas.
    [[nodiscard]] static String CleanTextList(String const& text);

  private:
    /// Applies every per-step setting except the nesting to a fresh action.
    static void ReadStepSettings(tinyxml2::XMLElement const& step, BuildActionDefinition const& action);
};
KALTO_RELOCATABLE(VSBuildFactory::OpenStep);
} // namespace KALTO
