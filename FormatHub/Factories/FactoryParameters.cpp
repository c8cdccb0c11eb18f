/*
 * Builds, copies and queries the record that travels with one read or write request. Copies take
 * over the data and the pipes but no open guards, so a copy can end before the work does without
 * closing the original's progress.
 */
#include "FormatHub/Factories/FactoryParameters.h"

#include "Outside/Design/Objects/Model.h"

namespace KALTO
{
FactoryParameters::FactoryParameters(File const& file, FileFormat const& format, String const& name)
    : FactoryParameters(FileRequest{file, format}, name)
{
}

FactoryParameters::FactoryParameters(FileRequest const& request, String const& name)
{
    entries[name] = request;
}

// Each field has to be named here and in the assignment; one left out would start with its default
// value in the copy.
FactoryParameters::FactoryParameters(FactoryParameters const& other)
    : entries(other.entries), options(other.options), warnings(other.warnings), ids(other.ids), root_ids(other.root_ids),
      lookup(other.lookup),
      progress(other.progress.pipe()), cancel(other.cancel.pipe())
{
}

FactoryParameters& FactoryParameters::operator=(FactoryParameters const& other)
{
    // Assigning a record to itself must not reach the setPipe calls, which would end guards it
    // still holds open.
    if (this == &other)
        return *this;
    entries = other.entries;
    options = other.options;
    warnings = other.warnings;
    ids = other.ids;
    root_ids = other.root_ids;
    lookup = other.lookup;
    // Sharing the other's guard ids would end one guard twice, the first time while the work goes on.
    progress.setPipe(other.progress.pipe());
    cancel.setPipe(other.cancel.pipe());
    return *this;
}

FactoryParameters::~FactoryParameters() = default;

File const& FactoryParameters::file(String const& name) const
{
    return entries.at(name).file;
}

FileFormat& FactoryParameters::format(String const& name)
{
    return entries.at(name).format;
}

FileFormat const& FactoryParameters::format(String const& name) const
{
    return entries.at(name).format;
}

bool FactoryParameters::shouldWriteModel(Model const& model) const
{
    if (ids.isEmpty())
        return false;
    // Climbs from the model to its topmost ancestor, so listing the id of a group covers
    // everything beneath it. The loop ends at the first invalid parent.
    for (Model current = model; current.isValid(); current = current.getParent())
        if (ids.contains(current.uuid()))
            return true;
    return false;
}

void FactoryParameters::addWarning(FileFactoryWarning const& warning)
{
    if (progress.isValid())
    {
        progress.addMessage(warning.title, 50);
        progress.addMessage(warning.message, 50);
    }
    // Kept even without a progress pipe, so the caller can still list it after the run.
    warnings.add(warning);
}

void FactoryParameters::setInfoPipe(InfoPipe* pipe)
{
    progress.setPipe(pipe);
    cancel.setPipe(pipe);
}
} // namespace KALTO
