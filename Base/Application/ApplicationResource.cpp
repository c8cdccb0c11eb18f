/*
 * Answers questions about the running program and its machine, and keeps variables that override
 * the process environment. The three Set functions check a name and value with one shared test,
 * then put the pair in their own static table through Store. LookupVariable reads those tables,
 * then the folder names, then the real environment, and both GetEnvironmentalVariable and
 * ResolveEnvironmentalVariables rely on it. Table access takes a read or write lock on the table
 * itself. System facts are fetched from the Platform layer on each call, copied into plain
 * structures and, in the Log functions, written line by line to an InfoPipe.
 */
#include "Base/Application/ApplicationResource.h"

#include "Base/Application/FileResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Errors/FileException.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Platform/Environment.h"
#include "Base/Platform/FileSystem.h"
#include "Base/Platform/Folders.h"
#include "Base/Platform/SystemInfo.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"

#include <cerrno>
#include <climits>
#include <string>

namespace KALTO
{
Resource<TranslatedString> ApplicationResource::application_name;
Resource<String> ApplicationResource::application_version;
Resource<Buffer<String>> ApplicationResource::startup_options;
Resource<bool> ApplicationResource::is_development_version(false);
// Runs OSUserName during static initialisation, before main, so that function must not depend on
// static objects of other source files, whose construction order is not fixed.
Resource<String> ApplicationResource::username(ApplicationResource::OSUserName());
Dictionary<String, String> ApplicationResource::s_user_environment_variables;
Dictionary<String, String> ApplicationResource::s_system_environment_variables;
Dictionary<String, String> ApplicationResource::s_program_environment_variables;

namespace
{
String ToString(std::string const& text)
{
    // The size is handed over instead of being measured up to a zero byte. It is narrowed to
    // unsigned int, so the text has to be shorter than 4 GiB.
    return String(text.data(), static_cast<unsigned int>(text.size()));
}

// Leaves `value` untouched when the name is absent, which lets LookupVariable chain several calls
// on the same output.
bool FindIn(Dictionary<String, String> const& table, String const& name, String& value)
{
    // Held until the function returns, so the value is read out before a writer in Store can
    // change or move the entry.
    RLock const lock(&table);
    auto const found = table.find(name);
    if (found == table.end())
        return false;
    value = found->second;
    return true;
}

// The folder a name such as "Documents" stands for; false for other names.
bool KnownFolder(String const& name, String& value)
{
    // Matching on the lower-case copy makes "TEMP", "Temp" and "temp" the same folder.
    String const lower = name.toLower();
    if (lower == "temp")
        value = FileResource::OSTempFolder().getPath();
    else if (lower == "appdata")
        value = ToString(Platform::Folders::UserData());
    else if (lower == "documents")
        value = ToString(Platform::Folders::Documents());
    else if (lower == "downloads")
        value = ToString(Platform::Folders::Downloads());
    else if (lower == "programdata")
        value = ToString(Platform::Folders::ProgramData());
    else
        return false;
    return true;
}
} // namespace

TranslatedString ApplicationResource::GetErrorString(long long code)
{
    // Tested before the cast below, because narrowing could turn a large code into a valid one:
    // 4294967298 would become 2 and yield the text of a different error.
    if (code <= 0 || code > INT_MAX)
        return TranslatedString();
    std::string const text = Platform::ErrorText(static_cast<int>(code));
    // The C library names numbers it has no text for "Unknown error N".
    if (text.empty() || text.rfind("Unknown error", 0) == 0)
        return TranslatedString();
    return TranslatedString(String(), ToString(text));
}

// The first source that knows the name wins, and `value` is written only when the result is true.
// The boolean separates a variable set to an empty text from one that is not set.
bool ApplicationResource::LookupVariable(String const& name, String& value)
{
    if (FindIn(s_user_environment_variables, name, value) || FindIn(s_system_environment_variables, name, value) ||
        FindIn(s_program_environment_variables, name, value))
        return true;
    // An empty name reaches this point from the text "%%". Answering false makes ScanReferences
    // keep both percent signs as they were.
    if (name.isEmpty())
        return false;
    // Folder names come before the process environment, so an environment variable called TEMP is
    // not consulted: its name already matches "temp" here.
    if (KnownFolder(name, value))
        return true;
    std::string found;
    if (!Platform::LookupEnvironmentValue(name.c_str(), found))
        return false;
    value = ToString(found);
    return true;
}

String ApplicationResource::GetEnvironmentalVariable(String const& name)
{
    String value;
    // Callers of this function cannot tell an unset variable from one set to an empty text; code
    // that needs the difference has to use LookupVariable.
    if (!LookupVariable(name, value))
        return String();
    return value;
}

namespace
{
// Names as shells and environment files accept them; values on one line.
void ThrowIfInvalidVariable(String const& name, String const& value)
{
    // The digit test applies to the first character only, as the loop below accepts digits: "A1"
    // passes and "1A" fails. The emptiness test stands first so that name[0] is not read from an
    // empty name.
    bool valid = !name.isEmpty() && !(name[0] >= '0' && name[0] <= '9');
    for (unsigned int i = 0; valid && i < name.size(); ++i)
    {
        char const c = name[i];
        // Explicit ranges admit ASCII letters only, whatever the locale. The first bad character
        // clears `valid`, which ends this loop and skips the next one.
        valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    }
    // An empty value passes, since the loop body does not run for it.
    for (unsigned int i = 0; valid && i < value.size(); ++i)
        valid = value[i] != '\n' && value[i] != '\r' && value[i] != 0;
    if (!valid)
    {
        TranslatedString message(Translator::DefaultLabel(String("invalid_environment_variable_message")),
                                 String("[name] cannot be set to the given value."));
        message.replace(String("[name]"), name);
        throw Exception(TranslatedString(Translator::DefaultLabel(String("Invalid environment variable")),
                                         String("Invalid environment variable")),
                        message);
    }
}

void Store(Dictionary<String, String>& table, String const& name, String const& value)
{
    // Exclusive counterpart of the read lock in FindIn; both lock the table object itself, so any
    // new access to a table has to do the same.
    WLock const lock(&table);
    // Indexing creates a missing entry and overwrites an existing one, so setting a name twice
    // keeps the later value.
    table[name] = value;
}
} // namespace

File ApplicationResource::UserEnvironmentFile()
{
    // No separator is added between the two parts, so the configuration folder has to arrive with
    // its trailing one.
    return File(ToString(Platform::Folders::Config()) + "environment.d/90-kalto.conf");
}

void ApplicationResource::SetUserEnvironmentalVariable(String const& name, String const& value, bool, InfoPipe* log)
{
    ThrowIfInvalidVariable(name, value);
    File const file = UserEnvironmentFile();
    std::string const path(file.c_str(), file.getPath().size());
    // The result is 0 on success, otherwise an error number that GetErrorString can turn into text
    // for the exception.
    int const error = Platform::Environment::WriteFileVariable(path, std::string(name.c_str(), name.size()),
                                                               std::string(value.c_str(), value.size()));
    if (error != 0)
        throw FileException(file, GetErrorString(error), FileException::GENERIC_FILE_MESSAGE);
    if (log)
    {
        TranslatedString line(Translator::DefaultLabel(String("user_environment_variable_written")),
                              String("User environment variable [name] is written to [file]"));
        line.replace(String("[name]"), name);
        line.replace(String("[file]"), file.getPath());
        log->addMessage(line, 2);
    }
    // Reached only after the file was written, so the value seen by LookupVariable in this process
    // is one that the file received.
    Store(s_user_environment_variables, name, value);
}

void ApplicationResource::SetSystemEnvironmentalVariable(String const& name, String const& value, bool, InfoPipe* log)
{
    // The same name and value rules hold here although no file is written, so a variable can move
    // between the three scopes without becoming invalid.
    ThrowIfInvalidVariable(name, value);
    if (log)
    {
        TranslatedString line(Translator::DefaultLabel(String("system_environment_variable_session_only")),
                              String("System environment variable [name] is set for this session only"));
        line.replace(String("[name]"), name);
        log->addMessage(line, 50);
    }
    Store(s_system_environment_variables, name, value);
}

void ApplicationResource::SetProgramEnvironmentalVariable(String const& name, String const& value)
{
    ThrowIfInvalidVariable(name, value);
    Store(s_program_environment_variables, name, value);
}

Dictionary<String, String> ApplicationResource::ProgramEnvironmentalVariables()
{
    RLock const lock(&s_program_environment_variables);
    // The returned dictionary is constructed before the local lock is destroyed, so no Store call
    // can alter the table while it is being read.
    return s_program_environment_variables;
}

String ApplicationResource::GetRegistryVariable(String const&, String const&)
{
    return String();
}

namespace
{
// One scan of the text for references: with `parentheses` both %NAME% and $(NAME), else %NAME%
// only. Text kept as written goes to `literal`, the value of a defined reference to `value`; the
// values are never scanned.
template <class Literal, class Value, class Lookup>
void ScanReferences(String const& text, bool parentheses, Literal&& literal, Value&& value, Lookup&& lookup)
{
    // Plain text is handed on as ranges of the input starting at `run`, while a reference is
    // gathered twice: `pending` keeps its delimiters and `name` does not. Example with X set to 1:
    // in "a%X%b" the first sign flushes "a", the second makes `finish` pass on "1" and set `run`
    // to 4, and the end flushes "b".
    String pending; // the raw text of the reference being read
    String name;
    // True only directly after a '$', so "$(" opens a reference but "$x(" does not.
    bool dollar = false;
    bool parenthesis = false;
    bool percent = false;
    unsigned int run = 0; // start of the plain text not yet handed on
    unsigned int const size = text.size();
    char const* const data = text.c_str();
    auto flushRun = [&](unsigned int end)
    {
        if (end > run)
            literal(data + run, end - run);
    };
    auto finish = [&](char close, unsigned int next)
    {
        // Must run before the resets below, because it uses the collected name and raw text. An
        // undefined name gives back its exact spelling, closing character included.
        String found;
        if (lookup(name, found))
            value(found);
        else
        {
            pending.append(close);
            literal(pending.c_str(), pending.size());
        }
        pending = String();
        name = String();
        dollar = false;
        // Plain text resumes just behind the closing character, so the reference itself is not
        // emitted a second time.
        run = next;
    };
    for (unsigned int i = 0; i < size; ++i)
    {
        char const c = data[i];
        // Inside a percent reference each character up to the next '%' belongs to the name,
        // including '$' and '('. The `continue` keeps them from opening another reference.
        if (percent)
        {
            if (c == '%')
            {
                percent = false;
                finish('%', i + 1);
            }
            else
            {
                name.append(c);
                pending.append(c);
            }
            continue;
        }
        if (parenthesis)
        {
            if (c == ')')
            {
                parenthesis = false;
                finish(')', i + 1);
            }
            else
            {
                // A '$' inside the parentheses is dropped from the name but stays in the raw text:
                // "$(A$B)" looks up "AB", yet is written back as "$(A$B)" when that is undefined.
                if (c != '$')
                    name.append(c);
                pending.append(c);
            }
            continue;
        }
        if (c == '$' && parentheses)
            dollar = true;
        else if (c == '%')
        {
            flushRun(i);
            run = i + 1;
            dollar = false;
            percent = true;
            pending = String("%");
        }
        else if (c == '(' && dollar)
        {
            // Ends the plain text before the '$', which sits at i - 1. In "$$(A)" the first '$' is
            // therefore still plain text and the second one opens the reference.
            flushRun(i - 1);
            run = i + 1;
            parenthesis = true;
            pending = String("$(");
        }
        else
            dollar = false;
    }
    // The input ended inside a reference, so its raw text is returned unchanged: "50% off" gives
    // "50" and then "% off". The plain run before it was already flushed when the reference
    // opened.
    if (percent || parenthesis)
        literal(pending.c_str(), pending.size());
    else
        flushRun(size);
}
} // namespace

// Works in two passes. The first handles both notations and collects unresolved text in `kept`;
// the second looks for %NAME% within that text. With A set to 1 and no variable named "X%A%", the
// text "$(X%A%)" is kept by the first pass and becomes "$(X1)" in the second.
String ApplicationResource::ResolveEnvironmentalVariables(String const& text)
{
    String out;
    auto lookup = [](String const& name, String& value) { return LookupVariable(name, value); };
    auto insert = [&](String const& value) { out.append(value); };
    // Text kept as written by the first scan (undefined references, an unclosed "$(") gets one more
    // %NAME% scan of its own; inserted values are never scanned.
    String kept;
    auto flushKept = [&]
    {
        if (kept.isEmpty())
            return;
        ScanReferences(
            kept, false, [&](char const* part, unsigned int length) { out.append(part, length); }, insert, lookup);
        // Cleared only after the scan, which reads directly from this string's characters.
        kept = String();
    };
    ScanReferences(
        text, true, [&](char const* part, unsigned int length) { kept.append(part, length); },
        [&](String const& value)
        {
            // The text before the value has to be written first to keep the order of the input.
            // Scanning it separately also stops a lone '%' before an inserted value from pairing
            // with one after it.
            flushKept();
            out.append(value);
        },
        lookup);
    // Handles what follows the last resolved reference; a text without any reference is written
    // entirely here.
    flushKept();
    return out;
}

String ApplicationResource::MakeSafeForCommandLine(String const& text)
{
    // indexOf reports a missing character as a position at or beyond the size. An empty text
    // therefore counts as having no blank and comes back without quotes.
    if (text.indexOf(' ') >= text.size() || text.indexOf('"') < text.size())
        return text;
    // Counts the backslashes that would touch the closing quote. A text ending in one gets a
    // second, and a text ending in two stays at two. The bound is tested before the index, so the
    // unsigned subtraction cannot wrap.
    unsigned int backslashes = 0;
    while (backslashes < text.size() && text[text.size() - 1 - backslashes] == '\\')
        ++backslashes;
    String out("\"");
    out.append(text);
    if (backslashes % 2 == 1)
        out.append('\\');
    out.append('"');
    return out;
}

namespace
{
String Text(std::string const& text)
{
    return String(text.data(), static_cast<unsigned int>(text.size()));
}

// Yields null for other ids, which makes GetVideoCardInfo show the number instead. The spellings
// end up in the card name, where CardKind searches for them, so both places have to change
// together.
char const* VendorName(std::uint32_t vendor)
{
    switch (vendor)
    {
    case 0x10de:
        return "NVIDIA";
    case 0x1002:
        return "AMD";
    case 0x8086:
        return "Intel";
    default:
        return nullptr;
    }
}

// Always writes four digits taken from the low 16 bits, and higher bits are dropped. For 0x10de
// the shifts give 1, 0, 13 and 14, hence "0x10de"; a value of 0 gives "0x0000".
String Hex(std::uint32_t value)
{
    static char const digits[] = "0123456789abcdef";
    String out("0x");
    out.append(digits[(value >> 12) & 15]);
    out.append(digits[(value >> 8) & 15]);
    out.append(digits[(value >> 4) & 15]);
    out.append(digits[value & 15]);
    return out;
}

// `name` starts with the vendor and `processor` holds the device name alone. The first match
// decides: a device name with both "GeForce" and "Titan" gives 4, not 6.
std::uint32_t CardKind(String const& name, String const& processor)
{
    if (name.hasSubString("NVIDIA", true))
    {
        if (processor.hasSubString("GeForce", true))
            return 4;
        if (processor.hasSubString("Titan", true))
            return 6;
        if (processor.hasSubString("Quadpro", true))
            return 5;
        return 2;
    }
    if (name.hasSubString("AMD", true))
        return processor.hasSubString("AMD", true) ? 4 : 3;
    if (name.hasSubString("Intel", true))
        return 1;
    return 0;
}

void Line(InfoPipe* pipe, String const& text)
{
    // The pipe is used without a null test; the Log functions return early on a null pipe before
    // they get here.
    pipe->addMessage(text, 2);
}
} // namespace

Time ApplicationResource::BuildTime()
{
    // __DATE__ is "Mmm dd yyyy" with a blank before a one-digit day.
    StringBuffer parts = String(__DATE__).splitString(' ');
    if (parts.size() != 3)
        return Time();
    String day = parts[1];
    // The DD field of the format below has two digits, so a day of "5" becomes "05".
    if (day.size() < 2)
        day.prepend('0');
    // Puts the parts in the order of the format string: year, month name, day, time. The two have
    // to be changed together.
    String const text = parts[2] + " " + parts[0] + " " + day + " " + __TIME__;
    Time time;
    try
    {
        // Local time: the time functions apply whatever daylight saving held on that date.
        time.setTimeFromString(text, true, String("YYYY MMM DD HH:mm:ss"));
    }
    catch (Exception const&)
    {
        // A stamp that cannot be parsed gives a default Time instead of an exception, so logging
        // the build date does not fail because of it.
        return Time();
    }
    return time;
}

Time ApplicationResource::SessionStartTime()
{
    // A local static is set once, by whichever call comes first, and C++ makes that safe between
    // threads. For a time close to the real start, the first call has to come early.
    static Time const start = Time::SystemTime();
    return start;
}

UUID ApplicationResource::SessionID()
{
    // Created once like the start time above, so later calls in this process return the same id.
    static UUID const id = UUID::CreateUUID();
    return id;
}

String ApplicationResource::OSUserName()
{
    return Text(Platform::UserName());
}

OSInformation ApplicationResource::GetOSInformation()
{
    Platform::OSRelease const release = Platform::ReadOSRelease();
    OSInformation info;
    info.os_type = OSInformation::LINUX_OS_TYPE;
    info.name = release.pretty_name.empty() ? String("Linux") : Text(release.pretty_name);
    info.major_version = release.major_version;
    info.minor_version = release.minor_version;
    info.service_pack_major = 0;
    // The kernel's name and release share the service pack field, with a blank only when both
    // exist: "Linux" and "6.1.0" become "Linux 6.1.0". LogOSInformation prints this field after
    // the system name.
    String kernel = Text(release.kernel_name);
    if (!release.kernel_release.empty())
    {
        if (!kernel.isEmpty())
            kernel.append(' ');
        kernel.append(Text(release.kernel_release));
    }
    info.service_pack = kernel;
    return info;
}

Buffer<VideoCardInformation> ApplicationResource::GetVideoCardInfo()
{
    Buffer<VideoCardInformation> cards;
    for (Platform::VideoCardFacts const& facts : Platform::ReadVideoCards())
    {
        VideoCardInformation card;
        char const* vendor = VendorName(facts.vendor_id);
        // Ids stand in for missing names: an unlisted vendor 0x1234 with an unnamed device 0x00ab
        // is called "0x1234 0x00ab".
        card.name = vendor ? String(vendor) : Hex(facts.vendor_id);
        card.name.append(' ');
        card.name.append(facts.device_name.empty() ? Hex(facts.device_id) : Text(facts.device_name));
        card.video_processor = Text(facts.device_name);
        card.device_id = Text(facts.slot);
        // Without a driver the version, error code and status keep the defaults of
        // VideoCardInformation.
        if (!facts.driver.empty())
        {
            card.driver_version = Text(facts.driver);
            if (!facts.driver_version.empty())
                card.driver_version.append(' ').append(Text(facts.driver_version));
            card.config_manager_error_code = 0;
            card.status = String("This device is working properly");
        }
        // The field has 32 bits, so larger sizes are capped one below UINT32_MAX. A card of 8 GiB
        // is stored as 4294967294, which LogComputerInformation shows as 4095. A size of 0 leaves
        // the default in place.
        if (facts.memory != 0)
            card.adapter_ram = facts.memory >= UINT32_MAX ? UINT32_MAX - 1 : std::uint32_t(facts.memory);
        // Has to follow the assignments of name and video_processor, since both decide the result.
        card.card_kind = CardKind(card.name, card.video_processor);
        cards.add(card);
    }
    return cards;
}

HardwareInformation ApplicationResource::GetHardwareInformation()
{
    Platform::HardwareFacts const facts = Platform::ReadHardware();
    HardwareInformation info;
    // The substitute text is not empty, so LogComputerInformation prints the manufacturer and
    // model lines even when the system gave neither.
    info.manufacturer = facts.manufacturer.empty() ? String("Not set") : Text(facts.manufacturer);
    info.model = facts.model.empty() ? String("Not set") : Text(facts.model);
    // Only a positive count is taken over; otherwise the default of the field remains.
    if (facts.processors > 0)
        info.number_of_processors = std::uint32_t(facts.processors);
    if (facts.page_size > 0)
        info.page_size = std::uint32_t(facts.page_size);
    // A separate flag says whether a mask was read, so a mask of any value, including 0, can be
    // stored.
    if (facts.has_processor_mask)
        info.active_processor_mask = facts.processor_mask;
    info.installed_memory = facts.memory_kib;
    info.video_cards = GetVideoCardInfo();
    return info;
}

void ApplicationResource::LogApplicationInformation(InfoPipe* pipe)
{
    if (!pipe)
        return;
    Line(pipe, String("Application Name: ") + application_name.value.englishTranslation());
    Line(pipe, String("Application Version: ") + application_version.value);
    Line(pipe, String("Development Version: ") + (is_development_version.value ? "T" : "F"));
    Line(pipe, String("Build Date: ") + BuildTime().toString(false, String("YYYY/MM/DD HH:mm:ss")));
}

void ApplicationResource::LogComputerInformation(InfoPipe* pipe)
{
    if (!pipe)
        return;
    HardwareInformation const info = GetHardwareInformation();
    if (!info.manufacturer.isEmpty())
        Line(pipe, String("Computer Manufacturer") + ": " + info.manufacturer);
    if (!info.model.isEmpty())
        Line(pipe, String("Computer Model") + ": " + info.model);
    Line(pipe, String("Hardware information") + ":");
    // Leaves out a line whose value equals the given marker. The marker is a parameter because
    // installed memory uses UINT64_MAX while the other fields use UINT32_MAX.
    auto number = [&](char const* label, std::uint64_t value, std::uint64_t unknown)
    {
        if (value != unknown)
            Line(pipe, String("  ") + label + ": " + String(static_cast<unsigned long long>(value)));
    };
    number("OEM ID", info.oem_id, UINT32_MAX);
    number("Number of processors", info.number_of_processors, UINT32_MAX);
    number("Page size", info.page_size, UINT32_MAX);
    number("Processor type", info.processor_type, UINT32_MAX);
    number("Active processor mask", info.active_processor_mask, UINT32_MAX);
    number("Installed memory", info.installed_memory, UINT64_MAX);
    for (VideoCardInformation const& card : info.video_cards)
    {
        Line(pipe, String("Video Card Information") + ": ");
        Line(pipe, String("  ") + card.name);
        Line(pipe, String("  ") + card.status);
        // Shifting by 20 divides by 1048576, so 2147483648 is printed as 2048.
        Line(pipe, String("  ") + "Video Memory" + ": " + String(card.adapter_ram >> 20));
        // Empty texts are written as well, so each card takes ten lines in a fixed order. The loop
        // goes over addresses to avoid building temporary copies.
        for (String const* text : {&card.architecture_name, &card.device_id, &card.driver_version,
                                   &card.video_processor, &card.video_mode_description, &card.adapter_dac_type})
            Line(pipe, String("  ") + *text);
    }
}

void ApplicationResource::LogOSInformation(InfoPipe* pipe)
{
    if (!pipe)
        return;
    OSInformation const info = GetOSInformation();
    Line(pipe, info.name + " " + info.service_pack);
}

TranslatedString ApplicationResource::ApplicationNameAndVersion()
{
    // The name and version are filled into placeholders, so a translation of the pattern may place
    // them in a different order.
    TranslatedString text(Translator::DefaultLabel(String("app_name_and_version")), String("[app_name] [app_version]"));
    text.replace(String("[app_name]"), application_name.value);
    text.replace(String("[app_version]"), TranslatedString(String(), application_version.value));
    return text;
}

TranslatedString ApplicationResource::GetLastErrorString()
{
    // errno is overwritten by later library calls, so call this directly after the failure, before
    // any logging or cleanup.
    return GetErrorString(errno);
}

Buffer<std::uint8_t> ApplicationResource::GetAppBundledResource(void*, String const&, String const&)
{
    return Buffer<std::uint8_t>();
}
} // namespace KALTO
