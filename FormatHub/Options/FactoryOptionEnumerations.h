#pragma once
#include "Base/Text/StringStream.h"

#include <cstdint>

namespace KALTO
{
class String;
class TranslatedString;

/// How normals are generated for a geometry that has none.
enum class NormalGenerationModel : std::uint32_t
{
    FLAT = 0,
    SMOOTH = 1,
};

/// What a reader or writer does with one kind of vertex data or geometry.
enum class IncludeProperties : std::uint8_t
{
    IGNORE = 0,
    INCLUDE = 1,
    INCLUDE_HP = 2,
    GENERATE = 3,
    GENERATE_HP = 4,
    NOT_SUPPORTED = 5,
};

/// Where read data is placed.
enum class GeoReferenceProperties : std::uint32_t
{
    DATA_GEO_REFERENCED = 0,
    PLACE_WITH_CURSOR = 1,
    USER_GEO_REFERENCE_DIALOG = 2,
    PROMPT_USER = 3,
    PROMPT_USER_NO_REFRENCE = 4,
};

/// What an import does with names or ids that are already in use.
enum class ImportMergeProperties : std::uint32_t
{
    DUPLICATE = 0,
    IGNORE_IMPORT = 1,
    REPLACE = 2,
    REMAP_IMPORTED = 3,
    MERGE_AND_REPLACE_FROM_FILE = 4,
    MERGE_AND_IGNORE_FROM_FILE = 5,
};

// The text forms: names in capitals, read in any case; any other text is read as a decimal number (and
// leaves the value when it is not one). A value without a name is written as "null" for the first two
// enumerations and as its number for the others.

template <> class StringStream<NormalGenerationModel>
{
  public:
    static void toString(NormalGenerationModel const& value, String& text);
    static void fromString(String const& text, NormalGenerationModel& value);
    static void toDisplayString(NormalGenerationModel const& value, TranslatedString& display);
    static char const* getValidRegex();
};

template <> class StringStream<IncludeProperties>
{
  public:
    static void toString(IncludeProperties const& value, String& text);
    static void fromString(String const& text, IncludeProperties& value);
    static void toDisplayString(IncludeProperties const& value, TranslatedString& display);
    static char const* getValidRegex();
};

template <> class StringStream<GeoReferenceProperties>
{
  public:
    static void toString(GeoReferenceProperties const& value, String& text);
    static void fromString(String const& text, GeoReferenceProperties& value);
    static void toDisplayString(GeoReferenceProperties const& value, TranslatedString& display);
};

template <> class StringStream<ImportMergeProperties>
{
  public:
    static void toString(ImportMergeProperties const& value, String& text);
    static void fromString(String const& text, ImportMergeProperties& value);
    static void toDisplayString(ImportMergeProperties const& value, TranslatedString& display);
};
} // namespace KALTO
