// Every icon name the program's code hands to the icon manager is found, in both colour themes. The names are
// gathered from the source tree itself, so a new name without an icon fails here.
#include "Base/tests/FileTestSupport.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Style/KALTOProxyStyle.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace KALTO;

namespace
{
namespace fs = std::filesystem;

// The flag keeps a string that holds a bracket or a comma apart from the punctuation itself. Is
// and Arguments match structure on tokens that are not literals, so text inside quotes cannot
// upset the nesting.
struct Token
{
    std::string text;
    bool literal = false; // a string literal; text is its contents
};
using Tokens = std::vector<Token>;

/// C++ source as identifiers, numbers, string literals and punctuation ("::" and "->" as one token); comments,
/// character literals and preprocessor lines other than their strings are dropped.
Tokens Tokenize(std::string const& text)
{
    Tokens tokens;
    std::size_t i = 0;
    std::size_t const n = text.size();
    // The cast matters for bytes above 127, such as those of UTF-8 text: a negative char passed to
    // isalnum is undefined behaviour.
    auto const ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
    while (i < n)
    {
        // The order of the branches matters. Comments are tested before single punctuation, and a
        // raw string before identifiers, which would otherwise take its R as a name. A comment
        // that never ends takes the rest of the text, because the failed search is capped so that
        // i becomes n.
        char const c = text[i];
        if (std::isspace(static_cast<unsigned char>(c)) != 0)
            ++i;
        else if (text.compare(i, 2, "//") == 0)
            i = std::min(text.find('\n', i), n);
        else if (text.compare(i, 2, "/*") == 0)
            i = std::min(text.find("*/", i + 2), n - 2) + 2;
        else if (c == 'R' && text.compare(i, 2, "R\"") == 0)
        {
            std::size_t const open = text.find('(', i + 2);
            // The closing mark repeats the delimiter: for a string opened by R"CODE( it is )CODE".
            // Quotes and brackets in the text therefore do not end it early.
            std::string const close = ")" + text.substr(i + 2, open - i - 2) + "\"";
            std::size_t const end = text.find(close, open);
            tokens.push_back({text.substr(open + 1, end - open - 1), true});
            // With no closing mark the rest of the text becomes the literal and the scan ends.
            i = end == std::string::npos ? n : end + close.size();
        }
        else if (c == '"' || c == '\'')
        {
            std::string value;
            ++i;
            // Stopping at the line's end keeps a lone quote mark from swallowing the rest of the
            // file.
            while (i < n && text[i] != c && text[i] != '\n')
            {
                // The backslash is dropped and the next character is kept as it stands, so an
                // escaped quote does not end the string. An escaped n becomes the letter n, not a
                // line break.
                if (text[i] == '\\' && i + 1 < n)
                    ++i;
                value += text[i++];
            }
            ++i;
            // Character literals are stepped over in the same way but leave no token, so a quoted
            // bracket character does not count as a bracket.
            if (c == '"')
                tokens.push_back({value, true});
        }
        else if (ident(c))
        {
            // Numbers come through here as well; IsIdentifier tells them apart later by the first
            // character.
            std::size_t const start = i;
            while (i < n && ident(text[i]))
                ++i;
            tokens.push_back({text.substr(start, i - start)});
        }
        else if (text.compare(i, 2, "::") == 0 || text.compare(i, 2, "->") == 0)
        {
            // Keeping the pair as one token lets call look exactly two tokens before a bracket to
            // see how a method is reached.
            tokens.push_back({text.substr(i, 2)});
            i += 2;
        }
        else
            tokens.push_back({std::string(1, c), false}), ++i;
    }
    return tokens;
}

// An index past the end gives false, so callers can look ahead without a check of their own.
bool Is(Tokens const& tokens, std::size_t i, char const* text)
{
    return i < tokens.size() && !tokens[i].literal && tokens[i].text == text;
}

/// The arguments of the bracketed list that opens at tokens[open], split at its top-level commas.
std::vector<Tokens> Arguments(Tokens const& tokens, std::size_t open, std::size_t* end = nullptr)
{
    // Starts with one empty argument for tokens to go into. The outer brackets are dropped and
    // inner ones are kept: (a, {b, c}) gives two arguments, the second being the five tokens of
    // the braces.
    std::vector<Tokens> arguments(1);
    int depth = 0;
    std::size_t i = open;
    for (; i < tokens.size(); ++i)
    {
        Token const& token = tokens[i];
        bool const opens = !token.literal && (token.text == "(" || token.text == "{" || token.text == "[");
        bool const closes = !token.literal && (token.text == ")" || token.text == "}" || token.text == "]");
        if (opens && ++depth == 1)
            continue;
        // The bracket that brings the depth back to zero is the partner of the one at open, and i
        // stays on it for the caller.
        if (closes && --depth == 0)
            break;
        if (depth == 1 && Is(tokens, i, ","))
            arguments.emplace_back();
        else
            arguments.back().push_back(token);
    }
    // Receives the index of the closing bracket, or the number of tokens when the list is never
    // closed.
    if (end != nullptr)
        *end = i;
    // Empty brackets give no arguments instead of one empty argument, so callers can rely on the
    // size.
    if (arguments.size() == 1 && arguments.front().empty())
        arguments.clear();
    return arguments;
}

// Case does not matter: m_icon and menuIcon both match, while iconName does not, since the word
// has to come last. The name is taken by value because it is lowered in place.
bool EndsWithIcon(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name.size() >= 4 && name.compare(name.size() - 4, 4, "icon") == 0;
}

bool IsIdentifier(Token const& token)
{
    return !token.literal && !token.text.empty() &&
           (std::isalpha(static_cast<unsigned char>(token.text[0])) != 0 || token.text[0] == '_');
}

// Works on token lists in two steps. learn stores a file's structs with icon members under its
// path, and gather collects the names, using its own structs and those of the headers it includes.
// A header must be learnt before a file that includes it is gathered. The helper and column tables
// are rebuilt for every file, while names and the header tables build up over the object's life.
class IconNameGatherer
{
  public:
    /// Where each name was found first: file relative to the root.
    std::map<std::string, std::string> names;

    /// Reads one file and gathers its names, with the tables of the headers learnt so far.
    void file(fs::path const& path, std::string const& where)
    {
        Tokens const tokens = Read(path);
        learn(tokens, where);
        gather(tokens, where);
    }

    static Tokens Read(fs::path const& path)
    {
        // A file that is empty or cannot be opened gives no tokens, and so no names.
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return Tokenize(text.str());
    }

    /// Keeps the file's structs with icon members, for the files that include it.
    void learn(Tokens const& tokens, std::string const& where)
    {
        gatherHelpersAndTables(tokens);
        // The key has to be spelled as in an #include line, because gather looks up string
        // literals in this map. Learning a path again replaces its entry.
        if (!m_table_columns.empty())
            m_header_tables[where] = m_table_columns;
    }

    void gather(Tokens const& tokens, std::string const& where)
    {
        // add records this as the place of each new name, so it has to be set before the scan.
        m_where = where;
        // Needed even after learn: the tables describe one file at a time and may still hold those
        // of another.
        gatherHelpersAndTables(tokens);
        // Tables whose row struct comes from an included header ("Modules/.../BuildActionTable.h").
        for (Token const& token : tokens)
            if (token.literal)
                if (auto const header = m_header_tables.find(token.text); header != m_header_tables.end())
                    for (auto const& [members, columns] : header->second)
                        m_table_columns[members].insert(columns.begin(), columns.end());
        // The columns of included headers are merged by now, which tableRow needs. The scan starts
        // at 1 because calls and assignments are recognised by the token before the bracket or the
        // equals sign.
        for (std::size_t i = 1; i < tokens.size(); ++i)
        {
            if (Is(tokens, i, "("))
                call(tokens, i);
            else if (Is(tokens, i, "=") && IsIdentifier(tokens[i - 1]) && EndsWithIcon(tokens[i - 1].text))
                assignment(tokens, i + 1);
            else if (Is(tokens, i, "{"))
                tableRow(tokens, i);
        }
        // A separate pass, as it has to find function bodies and not single tokens.
        iconFunctions(tokens);
    }

  private:
    void add(Tokens const& argument)
    {
        // The literals of the argument that are its value: "a", String("a"), a ? "a" : "b", String("a") + suffix;
        // not those handed to other calls or subscripts inside it. A literal that starts with "+" or "_" is a
        // modifier appended to a name, not a name.
        std::vector<bool> plain;
        // Works as a stack with one entry for each open bracket, true when it belongs to
        // String(...). A literal counts when every entry is true: String("a") gives a, while
        // entry["icon"] and make(String("a")) give nothing.
        for (std::size_t i = 0; i < argument.size(); ++i)
        {
            Token const& token = argument[i];
            if (!token.literal && (token.text == "(" || token.text == "[" || token.text == "{"))
                plain.push_back(token.text == "(" && i > 0 && argument[i - 1].text == "String");
            else if (!token.literal && (token.text == ")" || token.text == "]" || token.text == "}"))
            {
                // A closing bracket can come without its opener: a default value inside a
                // parameter list is read up to the next semicolon and takes the list's own bracket
                // with it.
                if (!plain.empty())
                    plain.pop_back();
            }
            else if (token.literal && !token.text.empty() && token.text[0] != '+' && token.text[0] != '_' &&
                     std::all_of(plain.begin(), plain.end(), [](bool p) { return p; }))
                names.emplace(token.text, m_where);
        }
    }

    /// Functions and lambdas of the file with a parameter whose name ends in "icon" (char const* or String):
    /// their calls in the file hand that argument on as an icon name. Structs with such members make tables.
    void gatherHelpersAndTables(Tokens const& tokens)
    {
        // Both tables describe a single file, so helpers of the previous one must not be matched
        // against calls in this one.
        m_helpers.clear();
        m_table_columns.clear();
        for (std::size_t i = 1; i < tokens.size(); ++i)
        {
            if (Is(tokens, i, "("))
            {
                // Every opening bracket is tried as a parameter list. Ordinary calls drop out
                // below, as their arguments rarely look like a typed name ending in icon.
                std::vector<Tokens> const parameters = Arguments(tokens, i);
                for (std::size_t k = 0; k < parameters.size(); ++k)
                {
                    Tokens const& parameter = parameters[k];
                    bool const typed = std::any_of(parameter.begin(), parameter.end(),
                                                   [](Token const& t)
                                                   { return !t.literal && (t.text == "char" || t.text == "String"); });
                    // Takes at least a type and a name, and the name has to be the last token. A
                    // parameter with a default value ends in that value and is passed over unless
                    // it too ends in icon.
                    if (parameter.size() < 2 || !typed || !IsIdentifier(parameter.back()) ||
                        !EndsWithIcon(parameter.back().text))
                        continue;
                    std::string name = tokens[i - 1].text;
                    if (name == "]")
                    {
                        // A lambda: "auto const name = [...](...)".
                        std::size_t m = i - 1;
                        // Walks back from the closing bracket to the start of the capture list.
                        while (m > 0 && !Is(tokens, m, "["))
                            --m;
                        // For auto const make = [](...) the bracket is at m, the equals sign at m
                        // - 1 and make at m - 2. A lambda that is not assigned gets an empty name
                        // and is skipped, since no call could be matched to it.
                        name = m >= 2 && Is(tokens, m - 1, "=") ? tokens[m - 2].text : std::string();
                    }
                    // Positions are collected in a set, so functions that share a name share their
                    // icon positions too.
                    if (!name.empty())
                        m_helpers[name].insert(k);
                }
            }
            else if (Is(tokens, i - 1, "struct") && IsIdentifier(tokens[i]) && Is(tokens, i + 1, "{"))
            {
                // Members in order; the ones whose name ends in "icon" are icon columns.
                std::size_t column = 0;
                std::set<std::size_t> columns;
                std::size_t j = i + 2;
                Tokens member;
                // The depth starts at 1 because j is already past the struct's opening brace.
                // Semicolons inside inner brackets do not end a member.
                for (int depth = 1; j < tokens.size() && depth > 0; ++j)
                {
                    if (Is(tokens, j, "{") || Is(tokens, j, "("))
                        ++depth;
                    else if (Is(tokens, j, "}") || Is(tokens, j, ")"))
                        --depth;
                    else if (depth == 1 && Is(tokens, j, ";"))
                    {
                        bool const function =
                            std::any_of(member.begin(), member.end(), [](Token const& t) { return t.text == "("; });
                        if (!member.empty() && !function)
                        {
                            if (EndsWithIcon(member.back().text))
                                columns.insert(column);
                            ++column;
                        }
                        member.clear();
                        continue;
                    }
                    if (depth == 1)
                        member.push_back(tokens[j]);
                }
                // A struct with label, theme and menu_icon gives the entry 3 -> {2}. Structs with
                // equally many members share an entry, and one without an icon member leaves none.
                if (!columns.empty())
                    m_table_columns[column].insert(columns.begin(), columns.end());
            }
        }
    }

    void call(Tokens const& tokens, std::size_t open)
    {
        // Functions that take the icon name as their first argument. A new function of this kind
        // has to be listed here, or the names passed to it are not gathered unless another rule
        // finds them.
        static std::set<std::string> const icon_calls{"GetIconResourceBlocking", "GetIconResource", "GetPixmapResource",
                                                      "LocalPixmapResource",     "SetWindowIcon",   "setIconName",
                                                      "setCheckedIconName",      "setIconID"};
        Token const& callee = tokens[open - 1];
        // A string in front of a bracket is no callee, even if its text equals a listed name.
        if (callee.literal)
            return;
        // For setup and Button the token two before the bracket must be an arrow, a dot or new.
        // That leaves out declarations and definitions such as Button::setup(...).
        std::vector<Tokens> const arguments = Arguments(tokens, open);
        if (icon_calls.count(callee.text) != 0 && !arguments.empty())
            add(arguments[0]);
        // Buttons: setup(title, icon, ...) and Button(title, icon, ...).
        if ((callee.text == "setup" || callee.text == "Button") && arguments.size() >= 2 && open >= 2 &&
            (Is(tokens, open - 2, "->") || Is(tokens, open - 2, ".") || Is(tokens, open - 2, "new")))
            add(arguments[1]);
        // The definition of a helper passes through here too, but its parameters hold no literals
        // and add nothing. The size check covers calls with fewer arguments than the recorded
        // position.
        if (auto const helper = m_helpers.find(callee.text); helper != m_helpers.end())
            for (std::size_t const k : helper->second)
                if (k < arguments.size())
                    add(arguments[k]);
    }

    // value is the index after the equals sign or the return. Everything up to the next semicolon
    // is handed to add, so both sides of a conditional are found: the return in ThemeIcon gives
    // dark_one and light_one.
    void assignment(Tokens const& tokens, std::size_t value)
    {
        Tokens argument;
        for (std::size_t i = value; i < tokens.size() && !Is(tokens, i, ";"); ++i)
            argument.push_back(tokens[i]);
        add(argument);
    }

    /// A braced row with as many cells as a struct of the file with icon members has members: those cells.
    void tableRow(Tokens const& tokens, std::size_t open)
    {
        // Most braces open no table row, so files without such structs skip the splitting.
        if (m_table_columns.empty())
            return;
        std::vector<Tokens> const cells = Arguments(tokens, open);
        // Rows are matched by their number of cells, not by type: with 3 -> {2}, the row {1, "a",
        // "row_icon"} gives its third cell. The outer braces of a table come here as well, but
        // their cells are whole rows, whose literals add refuses because they sit inside a brace.
        for (auto const& [members, columns] : m_table_columns)
            if (cells.size() == members)
                for (std::size_t const column : columns)
                    add(cells[column]);
    }

    /// Functions whose name ends in "Icon" give names from their return statements (ColorThemeIcon, SnapIcon).
    void iconFunctions(Tokens const& tokens)
    {
        for (std::size_t i = 0; i + 1 < tokens.size(); ++i)
        {
            if (!IsIdentifier(tokens[i]) || tokens[i].text.size() < 4 ||
                tokens[i].text.compare(tokens[i].text.size() - 4, 4, "Icon") != 0 || !Is(tokens, i + 1, "("))
                continue;
            std::size_t j = 0;
            // Called for the position of the closing bracket; the arguments themselves are not
            // needed.
            Arguments(tokens, i + 1, &j);
            ++j;
            while (Is(tokens, j, "const") || Is(tokens, j, "noexcept") || Is(tokens, j, "override"))
                ++j;
            // Calls and plain declarations have no body here and are passed over.
            if (!Is(tokens, j, "{"))
                continue;
            // The depth starts at 0 because j is on the opening brace, so the scan ends at that
            // brace's partner. Returns of lambdas inside the body are read as well.
            for (int depth = 0; j < tokens.size(); ++j)
            {
                if (Is(tokens, j, "{"))
                    ++depth;
                else if (Is(tokens, j, "}") && --depth == 0)
                    break;
                else if (Is(tokens, j, "return"))
                    assignment(tokens, j + 1);
            }
        }
    }

    // Path of the file being gathered, stored beside each new name.
    std::string m_where;
    // Name of a function or lambda -> the positions of its icon arguments, counted from 0.
    std::map<std::string, std::set<std::size_t>> m_helpers;
    /// Member count of a struct -> its icon columns.
    std::map<std::size_t, std::set<std::size_t>> m_table_columns;
    /// The same for each file that has such structs, by its path from the root.
    std::map<std::string, std::map<std::size_t, std::set<std::size_t>>> m_header_tables;
};

fs::path SourceRoot()
{
    // The test data folder lies three levels below the root. Resolving the dots gives a clean path
    // for the relative names made from it.
    return fs::weakly_canonical(fs::path(KALTO_TEST_DATA) / ".." / ".." / "..");
}

std::map<std::string, std::string> GatherIconNames()
{
    IconNameGatherer gatherer;
    fs::path const root = SourceRoot();
    // Holds every file's tokens, so the two passes below read the disk once.
    std::vector<std::pair<std::string, Tokens>> files;
    // The program's libraries; their tests, test data and generated code skeletons are not the program.
    for (char const* top : {"Base", "FormatHub", "KALTO", "Launcher", "Modules", "Outside", "ScenePanels"})
    {
        fs::path const folder = root / top;
        if (!fs::is_directory(folder))
            continue;
        for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        {
            std::string const leaf = it->path().filename().string();
            if (it->is_directory() && (leaf == "tests" || leaf == "data"))
            {
                // Keeps the iterator out of the folder; continue alone would skip the folder's own
                // entry and still enter it.
                it.disable_recursion_pending();
                continue;
            }
            std::string const extension = it->path().extension().string();
            // The path is relative to the root and has forward slashes on every platform, so it
            // equals the text of an #include line.
            if (it->is_regular_file() && (extension == ".cpp" || extension == ".h"))
                files.emplace_back(fs::relative(it->path(), root).generic_string(), IconNameGatherer::Read(it->path()));
        }
    }
    // All files are learnt before the first is gathered, because the directory walk may reach a
    // source file before the header that holds its row struct.
    for (auto const& [where, tokens] : files)
        gatherer.learn(tokens, where);
    for (auto const& [where, tokens] : files)
        gatherer.gather(tokens, where);
    return gatherer.names;
}

// The theme settings are program-wide, so they are reset when the scope ends, even if an assertion
// leaves the test early. They return to the light theme and the first icon theme, not to whatever
// was set before.
struct LightingScope
{
    ~LightingScope()
    {
        if (KALTOProxyStyle* const style = KALTOProxyStyle::GlobalStyle())
            style->setLightingTheme(e_light_theme);
        QTIconManager::SetLightingTheme(QTIconManager::iconThemes()[0]);
    }
};
} // namespace

TEST(IconNamesTest, GatheringFindsNamesInCallsButtonSetUpsHelpersTablesAndIconFunctions)
{
    IconNameGatherer gatherer;
    Testing::ScratchFolder folder;
    // A row struct in a header, its rows in a file that includes it.
    Testing::WriteText(folder / "Rows.h", "struct Row { int kind; char const* id; char const* icon; };");
    Testing::WriteText(folder / "Rows.cpp", "#include \"Lib/Rows.h\"\nRow const Rows[] = {{1, \"a\", \"row_icon\"}};");
    // Learnt under the name used in the #include line, not under its place in the scratch folder,
    // as the lookup compares that text.
    gatherer.learn(IconNameGatherer::Read(folder / "Rows.h"), "Lib/Rows.h");
    gatherer.gather(IconNameGatherer::Read(folder / "Rows.cpp"), "Lib/Rows.cpp");
    fs::path const scratch = folder / "scratch.cpp";
    // The temporary stream is destroyed at the end of this statement, which writes and closes the
    // file before it is read below.
    std::ofstream(scratch) << R"CODE(
struct Choice { char const* label; int theme; char const* menu_icon; };
constexpr Choice c_choices[] = {{"One", 1, "table_icon"}, {"Two", 2, "table_icon_2"}};
struct Look { TranslatedString title; String icon; };
Look LookOf(int action) { if (action == 1) return {_t("Info"), "returned_row"}; return {}; }
void g() { Entry const entries[] = {{m_orbit, "Orbit", "x", "not_a_table_row"}}; }
String ThemeIcon(int theme) { return theme == 1 ? String("dark_one") : String("light_one"); }
void f() {
    QTIconManager::GetIconResource("called", [](QIcon const&) {});
    button->setIconName(flag ? "ternary_a" : "ternary_b");
    button->setIconName(String("stem") + suffix);
    button->setIconName(icon + "+shadow+move");
    auto const make = [](Group* group, char const* label, char const* icon) { return 0; };
    make(group, "Label", "helper_icon");
    ui->button->setup(_t("Title"), String("set_up"), [](Button*) {});
    confirm_icon = "assigned";
    // button->setIconName("in_a_comment");
    auto const property = "not_an_icon"; char const* const icon_property = "kaltoIconName";
    logo_icon = Make<ImageView>(parent, "object_name"); option.icon = entry["icon"].value();
    combo->setup(_t("Mode"), ids, labels);
}
)CODE";
    gatherer.file(scratch, "scratch");
    std::set<std::string> found;
    for (auto const& [name, where] : gatherer.names)
        found.insert(name);
    // The sets must be equal, so the decoys in the sample count as much as the names. The
    // four-cell row matches no struct, the commented call leaves no tokens, and object_name and
    // icon sit inside other brackets. returned_row is found as a two-cell row of Look, since
    // LookOf does not end in Icon.
    EXPECT_EQ(found, (std::set<std::string>{"assigned", "called", "dark_one", "helper_icon", "light_one",
                                            "returned_row", "row_icon", "set_up", "stem", "table_icon", "table_icon_2",
                                            "ternary_a", "ternary_b"}));
}

TEST(IconNamesTest, EveryIconNameTheCodeNamesHasAnIconInBothColourThemes)
{
    // With an empty map the loops over the themes would pass without checking anything, so some
    // known names are looked up first.
    std::map<std::string, std::string> const names = GatherIconNames();
    // The gathering reaches the ribbon, its tables and the start page.
    for (char const* expected : {"undo", "redo", "save", "open", "four_window", "three_window_left", "information",
                                 "settings", "mouse", "touch", "dark_theme", "kalto"})
        EXPECT_EQ(names.count(expected), 1u) << expected << " was not gathered";

    KALTOProxyStyle* const style = KALTOProxyStyle::GlobalStyle();
    ASSERT_NE(style, nullptr);
    // Created before the first theme change, so every way out of the test from here resets the
    // themes.
    LightingScope const restore;
    QTIconManager::SetLightingTheme(QTIconManager::iconThemes()[0]);
    for (KALTOLightingTheme const theme : {e_light_theme, e_dark_theme})
    {
        style->setLightingTheme(theme);
        for (auto const& [name, where] : names)
        {
            // The blocking call returns the icon itself, so it can be judged at once under the
            // theme just set.
            QIcon const icon = QTIconManager::GetIconResourceBlocking(String(name.c_str()));
            // A failed expectation does not stop the loop, so one run lists every missing name
            // with the file it was first found in.
            EXPECT_FALSE(icon.isNull()) << "\"" << name << "\" (" << where << ") has no icon in the "
                                        << (theme == e_dark_theme ? "dark" : "light") << " theme";
            if (!icon.isNull())
            {
                // An icon object can exist and still draw nothing, for example when its image
                // cannot be loaded, so a pixmap is requested as well.
                EXPECT_FALSE(icon.pixmap(QSize(24, 24)).isNull()) << name;
            }
        }
    }
}
