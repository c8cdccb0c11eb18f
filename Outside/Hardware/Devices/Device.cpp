#include "Outside/Hardware/Devices/Device.h"

#include "Base/Logging/InfoPipe.h"
#include "Base/Text/TranslatedString.h"

namespace KALTO
{
namespace
{
/// A device is always a design model: an empty handle gets a new one, so its id and properties answer.
Model DeviceModelOf(Model const& model)
{
    return model.isValid() ? model : Model::Create("device");
}
} // namespace

Device::Device(Model const& model, InfoPipe* log, QObject* parent)
    : QObject(parent), Model(DeviceModelOf(model)), m_log(log)
{
}

Device::~Device() = default;

void Device::showWarning(TranslatedString const& warning) const
{
    if (m_log != nullptr)
        m_log->addMessage(warning, 50);
}
} // namespace KALTO
