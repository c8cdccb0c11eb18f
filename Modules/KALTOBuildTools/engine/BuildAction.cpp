/*
 * Converts three build settings, the action, the start-up criterion and the failure action,
 * between their enum values, the ids used as text and the labels shown to the user. Actions go
 * through the rows of BuildActionTable, while the other two use the tables here, in which the
 * position of an entry is the enum value. Reading ignores case and goes through an index built
 * once per table. Unknown text turns an action into BuildAction::invalid but leaves the other two
 * values as the caller set them.
 */
#include "Modules/KALTOBuildTools/engine/BuildAction.h"

#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Modules/KALTOBuildTools/engine/BuildActionTable.h"

#include <cstdint>
#include <iterator>
#include <vector>

namespace KALTO
{
namespace
{
// The id is the text that is written and read back; the label is the English text handed to the
// translator. Changing an id means that text already written with the old one is no longer
// recognised.
struct Entry
{
    char const* id;
    char const* label;
};

// The order must follow the enumerators of StartupCriteriaType, since positions are cast to the
// enum and back: "contains" at position 2 is the value 2. An entry inserted in the middle shifts
// the meaning of those after it.
constexpr Entry CriteriaEntries[] = {
    {"is_undefined", "Is Undefined"},
    {"is_defined", "Is Defined"},
    {"contains", "Contains"},
    {"is_equal_to", "Is Equal To"},
    {"is_not_equal_to", "is Not Equal To"},
    {"does_not_contain", "Does Not Contain"},
    {"is_true", "Is True"},
    {"is_false", "Is False"},
    {"file_exists", "Exists"},
    {"file_not_exists", "Does not Exist"},
};

// The order must follow FailureAction in the same way: "ignore" at position 1 is the value 1.
constexpr char const* FailureIds[] = {"stop_workflow", "ignore", "shutdown_software", "prompt_user"};

/// The ids of one table with their case-blind hashes, made once: a lookup then makes no text of its own.
class IdIndex
{
  public:
    // Fills both lists in step, so position i in one belongs to position i in the other and is
    // also the row in the caller's table.
    template <class IdOf> IdIndex(unsigned count, IdOf id_of)
    {
        for (unsigned i = 0; i < count; ++i)
        {
            m_ids.push_back(String(id_of(i)));
            m_hashes.push_back(m_ids.back().hashLower());
        }
    }
    /// The index of the id that the text names without regard to case; the count when none does. The hash
    /// finds the candidate, the texts confirm it, so no other text can collide into an id.
    [[nodiscard]] unsigned find(String const& text) const
    {
        // Has to be the same case-blind hash as in the constructor, or "Is_True" would never meet
        // the entry made from "is_true".
        std::uint64_t const hash = text.hashLower();
        for (std::size_t i = 0; i < m_hashes.size(); ++i)
        {
            if (m_hashes[i] == hash && m_ids[i].isSameNoCase(text))
                return static_cast<unsigned>(i);
        }
        return static_cast<unsigned>(m_ids.size());
    }

  private:
    std::vector<String> m_ids;
    std::vector<std::uint64_t> m_hashes;
};

template <class IdOf> unsigned FindId(String const& text, unsigned count, IdOf id_of)
{
    // One index per table (each caller passes its own lambda type).
    static IdIndex const index(count, id_of);
    return index.find(text);
}

TranslatedString Label(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}
} // namespace

// --- BuildAction -------------------------------------------------------------------------------------------

void StringStream<BuildAction>::toString(BuildAction const& value, String& text)
{
    // A value without a row appends nothing, and text already in the string is kept.
    if (BuildActionTable::Row const* row = BuildActionTable::Find(value))
        text.append(row->id);
}

void StringStream<BuildAction>::fromString(String const& text, BuildAction& value)
{
    unsigned const count = BuildActionTable::Count;
    unsigned const found = FindId(text, count, [](unsigned i) { return BuildActionTable::Rows[i].id; });
    // The index returns `count` when nothing matches, so the row is read only below it. The value
    // comes from the row's kind, so the rows need not stand in enum order.
    value = found < count ? BuildActionTable::Rows[found].kind : BuildAction::invalid;
}

void StringStream<BuildAction>::toDisplayString(BuildAction const& value, TranslatedString& display)
{
    if (BuildActionTable::Row const* row = BuildActionTable::Find(value))
        display = Label(row->label);
}

// --- StartupCriteriaType -----------------------------------------------------------------------------------

void StringStream<StartupCriteriaType>::toString(StartupCriteriaType const& value, String& text)
{
    // As an unsigned number a negative value becomes very large, so the one comparison below keeps
    // out values beyond either end of the table.
    auto const index = static_cast<unsigned>(value);
    if (index < std::size(CriteriaEntries))
        text.append(CriteriaEntries[index].id);
}

void StringStream<StartupCriteriaType>::fromString(String const& text, StartupCriteriaType& value)
{
    unsigned const count = std::size(CriteriaEntries);
    unsigned const found = FindId(text, count, [](unsigned i) { return CriteriaEntries[i].id; });
    // Without a match the value is not written, so a caller should set a default before reading.
    if (found < count)
        value = static_cast<StartupCriteriaType>(found);
}

void StringStream<StartupCriteriaType>::toDisplayString(StartupCriteriaType const& value, TranslatedString& display)
{
    // A value outside the table leaves the display text as it was.
    auto const index = static_cast<unsigned>(value);
    if (index < std::size(CriteriaEntries))
        display = Label(CriteriaEntries[index].label);
}

// --- FailureAction -----------------------------------------------------------------------------------------

void StringStream<FailureAction>::toString(FailureAction const& value, String& text)
{
    auto const index = static_cast<unsigned>(value);
    if (index < std::size(FailureIds))
        text.append(FailureIds[index]);
}

void StringStream<FailureAction>::fromString(String const& text, FailureAction& value)
{
    unsigned const count = std::size(FailureIds);
    unsigned const found = FindId(text, count, [](unsigned i) { return FailureIds[i]; });
    // The position found is the enum value itself: "IGNORE" is found at 1 and becomes the value 1.
    if (found < count)
        value = static_cast<FailureAction>(found);
}
} // namespace KALTO
