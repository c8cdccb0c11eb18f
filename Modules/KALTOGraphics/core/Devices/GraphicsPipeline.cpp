/*
 * Gives the pipeline interface its out-of-line virtual destructor.
 */
#include "Modules/KALTOGraphics/core/Devices/GraphicsPipeline.h"

namespace KALTO
{
GraphicsPipeline::~GraphicsPipeline() = default;
} // namespace KALTO
