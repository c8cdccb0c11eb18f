/*
 * Builds the exceptions of the graphics layer, each with a title, a message and a category that
 * names the failing part. The constructors pass title and message to the base class and then set
 * the category, and the device-lost variants also set their type. A message set later is wrapped
 * in a note that lists the detected video cards.
 */
#include "Modules/KALTOGraphics/core/Devices/GraphicsException.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Application/SystemInformation.h"
#include "Base/Text/Translator.h"

namespace KALTO
{
namespace
{
// The label is derived from the English text itself, so changing the wording here may also change
// the key its translation is found under.
TranslatedString GraphicsText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}
} // namespace

GraphicsException::GraphicsException(TranslatedString const& message)
    : Exception(GraphicsText("General Graphics Error"), message, true)
{
    m_category = GraphicsText("Graphics Error");
}

GraphicsException::GraphicsException(TranslatedString const& message, TranslatedString const& source)
    : Exception(GraphicsText("Graphics Error"), message, true)
{
    m_category = source;
}

GraphicsException::GraphicsException(NoTrace, TranslatedString const& title, TranslatedString const& message,
                                     TranslatedString const& source)
    : Exception(title, message, false)
{
    m_category = source;
}

// A message given to a constructor does not pass through this override, so the driver note appears
// only after an explicit call. Passing in text that already has the note adds it a second time.
void GraphicsException::setMessage(TranslatedString const& message)
{
    String devices = GraphicsText("Graphics Devices").translation();
    devices.append(':');
    for (VideoCardInformation const& card : ApplicationResource::GetVideoCardInfo())
    {
        devices.append("\n\t");
        devices.append(card.video_processor);
    }
    TranslatedString text(
        "graphics_exception_message",
        "[message]\n\nNote, this program requires up-to-date Graphics-compatible drivers to render 3D.\nWhile it may "
        "not be the cause of this issue, please ensure your detected graphics device(s) are compatible and that your "
        "graphics drivers are up-to-date.\n[devices]");
    // The message goes in last, so a literal "[devices]" inside it is left alone.
    text.replace("[devices]", devices);
    text.replace("[message]", message);
    Exception::setMessage(text);
}

DeviceLostException::DeviceLostException(TranslatedString const& message)
    : GraphicsException(NoTrace{}, GraphicsText("Graphics Error"), message, GraphicsText("Graphics Device Lost Error"))
{
    // The base constructor leaves the type at General, so it has to be set here.
    setType(GraphicsExceptionType::DeviceLost);
}

DeviceLostException::DeviceLostException(TranslatedString const& message, TranslatedString const& source)
    : GraphicsException(message, source)
{
    setType(GraphicsExceptionType::DeviceLost);
}
} // namespace KALTO
