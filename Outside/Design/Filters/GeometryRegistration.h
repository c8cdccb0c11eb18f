#pragma once
#include "Base/Containers/DynamicPointer.h"
#include "Base/Math/Matrix.h"
#include "Base/Settings/GenericOptionGroup.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"

#include <memory>
#include <vector>

namespace KALTO
{
class DesignCommand;
class Model;

/// What a registration engine offers: its id, its name and its settings.
struct RegistrationDescription
{
    String id;
    TranslatedString name;
    GenericOptionGroup parameters;
};

/// A way of fitting models onto a reference. None is built in; a module adds its own.
class RegistrationEngine
{
  public:
    virtual ~RegistrationEngine();
    [[nodiscard]] virtual RegistrationDescription description() const = 0;
    /// The correction that moves the target onto the reference (an empty model: the engine's own choice),
    /// applied in world space before the target's transform.
    [[nodiscard]] virtual Matrix<double, 4, 4> registerModel(Model const& target, Model const& reference,
                                                             RegistrationDescription const& settings) = 0;
};

/// The process-wide registry of registration engines, in the order added.
class GeometryRegistration
{
  public:
    /// An engine of an id already held replaces it.
    static void AddEngine(std::shared_ptr<RegistrationEngine> engine);
    static void RemoveEngine(String const& id);
    [[nodiscard]] static std::vector<std::shared_ptr<RegistrationEngine>> AvailableRegistrationEngines();
    [[nodiscard]] static std::vector<RegistrationDescription> GetAvailableDescriptions();
    /// An undoable command that runs the described engine on each target model against the reference
    /// (the unset id: none) and moves the target by the correction. Throws "Registration Error" when run
    /// while no engine of that id is registered, changing nothing.
    [[nodiscard]] static DynamicPointer<DesignCommand> RegistrationCommand(UUID const& reference,
                                                                           RegistrationDescription const& description);
};
} // namespace KALTO
