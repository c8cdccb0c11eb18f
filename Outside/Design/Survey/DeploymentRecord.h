#pragma once
#include "Base/Math/Vector.h"
#include "Base/Time/Time.h"
#include "Outside/Design/Survey/DeploymentQualityFactor.h"

#include <limits>

namespace KALTO
{
/// The state of a deployment at the end of one segment, in the deployment's own frame: the length along
/// the deployment, the segment's own length, the position, the unit direction of the segment, the time of
/// the reading (invalid when none) and its grade.
struct DeploymentRecord
{
    double length = std::numeric_limits<double>::quiet_NaN();
    double segment_length = std::numeric_limits<double>::quiet_NaN();
    Vector<3, double> position{0.0, 0.0, 0.0};
    Vector<3, double> direction{0.0, 0.0, 0.0};
    Time time;
    DeploymentQualityFactor quality = DeploymentQualityFactor::UNGRADED;

    bool operator==(DeploymentRecord const&) const = default;
};
} // namespace KALTO
