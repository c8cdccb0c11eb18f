// Reads the input as the stored form of a protected setting, then as a clear text to protect: an unreadable
// form is written back unchanged, a readable one reads back equal (a readable empty payload is the empty
// text, stored as empty), and every protected text reads back.
// The key is a fixed one in this process's own configuration folder, so seeds can carry readable forms.
#include "Base/Platform/SecretKey.h"
#include "Base/Settings/ProtectedOption.h"
#include "Base/Text/Translator.h"
#include "ScratchFolder.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace KALTO;

namespace
{
void UseFixedKey()
{
    static bool const done = []
    {
        std::string const config = Fuzzing::ScratchFolder::Path() + "config/";
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        mkdir(config.c_str(), 0700);
        mkdir((config + "KALTO").c_str(), 0700);
        unsigned char key[Platform::SecretKey::Length];
        for (std::size_t index = 0; index < sizeof key; ++index)
            key[index] = static_cast<unsigned char>(index * 7 + 1);
        int const fd = open((config + "KALTO/secret.key").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || write(fd, key, sizeof key) != static_cast<ssize_t>(sizeof key))
            std::abort();
        close(fd);
        return true;
    }();
    (void)done;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    UseFixedKey();
    ApplicationOptions container;
    ProtectedOption option(TranslatedString("fuzz", "Fuzz"), TranslatedString("secret", "Secret"), String(), container);
    String const stored(reinterpret_cast<char const*>(data), static_cast<unsigned int>(size));
    option.setFromStoredForm(stored);
    String const value = option.value.get();
    String const written = option.storedForm();
    String clear;
    bool const readable = ProtectedOption::Unprotect(stored, clear);
    if (value.isEmpty() && !readable)
    {
        // Unreadable (or empty, or clear text that is empty): kept as it was.
        if (ProtectedOption::IsProtectedForm(stored) && written != stored)
            std::abort();
    }
    else if (value.isEmpty())
    {
        // A readable form of the empty text: the empty text is stored as empty.
        if (!clear.isEmpty() || !written.isEmpty())
            std::abort();
    }
    else
    {
        String back;
        if (!ProtectedOption::Unprotect(written, back) || back != value)
            std::abort();
    }

    String again;
    String const protected_form = ProtectedOption::Protect(stored);
    if (!stored.isEmpty() && (!ProtectedOption::Unprotect(protected_form, again) || again != stored))
        std::abort();
    return 0;
}
