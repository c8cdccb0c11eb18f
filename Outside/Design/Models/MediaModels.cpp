// The thin views of models that stand for images and files.
#include "Base/Files/File.h"
#include "Outside/Design/Models/FileResourceModel.h"
#include "Outside/Design/Models/ImageModel.h"

namespace KALTO
{
ImageModel::ImageModel(Model const& model) : Model(model)
{
    // Wrapping a valid model of another type retypes it, so merely constructing this view can
    // write to the model.
    if (isValid() && !isOfType(TypeName()))
        setType(TypeName());
}

String ImageModel::getImage() const
{
    String name;
    getProperty(image_cell, name);
    return name;
}

void ImageModel::setImage(String const& name) const
{
    setProperty(image_cell, name);
}

File ImageModel::getFile() const
{
    File file;
    getProperty(DesignObjectBase::file_cell, file);
    return file;
}

void ImageModel::setFile(File const& file) const
{
    // FileResourceModel reads this same file_cell, so both views of one model share a single file,
    // though constructing the other view changes the type.
    setProperty(DesignObjectBase::file_cell, file);
}

FileResourceModel::FileResourceModel(Model const& model) : Model(model)
{
    // Testing the type first spares a model that already matches a needless write.
    if (isValid() && !isOfType(TypeName()))
        setType(TypeName());
}

File FileResourceModel::getFile() const
{
    File file;
    getProperty(DesignObjectBase::file_cell, file);
    return file;
}

void FileResourceModel::setFile(File const& file) const
{
    setProperty(DesignObjectBase::file_cell, file);
}
} // namespace KALTO
