#include "Base/Application/ApplicationResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Logging/LogMessage.h"
#include "Base/Settings/JSONNode.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Modules/KALTOBuildTools/engine/BuildToolsOptions.h"

namespace KALTO
{
namespace
{
constexpr char const* BuildProfileReference = "$(_BUILD_PROFILE_)";

/// The position after the escape sequence (ESC '[' parameters, final byte 0x40 to 0x7E) starting at i, or
/// i when none starts there. An unfinished sequence runs to the end of the text.
unsigned SkipEscape(char const* text, unsigned length, unsigned i)
{
    if (text[i] != '\033' || i + 1 >= length || text[i + 1] != '[')
        return i;
    unsigned j = i + 2;
    while (j < length && !(text[j] >= 0x40 && text[j] <= 0x7E))
        ++j;
    return j < length ? j + 1 : length;
}

/// Whether the needle occurs in the visible text (escape sequences left out), without regard to ASCII case.
/// The empty needle occurs in every text. Allocates nothing.
bool ContainsVisible(String const& text, String const& needle)
{
    unsigned const length = text.size();
    unsigned const wanted = needle.size();
    if (wanted == 0)
        return true;
    char const* const data = text.c_str();
    char const* const find = needle.c_str();
    for (unsigned start = SkipEscape(data, length, 0); start < length;)
    {
        unsigned i = start;
        unsigned matched = 0;
        while (matched < wanted && i < length)
        {
            if (String::ToLowerASCII(data[i]) != String::ToLowerASCII(find[matched]))
                break;
            ++matched;
            ++i;
            // Skip every sequence between two visible characters.
            for (unsigned next = SkipEscape(data, length, i); next != i; next = SkipEscape(data, length, i))
                i = next;
        }
        if (matched == wanted)
            return true;
        ++start;
        for (unsigned next = SkipEscape(data, length, start); next != start; next = SkipEscape(data, length, start))
            start = next;
    }
    return false;
}

/// The longest text the workflow pass builds. Values that refer to later variables double a text per level, so
/// a chain of a few dozen variables could otherwise grow without bound.
constexpr unsigned MaxExpandedLength = 1u << 16;

/// Replaces every occurrence of the reference by the value unless the result would exceed the limit; false
/// (text unchanged) then.
bool ReplaceWithin(String& text, String const& reference, String const& value)
{
    std::uint64_t count = 0;
    for (unsigned at = text.indexOf(reference); at != String::npos;
         at = text.indexOf(reference, false, at + reference.size()))
        ++count;
    if (count == 0)
        return true;
    std::int64_t const size = static_cast<std::int64_t>(text.size()) +
                              static_cast<std::int64_t>(count) * (static_cast<std::int64_t>(value.size()) -
                                                                  static_cast<std::int64_t>(reference.size()));
    if (size > MaxExpandedLength)
        return false;
    // Built at its final size: growing a text piece by piece costs a copy per piece on some allocators.
    String out;
    out.setCapacity(static_cast<unsigned>(size));
    unsigned position = 0;
    for (unsigned at = text.indexOf(reference); at != String::npos; at = text.indexOf(reference, false, position))
    {
        out.append(text.c_str() + position, at - position);
        out.append(value);
        position = at + reference.size();
    }
    out.append(text.c_str() + position, text.size() - position);
    text.swap(out);
    return true;
}

bool AnyOccurs(String const& text, Buffer<String> const& keywords)
{
    for (String const& keyword : keywords)
        if (ContainsVisible(text, keyword))
            return true;
    return false;
}
} // namespace

// --- Variable expansion ------------------------------------------------------------------------------------

String BuildActionDefinition::resolveVariables(String const& text, bool as_path, bool leave_unchanged) const
{
    if (leave_unchanged)
        return text;
    String result = text;
    // The chain is fixed before anything is replaced: this action, then each enclosing action.
    Buffer<Model> chain;
    for (Model current = *this; current.isValid() && !current.isDeleted() && current.isOfType(TypeName());
         current = current.getParent())
        chain.add(current);
    bool within = true;
    for (unsigned i = 0; within && i < chain.size(); ++i)
    {
        Model const& action = chain[i];
        if (!action.hasMetaData("environmant_vars"))
            continue;
        JSONNode const variables = action.metaData("environmant_vars");
        if (variables.type() != JSONNode::object && variables.type() != JSONNode::root)
            continue;
        for (auto const member : variables)
        {
            String const& name = member.first;
            if (name.isEmpty())
                continue;
            String const& value = member.second->value();
            // Past the limit the remaining references stay as written, like undefined ones.
            within = ReplaceWithin(result, String("%").append(name).append('%'), value) &&
                     ReplaceWithin(result, String("$(").append(name).append(')'), value);
            if (!within)
                break;
        }
    }
    result.replace(String(BuildProfileReference), BuildToolsOptions::build_profile.value.get());
    if (as_path)
    {
        if (result.isEmpty())
            return result;
        try
        {
            File path(result);
            path.expandEnvironmentalVars();
            return path.getPath();
        }
        catch (Exception const&)
        {
            // No path can be made of it (too long for the system): the text, expanded, names no file, which
            // the step that uses it reports.
            return ApplicationResource::ResolveEnvironmentalVariables(result);
        }
    }
    return ApplicationResource::ResolveEnvironmentalVariables(result);
}

// --- Start test --------------------------------------------------------------------------------------------

bool BuildActionDefinition::shouldRun(bool) const
{
    if (!live() || isDisabled())
        return false;
    String const profile = resolveVariables(BuildProfileReference, false, false);
    if (!profile.isEmpty() && profile != BuildProfileReference)
    {
        String const own = buildProfile();
        if (!own.isEmpty() && own != profile)
            return false;
    }
    if (!hasMetaData("startup_criteria_label"))
        return true;
    String const label = startupCriteriaLabel();
    String const expanded = resolveVariables(label, false, false);
    auto const value = [this] { return resolveVariables(startupCriteriaValue(), false, false); };
    switch (startupCriteriaType())
    {
    case StartupCriteriaType::is_undefined:
        return expanded == label;
    case StartupCriteriaType::is_defined:
        return expanded != label;
    case StartupCriteriaType::contains:
        return expanded.hasSubString(value(), false);
    case StartupCriteriaType::is_equal_to:
        return expanded.matchesWildcard(value());
    case StartupCriteriaType::is_not_equal_to:
        return !expanded.matchesWildcard(value());
    case StartupCriteriaType::does_not_contain:
        return !expanded.hasSubString(value(), false);
    case StartupCriteriaType::is_true:
    {
        bool flag = false;
        StringStream<bool>::fromString(expanded, flag);
        return flag;
    }
    case StartupCriteriaType::is_false:
    {
        bool flag = false;
        StringStream<bool>::fromString(expanded, flag);
        return !flag;
    }
    case StartupCriteriaType::file_exists:
    case StartupCriteriaType::file_not_exists:
    {
        bool const exists = BuildToolsOptions::FolderExists(resolveVariables(label, true, false));
        return startupCriteriaType() == StartupCriteriaType::file_exists ? exists : !exists;
    }
    }
    return true;
}

// --- Keyword matching --------------------------------------------------------------------------------------

void BuildActionDefinition::startKeywordMatching()
{
    m_success.clear();
    m_failure.clear();
    String const success = successKeywords();
    String const failure = failureKeywords();
    // An empty text means no keywords; within a text, empty parts are kept (they match every line).
    m_has_success = !success.isEmpty();
    m_has_failure = !failure.isEmpty();
    if (m_has_success)
        success.splitString('|', m_success, true);
    if (m_has_failure)
        failure.splitString('|', m_failure, true);
    m_outcome.store(KeywordOutcome::pending, std::memory_order_release);
}

void BuildActionDefinition::addMessage(LogMessage const& message)
{
    if (m_outcome.load(std::memory_order_acquire) != KeywordOutcome::pending)
        return;
    String const& text = message.rawMessage();
    KeywordOutcome decided = KeywordOutcome::pending;
    if (m_has_success && AnyOccurs(text, m_success))
        decided = KeywordOutcome::succeeded;
    if (m_has_failure && AnyOccurs(text, m_failure))
        decided = KeywordOutcome::failed;
    if (decided == KeywordOutcome::pending)
        return;
    // The first deciding line wins, also when two threads log at once.
    KeywordOutcome expected = KeywordOutcome::pending;
    m_outcome.compare_exchange_strong(expected, decided, std::memory_order_acq_rel);
}
} // namespace KALTO
