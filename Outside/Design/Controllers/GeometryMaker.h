#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Settings/BasicResourceListener.h"
#include "Base/Settings/KeyControllerBase.h"
#include "Base/Settings/Resource.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Input/MouseControllerBase.h"
#include "Outside/Design/Snaps/SnapController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace KALTO
{
class CommandLockObject;
class ResourceListener;

/// Builds new models from the snapped clicks of a view, by its create mode: each click places a point
/// (the create mode's step), a move previews the shape with the pointer as its next point. The model under
/// construction is made, still empty, when a tool is chosen and when a shape of it is done; it is filed among
/// the created models with its first shape, and a tool put away drops it while it is empty.
///
/// Shapes of a fixed number of points (triangle 3; circle, oval, square, rectangle and sphere 2; arc,
/// cylinder, cone and box 3) are made when their last point is placed, and the tool stays open for the
/// next; point, lines, polyline, spline and polygon go on until finish (lines makes a segment of its own from
/// each point to the next). The step modes (specModes()) say
/// what the point of each step means (missing entries count as 1, an edge point): a first step of mode 0 is
/// a centre, any other a corner; a later step of mode 3 turns the shape's sides (circle, oval, square,
/// rectangle and the solids) toward its point and is no vertex itself (elsewhere it counts as 1); mode 4
/// takes only the height of its point, straight above or below the point before; mode 5 puts its point on
/// the level of the first. Degenerate shapes (zero radius, equal corners) are not made: the point that
/// closed them is dropped and the tool stays open. New models go under the active project, on the active
/// layer. Return finishes, Escape cancels and ends the tool. In touch mode a finger places its point where it lifts
/// (the drag before shows the shape through it). The maker holds the command lock while a shape is open; finish makes
/// every shape since the last finish one undoable command; cancel deletes the model under construction and keeps the
/// shapes made before it.
///
/// Thread safety: the state is guarded by the controller's lock and the steps by the action lock; the
/// callbacks run after both are released and may run on any thread (the mouse thread, or that of the caller),
/// so a callback may wait for another thread that uses the maker.
class GeometryMaker : public SnapController, public MouseControllerBase, public KeyControllerBase
{
  public:
    enum GeometryCreateMode : std::uint8_t
    {
        NO_TOOL = 0,
        POINT = 1,
        LINES = 2,
        POLYLINE = 3,
        SPLINE = 4,
        TRIANGLE = 5,
        CIRCLE = 6,
        ARC = 7,
        OVAL = 8,
        SQUARE = 9,
        RECTANGLE = 10,
        POLYGON = 11,
        SPHERE = 12,
        CYLINDER = 13,
        CONE = 14,
        BOX = 15
    };
    enum GeometrySpecMode : std::uint8_t
    {
        CENTER_POINT = 0,
        EDGE_POINT = 1,
        BOUNDS_CORNER = 2,
        ORIENTATION = 3,
        POINT_ON_NORMAL = 4,
        POINT_ON_PLANE = 5
    };
    /// Samples of one span of a spline, and segments of a full circle.
    static constexpr std::uint32_t SplineSamples = 16;
    static constexpr std::uint32_t CircleSegments = 64;

    explicit GeometryMaker(DesignObjectLookup* lookup);
    ~GeometryMaker() override;

    // --- Mode ---------------------------------------------------------------------------------------------
    /// Listen here; the next point placed with another tool first finishes the shapes of the one before.
    Resource<GeometryCreateMode> create_mode{NO_TOOL};
    [[nodiscard]] GeometryCreateMode mode() const;
    void setMode(GeometryCreateMode mode);
    [[nodiscard]] Buffer<GeometrySpecMode> specModes() const;
    void setSpecMode(Buffer<GeometrySpecMode> const& modes);
    void setIsTouch(bool touch);
    [[nodiscard]] bool isTouch() const;

    // --- Models -------------------------------------------------------------------------------------------
    /// The unset id while nothing is built.
    [[nodiscard]] UUID modelUnderConstruction() const;
    [[nodiscard]] Buffer<UUID> createdModels() const;
    /// Deletes every created model the scene still holds (each once) as one undoable delete, and forgets them.
    void deleteAllCreatedModels();
    [[nodiscard]] bool hasCommandLock() const;

    // --- Steps --------------------------------------------------------------------------------------------
    virtual void finish();
    virtual void cancel();
    virtual void setUpdateCallback(std::function<void()> callback);
    /// Called with false when finish or cancel ends the drawing. The maker asks for no properties while a
    /// shape is drawn, so that no window opens over the views between its clicks.
    virtual void setPropertiesCallback(std::function<void(bool)> callback);

    // --- Input --------------------------------------------------------------------------------------------
    [[nodiscard]] bool isActive() const override;
    void processMouseEvent(MouseEvent const& event, DesignObjectLookup* lookup, Camera* camera) override;
    bool processKeyEvent(KeyEvent const& event, DesignObjectLookup* lookup, Camera* camera) override;
    void clearPoints() override;

    /// The world vertices and the segment or triangle indices of a tool's shape through the points (the
    /// last one may be the pointer); false when the points make no shape of it (too few, degenerate).
    /// Triangles for the polygon only when filled.
    [[nodiscard]] static bool BuildShape(GeometryCreateMode mode, Buffer<GeometrySpecMode> const& specs,
                                         Buffer<Vector<3, double>> const& points, bool filled,
                                         Buffer<Vector<3, double>>& vertices, Buffer<std::uint32_t>& indices,
                                         bool& triangles);
    /// How many points make a shape of the tool; 0 for tools that go on until finish.
    [[nodiscard]] static std::uint32_t PointsPerShape(GeometryCreateMode mode);
    /// The same with the clicks of orientation steps counted, which place no vertex.
    [[nodiscard]] static std::uint32_t PointsPerShape(GeometryCreateMode mode, Buffer<GeometrySpecMode> const& specs);

  protected:
    void onPointPlaced(SnapPoint const& point) override;

  private:
    /// Writes the shape of the points (and the pointer, when given) into the model under construction,
    /// making it when needed and filing it as created; false when they make no shape.
    bool writeShape(Buffer<Vector<3, double>> const& points, bool filled);
    /// While a tool is on, the model of its next shape is there before the shape's first point: the views'
    /// panels that follow the model under construction open when the tool does, not between its clicks.
    void openBlankShape();
    /// Drops the model under construction when nothing has been drawn in it yet.
    void dropBlankShape();
    void tellProperties(bool show);
    /// Files the model under construction as made and starts the next shape.
    void closeShape();
    /// Drops the open shape: its model goes.
    void dropShape();
    /// One undoable command for the shapes made since the last one.
    void commitShapes();
    void takeCommandLock();
    void releaseCommandLock();
    void tellUpdate();
    Buffer<Vector<3, double>> placedLocations() const;

    Buffer<GeometrySpecMode> m_specs;
    bool m_touch = false;
    /// Where the finger of a touch drag is; placed when it lifts.
    SnapPoint m_touch_point;
    UUID m_model;
    Buffer<UUID> m_session;
    Buffer<UUID> m_created;
    std::unique_ptr<CommandLockObject> m_command_lock;
    std::function<void()> m_update;
    std::function<void(bool)> m_properties;
    /// Orders the steps that change the scene; taken before the lookup's lock, never under it.
    mutable std::recursive_mutex m_action;
    /// The tool the open shape is drawn with.
    GeometryCreateMode m_shape_mode = NO_TOOL;
    /// Opens the next shape's model when a tool is chosen, however the mode is set; drops it when none is.
    BasicResourceListener m_mode_listener;
};
} // namespace KALTO
