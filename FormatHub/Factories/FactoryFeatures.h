#pragma once
#include "FormatHub/Options/AsciiOptions.h"

namespace KALTO
{
/// Which options a request offers: the option dialog shows a control for every flag that is set. A
/// default-made record shows only the units group and the advanced page. A plain value.
struct FactoryFeatures : public AsciiOptions
{
    /// One flag per compression mode (0 to 14); the "Compression" row lists those set.
    bool compression_modes[15] = {};
    bool point_size = false;
    bool filter_points = false;
    bool filter_lines = false;
    bool filter_meshes = false;
    bool orientation = false;
    bool winding = false;
    bool normals = false;
    bool owner_password = false;
    bool default_color = false;
    bool line_thickness = false;
    bool user_password = false;
    bool uv_mapping = false;
    bool hierarchy = false;
    bool wireframe = false;
    bool units = true;
    bool advanced = true;
};
} // namespace KALTO
