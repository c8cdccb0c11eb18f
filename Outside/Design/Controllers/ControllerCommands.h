#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Math/Vector.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Commands/DesignCommand.h"

namespace KALTO
{
class DesignObjectLookup;

/// The undo step of models an interactive tool made: the models are in the scene when it first runs, so
/// that run changes nothing; undo erases them (with their subtrees) and redo brings them back.
class MadeModelsCommand : public DesignCommand
{
  public:
    MadeModelsCommand(Buffer<UUID> const& models, TranslatedString const& name);

    void execute(DesignObjectLookup* lookup) override;
    [[nodiscard]] TranslatedString name() const override { return m_name; }

    /// Runs a command for the models on the lookup (nothing for none) and answers its id (unset for none).
    static UUID Record(DesignObjectLookup* lookup, Buffer<UUID> const& models, TranslatedString const& name);

  private:
    TranslatedString m_name;
};

/// Moves one vertex of a model's geometry by an offset in world terms; undo moves it back. The target is
/// the model; a vertex the geometry no longer has is left alone.
class MovedVertexCommand : public DesignCommand
{
  public:
    MovedVertexCommand(UUID const& model, std::uint32_t vertex, Vector<3, double> const& offset);

    void execute(DesignObjectLookup* lookup) override;
    [[nodiscard]] TranslatedString name() const override { return TranslatedString("Vertex Offset"); }

  private:
    std::uint32_t m_vertex;
    Vector<3, double> m_offset;
};

/// Sets the line width (Geometry::setThickness) of one geometry; undo puts back the width and thickness
/// mode it had. A geometry without thickness mode gets polyline thickness. Commands of one drag share a time
/// stamp and undo as one step.
class LineWidthCommand : public DesignCommand
{
  public:
    LineWidthCommand(UUID const& geometry, double width);

    void execute(DesignObjectLookup* lookup) override;
    [[nodiscard]] TranslatedString name() const override { return TranslatedString("Line Width"); }

  private:
    double m_width;
    bool m_kept = false;
    double m_old_width = 0.0;
    std::uint32_t m_old_mode = 0;
};
} // namespace KALTO
