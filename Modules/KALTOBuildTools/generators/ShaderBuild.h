#pragma once
#include "Base/Files/File.h"
#include "Base/Text/String.h"

namespace KALTO
{
class InfoPipe;

/// One SPIR-V variant of a GLSL source as the renderer loads it: the output name (+ ".spv"), the define
/// switched on and the value of "SIMPLE_SHADER".
struct ShaderVariant
{
    char const* output_name;
    char const* define_name;
    bool simple;
};

/// The six variants in build order: "points_s", "points", "linework", "solid", "solid_grid",
/// "solid_texture".
[[nodiscard]] ShaderVariant const* ShaderVariants();
inline constexpr unsigned int ShaderVariantCount = 6;

/// The four sources built when the "shader" parameter is empty.
[[nodiscard]] Buffer<String> DefaultShaderSources();

/// The shader compiler: "$(VULKAN_DIR)/Bin/glslangValidator.exe", else "$(VULKAN_DIR)/bin/glslangValidator",
/// else "glslangValidator" on PATH; empty when none exists.
[[nodiscard]] String FindShaderCompiler();

/// The source text with the variant's switches set: a line beginning with "#define SIMPLE_SHADER" becomes
/// an empty line and the define with the simple value, a line beginning with "#define " + define_name
/// becomes that define with the value 1, every other line is kept.
[[nodiscard]] String PreprocessShader(File const& source, String const& define_name, bool simple);

/// Builds the six variants of the source, one after the other, into "<folder>/<output name>.spv". A
/// variant that fails does not stop the others. False exactly when a level-150 message was logged.
bool BuildShaderVariants(File source, InfoPipe* log);

/// Builds one variant: the preprocessed copy is written beside the source under a fresh hidden name (so
/// relative includes still resolve and no real file is touched), compiled in a private folder, and the
/// compiler's "<stage>.spv" moved to "<folder>/<output name>.spv" (an existing one is replaced whole).
/// The copy and the private folder are removed on every path. A missing source, no compiler or no
/// output logs a level-150 message naming the file or variant and answers false; nothing is thrown.
bool BuildShaderVariant(File source, String const& output_name, String const& define_name, bool simple, InfoPipe* log);
} // namespace KALTO
