#pragma once
#include "Outside/Design/Objects/Model.h"

namespace KALTO
{
class File;

/// A handle of a file model: a model of type "file_model" standing for a file the project refers to, which
/// the program opens with the system's default program.
class FileResourceModel : public Model
{
  public:
    FileResourceModel() noexcept = default;
    /// Turns a valid model into a file model (type "file_model") when it is not one already.
    FileResourceModel(Model const& model);

    [[nodiscard]] static String TypeName() { return "file_model"; }
    /// The file (property 21).
    [[nodiscard]] File getFile() const;
    void setFile(File const& file) const;
};
KALTO_RELOCATABLE(FileResourceModel);
} // namespace KALTO
