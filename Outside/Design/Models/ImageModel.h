#pragma once
#include "Outside/Design/Objects/Model.h"

namespace KALTO
{
class File;

/// A handle of an image model: a model of type "image_model" showing an image of the image store, with the
/// file the image came from.
class ImageModel : public Model
{
  public:
    ImageModel() noexcept = default;
    /// Turns a valid model into an image model (type "image_model") when it is not one already.
    ImageModel(Model const& model);

    [[nodiscard]] static String TypeName() { return "image_model"; }
    /// The image store's name of the image; empty when none.
    [[nodiscard]] String getImage() const;
    void setImage(String const& name) const;
    /// The image's file (property 21).
    [[nodiscard]] File getFile() const;
    void setFile(File const& file) const;

    /// The cell of the image name (outside the numbered range).
    static constexpr unsigned image_cell = 270;
};
KALTO_RELOCATABLE(ImageModel);
} // namespace KALTO
