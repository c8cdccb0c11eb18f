/*
 * Carries pictures between files and image objects: a file becomes a scene with one image object,
 * and the picture of an image object goes back out to a file. imageModelValid guards the export
 * side, so the format list, the id filter and the write agree on saving a single image object.
 * Reading checks the pixel size before and after decoding and takes the write lock of the lookup
 * once the object is complete. Format lists are built anew on request and matched by id, so an id
 * has to follow from the name of the picture format.
 */
#include "FormatHub/Survey/ImageModelFactory.h"

#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Text/Translator.h"
#include "Outside/Design/Images/ImageFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Models/ImageModel.h"
#include "Outside/Design/Objects/Scene.h"

namespace KALTO
{
namespace
{
// A null lookup, an id without a valid model and a model of another type all count as no image.
bool imageModelValid(DesignObjectLookup const* lookup, UUID const& id)
{
    if (lookup == nullptr)
        return false;
    Model const model = lookup->model(id, false);
    return model.isValid() && model.isOfType(ImageModel::TypeName());
}

// A side of exactly MaxPngSide still passes. A width of NoSize means the size is not known and
// counts as not too large, so the caller has to ask again once the picture is decoded.
bool TooLargeToStore(Vector<2, std::uint32_t> const& size)
{
    return size[0] != ImageFactory::NoSize &&
           (size[0] > ImageFactory::MaxPngSide || size[1] > ImageFactory::MaxPngSide);
}

/// A project keeps its pictures as PNG: one that PNG cannot hold would make the project unsaveable.
[[noreturn]] void ThrowTooLargeToStore(File const& file, Vector<2, std::uint32_t> const& size)
{
    TranslatedString message(String("image_too_large_to_store"),
                             String("The picture [file] is [width] × [height] pixels; a project keeps pictures of at "
                                    "most [limit] pixels on each side."));
    // The bracketed marks must match those in the message text, or the numbers are not filled in.
    message.replace("[file]", file.getPath(File::NAME | File::EXTENSION));
    message.replace("[width]", String(static_cast<unsigned long long>(size[0])));
    message.replace("[height]", String(static_cast<unsigned long long>(size[1])));
    message.replace("[limit]", String(static_cast<unsigned long long>(ImageFactory::MaxPngSide)));
    throw Exception(TranslatedString(Translator::DefaultLabel("Picture Too Large"), "Picture Too Large"), message);
}
} // namespace

ImageModelFactory::ImageModelFactory() : FormatHub("Image Model Factory") {}

Buffer<FileFormat> ImageModelFactory::ImageFormats()
{
    Buffer<FileFormat> formats;
    for (ImageFormat const& image : ImageFactory::imageFormats())
    {
        // canWrite compares ids from separately built lists, so the id is made from the name; a
        // changed prefix would change the id of every picture format.
        FileFormat format(UUID::CreateUUID((String("Image ") + image.name).c_str()));
        format.name = TranslatedString(image.name);
        format.extension = image.extensions.isEmpty() ? String() : image.extensions[0];
        format.icon = "image";
        format.read_supported = image.read;
        format.write_supported = image.write;
        formats.add(format);
    }
    return formats;
}

void ImageModelFactory::getSupportedFormats(Buffer<FileFormat>& formats, DesignObjectLookup* lookup,
                                            Buffer<UUID> const& ids)
{
    // With no id or several, the list is left as it came, in line with writeFile, which takes
    // exactly one.
    if (ids.size() == 1 && imageModelValid(lookup, ids[0]))
        formats.addAll(ImageFormats());
}

void ImageModelFactory::getSupportedFormats(Buffer<FileFormat>& formats, bool)
{
    // The direction is not looked at here, as the entries carry their own read and write flags.
    formats.addAll(ImageFormats());
}

Buffer<UUID> ImageModelFactory::filterModelsToExport(Buffer<UUID> ids, DesignObjectLookup const* lookup,
                                                     FileFormat const&) const
{
    Buffer<UUID> result;
    // Stops at the first image object, because writeFile refuses more than one id.
    for (UUID const& id : ids)
        if (imageModelValid(lookup, id))
        {
            result.add(id);
            break;
        }
    return result;
}

bool ImageModelFactory::canRead(FactoryParameters const& parameters)
{
    return ImageFactory::canRead(parameters.file("default"));
}

bool ImageModelFactory::canWrite(FactoryParameters const& parameters)
{
    UUID const& id = parameters.format("default").id;
    for (FileFormat const& format : ImageFormats())
        if (format.id == id)
            return true;
    return false;
}

FactoryFeatures ImageModelFactory::factoryFeatures(FactoryParameters const&, bool) const
{
    return FactoryFeatures();
}

bool ImageModelFactory::readFile(FactoryParameters& params)
{
    File const& file = params.file("default");
    // Refused before anything is read into the store or added to the project.
    if (Vector<2, std::uint32_t> const size = ImageFactory::getFileSize(file); TooLargeToStore(size))
        ThrowTooLargeToStore(file, size);
    Scene scene(TranslatedString(file.getPath(File::NAME)), nullptr);
    ImageModel image(scene);
    image.setImageFile(file);
    // A header that told no size: the decoded picture is checked.
    if (Vector<2, std::uint32_t> const size = ImageFactory::DefaultFactory().getSize(image.getImage());
        TooLargeToStore(size))
        ThrowTooLargeToStore(file, size);
    // Both size checks lie before this point, and the lookup learns of the image last, so a
    // refused picture leaves the project as it was.
    image.createGeometry();
    if (params.lookup)
    {
        // The guard holds the lock until the end of the block, which covers the whole of addModel.
        auto guard = params.lookup->writeLock();
        params.lookup->addModel(image);
    }
    params.ids.add(image.uuid());
    params.options.geo_reference_behavior = GeoReferenceProperties(4);
    return true;
}

bool ImageModelFactory::writeFile(FactoryParameters& params)
{
    // The count is tested first, so ids[0] is not touched when the buffer is empty.
    if (params.ids.size() != 1 || !imageModelValid(params.lookup, params.ids[0]))
        return false;
    ImageModel const image(params.lookup->model(params.ids[0], false));
    ImageFactory::DefaultFactory().writeToFile(image.getImage(), params.file("default"));
    return true;
}
} // namespace KALTO
