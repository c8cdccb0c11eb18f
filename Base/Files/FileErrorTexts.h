#pragma once
#include <cstdint>

namespace KALTO
{
class File;
class String;
class TranslatedString;

/// A translatable text whose id is Translator::DefaultLabel of the id text.
TranslatedString FileText(char const* id, char const* english);
/// A translatable text whose id is made from the English text itself.
TranslatedString FileText(char const* english);
/// A text from outside (a path, a system message) that is never translated.
TranslatedString Untranslated(String const& text);

/// The text of a copy-engine result code; codes without a row give the unknown-error text with
/// the code as an unsigned decimal number.
TranslatedString CopyErrorText(std::uint32_t code);

/// For a failed open: 0 does nothing; any other error number throws FileException of kind 0
/// with the number's text.
void ThrowOnErrorNumber(File const& file, int error);

/// For a failed move or removal: 0 does nothing; ENOENT throws kind 3; every other error number
/// throws kind 0 with its text.
void ThrowOnErrorCode(File const& file, int error);
} // namespace KALTO
