#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Text/TranslatedString.h"

namespace KALTO
{
class ApplicationOptionBase;
class INIFactory;
class InfoPipe;

/// Named options in named groups. Holds plain pointers: an option registers itself when it is constructed
/// and leaves when it is destroyed. The key of an option in a settings file is the group's translation id,
/// '-', and the option's translation id.
class ApplicationOptions
{
  public:
    using Group = Dictionary<TranslatedString, ApplicationOptionBase*>;

    ApplicationOptions() = default;
    ApplicationOptions(ApplicationOptions const&) = default;
    ApplicationOptions(ApplicationOptions&&) = default;
    ApplicationOptions& operator=(ApplicationOptions const&) = default;
    ApplicationOptions& operator=(ApplicationOptions&&) = default;

    /// Registers the option, replacing one registered before under the same group and name.
    void addOption(TranslatedString const& group, TranslatedString const& name, ApplicationOptionBase* option);
    /// Registers the option in the unnamed group.
    void addOption(TranslatedString const& name, ApplicationOptionBase* option);
    /// Unregisters the option when it is the one registered under the group and name.
    void removeOption(TranslatedString const& group, TranslatedString const& name, ApplicationOptionBase const* option);

    /// Raises std::out_of_range "Couldn't find key." for a group or name that is not registered.
    ApplicationOptionBase const* getOption(TranslatedString const& group, TranslatedString const& name) const;
    ApplicationOptionBase const* getOption(TranslatedString const& name) const;

    /// Binds every option to the factory under its key.
    void addToINI(INIFactory& factory);
    /// Adds the current texts of one group's options to the factory as values it keeps itself.
    void addToINI(TranslatedString const& group, INIFactory& factory);

    void setToDefaults();
    void setToDefaults(TranslatedString const& group);
    /// Sets every option whose value it does not accept (ApplicationOptionBase::isValid) to its default;
    /// the keys of those options, in no particular order.
    Buffer<String> resetInvalidToDefaults();

    /// Writes every option, or only those that differ from their defaults, at level 2; secrets as "****".
    void logOptions(InfoPipe* pipe, bool changed_only);

    /// The key of an option in a settings file.
    static String Key(TranslatedString const& group, TranslatedString const& name);

    /// The process-wide user options, created at the first call.
    static ApplicationOptions& UserOptions();

  private:
    Dictionary<TranslatedString, Group> m_groups;
};
} // namespace KALTO
