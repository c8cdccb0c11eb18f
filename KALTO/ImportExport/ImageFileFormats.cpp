/*
 * Flattens the image store's formats into a list with one entry per extension, skipping formats
 * that cannot be read.
 */
#include "KALTO/ImportExport/ImageFileFormats.h"

#include "Base/Text/UUID.h"
#include "Outside/Design/Images/ImageFactory.h"
#include "Outside/Design/Images/ImageFormat.h"

namespace KALTO
{
Buffer<FileFormat> ReadableImageFileFormats()
{
    Buffer<FileFormat> formats;
    for (ImageFormat const& image : ImageFactory::imageFormats())
    {
        if (!image.read)
            continue;
        for (String const& extension : image.extensions)
        {
            // The id is made from name and extension together, so two extensions of one image
            // format pass different texts.
            FileFormat format(UUID::CreateUUID((image.name + extension).c_str()));
            format.name = TranslatedString(image.name);
            format.extension = extension;
            format.read_supported = true;
            formats.add(format);
        }
    }
    return formats;
}
} // namespace KALTO
