// Decodes the input as Base64 text (with and without line-feed removal) and encodes it as bytes:
// decoding stays inside the text, invalid text throws Exception, and every encoding decodes back.
#include "Base/Errors/Exception.h"
#include "Base/Text/Base64Encoder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace KALTO;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    String const text(reinterpret_cast<char const*>(data), static_cast<unsigned int>(size));
    for (bool removeLineFeeds : {false, true})
    {
        try
        {
            Buffer<unsigned char> const bytes = Base64Encoder::DecodeFromBase64(text, removeLineFeeds);
            if (bytes.size() > size)
                std::abort();
            String const again = Base64Encoder::EncodeToBase64(bytes.data(), bytes.size());
            Buffer<unsigned char> const back = Base64Encoder::DecodeFromBase64(again, false);
            if (!(back == bytes))
                std::abort();
        }
        catch (Exception const&)
        {
        }
    }
    String const encoded = Base64Encoder::EncodeToBase64(data, static_cast<unsigned int>(size));
    if (encoded.size() != (size + 2) / 3 * 4)
        std::abort();
    Buffer<unsigned char> const decoded = Base64Encoder::DecodeFromBase64(encoded, true);
    if (decoded.size() != size || (size && std::memcmp(decoded.data(), data, size) != 0))
        std::abort();
    return 0;
}
