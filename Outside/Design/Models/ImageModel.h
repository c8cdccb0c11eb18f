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

    // --- Content (Models/ImageModelContent.cpp) -------------------------------------------------------
    /// Takes the file's picture into the image store under the model's image name (one made from the
    /// model's id when it has none) and keeps the file. A file that cannot be read or decoded throws (the
    /// store's exception) and changes nothing.
    void setImageFile(File const& file) const;
    /// Replaces the model's geometry by a rectangle of the image's aspect (height 1, width = width / height,
    /// lower left corner at the origin, facing +z) textured with the image through a material of the model's
    /// own. Without the image in the store nothing is made (false).
    bool createGeometry() const;
};
KALTO_RELOCATABLE(ImageModel);
} // namespace KALTO
