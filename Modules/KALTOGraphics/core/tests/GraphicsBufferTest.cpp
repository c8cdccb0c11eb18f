#include "Modules/KALTOGraphics/core/tests/GraphicsFakes.h"

#include <gtest/gtest.h>
