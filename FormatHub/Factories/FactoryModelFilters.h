#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Text/String.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Survey/Deployment.h"
#include "Outside/Design/Survey/StationModel.h"
#include "Outside/Design/Types/GeometryType.h"

namespace KALTO
{
class DesignObjectLookup;

/// The choices exporters make from a list of object ids: the models of some types, the deployments or
/// their stations, or the models that carry geometry of some types. Ids that name no valid object are
/// skipped; export-ignored models never take part. Each filter reads under the lookup's read lock.
class FactoryModelFilters
{
  public:
    FactoryModelFilters() = delete;

    /// Each model, or with types, the model itself when of a type, else its descendants of that type (once
    /// per type).
    [[nodiscard]] static ModelBuffer FilterTypeModels(Buffer<UUID> ids, DesignObjectLookup const* lookup,
                                                      Buffer<String> const& types);
    /// Deployments with records (and planned ones only when asked); sorted by display path when asked.
    [[nodiscard]] static Buffer<Deployment> FilterDeploymentModels(Buffer<UUID> ids, DesignObjectLookup const* lookup,
                                                                   bool sort, bool include_planned);
    /// The valid stations of those deployments, each once.
    [[nodiscard]] static Buffer<StationModel>
    FilterStationDeploymentModels(Buffer<UUID> ids, DesignObjectLookup const* lookup, bool sort, bool include_planned);
    /// The highest models whose whole exportable content carries geometry of the type(s).
    [[nodiscard]] static ModelBuffer FilterGeometryModels(Buffer<UUID> ids, DesignObjectLookup const* lookup,
                                                          GeometryType type);
    [[nodiscard]] static ModelBuffer FilterGeometryModels(Buffer<UUID> ids, DesignObjectLookup const* lookup,
                                                          Buffer<GeometryType> const& types);
};
} // namespace KALTO
