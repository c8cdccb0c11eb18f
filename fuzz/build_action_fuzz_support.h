#pragma once
// What the build tools' fuzz targets share.
#include "Base/Errors/Exception.h"
#include "Base/Files/Scanner.h"
#include "Base/Settings/JSONNode.h"
#include "Outside/Design/Objects/Model.h"

namespace KALTO::Fuzzing
{
/// Sets every member of a JSON object as a metadata entry of the model; unreadable JSON changes nothing.
inline void ApplyMetadata(Model const& model, String const& json)
{
    try
    {
        Scanner scanner(json, '|');
        JSONNode const meta(scanner);
        for (auto const member : meta)
            model.setMetaData(member.first, *member.second);
    }
    catch (Exception const&)
    {
        // Unreadable JSON leaves the metadata as it is.
    }
}
} // namespace KALTO::Fuzzing
