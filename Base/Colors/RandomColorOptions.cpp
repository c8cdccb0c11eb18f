/*
 * Gives default options a seed from a newly created UUID.
 */
#include "Base/Colors/RandomColorOptions.h"

#include "Base/Text/UUID.h"

namespace KALTO
{
RandomColorOptions::RandomColorOptions() : seed(UUID::CreateUUID().hash()) {}
} // namespace KALTO
