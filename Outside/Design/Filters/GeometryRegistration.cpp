/*
 * Holds a process-wide list of registration engines and makes the undoable command that runs one
 * of them on its target models. The command looks its engine up by id on its first run, works out
 * a new transform for each valid target and stores it beside the old one; undo and redo then just
 * switch between the two. Lookups work on a copy of the list, so an engine fits models while the
 * lookup's write lock is held but the registry's mutex is not.
 */
#include "Outside/Design/Filters/GeometryRegistration.h"

#include "Base/Errors/Exception.h"
#include "Base/Text/Translator.h"
#include "Outside/Design/Commands/DesignCommand.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Model.h"

#include <mutex>
#include <utility>

namespace KALTO
{
namespace
{
struct EngineRegistry
{
    std::mutex mutex;
    std::vector<std::shared_ptr<RegistrationEngine>> engines;
};

EngineRegistry& RegistrationEngines()
{
    // Built on the first call, which the language makes thread-safe, so engines can be added even
    // while other static objects are being set up.
    static EngineRegistry registry;
    return registry;
}

std::shared_ptr<RegistrationEngine> FindRegistrationEngine(String const& id)
{
    // The loop runs over a copy of the list. The returned pointer shares ownership, so the engine
    // stays alive if another thread removes it in the meantime.
    for (std::shared_ptr<RegistrationEngine> const& engine : GeometryRegistration::AvailableRegistrationEngines())
        if (engine->description().id == id)
            return engine;
    return {};
}

/// Moves its targets by an engine's corrections; undo puts their transforms back.
class RegistrationRunCommand : public DesignCommand
{
  public:
    RegistrationRunCommand(UUID const& reference, RegistrationDescription description)
        : m_reference(reference), m_description(std::move(description))
    {
    }

    void execute(DesignObjectLookup* lookup) override
    {
        WLock const guard = lookup->writeLock();
        // The engine runs once per command. Redo reuses the stored transforms and so gives the
        // same result even if the engine has since been replaced or removed.
        if (!m_ran)
        {
            std::shared_ptr<RegistrationEngine> const engine = FindRegistrationEngine(m_description.id);
            if (!engine)
            {
                char const* text = "No registration engine of that kind is available";
                throw Exception(TranslatedString(Translator::DefaultLabel("Registration Error"), "Registration Error"),
                                TranslatedString(Translator::DefaultLabel(text), text), false);
            }
            Model const reference = m_reference == UUID() ? Model() : lookup->model(m_reference);
            // Every correction is worked out before any target moves, so a failing engine changes nothing.
            std::vector<Moved> moves;
            for (UUID const& id : target_ids)
            {
                Model const target = lookup->model(id);
                if (!target.isValid())
                    continue;
                Matrix<double, 4, 4> const before = target.getTransform();
                // The correction is the left factor: a target at T with correction C is stored
                // with before = T and after = C * T.
                moves.push_back(
                    Moved{target, before, engine->registerModel(target, reference, m_description) * before});
            }
            m_moves = std::move(moves);
            // Set after every engine call has returned, so an exception leaves the command as not
            // yet run and the next execute starts afresh.
            m_ran = true;
        }
        if (is_undo)
        {
            for (auto moved = m_moves.rbegin(); moved != m_moves.rend(); ++moved)
                moved->target.setTransform(moved->before);
        }
        else
        {
            for (Moved const& moved : m_moves)
                moved.target.setTransform(moved.after);
        }
    }

    [[nodiscard]] TranslatedString name() const override { return TranslatedString("Register"); }

  private:
    struct Moved
    {
        Model target;
        Matrix<double, 4, 4> before;
        Matrix<double, 4, 4> after;
    };

    UUID m_reference;
    RegistrationDescription m_description;
    std::vector<Moved> m_moves;
    bool m_ran = false;
};
} // namespace

RegistrationEngine::~RegistrationEngine() = default;

void GeometryRegistration::AddEngine(std::shared_ptr<RegistrationEngine> engine)
{
    if (!engine)
        return;
    String const id = engine->description().id;
    EngineRegistry& registry = RegistrationEngines();
    // The description() of the held engines is called under this non-recursive mutex, so an engine
    // must not call the registry from there.
    std::lock_guard lock(registry.mutex);
    for (std::shared_ptr<RegistrationEngine>& held : registry.engines)
        if (held->description().id == id)
        {
            // The new engine takes over the old one's slot, which keeps the order of the list.
            held = std::move(engine);
            return;
        }
    registry.engines.push_back(std::move(engine));
}

void GeometryRegistration::RemoveEngine(String const& id)
{
    EngineRegistry& registry = RegistrationEngines();
    std::lock_guard lock(registry.mutex);
    std::erase_if(registry.engines,
                  [&](std::shared_ptr<RegistrationEngine> const& engine) { return engine->description().id == id; });
}

std::vector<std::shared_ptr<RegistrationEngine>> GeometryRegistration::AvailableRegistrationEngines()
{
    EngineRegistry& registry = RegistrationEngines();
    std::lock_guard lock(registry.mutex);
    return registry.engines;
}

std::vector<RegistrationDescription> GeometryRegistration::GetAvailableDescriptions()
{
    std::vector<RegistrationDescription> descriptions;
    for (std::shared_ptr<RegistrationEngine> const& engine : AvailableRegistrationEngines())
        descriptions.push_back(engine->description());
    return descriptions;
}

DynamicPointer<DesignCommand> GeometryRegistration::RegistrationCommand(UUID const& reference,
                                                                        RegistrationDescription const& description)
{
    return DynamicPointer<DesignCommand>(new RegistrationRunCommand(reference, description));
}
} // namespace KALTO
