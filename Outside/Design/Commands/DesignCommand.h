#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"
#include "Base/Time/Time.h"

namespace KALTO
{
class DesignObjectLookup;

/// One change of a lookup that can be undone: posted to the lookup's command manager, run on its update
/// thread (or at once with runCommand), kept in the history and run again with the undo flag set to undo it.
///
/// The fields are set by whoever builds and posts the command: the time stamp (commands of one user action
/// share it and undo as one step), the target ids, and the two flags. The manager alone writes is_undo,
/// right before it calls execute, and may give a posted command the id of an older one it merged into.
///
/// A command runs on one thread at a time; execute takes the lookup's locks it needs itself.
class DesignCommand
{
  public:
    DesignCommand();
    DesignCommand(DesignCommand const&) = default;
    DesignCommand& operator=(DesignCommand const&) = default;

    // --- Operations ----------------------------------------------------------------------------------
    virtual ~DesignCommand();
    /// Runs the command forward, or backward when is_undo is set.
    virtual void execute(DesignObjectLookup* lookup) = 0;
    /// Both are groupable and carry the same valid, non-zero time stamp: they undo as one step.
    [[nodiscard]] virtual bool canGroupWith(DesignCommand const& other) const;
    /// Whether the newer command other can be merged into this one; false here.
    [[nodiscard]] virtual bool canCombineWith(DesignCommand const& other) const;
    /// Takes what other would do into this command; nothing here.
    virtual void combineWith(DesignCommand const& other);
    /// Runs on a thread of its own; the queue waits for it. False here.
    [[nodiscard]] virtual bool isAsyncExecution() const;
    [[nodiscard]] virtual TranslatedString name() const = 0;
    [[nodiscard]] virtual String icon() const;

    // --- Fields --------------------------------------------------------------------------------------
    /// The time of the user action; invalid until a caller sets it.
    Time time_stamp;
    /// The objects the command works on (or, for a command that makes objects, made).
    Buffer<UUID> target_ids;
    /// Random at construction.
    UUID id;
    /// Clear: run forward; set: undo.
    bool is_undo = false;
    /// May share an undo step with commands of the same time stamp.
    bool groupable = true;
    /// May take over a later command's change (see canCombineWith).
    bool combinable = true;
    /// Kept in the history for Undo. A change that is no edit of the user's (the state a view keeps in a model,
    /// such as whether a tree row is expanded) runs without entering it and leaves the redo steps as they are.
    bool undoable = true;
};
} // namespace KALTO
