/*
 * Turns four option enumerations into stored text and display text, and reads the stored text
 * back. One table per enumeration ties each number to its capital name and its display name, and
 * writing and reading share that table, so a named value comes back as itself. The StringStream
 * methods widen the value to std::int64_t and hand it with the table to EnumerationText, directly
 * or through the two helpers. What differs between the enumerations is the text for a value
 * without a name and the largest number that reading may store.
 */
#include "FormatHub/Options/FactoryOptionEnumerations.h"

#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Types/EnumerationText.h"

namespace KALTO
{
namespace
{
// Lookups go by the number in the entry, so it has to equal the enumerator's value in the header.
// The capital name is what stored texts hold; after a change, texts written earlier no longer
// match it.
constexpr EnumerationText::Name NormalNames[] = {{0, "FLAT", "Flat"}, {1, "SMOOTH", "Smooth"}};
constexpr EnumerationText::Name IncludeNames[] = {{0, "IGNORE", "Ignore"},
                                                  {1, "INCLUDE", "Include"},
                                                  {2, "INCLUDE_HP", "Include High Precision"},
                                                  {3, "GENERATE", "Generate"},
                                                  {4, "GENERATE_HP", "Generate High Precision"},
                                                  {5, "NOT_SUPPORTED", "Not Supported"}};
constexpr EnumerationText::Name GeoNames[] = {{0, "DATA_GEO_REFERENCED", "Data Geo-Referenced"},
                                              {1, "PLACE_WITH_CURSOR", "Place With Cursor"},
                                              {2, "USER_GEO_REFERENCE_DIALOG", "User Geo-Reference Dialog"},
                                              {3, "PROMPT_USER", "Prompt User"},
                                              {4, "PROMPT_USER_NO_REFRENCE", "Prompt User No Reference"}};
constexpr EnumerationText::Name MergeNames[] = {{0, "DUPLICATE", "Duplicate"},
                                                {1, "IGNORE_IMPORT", "Ignore Import"},
                                                {2, "REPLACE", "Replace"},
                                                {3, "REMAP_IMPORTED", "Remap Imported"},
                                                {4, "MERGE_AND_REPLACE_FROM_FILE", "Merge And Replace From File"},
                                                {5, "MERGE_AND_IGNORE_FROM_FILE", "Merge And Ignore From File"}};

// Writes the name, or "null" for a value that has none.
void NameOrNull(EnumerationText::Names names, std::int64_t value, String& text)
{
    // Append would write the number of a value without a name, so the lookup comes first to give
    // "null" instead. Reading "null" back leaves the target as it was.
    if (EnumerationText::Find(names, value))
        EnumerationText::Append(names, value, text);
    else
        text += "null";
}

// When Read fails the target keeps its value, so a default set beforehand survives bad text. The
// bound highest is the largest number the underlying type can hold, not the last named value: the
// cast loses no bits, yet 9 is still within the bound for IncludeProperties.
template <class E> void ReadInto(EnumerationText::Names names, String const& text, std::int64_t highest, E& value)
{
    std::int64_t read = 0;
    if (EnumerationText::Read(names, text, 0, highest, read))
        value = static_cast<E>(read);
}
} // namespace

void StringStream<NormalGenerationModel>::toString(NormalGenerationModel const& value, String& text)
{
    NameOrNull(NormalNames, static_cast<std::int64_t>(value), text);
}
void StringStream<NormalGenerationModel>::fromString(String const& text, NormalGenerationModel& value)
{
    ReadInto(NormalNames, text, 0xFFFFFFFFll, value);
}
void StringStream<NormalGenerationModel>::toDisplayString(NormalGenerationModel const& value, TranslatedString& display)
{
    EnumerationText::Display(NormalNames, static_cast<std::int64_t>(value), display);
}
char const* StringStream<NormalGenerationModel>::getValidRegex()
{
    // Covers just the numbers and names of the table, so the "null" that toString can write does
    // not match. A new enumerator has to be added here too.
    return "([0-1]|(FLAT)|(SMOOTH))";
}

void StringStream<IncludeProperties>::toString(IncludeProperties const& value, String& text)
{
    NameOrNull(IncludeNames, static_cast<std::int64_t>(value), text);
}
void StringStream<IncludeProperties>::fromString(String const& text, IncludeProperties& value)
{
    // IncludeProperties is stored in one byte, hence 0xFF where the 32-bit enumerations pass
    // 0xFFFFFFFF.
    ReadInto(IncludeNames, text, 0xFF, value);
}
void StringStream<IncludeProperties>::toDisplayString(IncludeProperties const& value, TranslatedString& display)
{
    EnumerationText::Display(IncludeNames, static_cast<std::int64_t>(value), display);
}
char const* StringStream<IncludeProperties>::getValidRegex()
{
    return "([0-5]|(GENERATE)|(GENERATE_HP)|(INCLUDE)|(INCLUDE_HP)|(IGNORE)|(NOT_SUPPORTED))";
}

void StringStream<GeoReferenceProperties>::toString(GeoReferenceProperties const& value, String& text)
{
    // No "null" here: a value without a name, such as 7, is written as "7", which fromString turns
    // into 7 again.
    EnumerationText::Append(GeoNames, static_cast<std::int64_t>(value), text);
}
void StringStream<GeoReferenceProperties>::fromString(String const& text, GeoReferenceProperties& value)
{
    ReadInto(GeoNames, text, 0xFFFFFFFFll, value);
}
void StringStream<GeoReferenceProperties>::toDisplayString(GeoReferenceProperties const& value,
                                                           TranslatedString& display)
{
    EnumerationText::Display(GeoNames, static_cast<std::int64_t>(value), display);
}

void StringStream<ImportMergeProperties>::toString(ImportMergeProperties const& value, String& text)
{
    EnumerationText::Append(MergeNames, static_cast<std::int64_t>(value), text);
}
void StringStream<ImportMergeProperties>::fromString(String const& text, ImportMergeProperties& value)
{
    ReadInto(MergeNames, text, 0xFFFFFFFFll, value);
}
void StringStream<ImportMergeProperties>::toDisplayString(ImportMergeProperties const& value, TranslatedString& display)
{
    EnumerationText::Display(MergeNames, static_cast<std::int64_t>(value), display);
}
} // namespace KALTO
