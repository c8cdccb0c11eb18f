/*
 * Maps compression modes to names and labels through one table, so a listed mode is written by
 * name and read back from it. Modes outside the table travel as plain numbers.
 */
#include "Base/Compression/CompressionMode.h"

#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"

namespace KALTO
{
namespace
{
struct ModeText
{
    CompressionMode mode;
    char const* name;
    char const* display;
};

constexpr ModeText ModeTexts[] = {
    {CompressionMode::NO_COMPRESSION, "NO_COMPRESSION", "No Compression"},
    {CompressionMode::DEFAULT_COMPRESSION, "DEFAULT_COMPRESSION", "Default Compression"},
    {CompressionMode::BEST_SPEED, "BEST_SPEED", "Best Speed"},
    {CompressionMode::STRING_COMPRESSION, "STRING_COMPRESSION", "String Compression"},
    {CompressionMode::NUMBER_COMPRESSION, "NUMBER_COMPRESSION", "Number Compression"},
    {CompressionMode::BEST_COMPRESSION, "BEST_COMPRESSION", "Best Compression"},
};

ModeText const* FindMode(CompressionMode mode)
{
    for (ModeText const& entry : ModeTexts)
        if (entry.mode == mode)
            return &entry;
    // Null tells the callers that the mode has no name.
    return nullptr;
}
} // namespace

void StringStream<CompressionMode>::toString(CompressionMode const& value, String& text)
{
    if (ModeText const* entry = FindMode(value))
        text.append(entry->name);
    else
        text.append(static_cast<unsigned int>(value));
}

void StringStream<CompressionMode>::fromString(String const& text, CompressionMode& value)
{
    // Hashes of the upper-case text are compared, so "best_speed" also selects BEST_SPEED.
    std::uint64_t const hash = text.hashUpper();
    for (ModeText const& entry : ModeTexts)
    {
        if (String(entry.name).hashUpper() == hash)
        {
            value = entry.mode;
            return;
        }
    }
    // Used when no name matched; the number is cast unchecked and may be a mode outside the table.
    unsigned char number = 0;
    StringStream<unsigned char>::fromString(text, number);
    value = static_cast<CompressionMode>(number);
}

void StringStream<CompressionMode>::toDisplayString(CompressionMode const& value, TranslatedString& display)
{
    // For a mode outside the table, display keeps its earlier content.
    if (ModeText const* entry = FindMode(value))
        display = TranslatedString(Translator::DefaultLabel(entry->display), entry->display);
}
} // namespace KALTO
