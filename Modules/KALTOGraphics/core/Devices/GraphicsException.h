#pragma once
#include "Base/Errors/Exception.h"

#include <cstdint>

namespace KALTO
{
/// What kind of graphics failure an exception reports.
enum class GraphicsExceptionType : std::uint8_t
{
    General = 0,
    /// The device was lost: the window rebuilds itself, so updater and renderers swallow it.
    DeviceLost = 1,
};

/// A failure of the graphics layer or of a renderer behind it. The category is the source text (what part
/// failed); a stack is recorded. Setting the message appends the detected graphics devices and the advice
/// to update the drivers.
class GraphicsException : public Exception
{
  public:
    /// Title "General Graphics Error", source "Graphics Error", type General.
    explicit GraphicsException(TranslatedString const& message);
    /// Title "Graphics Error" and the given source text, type General.
    GraphicsException(TranslatedString const& message, TranslatedString const& source);
    // A text given where a translated text stands is most likely an untranslated message by mistake.
    template <class T> GraphicsException(TranslatedString const&, T const*) = delete;

    [[nodiscard]] GraphicsExceptionType type() const noexcept { return m_type; }
    void setType(GraphicsExceptionType type) noexcept { m_type = type; }

    /// The message, followed by the note on drivers and one line per detected graphics device.
    void setMessage(TranslatedString const& message) override;

  protected:
    struct NoTrace
    {
    };
    /// The given title and source, no stack.
    GraphicsException(NoTrace, TranslatedString const& title, TranslatedString const& message,
                      TranslatedString const& source);

  private:
    GraphicsExceptionType m_type = GraphicsExceptionType::General;
};

/// The device was lost; always of type DeviceLost.
class DeviceLostException : public GraphicsException
{
  public:
    /// Title "Graphics Error", source "Graphics Device Lost Error".
    explicit DeviceLostException(TranslatedString const& message);
    /// As the two-text GraphicsException.
    DeviceLostException(TranslatedString const& message, TranslatedString const& source);
    template <class T> DeviceLostException(TranslatedString const&, T const*) = delete;
};
} // namespace KALTO
