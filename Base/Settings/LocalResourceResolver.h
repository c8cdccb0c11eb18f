#pragma once
#include "Base/Settings/ResourceResolver.h"

namespace KALTO
{
class File;

/// Resolves resource names to the files shipped with the program: "Translations/..." first in the writable
/// translations folder, then everything in the constant resources folder. Names that are absolute or climb
/// out with ".." are refused; nothing is downloaded. Resources ship unpacked, so the unzip flag needs no
/// extraction.
class LocalResourceResolver : public ResourceResolver
{
  public:
    bool resolve(String const& name, Callback const& callback, bool unzip) override;

    /// The local file of a name; an empty File when the name is refused or no such file exists.
    static File LocalFile(String const& name);
    /// Registers the one resolver of this kind, once.
    static void Register();
};
} // namespace KALTO
