/*
 * Builds the text of a Visual Studio C++ project and of its filters file by joining constant XML
 * pieces with freshly made GUIDs. The pieces are not complete XML by themselves: many end inside
 * an open element that the following piece closes, so their order in the two public functions is
 * part of the format. Qt parts go in at fixed seams between the pieces. Only the XML namespace is
 * filled in here; the other bracketed placeholders pass through to the caller. Nothing is kept
 * between calls.
 */
#include "Modules/KALTOBuildTools/generators/VSProjectText.h"

#include "Base/Text/StringStream.h"
#include "Base/Text/UUID.h"

namespace KALTO
{
namespace
{
constexpr char const* MsBuildNamespace = "http://schemas.microsoft.com/developer/msbuild/2003";

// Gives the GUID in lower case. The braces around it in the output come from the neighbouring
// pieces: the one before ends in "{" and the one after starts with "}".
String NewGuid()
{
    String text;
    StringStream<UUID>::toString(UUID::CreateUUID(), text);
    return text.toLower();
}

// Ends inside an open ProjectGuid element, so a GUID and its closing tag must come next. The
// "Globals" PropertyGroup also stays open, and the pieces up to DefaultProps add properties to it.
constexpr char const* ProjectHead = //
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<Project DefaultTargets=\"Build\" ToolsVersion=\"17.0\" xmlns=\"[namespace]\">\n"
    "\t<ItemGroup Label=\"ProjectConfigurations\">\n"
    "\t\t<ProjectConfiguration Include=\"Debug|x64\">\n"
    "\t\t\t<Configuration>Debug</Configuration>\n"
    "\t\t\t<Platform>x64</Platform>\n"
    "\t\t</ProjectConfiguration>\n"
    "\t\t<ProjectConfiguration Include=\"Release|x64\">\n"
    "\t\t\t<Configuration>Release</Configuration>\n"
    "\t\t\t<Platform>x64</Platform>\n"
    "\t\t</ProjectConfiguration>\n"
    "\t</ItemGroup>\n"
    "\t<PropertyGroup Label=\"Globals\">\n"
    "\t\t<ProjectGuid>{";

constexpr char const* QtKeyword = "<Keyword>QtVS_v304</Keyword>";

constexpr char const* TargetPlatforms = //
    "<WindowsTargetPlatformVersion Condition=\"'$(Configuration)|$(Platform)' == "
    "'Debug|x64'\">10.0</WindowsTargetPlatformVersion>\n"
    "\t<WindowsTargetPlatformVersion Condition=\"'$(Configuration)|$(Platform)' == "
    "'Release|x64'\">10.0</WindowsTargetPlatformVersion>";

constexpr char const* QtMsBuildLine = //
    "<QtMsBuild Condition=\"'$(QtMsBuild)'=='' OR "
    "!Exists('$(QtMsBuild)\\qt.targets')\">$(MSBuildProjectDirectory)\\QtMsBuild</QtMsBuild>";

// The first tag closes the "Globals" group opened in ProjectHead. The configuration type and
// toolset stand between the two imports because Microsoft.Cpp.Default.props would otherwise
// overwrite them with its defaults, and Microsoft.Cpp.props already needs their values.
constexpr char const* DefaultProps = //
    "</PropertyGroup>\n"
    "  <Import Project=\"$(VCTargetsPath)\\Microsoft.Cpp.Default.props\" />\n"
    "  <PropertyGroup>\n"
    "\t<ConfigurationType>DynamicLibrary</ConfigurationType>\n"
    "\t<PlatformToolset>v143</PlatformToolset>\n"
    "  </PropertyGroup>\n"
    "  <Import Project=\"$(VCTargetsPath)\\Microsoft.Cpp.props\" />";

// The qt_defaults.props import comes before the QtSettings groups so that the values given there
// override the defaults. The QtMsBuildNotFound target only prints a message before compiling; it
// does not itself stop the build.
constexpr char const* QtSettings = //
    "<ImportGroup Condition=\"Exists('$(QtMsBuild)\\qt_defaults.props')\">\n"
    "\t\t<Import Project=\"$(QtMsBuild)\\qt_defaults.props\" />\n"
    "\t</ImportGroup>\n"
    "\t<PropertyGroup Condition=\"'$(Configuration)|$(Platform)' == 'Debug|x64'\" Label=\"QtSettings\">\n"
    "\t\t<QtInstall>$(KALTO_QT_VER)</QtInstall>\n"
    "\t\t<QtModules>widgets;</QtModules>\n"
    "\t\t<QtBuildConfig>debug</QtBuildConfig>\n"
    "\t</PropertyGroup>\n"
    "\t<PropertyGroup Condition=\"'$(Configuration)|$(Platform)' == 'Release|x64'\" Label=\"QtSettings\">\n"
    "\t\t<QtInstall>$(KALTO_QT_VER)</QtInstall>\n"
    "\t\t<QtModules>widgets;</QtModules>\n"
    "\t\t<QtBuildConfig>release</QtBuildConfig>\n"
    "\t</PropertyGroup>\n"
    "\t<Target Name=\"QtMsBuildNotFound\" BeforeTargets=\"CustomBuild;ClCompile\" "
    "Condition=\"!Exists('$(QtMsBuild)\\qt.targets') or !Exists('$(QtMsBuild)\\qt.props')\">\n"
    "\t\t<Message Importance=\"High\" Text=\"QtMsBuild: could not locate qt.targets, qt.props; project may not "
    "build correctly.\" />\n"
    "\t</Target>\n"
    "\t<ImportGroup Label=\"ExtensionSettings\" />\n"
    "\t<ImportGroup Label=\"Shared\" />\n"
    "\t<ImportGroup Label=\"PropertySheets\" Condition=\"'$(Configuration)|$(Platform)' == 'Debug|x64'\">\n"
    "\t\t<Import Project=\"$(UserRootDir)\\Microsoft.Cpp.$(Platform).user.props\" "
    "Condition=\"exists('$(UserRootDir)\\Microsoft.Cpp.$(Platform).user.props')\" Label=\"LocalAppDataPlatform\" />\n"
    "\t\t<Import Project=\"$(QtMsBuild)\\Qt.props\" />\n"
    "\t\t<Import Project=\"..\\KALTOModule.props\" />\n"
    "\t</ImportGroup>\n"
    "\t<ImportGroup Label=\"PropertySheets\" Condition=\"'$(Configuration)|$(Platform)' == 'Release|x64'\">\n"
    "\t\t<Import Project=\"$(UserRootDir)\\Microsoft.Cpp.$(Platform).user.props\" "
    "Condition=\"exists('$(UserRootDir)\\Microsoft.Cpp.$(Platform).user.props')\" Label=\"LocalAppDataPlatform\" />\n"
    "\t\t<Import Project=\"$(QtMsBuild)\\Qt.props\" />\n"
    "\t\t<Import Project=\"..\\KALTOModule.props\" />\n"
    "\t</ImportGroup>";

// Stops inside AdditionalIncludeDirectories, right after a semicolon, so that one more directory
// can be appended without a separator. LinkSettings supplies the closing tag.
constexpr char const* CompileSettings = //
    "<PropertyGroup Label=\"UserMacros\" />\n"
    "\t\t<PropertyGroup Condition=\"'$(Configuration)|$(Platform)' == 'Debug|x64'\">\n"
    "\t\t<OutDir>$(KALTO_API_DIR)\\VS\\$(Platform)\\$(Configuration)\\Modules\\</OutDir>\n"
    "\t</PropertyGroup>\n"
    "\t<ItemDefinitionGroup>\n"
    "\t\t<ClCompile>\n"
    "\t\t\t<PreprocessorDefinitions>NOMINMAX;[define_name]_BUILD_DLL_EXPORT;%(PreprocessorDefinitions)"
    "</PreprocessorDefinitions>\n"
    "\t\t\t<AdditionalIncludeDirectories>../../Include/;$(KALTO_API_DIR)/Include/;%(AdditionalIncludeDirectories);";

// Closes the include directories and stops inside AdditionalDependencies, again after a semicolon,
// for further libraries. Some macro names are split across adjacent literals, such as "$(KALTO_"
// and "API_DIR)", so a text search for the whole name misses them.
constexpr char const* LinkSettings = //
    "</AdditionalIncludeDirectories>\n"
    "\t\t\t<LanguageStandard>stdcpp17</LanguageStandard>\n"
    "\t\t\t<TreatWChar_tAsBuiltInType>true</TreatWChar_tAsBuiltInType>\n"
    "\t\t\t<MultiProcessorCompilation>true</MultiProcessorCompilation>\n"
    "\t\t</ClCompile>\n"
    "\t\t<Link>\n"
    "\t\t\t<SubSystem>Windows</SubSystem>\n"
    "\t\t\t<GenerateDebugInformation>false</GenerateDebugInformation>\n"
    "\t\t\t<AdditionalLibraryDirectories>$(KALTO_API_DIR)\\VS\\$(Platform)\\$(Configuration)\\Modules\\;$(KALTO_"
    "API_DIR)\\VS\\$(Platform)\\$(Configuration)\\;%(AdditionalLibraryDirectories)</AdditionalLibraryDirectories>\n"
    "\t\t\t<AdditionalDependencies>KALTO.lib;Widgets.lib;FormatHub.lib;Database.lib;Design.lib;Base.lib;%("
    "AdditionalDependencies);";

// The per-configuration definitions follow the common ones because the later value wins:
// GenerateDebugInformation is false in LinkSettings and becomes true here for Debug. The three
// item paths must stay equal to those in FiltersHead and FiltersTail, since Visual Studio assigns
// a file to its filter by the Include path.
constexpr char const* ItemSettings = //
    "</AdditionalDependencies>\n"
    "\t\t</Link>\n"
    "\t</ItemDefinitionGroup>\n"
    "\t<ItemDefinitionGroup Condition=\"'$(Configuration)|$(Platform)' == 'Debug|x64'\" Label=\"Configuration\">\n"
    "\t\t<ClCompile>\n"
    "\t\t\t<DebugInformationFormat>ProgramDatabase</DebugInformationFormat>\n"
    "\t\t\t<Optimization>Disabled</Optimization>\n"
    "\t\t\t<RuntimeLibrary>MultiThreadedDebugDLL</RuntimeLibrary>\n"
    "\t\t</ClCompile>\n"
    "\t\t<Link>\n"
    "\t\t\t<GenerateDebugInformation>true</GenerateDebugInformation>\n"
    "\t\t</Link>\n"
    "\t</ItemDefinitionGroup>\n"
    "\t<ItemDefinitionGroup Condition=\"'$(Configuration)|$(Platform)' == 'Release|x64'\" Label=\"Configuration\">\n"
    "\t\t<ClCompile>\n"
    "\t\t\t<DebugInformationFormat>None</DebugInformationFormat>\n"
    "\t\t\t<Optimization>MaxSpeed</Optimization>\n"
    "\t\t\t<RuntimeLibrary>MultiThreadedDLL</RuntimeLibrary>\n"
    "\t\t</ClCompile>\n"
    "\t</ItemDefinitionGroup>\n"
    "\t<ItemGroup>\n"
    "\t\t<ClInclude Include=\"..\\..\\[project_name]\\Headers\\DLLInfo.h\" />\n"
    "\t\t<ClInclude Include=\"..\\..\\[project_name]\\Headers\\[project_name]Module.h\" />\n"
    "\t</ItemGroup>\n"
    "\t<ItemGroup>\n"
    "\t\t<ClCompile Include=\"..\\..\\[project_name]\\Source\\[project_name]Module.cpp\" />\n"
    "\t</ItemGroup>\n"
    "\t<Import Project=\"$(VCTargetsPath)\\Microsoft.Cpp.targets\" />";

constexpr char const* QtTargets = //
    "<ImportGroup Condition=\"Exists('$(QtMsBuild)\\qt.targets')\">\n"
    "\t\t<Import Project=\"$(QtMsBuild)\\qt.targets\" />\n"
    "\t</ImportGroup>";

constexpr char const* ProjectTail = //
    "\n"
    "\t<ImportGroup Label=\"ExtensionTargets\">\n"
    "\t</ImportGroup>\n"
    "</Project>";

// Stops inside the identifier of the "Headers" filter; FiltersSource closes it and opens "Source"
// in the same way.
constexpr char const* FiltersHead = //
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<Project ToolsVersion=\"4.0\" xmlns=\"[namespace]\">\n"
    "  <ItemGroup>\n"
    "    <ClInclude Include=\"..\\..\\[project_name]\\Headers\\DLLInfo.h\">\n"
    "      <Filter>Headers</Filter>\n"
    "    </ClInclude>\n"
    "    <ClInclude Include=\"..\\..\\[project_name]\\Headers\\[project_name]Module.h\">\n"
    "      <Filter>Headers</Filter>\n"
    "    </ClInclude>\n"
    "  </ItemGroup>\n"
    "  <ItemGroup>\n"
    "    <Filter Include=\"Headers\">\n"
    "      <UniqueIdentifier>{";

constexpr char const* FiltersSource = //
    "}</UniqueIdentifier>\n"
    "    </Filter>\n"
    "    <Filter Include=\"Source\">\n"
    "      <UniqueIdentifier>{";

// Closes whichever filter is open, so it serves both "Source" and "UI".
constexpr char const* FilterEnd = //
    "}</UniqueIdentifier>\n"
    "    </Filter>";

// The first tag closes the ItemGroup holding the filters, so any further filter has to be appended
// before this piece.
constexpr char const* FiltersTail = //
    "</ItemGroup>\n"
    "  <ItemGroup>\n"
    "    <ClCompile Include=\"..\\..\\[project_name]\\Source\\[project_name]Module.cpp\">\n"
    "      <Filter>Source</Filter>\n"
    "    </ClCompile>\n"
    "  </ItemGroup>\n"
    "</Project>";

// Meant for the two head pieces, the only ones that contain "[namespace]".
String WithNamespace(char const* head)
{
    String text(head);
    text.replace(String("[namespace]"), String(MsBuildNamespace));
    return text;
}
} // namespace

String VSProjectText(bool include_qt)
{
    String text = WithNamespace(ProjectHead);
    text.append(NewGuid()).append("}</ProjectGuid>").append('\n');
    // The line feed is added with or without Qt, so a project without Qt has an empty line here,
    // and likewise at the QtMsBuildLine and QtSettings steps. The XML means the same either way.
    text.append(include_qt ? QtKeyword : "").append('\n');
    text.append(TargetPlatforms).append('\n');
    text.append(include_qt ? QtMsBuildLine : "").append('\n');
    text.append(DefaultProps).append('\n');
    text.append(include_qt ? QtSettings : "").append('\n');
    // No line feeds from here to ItemSettings: the pieces meet inside element text, where a line
    // break would become part of the directory or library list.
    text.append(CompileSettings);
    text.append(include_qt ? "$(Qt_INCLUDEPATH_)" : "");
    text.append(LinkSettings);
    text.append(include_qt ? "$(Qt_LIBS_)" : "");
    text.append(ItemSettings);
    // QtTargets must follow the Microsoft.Cpp.targets import that ends ItemSettings. It continues
    // on that same line, and ProjectTail starts with a line feed of its own, which leaves one
    // empty line before the ExtensionTargets group.
    text.append(include_qt ? QtTargets : "").append('\n');
    text.append(ProjectTail);
    return text;
}

String VSFiltersText(bool include_ui)
{
    String text = WithNamespace(FiltersHead);
    // Each filter gets its own NewGuid call, because identifiers must differ within the file.
    text.append(NewGuid()).append(FiltersSource).append(NewGuid()).append(FilterEnd).append('\n');
    if (include_ui)
        text.append("<Filter Include=\"UI\">\n      <UniqueIdentifier>{").append(NewGuid()).append(FilterEnd);
    // This line feed ends the "UI" filter's last line; without that filter it leaves an empty line
    // instead.
    text.append('\n').append(FiltersTail);
    return text;
}
} // namespace KALTO
