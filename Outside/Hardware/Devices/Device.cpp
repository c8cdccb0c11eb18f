#include "Outside/Hardware/Devices/Device.h"

#include "Base/Logging/InfoPipe.h"
#include "Base/Text/TranslatedString.h"

namespace KALTO
{
Device::Device(Model const& model, InfoPipe* log, QObject* parent) : QObject(parent), Model(model), m_log(log) {}

Device::~Device() = default;

void Device::showWarning(TranslatedString const& warning) const
{
    if (m_log != nullptr)
        m_log->addMessage(warning, 50);
}
} // namespace KALTO
