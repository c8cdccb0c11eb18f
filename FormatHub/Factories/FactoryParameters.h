#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Logging/LogPtr.h"
#include "Base/Text/String.h"
#include "Base/Text/UUID.h"
#include "FormatHub/Factories/FileFactoryWarning.h"
#include "FormatHub/Formats/FileRequest.h"
#include "FormatHub/Options/FactoryOptions.h"

namespace KALTO
{
class DesignObjectLookup;
class Model;

/// One read or write of a format factory: the named file requests ("default" is the main file), the
/// options, the warnings collected, the objects to write (or read), the registry they live in, and the
/// progress and cancel sinks.
///
/// Invariants: the sinks never share a guard with another record. A copy, or an assignment, refers to the
/// same pipes without a guard; the destructor ends only guards this record opened itself.
class FactoryParameters
{
  public:
    FactoryParameters(File const& file, FileFormat const& format, String const& name);
    FactoryParameters(FileRequest const& request, String const& name);
    FactoryParameters(FactoryParameters const& other);
    FactoryParameters& operator=(FactoryParameters const& other);
    ~FactoryParameters();

    /// The file or format of the named entry; std::out_of_range ("Couldn't find key.") for an absent name.
    [[nodiscard]] File const& file(String const& name) const;
    [[nodiscard]] FileFormat& format(String const& name);
    [[nodiscard]] FileFormat const& format(String const& name) const;

    /// The model or one of its ancestors is among `ids`; false when `ids` is empty.
    [[nodiscard]] bool shouldWriteModel(Model const& model) const;
    /// Sends the title and the message to the progress pipe as warnings (level 50), then keeps the warning.
    void addWarning(FileFactoryWarning const& warning);
    /// Ends both guards and points both sinks at the pipe, without a guard.
    void setInfoPipe(InfoPipe* pipe);

    Dictionary<String, FileRequest> entries;
    FactoryOptions options;
    Buffer<FileFactoryWarning> warnings;
    Buffer<UUID> ids;
    /// The top-level objects of the scene the ids belong to (the lookup's roots, or a camera's).
    Buffer<UUID> root_ids;
    DesignObjectLookup* lookup = nullptr;
    ProgressInfo progress;
    CancelInfo cancel;
};
} // namespace KALTO
