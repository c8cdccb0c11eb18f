/*
 * Compiles a GLSL source into SPIR-V files, one per entry of a fixed variant table, by rewriting
 * its switch defines and running glslangValidator on the result. The loop over the table hands
 * each entry to the single-variant build, which checks the source, finds the compiler,
 * preprocesses, writes a temporary copy and makes a private output folder, in that order. A
 * finished output is moved beside the source, then both temporaries are deleted. Failures become a
 * log message and a false result.
 */
#include "Modules/KALTOBuildTools/generators/ShaderBuild.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/Application/LocalApplicationLauncher.h"
#include "Base/Errors/Exception.h"
#include "Base/Files/Scanner.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Platform/Process.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/UUID.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace KALTO
{
namespace
{
// The first two entries share POINT_SHADER and differ in the SIMPLE_SHADER value. The bound comes
// from the header, so a missing entry would leave null names at the end.
constexpr ShaderVariant Variants[ShaderVariantCount] = {
    {"points_s", "POINT_SHADER", true},         {"points", "POINT_SHADER", false},
    {"linework", "LINEWORK_SHADER", false},     {"solid", "SOLID_SHADER", false},
    {"solid_grid", "SOLID_GRID_SHADER", false}, {"solid_texture", "SOLID_TEXTURE_SHADER", false}};

std::string ToStd(String const& text)
{
    return std::string(text.c_str(), text.size());
}

void Log(InfoPipe* log, String const& text, unsigned char level)
{
    if (log)
        log->addMessage(text, level);
}

String NewUUIDText()
{
    String text;
    StringStream<UUID>::toString(UUID::CreateUUID(), text);
    text.removeAll('{');
    text.removeAll('}');
    return text;
}

// Removes a file or folder tree when it exists; errors are ignored (nothing else can be done about them).
void RemoveQuietly(String const& path)
{
    // The error_code overload reports failures instead of throwing, which matters because the
    // build calls this outside its try blocks.
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(ToStd(path)), error);
}

// The copy is created exclusively, so no existing file (a real source of that name) is ever overwritten.
String WriteHiddenCopy(File const& source, String const& output_name, String const& text)
{
    String const folder = source.getParentDirectory().getPath();
    String const extension = source.getPath(File::EXTENSION);
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        String path(folder);
        // For "simple.frag" and output name "solid" this gives ".solid.UUID.frag"; the extension
        // stays because glslangValidator picks the shader stage from it.
        path.append('.').append(output_name).append('.').append(NewUUIDText()).append(extension);
        // Mode "x" fails with EEXIST when the name is taken, and only that error earns another
        // UUID; a missing folder or denied access ends the attempts at once.
        std::FILE* stream = std::fopen(path.c_str(), "wx");
        if (stream == nullptr)
        {
            if (errno == EEXIST)
                continue;
            return String();
        }
        bool const written = std::fwrite(text.c_str(), 1, text.size(), stream) == text.size();
        // fclose must come first in the test: it releases the stream even after a short write, and
        // it can itself report a failed flush.
        if (std::fclose(stream) != 0 || !written)
        {
            RemoveQuietly(path);
            return String();
        }
        return path;
    }
    return String();
}

String MakePrivateFolder()
{
    File parent = FileResource::ProgramTempPath();
    parent.appendPath("shaders/");
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(ToStd(parent.getPath())), error);
    String path = parent.getPath();
    path.append(NewUUIDText()).append(File::PathSepS);
    // mkdir fails on an existing entry, so success means a new folder. It also catches a parent
    // that could not be created.
    if (mkdir(path.c_str(), 0700) != 0)
        return String();
    return path;
}
} // namespace

ShaderVariant const* ShaderVariants()
{
    return Variants;
}

Buffer<String> DefaultShaderSources()
{
    return {String("$(KALTO_SOURCE_DIR)/GpuRenderer/Resources/Shaders/Gouraud/simple.frag"),
            String("$(KALTO_SOURCE_DIR)/GpuRenderer/Resources/Shaders/BackgroundGradiant/simple.frag"),
            String("$(KALTO_SOURCE_DIR)/GpuRenderer/Resources/Shaders/Normal/simple.vert"),
            String("$(KALTO_SOURCE_DIR)/GpuRenderer/Resources/Shaders/Integer/simple.vert")};
}

String FindShaderCompiler()
{
    String const vulkan = ApplicationResource::GetEnvironmentalVariable("VULKAN_DIR");
    if (!vulkan.isEmpty())
    {
        for (char const* relative : {"/Bin/glslangValidator.exe", "/bin/glslangValidator"})
        {
            String path(vulkan);
            path.append(relative);
            File file(path);
            if (file.exists() && !file.isDirectory())
                return file.getPath();
        }
    }
    std::string const found = Platform::ResolveProgram("glslangValidator");
    return String(found.data(), static_cast<unsigned int>(found.size()));
}

String PreprocessShader(File const& source, String const& define_name, bool simple)
{
    String const simpleLine("#define SIMPLE_SHADER");
    String variantLine("#define ");
    variantLine.append(define_name);
    String text;
    Scanner scanner(source, '|', File::READ_TEXT);
    String line;
    while (scanner.nextLine(line, true))
    {
        // Matching is by prefix and the old value is dropped: "#define POINT_SHADER 0" becomes
        // "#define POINT_SHADER 1". The SIMPLE_SHADER case emits two lines for one, so compiler
        // line numbers after it run one higher than in the source.
        if (line.beginsWith(simpleLine))
            text.append(simple ? "\n#define SIMPLE_SHADER 1\n" : "\n#define SIMPLE_SHADER 0\n");
        else if (line.beginsWith(variantLine))
            text.append(variantLine).append(" 1\n");
        else
            text.append(line).append('\n');
    }
    return text;
}

bool BuildShaderVariants(File source, InfoPipe* log)
{
    try
    {
        source.expandEnvironmentalVars();
    }
    catch (Exception const&)
    {
    }
    bool result = true;
    for (ShaderVariant const& variant : Variants)
    {
        if (log && log->cancelRequested())
        {
            Log(log, String("Cancel Requested"), 150);
            return false;
        }
        // The build stands left of && so that it runs even when an earlier variant has failed.
        result = BuildShaderVariant(source, variant.output_name, variant.define_name, variant.simple, log) && result;
    }
    return result;
}

bool BuildShaderVariant(File source, String const& output_name, String const& define_name, bool simple, InfoPipe* log)
{
    try
    {
        source.expandEnvironmentalVars();
    }
    catch (Exception const&)
    {
    }
    if (source.getPath().isEmpty() || source.isDirectory() || !source.exists())
    {
        Log(log, String("Shader source does not exist: ").append(source.getPath()), 150);
        return false;
    }
    String const compiler = FindShaderCompiler();
    if (compiler.isEmpty())
    {
        Log(log, String("Shader compiler glslangValidator not found (VULKAN_DIR or PATH)"), 150);
        return false;
    }
    String text;
    try
    {
        text = PreprocessShader(source, define_name, simple);
    }
    catch (Exception const&)
    {
        Log(log, String("Unable to read shader source: ").append(source.getPath()), 150);
        return false;
    }

    String const copy = WriteHiddenCopy(source, output_name, text);
    if (copy.isEmpty())
    {
        Log(log, String("Unable to write the shader copy beside: ").append(source.getPath()), 150);
        return false;
    }
    String const folder = MakePrivateFolder();
    if (folder.isEmpty())
    {
        RemoveQuietly(copy);
        Log(log, String("Unable to make a folder for the shader compiler"), 150);
        return false;
    }

    File target(source.getParentDirectory().getPath());
    target.appendPath(output_name).appendPath(".spv");
    bool built = false;
    try
    {
        LocalApplicationLauncher launcher(compiler);
        // Without -o the compiler names its output after the stage alone and puts it in the
        // working folder, so variants sharing a folder could overwrite each other.
        launcher.argumentList = {String("-V"), copy};
        launcher.workingFolder = folder;
        launcher.log = log;
        launcher.execute();
        String const extension = source.getPath(File::EXTENSION);
        // The extension carries its dot: ".frag" loses it through substr(1) and yields "frag.spv".
        File output(String(folder).append(extension.isEmpty() ? String() : extension.substr(1)).append(".spv"));
        // Success is judged by the output file, not by the result of execute. A cancel that
        // arrives during compilation drops the output, leaving an earlier target in place.
        if (output.exists() && !(log && log->cancelRequested()))
            built = output.moveTo(target, true);
    }
    catch (Exception const&)
    {
        built = false;
    }
    // Placed after the try so that a thrown launch or move also reaches the cleanup.
    RemoveQuietly(copy);
    RemoveQuietly(folder);
    if (!built)
        Log(log, String("Shader variant was not built: ").append(target.getPath()), 150);
    return built;
}
} // namespace KALTO
