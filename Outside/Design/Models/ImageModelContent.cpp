// The picture and the textured rectangle of an image model.
#include "Base/Files/File.h"
#include "Base/Text/StringStream.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Images/ImageFactory.h"
#include "Outside/Design/Models/ImageModel.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"

namespace KALTO
{
// The order matters: adding the file can throw, so it comes before the name and the file are
// written to the model, and a failure leaves both as they were.
void ImageModel::setImageFile(File const& file) const
{
    if (!isValid())
        return;
    String name = getImage();
    // A name that exists is kept, so a material that already refers to the image by name needs no
    // change.
    if (name.isEmpty())
    {
        String id;
        StringStream<UUID>::toString(uuid(), id);
        name = "image_" + id;
    }
    ImageFactory::DefaultFactory().addImageFile(name, file, true);
    setImage(name);
    setFile(file);
    updateModifiedTime(Time::SystemTime());
}

bool ImageModel::createGeometry() const
{
    if (!isValid())
        return false;
    String const name = getImage();
    Vector<2, std::uint32_t> const size = ImageFactory::DefaultFactory().getSize(name);
    // A width of 0xFFFFFFFF stands for an image the store doesn't have. These tests come before
    // the old geometry is deleted, and the height test also guards the division below.
    if (name.isEmpty() || size[0] == 0xFFFFFFFFu || size[0] == 0 || size[1] == 0)
        return false;
    for (Geometry const& old : getGeometryDescendents(true, 0))
        old.deleteGeometry();
    // An image of 1600 x 900 gives a width of about 1.78, so x runs from -0.89 to 0.89 while y
    // runs from -0.5 to 0.5.
    double const width = static_cast<double>(size[0]) / static_cast<double>(size[1]);
    Geometry const geometry = createChildGeometry();
    geometry.setGeometryType(GeometryType::TRIANGLES);
    geometry.setVertexSize(4);
    TableColumn& positions =
        geometry.createVertexProperty(VertexProperty::POSITION, TypeInfo{24, 8, 3, true, false, true});
    TableColumn& normals = geometry.createVertexProperty(VertexProperty::NORMAL, TypeInfo{24, 8, 3, true, false, true});
    TableColumn& texture =
        geometry.createVertexProperty(VertexProperty::TEXTURE, TypeInfo{16, 8, 2, true, false, true});
    // Image rows run top down, so the top edge takes texture row 0. The rectangle is centred on the model's
    // origin, so a placed picture stands with its middle where it was placed and turns about its middle.
    double const x = 0.5 * width;
    // Counter-clockwise from the lower left, seen from +z. The texture table below uses the same
    // order, so the two must be changed together.
    double const corners[4][2] = {{-x, -0.5}, {x, -0.5}, {x, 0.5}, {-x, 0.5}};
    double const uv[4][2] = {{0.0, 1.0}, {1.0, 1.0}, {1.0, 0.0}, {0.0, 0.0}};
    // The rows written below start at this offset, while the triangle indices count from 0 within
    // the geometry.
    std::uint32_t const first = geometry.vertexOffset();
    for (std::uint32_t row = first; row < first + 4; ++row)
    {
        std::uint32_t const v = row - first;
        positions.set(row, 0u, corners[v][0]);
        positions.set(row, 1u, corners[v][1]);
        positions.set(row, 2u, 0.0);
        normals.set(row, 0u, 0.0);
        normals.set(row, 1u, 0.0);
        normals.set(row, 2u, 1.0);
        texture.set(row, 0u, uv[v][0]);
        texture.set(row, 1u, uv[v][1]);
    }
    Buffer<std::uint32_t> indices;
    // The two triangles share the diagonal from the lower left to the upper right corner.
    for (std::uint32_t const i : {0u, 1u, 2u, 0u, 2u, 3u})
        indices.add(i);
    geometry.setIndices(indices);
    Material const material = createChildMaterial(PrimitiveProperty::SOLID, true);
    setMaterial(PrimitiveProperty::SOLID, material);
    setMaterialMode(PrimitiveProperty::SOLID, MaterialMode::CUSTOM);
    material.setUVMode(UVType::DIFFUSE, Material::UVMode::IMAGE);
    material.setUVImage(UVType::DIFFUSE, name);
    invalidateBounds();
    updateModifiedTime(Time::SystemTime());
    return true;
}
} // namespace KALTO
