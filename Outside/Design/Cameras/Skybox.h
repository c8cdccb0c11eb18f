#pragma once
#include "Outside/Design/Objects/Model.h"

namespace KALTO
{
/// The backdrop of a camera: a child model of the camera that the application
/// owns. setupSkybox() gives the model the skybox type and keeps it out of
/// trees, exports and the modification walk.
class Skybox : public Model
{
  public:
    explicit Skybox(Model const& model);

    /// "skybox".
    [[nodiscard]] static String TypeName();
    void setupSkybox() const;
};
} // namespace KALTO
