/*
 * Generates the header and source of a new factory class by filling placeholders in two fixed
 * texts. createFactory() is the entry point: it checks names, folders, existing files and the
 * boiler in that order, and only then writes the header followed by the source. Both texts, both
 * file names and the include line take the class name from className(), which keeps them in
 * agreement. Refusals are sent to the log at level 150 and end in false, and exceptions from the
 * two writes are turned into the same result.
 */
#include "Modules/KALTOBuildTools/generators/FactorySkeletonWriter.h"

#include "Base/Errors/Exception.h"
#include "Base/Logging/InfoPipe.h"
#include "Modules/KALTOBuildTools/generators/FolderParameter.h"
#include "Modules/KALTOBuildTools/generators/SkeletonFile.h"
#include "Modules/KALTOBuildTools/generators/SkeletonNames.h"

namespace KALTO
{
namespace
{
// clang-format off
constexpr char const* FactoryHeaderTemplate = //
    "#pragma once\n"
    "#include \"FormatHub/Headers/FormatHub.h\"\n"
    "#include \"Base/Headers/File.h\"\n"
    "namespace KALTO\n"
    "{\n"
    "\tclass Model;\n"
    "\tclass Log;\n"
    "\tclass FactoryFeatures;\n"
    "\tclass [class_name] : public FormatHub\n"
    "\t{\n"
    "\tpublic:\n"
    "\t\tstatic [class_name]* DefaultFactory();\n"
    "\tprotected:\n"
    "\t\t[class_name]();\n"
    "\t\tvoid getSupportedFormats(Buffer<FileFormat>& formats, bool is_read) final override;\n"
    "\t\tString getIcon(const File & file) final override;\n"
    "\t\tbool readFile(FactoryParameters & file) final override;\n"
    "\t\tbool canRead(const File& file) final override;\n"
    "\t\tbool canWrite(const File& file) final override;\n"
    "\t\tbool writeFile(FactoryParameters&) final override;\n"
    "\t\tbool isAutoEnabled() const final override;\n"
    "\t\tFactoryOptions defaultReadOptions(const FactoryParameters & file) const final override;\n"
    "\t\tFactoryOptions defaultWriteOptions(const FactoryParameters & file) const final override;\n"
    "\t\tBuffer<UUID> filterModelsToExport(Buffer<UUID> models_to_check, const DesignObjectLookup* lookup, const FileFormat& export_format) const final override;\n"
    "\t\tFactoryFeatures factoryFeatures(const FactoryParameters& file, bool is_import) const override;\n"
    "\t\tbool determineExtension(const File& file, String & extension) final override;\n"
    "\t};\n"
    "}";

// Definitions for the methods declared in FactoryHeaderTemplate. The two texts must change
// together: a method defined here but not declared there, or with other parameter types, gives
// generated code that does not compile. [class_name] appears throughout, [factory_name] only in
// the constructor and [header_path] only in the first include. The comments inside the strings are
// part of the generated file and speak to whoever completes it. Until then readFile, writeFile and
// determineExtension return false, while several others pass the call on to FormatHub.
constexpr char const* FactorySourceTemplate = //
    "#include \"[header_path]\"\n"
    "#include \"FormatHub/Headers/FormatHub.h\"\n"
    "#include \"Base/Headers/File.h\"\n"
    "#include \"FormatHub/Headers/FactoryOptions.h\"\n"
    "#include \"FormatHub/Headers/FactoryModelFilters.h\"\n"
    "#include \"FormatHub/Headers/FactoryFeatures.h\"\n"
    "#include \"Design/Headers/Model.h\"\n"
    "#include \"Design/Headers/Geometry.h\"\n"
    "#include \"Design/Headers/Material.h\"\n"
    "#include \"Design/Headers/VertexColorIterator.h\"\n"
    "#include \"Design/Headers/CoordinateProjectionManager.h\"\n"
    "#include \"Design/Headers/CoordinateOptions.h\"\n"
    "#include \"Base/Headers/Exception.h\"\n"
    "#include \"Base/Headers/FileResource.h\"\n"
    "#include \"Base/Headers/RGBColor.h\"\n"
    "#include \"Base/Headers/MatrixFunctions.h\"\n"
    "#include \"Base/Headers/Translator.h\"\n"
    "#include \"Base/Headers/TranslatedString.h\"\n"
    "#include \"Base/Headers/UnitDefinitions.h\"\n"
    "namespace KALTO\n"
    "{\n"
    "\t[class_name]::[class_name]()\n"
    "\t\t: FormatHub(\"[factory_name]\")\n"
    "{}\n"
    "\tvoid [class_name]::getSupportedFormats(Buffer<FileFormat>& formats, bool is_read)\n"
    "\t{\n"
    "\t\t//Adds supported formats to formats.\n"
    "\t\t/* Example:\n"
    "\t\tFileFormat format(UUID::CreateUUID(\"Example Format\"));\n"
    "\t\tformat.extension = \".example\";\n"
    "\t\tformat.read_supported = true;\n"
    "\t\tformat.write_supported = true;\n"
    "\t\tformat.icon = \"icon\";\n"
    "\t\tformat.name = _t(\"Example\");\n"
    "\t\tformat.extension = \".example\";\n"
    "\t\tformats.add(format);\n"
    "\t\t*/\n"
    "\t}\n"
    "\tbool [class_name]::isAutoEnabled() const\n"
    "\t{\n"
    "\t\t//Returns true if this factory should be enabled.\n"
    "\t\t//Returning false means this factory will not work unless explicitly called in code.\n"
    "\t\treturn true;\n"
    "\t}\n"
    "\tString [class_name]::getIcon(const File& file)\n"
    "\t{\n"
    "\t\t//Return an icon for a file. Icon could be a preview. return empty string uses icon from FileFormat.\n"
    "\t\t//Useful if file has preview icon or embedded bitmap unique to each file.\n"
    "\t\treturn FormatHub::getIcon(file);\n"
    "\t}\n"
    "\tbool [class_name]::readFile(FactoryParameters& params)\n"
    "\t{\n"
    "\t\t//Returns true if successful. All models read in should be added to params, and lookup.\n"
    "\t\treturn false;\n"
    "\t}\n"
    "\tbool [class_name]::writeFile(FactoryParameters& params)\n"
    "\t{\n"
    "\t\t//Returns true if successful. All supported models in params should be written to disk.\n"
    "\t\treturn false;\n"
    "\t}\n"
    "\tbool [class_name]::canRead(const File& file)\n"
    "\t{\n"
    "\t\t//Returns true if file could be read.\n"
    "\t\t//Default is that it can be read if extension matches one in getSupportedFormats\n"
    "\t\treturn FormatHub::canRead(file);\n"
    "\t}\n"
    "\tbool [class_name]::canWrite(const File& file)\n"
    "\t{\n"
    "\t\t//Returns true if file could be written.\n"
    "\t\t//Default is that it can be written if extension matches one in getSupportedFormats\n"
    "\t\treturn FormatHub::canWrite(file);\n"
    "\t}\n"
    "\tFactoryOptions [class_name]::defaultReadOptions(const FactoryParameters& file) const\n"
    "\t{\n"
    "\t\t//Allows setting default options, such as units, post-processing, etc.\n"
    "\t\treturn FormatHub::defaultReadOptions(file);\n"
    "\t}\n"
    "\tFactoryOptions [class_name]::defaultWriteOptions(const FactoryParameters& file) const\n"
    "\t{\n"
    "\t\t//Allows setting default options, such as units, post-processing, etc.\n"
    "\t\treturn FormatHub::defaultWriteOptions(file);\n"
    "\t}\n"
    "\tBuffer<UUID> [class_name]::filterModelsToExport(Buffer<UUID> models_to_check, const DesignObjectLookup* lookup, const FileFormat& export_format) const\n"
    "\t{\n"
    "\t\t//Filters models that this format can support for export. For example if export only supports point clouds, etc\n"
    "\t\treturn FormatHub::filterModelsToExport(models_to_check, lookup, export_format);\n"
    "\t}\n"
    "\tFactoryFeatures [class_name]::factoryFeatures(const FactoryParameters & file, bool is_read) const\n"
    "\t{\n"
    "\t\t//returns things supported by importer. For example colors, or custom options\n"
    "\t\tFactoryFeatures features;\n"
    "\t\treturn features;\n"
    "\t}\n"
    "\tbool [class_name]::determineExtension(const File& file, String & extension)\n"
    "\t{\n"
    "\t\t//Sometimes files can be stripped of their extension. For unknown extensions, you may\n"
    "\t\t//choose to suport parsing them, if you can determine the extension, set \"extension\" correctly\n"
    "\t\treturn false;\t}\n"
    "\t[class_name]* [class_name]::DefaultFactory()\n"
    "\t{\n"
    "\t\t//To register do:\n"
    "\t\t//ModelFactory::DefaultFactory().addFactory([class_name]::DefaultFactory());\n"
    "\t\tstatic [class_name]* s_factory = nullptr;\n"
    "\t\tif (s_factory == nullptr)\n"
    "\t\t\ts_factory = new [class_name]();\n"
    "\t\treturn s_factory;\n"
    "\t}}";

// clang-format on
} // namespace

// The log is optional; without one the messages are dropped and the outcome shows only in the
// return value of createFactory().
void FactorySkeletonWriter::send(String const& text, unsigned char level) const
{
    if (log != nullptr)
        log->addMessage(text, level);
}

// Derives the name on first use and keeps it, so a factory_name changed afterwards no longer
// affects it, and a class_name set beforehand is used as it stands. With factory_name "Example"
// the result is "ExampleFactory".
String FactorySkeletonWriter::className()
{
    if (class_name.isEmpty())
        class_name = SkeletonNames::WithoutBlanks(factory_name).append("Factory");
    return class_name;
}

// The path as written in the generated include line, not a location on disk, hence the fixed
// forward slashes where projectFolder() uses the platform's separator. Project "Mesh" and class
// "ExampleFactory" give "Mesh/Headers/ExampleFactory.h".
String FactorySkeletonWriter::headerPath()
{
    // append() changes the string it is called on, so the chain starts from a copy to leave
    // project_name as it is.
    return String(project_name).append("/Headers/").append(className()).append(".h");
}

// Only the class name varies in the header. The boiler is not part of this text;
// writeFactoryHeader() puts it in front.
String FactorySkeletonWriter::headerText()
{
    String text = FactoryHeaderTemplate;
    text.replace(String("[class_name]"), className());
    return text;
}

String FactorySkeletonWriter::sourceText()
{
    // The header path goes in last: it holds the project's folder name, which is not searched again.
    String text = FactorySourceTemplate;
    text.replace(String("[class_name]"), className());
    // The factory name goes in as given, not in the form used for the class name, and ends up
    // inside a string literal of the generated constructor. createFactory() has put it through
    // IsIdentifierName by then.
    text.replace(String("[factory_name]"), factory_name);
    text.replace(String("[header_path]"), headerPath());
    return text;
}

// Joins the boiler, one line break and the header text. After a successful boiler.load() the
// template lines are already in memory; called without it, textFor() reads the file here and a
// failure leaves as an exception.
void FactorySkeletonWriter::writeFactoryHeader(File const& file)
{
    send(String("Creating Factory Header: ").append(file.getPath()), 10);
    String text = boiler.textFor(file, log);
    text.append('\n').append(headerText());
    // The last argument tells Write whether the file is already there. createFactory() turns
    // existing files away earlier unless override_files is set.
    SkeletonFile::Write(file, text, file.exists());
}

// Unlike the header, the source is written without the boiler and starts directly with its include
// line.
void FactorySkeletonWriter::writeFactorySource(File const& file)
{
    send(String("Creating Factory Source: ").append(file.getPath()), 10);
    SkeletonFile::Write(file, sourceText(), file.exists());
}

// Builds the folder below source_folder for one part of the project, with environment references
// resolved. With source_folder "/src", project "Mesh" and name "Headers" on a system that
// separates with "/", this is "/src/Mesh/Headers/". It only forms the path; createFactory() checks
// that it exists.
File FactorySkeletonWriter::projectFolder(char const* name) const
{
    // Expansion and appendPath() both change the object in place, so they work on a copy and
    // source_folder keeps its references.
    File folder = source_folder;
    folder.expandEnvironmentalVars();
    folder.appendPath(String(project_name).append(File::PathSepS).append(name).append(File::PathSepS));
    return folder;
}

// Stops at the first check that fails, with the writes placed after all of them, so a refused
// request leaves no half of the pair behind. The names are checked before any path is built from
// them.
bool FactorySkeletonWriter::createFactory()
{
    // Blank names are caught ahead of the validity checks so that the log says which entry is
    // lacking instead of showing an invalid name with nothing after it.
    if (SkeletonNames::IsBlank(factory_name))
    {
        send("Factory Name must be specified", 150);
        return false;
    }
    if (SkeletonNames::IsBlank(project_name))
    {
        send("Project Name must be specified", 150);
        return false;
    }
    if (!SkeletonNames::IsIdentifierName(factory_name))
    {
        send(String("Invalid name: ").append(factory_name), 150);
        return false;
    }
    // The project name is held to a folder name's rule, not an identifier's, because it is used
    // only in paths and in the include line.
    if (!SkeletonNames::IsFolderName(project_name))
    {
        send(String("Invalid name: ").append(project_name), 150);
        return false;
    }
    // No message is sent here on refusal; the log is passed along with the parameter's name
    // instead.
    if (!FolderParameter::IsUsable("source_folder", source_folder.getPath(), log))
        return false;
    File const headers = projectFolder("Headers");
    File const sources = projectFolder("Source");
    // Both folders have to be there beforehand, as none is created here. The list holds pointers
    // because a braced list of File objects would copy them.
    for (File const* folder : {&headers, &sources})
    {
        if (!folder->exists())
        {
            send(String("Expected path: ").append(folder->getPath()).append(" does not exist"), 150);
            return false;
        }
    }
    // appendPath() changes its object, so each file path starts from a new File made from the
    // folder's path, and the constant folders stay as they are.
    File const header = File(headers.getPath()).appendPath(String(className()).append(".h"));
    File const source = File(sources.getPath()).appendPath(String(className()).append(".cpp"));
    // Both files are tested before either is written: if only the source exists, the request is
    // refused without creating the header. With override_files set the test is skipped and both
    // are written again.
    if (!override_files)
    {
        for (File const* file : {&header, &source})
        {
            if (file->exists())
            {
                send(String(file->getPath()).append(" already exists. use \"override\""), 150);
                return false;
            }
        }
    }
    // Loaded as the last check, so an unreadable boiler is noticed before the header is begun.
    // load() reports the reason itself.
    if (!boiler.load(log))
        return false;
    try
    {
        // A failure in the header skips the source. A failure in the source returns false as well,
        // and nothing here takes back the header written just before.
        writeFactoryHeader(header);
        writeFactorySource(source);
    }
    catch (Exception const& error)
    {
        // Only exceptions derived from Exception are turned into a log line and false; others pass
        // on to the caller.
        send(error.message().translation(), 150);
        return false;
    }
    return true;
}
} // namespace KALTO
