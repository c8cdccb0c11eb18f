#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Text/UUID.h"

#include <cstdint>

namespace KALTO
{
/// What is picked of one object: the object and the indices of its picked elements. Default-constructed
/// it is empty (no object, nothing picked).
struct DesignSelection
{
    UUID object;
    Buffer<std::uint32_t> elements;

    [[nodiscard]] bool isEmpty() const noexcept { return object == UUID() && elements.isEmpty(); }
};
} // namespace KALTO
