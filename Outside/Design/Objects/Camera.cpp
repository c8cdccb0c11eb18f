/*
 * Holds a view as look-at point, heading, elevation, roll and distance, derives the eye position
 * from them, and moves the view through queued animations. A typical setter changes the shared
 * State under its mutex, writes it to the record with Keep(), and calls listeners through tell()
 * once the lock is released. Zoom, projection and focus have a queue each, worked off front first
 * when refreshMovement() is called with the current time. getLookatTransform() turns the state
 * into one view and projection matrix. Angles count 65536 to the turn, and NaN commonly marks a
 * value as unset.
 */
#include "Outside/Design/Objects/Camera.h"

#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Options/ViewportOptions.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <mutex>
#include <vector>

namespace KALTO
{
namespace
{
// One full turn in the angle unit used throughout. A quarter turn is 16384, so one degree is about
// 182 units.
constexpr double turn = 65536.0;
constexpr double quarter = 16384.0;
constexpr double pi = 3.14159265358979323846;
double const nan = std::numeric_limits<double>::quiet_NaN();

/// One member of the camera's shared state, read or written under its lock.
template <class State, class T> T LockedRead(State& state, T State::*member)
{
    std::lock_guard lock(state.mutex);
    return state.*member;
}

// Neither writes the record nor tells listeners. A field that is kept in the record or has an
// observable needs a setter that does those steps itself.
template <class State, class T, class V> void LockedWrite(State& state, T State::*member, V const& value)
{
    std::lock_guard lock(state.mutex);
    state.*member = value;
}

double Radians(double units) noexcept
{
    return units * (2.0 * pi / turn);
}

double Units(double radians) noexcept
{
    return radians * (turn / (2.0 * pi));
}

/// Into [0, 65536); NaN stays NaN.
double WrapHeading(double heading) noexcept
{
    // fmod keeps the sign of its first argument, so -16384 stays negative here and becomes 49152
    // only by the turn added below.
    double wrapped = std::fmod(heading, turn);
    if (wrapped < 0)
        wrapped += turn;
    return wrapped;
}

/// The shortest signed turn from a to b, in [-32768, 32768).
double HeadingDelta(double a, double b) noexcept
{
    // From 60000 to 1000 the plain difference is -59000; adding a turn gives 6536, the short way
    // forward across heading 0.
    double delta = std::fmod(b - a, turn);
    if (delta >= turn / 2)
        delta -= turn;
    else if (delta < -turn / 2)
        delta += turn;
    return delta;
}

// The unit vector of a viewing direction: heading 0 looks along +y and grows towards +x, and
// elevation lifts towards +z. Heading 16384 at elevation 0 gives (1, 0, 0). aim() does the
// reverse, so its atan2 arguments must match this convention.
Vector<3, double> Direction(double heading, double elevation) noexcept
{
    double const h = Radians(heading);
    double const e = Radians(elevation);
    return Vector<3, double>(std::sin(h) * std::cos(e), std::cos(h) * std::cos(e), std::sin(e));
}

/// Overflowed values read as NaN, so that no query hands out an infinity.
double NoInfinity(double value) noexcept
{
    return std::isinf(value) ? nan : value;
}

bool Finite(Vector<3, double> const& v) noexcept
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// Red sits in the lowest byte and alpha in the highest: r 1, g 2, b 3, a 4 gives 0x04030201.
// UnpackColor() has to use the same order, because the packed number is what the record stores.
std::uint32_t PackColor(RGBColor const& c) noexcept
{
    return std::uint32_t(c.r) | (std::uint32_t(c.g) << 8) | (std::uint32_t(c.b) << 16) | (std::uint32_t(c.a) << 24);
}

RGBColor UnpackColor(std::uint32_t bytes) noexcept
{
    RGBColor c;
    c.r = std::uint8_t(bytes);
    c.g = std::uint8_t(bytes >> 8);
    c.b = std::uint8_t(bytes >> 16);
    c.a = std::uint8_t(bytes >> 24);
    return c;
}

RGBColor UnsetColor() noexcept
{
    // Unpacks to r 255, g 255, b 254 and a 0, the background a new State starts with.
    return UnpackColor(0x00FEFFFFu);
}

/// How far a running span has come at the time: 0 before its start, 1 at and after its end.
double Progress(Time const& start, TimeSpan const& span, Time const& now) noexcept
{
    // A span without length or a motion without a valid start counts as finished, so it cannot
    // block the front of its queue.
    if (!span.isValid() || span.duration <= 0 || !start.isValid())
        return 1.0;
    if (now.time() <= start.time())
        return 0.0;
    // The test above has shown that now lies after the start, so the difference is positive. Start
    // 100, duration 50 and now 120 give 0.4.
    double const passed = double(now.time() - start.time());
    return passed >= double(span.duration) ? 1.0 : passed / double(span.duration);
}

bool Immediate(TimeSpan const& span) noexcept
{
    return !span.isValid() || span.duration <= 0;
}

double Lerp(double a, double b, double t) noexcept
{
    // At the end b itself is returned, because a + (b - a) can be off by rounding. A finished
    // motion therefore lands exactly on its target.
    return t >= 1.0 ? b : a + (b - a) * t;
}

/// The world box of the models' global bounds; the NaN box when none has geometry.
Bounds<3, double> FocusBounds(Buffer<UUID> const& ids, DesignObjectLookup* lookup, bool only_visible)
{
    Bounds<3, double> total;
    if (!lookup)
        return total;
    // Ids that find no model, and models without valid bounds, are skipped, so one missing object
    // does not spoil the box of the others.
    for (UUID const& id : ids)
    {
        Model const model = lookup->modelOrLayer(id);
        if (!model.isValid())
            continue;
        Bounds<3, double> const b = only_visible ? model.globalSelectionBounds() : model.globalBounds();
        if (!b.isValid())
            continue;
        if (!total.isValid())
        {
            total = b;
            continue;
        }
        for (unsigned c = 0; c < 3; ++c)
        {
            // The boxes are joined axis by axis. fmin and fmax prefer a number to NaN, so an unset
            // side takes the other box's value.
            total.minimum()[c] = std::fmin(total.minimum()[c], b.minimum()[c]);
            total.maximum()[c] = std::fmax(total.maximum()[c], b.maximum()[c]);
        }
    }
    return total;
}
} // namespace

// --- State ----------------------------------------------------------------------------------------------

struct Camera::State
{
    // A queued change of zoom. The start time and the from value stay unset until the motion gets
    // its turn, so that it continues from whatever the motion before it left behind.
    struct ZoomMotion
    {
        TimeSpan span;
        Time start;
        double from = nan;
        double to = 1.0;
    };
    // Works like ZoomMotion but moves orthographic_factor towards 0 or 1; the orthographic flag
    // itself changes only when the motion ends.
    struct OrthographicMotion
    {
        TimeSpan span;
        Time start;
        double from = nan;
        bool to = false;
    };
    // A queued movement of the whole view. startFocus() fills the from and to values and sets
    // resolved when the motion reaches the front, so a waiting one does not start from an outdated
    // view.
    struct FocusMotion
    {
        AutoZoomFocus focus;
        Time start;
        bool resolved = false;
        Vector<3, double> lookat_from, lookat_to, orientation_from, orientation_to;
        double distance_from = nan, distance_to = nan, height_from = nan, height_to = nan;
        // Set when the focus asked for a direction that SnapOrientation() knows; advanceFocus()
        // then records the snap on arrival.
        bool turns = false;
        // The objects' bounds, found outside the state's lock (the lookup's lock comes first).
        Bounds<3, double> bounds;
        bool bounds_known = false;
        // Finds the motion again after refreshMovement() has let go of the lock, when a pointer or
        // index into the queue could be stale.
        std::uint64_t serial = 0;
        // Set for a movement to given view values instead of a focus.
        bool preset = false;
        CameraAnimation animation;
    };
    /// Which observables a change touched, told after the lock is released.
    struct Changes
    {
        bool position = false, orientation = false, zoom = false, orthographic = false, request = false;
    };

    // Guards the plain fields below. It is not recursive, so a method holding it must not call
    // another public method that takes it. The animating flag is atomic and can be read without
    // it.
    mutable std::mutex mutex;
    // These fields are the view itself; the position observable is derived from them. By default
    // the camera looks down at 45 degrees from sqrt(200) away, which puts the eye at (0, -10, 10).
    Vector<3, double> lookat{0.0, 0.0, 0.0};
    double heading = 0.0;
    double elevation = -quarter / 2;
    double roll = 0.0;
    double distance = std::sqrt(200.0);
    double orthographic_height = 10.0;
    Vector<2, std::uint32_t> window_size{0u, 0u};
    double reference_size = 1.0;
    // The share of the orthographic projection: 0 is pure perspective, 1 pure orthographic, and
    // values between occur while the camera switches.
    double orthographic_factor = 0.0;
    bool show_grid = true;
    // NaN lets getGridSpacing() choose a spacing from the visible height.
    double locked_grid_spacing = nan;
    RGBColor background = UnsetColor();
    bool user_camera = true;
    std::uint8_t input_mode = 0;
    Bounds<1, double> near_bounds;
    Bounds<1, double> far_bounds;
    Vector<3, double> light_position = Vector<3, double>::Filled(nan);
    RGBColor light_color;
    bool capture_requested = false;
    bool material_override = false;
    // Unless this is positive and finite, pixelThickness() uses the viewport option instead.
    double pixel_thickness = nan;
    File file;
    DynamicPointer<Dictionary<UUID, bool>> draw_filter;

    Resource<Vector<3, double>> position;
    Resource<Vector<3, double>> orientation;
    Resource<double> zoom{1.0};
    Resource<bool> orthographic{false};
    Resource<bool> orthographic_request{false};
    Resource<SelectionInfo> selection;
    /// Horizontal (NaN: follows the window's aspect) and vertical, in 65536ths of a turn.
    Resource<Vector<2, double>> field_of_view{Vector<2, double>(nan, FieldOfView())};
    /// NaN while the projection follows the orthographic factor.
    Resource<double> orthographic_weight{nan};
    Resource<bool> shown_in_window{false};
    // The collective observable: tell() refreshes it after any change it reports, and
    // notifyChanged() refreshes it for settings without an observable of their own.
    ResourceBase changed;

    double verticalFieldOfView() const
    {
        // Half a turn or more has no usable tangent of the half angle, and zero or NaN gives no
        // view at all, so such values fall back to FieldOfView().
        double const v = field_of_view.value[1];
        return v > 0 && v < 32768.0 ? v : FieldOfView();
    }

    std::deque<ZoomMotion> zooms;
    std::deque<OrthographicMotion> orthographics;
    std::deque<FocusMotion> focuses;
    // True while at least one of the three queues holds a motion. updateAnimating() keeps it in
    // step.
    std::atomic<bool> animating{false};
    // A flag shared with the outside. This code raises it while a motion runs and never lowers it,
    // so resetting it is left to whoever else holds it.
    std::shared_ptr<std::atomic<bool>> motion;

    std::uint64_t focus_serial = 0;

    // The last snap direction reached, with its orientation and tolerance. Turning away does not
    // clear it; currentSnapLocation() compares it with the present view on each call.
    SnapLocation snap = SnapLocation::NO_DIRECTION;
    Vector<3, double> snap_orientation;
    double snap_tolerance = 0.0;

    // Derives the position and orientation observables from the defaults, so they agree with the
    // view before anything has been set.
    State() { publish(); }

    /// Looks from the position at the look-at point (the heading stays when looking straight up or down);
    /// false, nothing changed, when they are not a finite distance apart.
    bool aim(Vector<3, double> const& from, Vector<3, double> const& to)
    {
        Vector<3, double> const v = to - from;
        double const flat = std::hypot(v[0], v[1]);
        double const length = v.length();
        // A NaN or infinite coordinate in either point makes the length non-finite, so this one
        // test covers all six numbers, before any field is changed.
        if (!std::isfinite(length))
            return false;
        lookat = to;
        distance = length;
        // When both points coincide there is no direction to take: the angles stay and only the
        // distance becomes 0.
        if (length > 0)
        {
            elevation = Units(std::atan2(v[2], flat));
            // Close to vertical the horizontal part is rounding noise, and a heading taken from it
            // would jump about. The limit scales with the length: at length 1000 the horizontal
            // part must exceed 1e-9.
            if (flat > length * 1e-12)
                heading = WrapHeading(Units(std::atan2(v[0], v[1])));
        }
        return true;
    }

    /// Brings the position and orientation observables in line with the view; notes what changed.
    void publish(Changes* changes = nullptr)
    {
        // The eye lies the distance behind the look-at point, against the viewing direction.
        Vector<3, double> pos = lookat - Direction(heading, elevation) * distance;
        for (unsigned i = 0; i < 3; ++i)
            pos[i] = NoInfinity(pos[i]);
        Vector<3, double> const ori(heading, elevation, roll);
        if (changes)
        {
            // The flags are or-ed in, so several publish() calls under one lock, as when a
            // finished motion hands over to the next, add up to one notification.
            changes->position |= !(position.value == pos);
            changes->orientation |= !(orientation.value == ori);
        }
        // Only the values are stored here because the lock is held; the listeners are called later
        // by tell().
        position.value = pos;
        orientation.value = ori;
    }

    void setZoom(double value, Changes& changes)
    {
        // Setting the same zoom again notes no change. The value itself is not checked, so readers
        // such as visibleHeight() test for a positive, finite zoom before dividing by it.
        if (!(zoom.value == value))
            changes.zoom = true;
        zoom.value = value;
    }

    void setOrthographic(bool value, Changes& changes)
    {
        if (orthographic.value != value)
            changes.orthographic = true;
        orthographic.value = value;
    }

    // Has to be called under the lock after a queue has been filled or emptied. refreshMovement()
    // returns at once while animating is false, so a missed call would leave a new motion standing
    // still.
    void updateAnimating()
    {
        bool const running = !zooms.empty() || !orthographics.empty() || !focuses.empty();
        animating.store(running, std::memory_order_release);
        if (running && motion)
            motion->store(true, std::memory_order_release);
    }

    /// The visible height at the look-at point in world units; NaN when not finite.
    double visibleHeight() const
    {
        double const z = zoom.value;
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // zooms.
        if (!(z > 0) || !std::isfinite(z))
            return nan;
        // In perspective this is twice the distance times the tangent of half the vertical angle,
        // divided by the zoom: distance 10, 90 degrees and zoom 2 give 2 * 10 * 1 / 2 = 10.
        double height;
        if (orthographic.value)
            height = orthographic_height / z;
        else
            height = 2.0 * distance * std::tan(Radians(verticalFieldOfView()) / 2) / z;
        return std::isfinite(height) && height >= 0 ? height : nan;
    }

    double aspect() const
    {
        // A window without a size yet is taken as square, which avoids a division by zero.
        if (window_size[0] == 0 || window_size[1] == 0)
            return 1.0;
        return double(window_size[0]) / double(window_size[1]);
    }

    /// Right, up and forward axes of the view, rolled.
    void axes(Vector<3, double>& right, Vector<3, double>& up, Vector<3, double>& forward) const
    {
        forward = Direction(heading, elevation);
        double const h = Radians(heading);
        // Right comes from the heading alone, so it stays defined when looking straight up or
        // down. Heading 0 and elevation 0 give right +x, forward +y and up +z.
        Vector<3, double> const flat_right(std::cos(h), -std::sin(h), 0.0);
        Vector<3, double> const flat_up = flat_right.cross(forward);
        double const r = Radians(roll);
        // A positive roll turns right towards up. Both stay perpendicular to forward because they
        // only turn within their own plane.
        right = flat_right * std::cos(r) + flat_up * std::sin(r);
        up = flat_up * std::cos(r) - flat_right * std::sin(r);
    }

    /// The targets of a movement to given values: each unset one keeps the current value.
    void startPreset(FocusMotion& motion, Time const& now)
    {
        CameraAnimation const& to = motion.animation;
        motion.resolved = true;
        // A start time given in the span wins. Otherwise the motion begins when it is first
        // advanced, not when it was queued.
        motion.start = motion.focus.time.start.isValid() ? motion.focus.time.start : now;
        motion.lookat_from = lookat;
        motion.orientation_from = Vector<3, double>(heading, elevation, roll);
        motion.distance_from = distance;
        motion.height_from = orthographic_height;
        motion.orientation_to = motion.orientation_from;
        // Starting from the current orientation, each finite component replaces one value. Only
        // the elevation is clamped, to between straight down and straight up.
        for (unsigned i = 0; i < 3; ++i)
            if (std::isfinite(to.orientation[i]))
                motion.orientation_to[i] =
                    i == 1 ? std::clamp(to.orientation[i], -quarter, quarter) : to.orientation[i];
        motion.distance_to = std::isfinite(to.distance) && to.distance >= 0 ? to.distance : distance;
        motion.height_to = std::isfinite(to.orthographic_height) ? to.orthographic_height : orthographic_height;
        motion.lookat_to = lookat;
        // With both points given, they fix direction and distance and override the orientation and
        // distance asked for. If they coincide they give neither, and the values worked out above
        // remain.
        if (Finite(to.position) && Finite(to.lookat))
        {
            // Aim from the one at the other; the roll stays as asked.
            Vector<3, double> const v = to.lookat - to.position;
            double const flat = std::hypot(v[0], v[1]);
            double const length = v.length();
            motion.lookat_to = to.lookat;
            if (length > 0)
            {
                motion.distance_to = length;
                motion.orientation_to[1] = Units(std::atan2(v[2], flat));
                if (flat > length * 1e-12)
                    motion.orientation_to[0] = WrapHeading(Units(std::atan2(v[0], v[1])));
            }
        }
        else if (Finite(to.position))
            motion.lookat_to =
                to.position + Direction(motion.orientation_to[0], motion.orientation_to[1]) * motion.distance_to;
        else if (Finite(to.lookat))
            motion.lookat_to = to.lookat;
        // The target heading is restated as the start plus the shortest turn, so that plain
        // interpolation does not go the long way round. From 60000 to 1000 the target becomes
        // 66536; advanceFocus() wraps the values in between.
        motion.orientation_to[0] =
            motion.orientation_from[0] + HeadingDelta(motion.orientation_from[0], motion.orientation_to[0]);
    }

    void startFocus(FocusMotion& motion, Time const& now)
    {
        if (motion.preset)
        {
            startPreset(motion, now);
            return;
        }
        AutoZoomFocus const& focus = motion.focus;
        motion.resolved = true;
        motion.start = focus.time.start.isValid() ? focus.time.start : now;
        motion.lookat_from = lookat;
        motion.orientation_from = Vector<3, double>(heading, elevation, roll);
        motion.distance_from = distance;
        motion.height_from = orthographic_height;
        // The targets begin as the current view, so whatever the focus leaves open does not move.
        motion.lookat_to = lookat;
        motion.orientation_to = motion.orientation_from;
        motion.distance_to = distance;
        motion.height_to = orthographic_height;
        // The current orientation is passed in because the straight up and straight down views
        // keep its heading. For an unknown location it comes back unchanged and turns stays false.
        if (focus.rotate)
            motion.turns = SnapOrientation(focus.snap_location, motion.orientation_to);
        if (!Finite(motion.orientation_to))
            motion.orientation_to = motion.orientation_from;
        Bounds<3, double> const bounds = motion.bounds;
        // A given centre wins over the middle of the box; with neither, the look-at point stays
        // where it is.
        if (Finite(focus.center))
            motion.lookat_to = focus.center;
        else if (bounds.isValid())
            motion.lookat_to = (bounds.minimum() + bounds.maximum()) * 0.5;
        if (focus.fit && bounds.isValid())
        {
            // A margin of -1 or less would leave no positive radius, so it is replaced by 0.25, as
            // are NaN and infinity.
            double const margin = std::isfinite(focus.margin) && focus.margin > -1 ? focus.margin : 0.25;
            // Half the diagonal is the radius of the sphere around the box, which makes the fit
            // independent of the viewing direction. A box of 3 by 4 by 0 has the diagonal 5, so a
            // margin of 0.25 gives 3.125.
            double const radius = (bounds.maximum() - bounds.minimum()).length() * 0.5 * (1.0 + margin);
            // A sphere touches the edge of the view cone where its radius divided by the distance
            // is the sine of the half angle, hence not the tangent. With a half angle of 30
            // degrees a radius of 5 needs a distance of 10.
            double const half = std::sin(Radians(FieldOfView()) / 2);
            if (std::isfinite(radius) && radius > 0)
            {
                motion.distance_to = radius / half;
                motion.height_to = 2.0 * radius;
            }
        }
        if (!Finite(motion.lookat_to))
            motion.lookat_to = lookat;
        // Look along the shortest way round.
        motion.orientation_to[0] =
            motion.orientation_from[0] + HeadingDelta(motion.orientation_from[0], motion.orientation_to[0]);
    }

    /// Advances the focus motions; true when one ended (the direction may be a snap).
    void advanceFocus(Time const& now, Changes& changes)
    {
        // A late call may cover several motions: each finished one is removed and the next is
        // advanced with the same time, until one is still under way or the queue is empty.
        while (!focuses.empty())
        {
            FocusMotion& front = focuses.front();
            // Resolved only now, when the motion before it has brought the view to its end, so
            // that the from values are right.
            if (!front.resolved)
                startFocus(front, now);
            double const t = Progress(front.start, front.focus.time, now);
            lookat = Vector<3, double>(Lerp(front.lookat_from[0], front.lookat_to[0], t),
                                       Lerp(front.lookat_from[1], front.lookat_to[1], t),
                                       Lerp(front.lookat_from[2], front.lookat_to[2], t));
            // The interpolated heading can leave the range of one turn because startFocus() may
            // set a target below 0 or above 65536.
            heading = WrapHeading(Lerp(front.orientation_from[0], front.orientation_to[0], t));
            elevation = Lerp(front.orientation_from[1], front.orientation_to[1], t);
            roll = Lerp(front.orientation_from[2], front.orientation_to[2], t);
            distance = Lerp(front.distance_from, front.distance_to, t);
            orthographic_height = Lerp(front.height_from, front.height_to, t);
            publish(&changes);
            if (t < 1.0)
                return;
            if (front.turns)
            {
                snap = front.focus.snap_location;
                snap_orientation = Vector<3, double>(heading, elevation, roll);
                // Without a given tolerance the view may be off by 32768 / 360, about 91 units or
                // half a degree, and still count as snapped.
                snap_tolerance = std::isfinite(front.focus.angle_tolerance) ? std::fabs(front.focus.angle_tolerance)
                                                                            : 32768.0 / 360.0;
            }
            Time const end(front.start.time() + std::uint64_t(std::max<std::int64_t>(front.focus.time.duration, 0)));
            focuses.pop_front();
            if (!focuses.empty() && !focuses.front().focus.time.start.isValid() && front.start.isValid())
                focuses.front().focus.time.start = end;
        }
    }

    void advanceZoom(Time const& now, Changes& changes)
    {
        while (!zooms.empty())
        {
            ZoomMotion& front = zooms.front();
            // The motion's own start time is used when it has one; otherwise the time of this
            // first advance becomes its start.
            if (!front.start.isValid())
                front.start = front.span.start.isValid() ? front.span.start : now;
            // Read at the motion's first turn rather than when it was queued, so a zoom set
            // directly in the meantime is where it starts from.
            if (std::isnan(front.from))
                front.from = zoom.value;
            double const t = Progress(front.start, front.span, now);
            setZoom(Lerp(front.from, front.to, t), changes);
            if (t < 1.0)
                return;
            // Worked out before pop_front() destroys the element. A follower without a start of
            // its own begins at this end and not at now: start 100 and duration 50 hand over at
            // 150 even when the call comes at 170, so no time is lost.
            Time const end(front.start.time() + std::uint64_t(std::max<std::int64_t>(front.span.duration, 0)));
            zooms.pop_front();
            if (!zooms.empty() && !zooms.front().span.start.isValid())
                zooms.front().start = end;
        }
    }

    void advanceOrthographic(Time const& now, Changes& changes)
    {
        while (!orthographics.empty())
        {
            OrthographicMotion& front = orthographics.front();
            if (!front.start.isValid())
                front.start = front.span.start.isValid() ? front.span.start : now;
            // The factor and not the flag is the starting value, so a switch that replaces a
            // half-finished one continues from the blend on screen.
            if (std::isnan(front.from))
                front.from = orthographic_factor;
            double const t = Progress(front.start, front.span, now);
            orthographic_factor = Lerp(front.from, front.to ? 1.0 : 0.0, t);
            if (t < 1.0)
                return;
            // The flag follows once the blend is complete. During a switch isOrthographic() still
            // gives the old projection while getOrthographicFactor() shows the progress.
            setOrthographic(front.to, changes);
            Time const end(front.start.time() + std::uint64_t(std::max<std::int64_t>(front.span.duration, 0)));
            orthographics.pop_front();
            if (!orthographics.empty() && !orthographics.front().span.start.isValid())
                orthographics.front().start = end;
        }
    }

    // Must be called without the lock, since a listener that queries the camera would otherwise
    // lock a mutex its own thread already holds. The single observables come first, and the
    // collective one is refreshed once at the end, however many of them changed.
    void tell(Changes const& changes)
    {
        if (changes.position)
            position.refreshListeners();
        if (changes.orientation)
            orientation.refreshListeners();
        if (changes.zoom)
            zoom.refreshListeners();
        if (changes.orthographic)
            orthographic.refreshListeners();
        if (changes.request)
            orthographic_request.refreshListeners();
        if (changes.position || changes.orientation || changes.zoom || changes.orthographic || changes.request)
            changed.refreshListeners();
    }
};

namespace
{
/// Writes the kept view state into the record's cells (under the state's lock; the record's leaf lock is
/// taken inside, which never waits for ours).
template <class S> double NearPlane(S const& s)
{
    // A thousandth of the distance, but at least 1e-6 so that the plane stays in front of the eye
    // when the distance is 0. A distance of 10 gives 0.01; valid bounds then limit the result.
    double const plane = std::max(std::fabs(s.distance) * 1e-3, 1e-6);
    return s.near_bounds.isValid() ? std::clamp(plane, s.near_bounds.minimum()[0], s.near_bounds.maximum()[0]) : plane;
}

template <class S> double FarPlane(S const& s)
{
    // The distance counts as at least 1 here, so a camera very close to its look-at point still
    // sees 10000 units far. A distance of 10 gives 100000.
    double const plane = std::max(std::fabs(s.distance), 1.0) * 1e4;
    return s.far_bounds.isValid() ? std::clamp(plane, s.far_bounds.minimum()[0], s.far_bounds.maximum()[0]) : plane;
}

// Writes the whole kept set each time, whichever field changed. The constructor from a
// DesignObject reads the same cells, so a field added here needs its counterpart there. Window
// size, plane bounds, input mode and pixel thickness are not kept. Without a record the camera
// lives on its State alone.
template <class S> void Keep(DesignObjectBase::Pointer const& record, S const& s)
{
    if (!record)
        return;
    record->writeCell(Camera::lookat_cell, s.lookat[0]);
    record->writeCell(Camera::lookat_cell + 1, s.lookat[1]);
    record->writeCell(Camera::lookat_cell + 2, s.lookat[2]);
    record->writeCell(Camera::heading_cell, s.heading);
    record->writeCell(Camera::elevation_cell, s.elevation);
    record->writeCell(Camera::roll_cell, s.roll);
    record->writeCell(Camera::distance_cell, s.distance);
    record->writeCell(Camera::orthographic_height_cell, s.orthographic_height);
    record->writeCell(Camera::zoom_cell, s.zoom.value);
    record->writeCell(Camera::orthographic_cell, s.orthographic.value);
    record->writeCell(Camera::grid_cell, s.show_grid);
    record->writeCell(Camera::grid_spacing_cell, s.locked_grid_spacing);
    record->writeCell(Camera::user_camera_cell, s.user_camera);
    record->writeCell(Camera::background_cell, PackColor(s.background));
    for (unsigned i = 0; i < 3; ++i)
        record->writeCell(Camera::light_position_cell + i, s.light_position[i]);
    record->writeCell(Camera::light_color_cell, PackColor(s.light_color));
    record->writeCell(Camera::field_of_view_cell, s.field_of_view.value[0]);
    record->writeCell(Camera::field_of_view_cell + 1, s.field_of_view.value[1]);
}
} // namespace

// --- Construction ---------------------------------------------------------------------------------------

Camera::Camera() : Model(DesignObjectBase::Create(DesignObjectBase::camera_kind)), m_state(std::make_shared<State>())
{
    setType("camera");
    // The defaults go into the record at once, so a camera made from this record later starts with
    // the same view.
    Keep(m_record, *m_state);
}

Camera::Camera(DesignObject const& object)
    : Model(object.isDesignType(DesignObjectBase::camera_kind) ? object.record() : DesignObjectBase::Pointer()),
      m_state(std::make_shared<State>())
{
    // An object of another kind yields a camera without a record. Its State still exists with the
    // defaults, so view queries and setters have something to work on, and Keep() then writes
    // nothing.
    if (!m_record)
        return;
    State& s = *m_state;
    m_record->readCell(lookat_cell, s.lookat[0]);
    m_record->readCell(lookat_cell + 1, s.lookat[1]);
    m_record->readCell(lookat_cell + 2, s.lookat[2]);
    m_record->readCell(heading_cell, s.heading);
    m_record->readCell(elevation_cell, s.elevation);
    m_record->readCell(roll_cell, s.roll);
    m_record->readCell(distance_cell, s.distance);
    m_record->readCell(orthographic_height_cell, s.orthographic_height);
    m_record->readCell(zoom_cell, s.zoom.value);
    m_record->readCell(orthographic_cell, s.orthographic.value);
    m_record->readCell(grid_cell, s.show_grid);
    m_record->readCell(grid_spacing_cell, s.locked_grid_spacing);
    m_record->readCell(user_camera_cell, s.user_camera);
    // The colour is read through a packed copy that starts as the default, so a cell never written
    // turns back into the default colour.
    std::uint32_t bytes = PackColor(s.background);
    m_record->readCell(background_cell, bytes);
    s.background = UnpackColor(bytes);
    for (unsigned i = 0; i < 3; ++i)
        m_record->readCell(light_position_cell + i, s.light_position[i]);
    std::uint32_t light = PackColor(s.light_color);
    m_record->readCell(light_color_cell, light);
    s.light_color = UnpackColor(light);
    m_record->readCell(field_of_view_cell, s.field_of_view.value[0]);
    m_record->readCell(field_of_view_cell + 1, s.field_of_view.value[1]);
    // The stored angles are brought into the same ranges that setOrientation() keeps, because the
    // rest of the code counts on them.
    s.heading = WrapHeading(s.heading);
    s.elevation = std::clamp(s.elevation, -quarter, quarter);
    // The request and the factor have no cells. Both follow from the flag, so a camera that has
    // just been read is not in the middle of a switch.
    s.orthographic_request.value = s.orthographic.value;
    s.orthographic_factor = s.orthographic.value ? 1.0 : 0.0;
    s.publish();
}

// --- Observables -----------------------------------------------------------------------------------------

Resource<Vector<3, double>>& Camera::positionResource() const
{
    // Hands out the observable for listening. Reading its value through this reference does not
    // take the lock; getPosition() does.
    return m_state->position;
}

Resource<Vector<3, double>>& Camera::orientationResource() const
{
    return m_state->orientation;
}

Resource<double>& Camera::zoomResource() const
{
    return m_state->zoom;
}

Resource<bool>& Camera::orthographicResource() const
{
    return m_state->orthographic;
}

Resource<bool>& Camera::orthographicRequestResource() const
{
    return m_state->orthographic_request;
}

Resource<SelectionInfo>& Camera::selectionInfoResource() const
{
    return m_state->selection;
}

// --- View state -----------------------------------------------------------------------------------------

Vector<3, double> Camera::getPosition() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->position.value;
}

Vector<3, double> Camera::getOrientation() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->orientation.value;
}

Vector<3, double> Camera::getLookat() const
{
    return LockedRead(*m_state, &State::lookat);
}

double Camera::getDistance() const
{
    return LockedRead(*m_state, &State::distance);
}

void Camera::setPosition(Vector<3, double> const& position) const
{
    State& s = *m_state;
    State::Changes changes;
    {
        std::lock_guard lock(s.mutex);
        // The look-at point stays, so moving the eye turns the camera and changes its distance. A
        // position that is not finite is refused by aim() and leaves everything as it was.
        if (!s.aim(position, s.lookat))
            return;
        s.publish(&changes);
        Keep(m_record, s);
    }
    s.tell(changes);
}

void Camera::setLookat(Vector<3, double> const& lookat) const
{
    if (!Finite(lookat))
        return;
    State& s = *m_state;
    State::Changes changes;
    {
        std::lock_guard lock(s.mutex);
        // The eye stays where it is and the camera turns to the new point; the roll is kept.
        if (!s.aim(s.position.value, lookat))
            return;
        s.publish(&changes);
        Keep(m_record, s);
    }
    s.tell(changes);
}

void Camera::setOrientation(Vector<3, double> const& orientation) const
{
    if (!Finite(orientation))
        return;
    State& s = *m_state;
    State::Changes changes;
    {
        std::lock_guard lock(s.mutex);
        // Look-at point and distance stay, so the eye swings around the look-at point instead of
        // turning on the spot.
        s.heading = WrapHeading(orientation[0]);
        s.elevation = std::clamp(orientation[1], -quarter, quarter);
        s.roll = orientation[2];
        s.publish(&changes);
        Keep(m_record, s);
    }
    s.tell(changes);
}

double Camera::getOrthographicHeight() const
{
    return LockedRead(*m_state, &State::orthographic_height);
}

void Camera::setOrthographicHeight(double height) const
{
    std::lock_guard lock(m_state->mutex);
    // No observable holds this height, so no listener is told. The same goes for the grid,
    // background and light setters; notifyChanged() is there for a caller that needs listeners to
    // hear of it.
    m_state->orthographic_height = height;
    Keep(m_record, *m_state);
}

double Camera::getZoomMultiplier() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->zoom.value;
}

void Camera::setZoomMultiplier(double zoom) const
{
    State& s = *m_state;
    State::Changes changes;
    {
        std::lock_guard lock(s.mutex);
        // Zoom motions already queued are left alone, and a running one overwrites this value at
        // its next advance. addZoomMultiplierAnimation() with replace drops them first.
        s.setZoom(zoom, changes);
        Keep(m_record, s);
    }
    s.tell(changes);
}

Vector<2, std::uint32_t> Camera::getWindowSize() const
{
    return LockedRead(*m_state, &State::window_size);
}

void Camera::setWindowSize(Vector<2, std::uint32_t> const& size) const
{
    LockedWrite(*m_state, &State::window_size, size);
}

double Camera::getReferenceSize() const
{
    return LockedRead(*m_state, &State::reference_size);
}

void Camera::setReferenceSize(double size) const
{
    LockedWrite(*m_state, &State::reference_size, size);
}

bool Camera::isOrthographic() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->orthographic.value;
}

void Camera::setIsOrthographic(bool orthographic) const
{
    State& s = *m_state;
    State::Changes changes;
    {
        std::lock_guard lock(s.mutex);
        // Queued switches go first, as they would overwrite the factor again at the next advance.
        // The animating flag then has to follow the emptied queue.
        s.orthographics.clear();
        s.updateAnimating();
        s.orthographic_factor = orthographic ? 1.0 : 0.0;
        s.setOrthographic(orthographic, changes);
        Keep(m_record, s);
    }
    s.tell(changes);
}

bool Camera::orthographicRequest() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->orthographic_request.value;
}

void Camera::setOrthographicRequest(bool orthographic) const
{
    State& s = *m_state;
    State::Changes changes;
    {
        std::lock_guard lock(s.mutex);
        // Only the wish is recorded: the projection and its factor stay as they are until
        // setIsOrthographic() or an animation changes them.
        changes.request = s.orthographic_request.value != orthographic;
        s.orthographic_request.value = orthographic;
    }
    s.tell(changes);
}

double Camera::getOrthographicFactor() const
{
    return LockedRead(*m_state, &State::orthographic_factor);
}

bool Camera::showGrid() const
{
    return LockedRead(*m_state, &State::show_grid);
}

void Camera::setShowGrid(bool show) const
{
    std::lock_guard lock(m_state->mutex);
    m_state->show_grid = show;
    Keep(m_record, *m_state);
}

double Camera::lockedGridSpacing() const
{
    return LockedRead(*m_state, &State::locked_grid_spacing);
}

void Camera::setLockedGridSpacing(double spacing) const
{
    std::lock_guard lock(m_state->mutex);
    m_state->locked_grid_spacing = spacing;
    Keep(m_record, *m_state);
}

double Camera::getGridSpacing() const
{
    std::lock_guard lock(m_state->mutex);
    State const& s = *m_state;
    // Only NaN means automatic; any other locked value is returned as it is, even 0.
    if (!std::isnan(s.locked_grid_spacing))
        return s.locked_grid_spacing;
    double const height = s.visibleHeight();
    if (!(height > 0) || !std::isfinite(height))
        return nan;
    // Rounds a tenth of the visible height to a power of ten, so roughly 3 to 32 grid cells fill
    // the height. A height of 50 gives log10(5) = 0.7, rounded to 1 and so spacing 10; a height of
    // 20 gives 0.3 and spacing 1.
    double const spacing = std::pow(10.0, std::round(std::log10(height / 10.0)));
    return std::isfinite(spacing) && spacing > 0 ? spacing : nan;
}

RGBColor Camera::backgroundColor() const
{
    return LockedRead(*m_state, &State::background);
}

void Camera::setBackgroundColor(RGBColor const& color) const
{
    std::lock_guard lock(m_state->mutex);
    m_state->background = color;
    Keep(m_record, *m_state);
}

SelectionInfo Camera::selectionInfo() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->selection.value;
}

void Camera::setSelectionInfo(SelectionInfo const& info) const
{
    bool changed;
    {
        std::lock_guard lock(m_state->mutex);
        // Compared and stored in one locked step, while the listeners are called afterwards and
        // only when the value differs.
        changed = !(m_state->selection.value == info);
        m_state->selection.value = info;
    }
    if (changed)
        m_state->selection.refreshListeners();
}

bool Camera::isUserCamera() const
{
    return LockedRead(*m_state, &State::user_camera);
}

ViewportFormat Camera::format() const
{
    ViewportFormat format;
    format.camera = uuid();
    format.name = getProperty<String>(DesignObjectBase::name_cell);
    // From here on everything is read under one lock, so position and orientation belong to the
    // same moment.
    std::lock_guard lock(m_state->mutex);
    format.user_camera = m_state->user_camera;
    format.input_mode = m_state->input_mode;
    format.orthographic = m_state->orthographic.value;
    format.position = m_state->position.value;
    format.orientation = m_state->orientation.value;
    return format;
}

void Camera::applyFormat(ViewportFormat const& format) const
{
    if (!format.name.isEmpty())
        setProperty(DesignObjectBase::name_cell, format.name);
    // Starts from the current view, and NaN components of the format leave their part of it
    // unchanged.
    Vector<3, double> position = getPosition();
    Vector<3, double> orientation = getOrientation();
    bool moves = false, turns = false;
    for (unsigned i = 0; i < 3; ++i)
    {
        if (!std::isnan(format.position[i]))
        {
            position[i] = format.position[i];
            moves = true;
        }
        if (!std::isnan(format.orientation[i]))
        {
            orientation[i] = format.orientation[i];
            turns = true;
        }
    }
    // Turning comes before moving because it swings the eye around the look-at point. Done the
    // other way round, it would carry the eye off the position just asked for.
    if (turns)
        setOrientation(orientation);
    if (moves)
    {
        // Keep the direction and move the look-at point with the camera.
        Vector<3, double> const lookat = position + (getLookat() - getPosition());
        if (Finite(lookat) && Finite(position))
        {
            State& s = *m_state;
            State::Changes changes;
            {
                std::lock_guard lock(s.mutex);
                // Angles and distance are untouched, so shifting the look-at point shifts the eye
                // equally. With the eye at (0, -10, 10) looking at the origin, a move to (5, -10,
                // 10) puts the look-at point at (5, 0, 0).
                s.lookat = lookat;
                s.publish(&changes);
                Keep(m_record, s);
            }
            s.tell(changes);
        }
    }
    {
        std::lock_guard lock(m_state->mutex);
        m_state->user_camera = format.user_camera;
        m_state->input_mode = format.input_mode;
    }
    // Compared first because setIsOrthographic() also drops queued switches; a format with the
    // current projection lets them run on.
    if (isOrthographic() != format.orthographic)
        setIsOrthographic(format.orthographic);
}

// --- Derived --------------------------------------------------------------------------------------------

Matrix<double, 4, 4> Camera::getLookatTransform() const
{
    std::lock_guard lock(m_state->mutex);
    State const& s = *m_state;
    Vector<3, double> right, up, forward;
    s.axes(right, up, forward);
    Vector<3, double> const eye = s.position.value;
    Matrix<double, 4, 4> view = Matrix<double, 4, 4>::Identity();
    // The rows are right, up and reversed forward, so the camera looks along its negative z axis.
    // The last column then moves the eye to the origin.
    for (unsigned c = 0; c < 3; ++c)
    {
        view(0, c) = right[c];
        view(1, c) = up[c];
        view(2, c) = -forward[c];
    }
    view(0, 3) = -right.dot(eye);
    view(1, 3) = -up.dot(eye);
    view(2, 3) = forward.dot(eye);

    // Perspective and orthographic projections (depth 0 at the near plane, 1 at the far one), blended by the
    // orthographic factor while the camera switches.
    double const near_plane = NearPlane(s);
    double const far_plane = FarPlane(s);
    double const aspect = s.aspect();
    // The zoom scales the focal factor and with it the picture: 90 degrees give 1 at zoom 1 and 2
    // at zoom 2.
    double const focal = 1.0 / std::tan(Radians(s.verticalFieldOfView()) / 2) * s.zoom.value;
    Matrix<double, 4, 4> perspective;
    perspective(0, 0) = focal / aspect;
    perspective(1, 1) = focal;
    // A point at distance d ahead has z = -d and gets w = d. At the near plane the two terms
    // cancel to depth 0; at the far plane they add up to far_plane, which divided by w is 1.
    perspective(2, 2) = far_plane / (near_plane - far_plane);
    perspective(2, 3) = far_plane * near_plane / (near_plane - far_plane);
    perspective(3, 2) = -1.0;
    double const height = s.orthographic_height / s.zoom.value;
    Matrix<double, 4, 4> orthographic;
    // Height 10 and aspect 2 give a view 20 wide, so a point 10 to the right lands at 2 / 20 * 10
    // = 1, the edge of the picture.
    orthographic(0, 0) = 2.0 / (height * aspect);
    orthographic(1, 1) = 2.0 / height;
    orthographic(2, 2) = -1.0 / (far_plane - near_plane);
    orthographic(2, 3) = -near_plane / (far_plane - near_plane);
    orthographic(3, 3) = 1.0;
    double const set_weight = s.orthographic_weight.value;
    // A weight that has been set overrides the factor, and NaN follows it. Clamping keeps the
    // result between the two projections.
    double const weight = std::clamp(std::isnan(set_weight) ? s.orthographic_factor : set_weight, 0.0, 1.0);
    Matrix<double, 4, 4> projection;
    // At either end one matrix is taken unmixed. The other may hold infinities, for example from
    // an orthographic height of 0, and 0 times infinity would put NaN into the blend.
    for (unsigned i = 0; i < 16; ++i)
        projection[i] = weight == 0.0   ? perspective[i]
                        : weight == 1.0 ? orthographic[i]
                                        : perspective[i] * (1.0 - weight) + orthographic[i] * weight;
    Matrix<double, 4, 4> m = projection * view;
    for (unsigned i = 0; i < 16; ++i)
        m[i] = NoInfinity(m[i]);
    return m;
}

SelectionInfo Camera::createSelectionInfo(MouseEvent const& event) const
{
    // Each of the two calls takes the lock for itself, so it must not be held here.
    return SelectionInfo(getLookatTransform(), Vector<2, double>(double(event.position[0]), double(event.position[1])),
                         getWindowSize());
}

Bounds<3, double> Camera::getOrthographicBounds() const
{
    std::lock_guard lock(m_state->mutex);
    State const& s = *m_state;
    // The result encloses the visible rectangle through the look-at point, without any depth in
    // front of or behind it. Looking along +y with visible height 10 and aspect 2 it measures 20
    // by 0 by 10.
    double const height = s.visibleHeight();
    double const width = height * s.aspect();
    if (!std::isfinite(height) || !std::isfinite(width) || !Finite(s.lookat))
        return Bounds<3, double>();
    Vector<3, double> right, up, forward;
    s.axes(right, up, forward);
    Vector<3, double> const half_right = right * (width / 2);
    Vector<3, double> const half_up = up * (height / 2);
    Vector<3, double> low = s.lookat, high = s.lookat;
    // i and j take the values -1 and 1 to visit the four corners. All are needed because a turned
    // or rolled rectangle can have its extremes at any of them.
    for (int i = -1; i <= 1; i += 2)
    {
        for (int j = -1; j <= 1; j += 2)
        {
            Vector<3, double> const corner = s.lookat + half_right * double(i) + half_up * double(j);
            for (unsigned c = 0; c < 3; ++c)
            {
                low[c] = std::fmin(low[c], corner[c]);
                high[c] = std::fmax(high[c], corner[c]);
            }
        }
    }
    if (!Finite(low) || !Finite(high))
        return Bounds<3, double>();
    return Bounds<3, double>(low, high);
}

Bounds<2, double> Camera::getPerspectiveBounds() const
{
    std::lock_guard lock(m_state->mutex);
    State const& s = *m_state;
    double const z = s.zoom.value;
    if (!(z > 0) || !std::isfinite(z))
        return Bounds<2, double>();
    // The zoom divides the tangent and not the angle: 90 degrees at zoom 2 leave a half angle of
    // atan(0.5), about 26.6 degrees.
    double const half_tan = std::tan(Radians(s.verticalFieldOfView()) / 2) / z;
    double const half_v = Units(std::atan(half_tan));
    double const half_h = Units(std::atan(half_tan * s.aspect()));
    Vector<2, double> const centre(s.heading, s.elevation);
    // The bounds are angles around heading and elevation and are not wrapped, so near heading 0
    // the lower one is negative.
    return Bounds<2, double>(Vector<2, double>(centre[0] - half_h, centre[1] - half_v),
                             Vector<2, double>(centre[0] + half_h, centre[1] + half_v));
}

// --- Animations -----------------------------------------------------------------------------------------

void Camera::addZoomMultiplierAnimation(double target, TimeSpan const& span, bool replace) const
{
    State& s = *m_state;
    State::Changes changes;
    {
        std::lock_guard lock(s.mutex);
        if (replace)
            s.zooms.clear();
        // A change without duration acts at once only when no other is waiting. Otherwise it joins
        // the queue, so that the requested order is kept.
        if (Immediate(span) && s.zooms.empty())
            s.setZoom(target, changes);
        else
            s.zooms.push_back(State::ZoomMotion{span, Time(), nan, target});
        s.updateAnimating();
        Keep(m_record, s);
    }
    s.tell(changes);
}

void Camera::addIsOrthographicAnimation(bool orthographic, TimeSpan const& span, bool replace) const
{
    State& s = *m_state;
    State::Changes changes;
    {
        std::lock_guard lock(s.mutex);
        // The request changes now and the flag only when the motion ends, so listeners of the
        // request learn early where the projection is heading.
        changes.request = s.orthographic_request.value != orthographic;
        s.orthographic_request.value = orthographic;
        if (replace)
            s.orthographics.clear();
        if (Immediate(span) && s.orthographics.empty())
        {
            s.orthographic_factor = orthographic ? 1.0 : 0.0;
            s.setOrthographic(orthographic, changes);
        }
        else
            s.orthographics.push_back(State::OrthographicMotion{span, Time(), nan, orthographic});
        s.updateAnimating();
        Keep(m_record, s);
    }
    s.tell(changes);
}

void Camera::setAutoZoomFocus(AutoZoomFocus const& focus) const
{
    State& s = *m_state;
    // Resolved before the state's lock is taken: the lookup's lock comes first.
    DesignObjectLookup* const lookup = m_record ? m_record->lookup() : nullptr;
    State::FocusMotion motion;
    motion.focus = focus;
    // Without a lookup bounds_known stays false, and refreshMovement() looks for the objects once
    // there is one.
    if (lookup)
    {
        motion.bounds = FocusBounds(focus.ids, lookup, focus.only_visible);
        motion.bounds_known = true;
    }
    bool const immediate = Immediate(focus.time) || !focus.animate;
    State::Changes changes;
    {
        std::lock_guard lock(s.mutex);
        motion.serial = ++s.focus_serial;
        // An immediate focus empties the queue even without replace, because it has to stand at
        // the front for advanceFocus() to finish it within this call.
        if (focus.replace || immediate)
            s.focuses.clear();
        // Also covers a focus with a real span but animate off: with duration 0 Progress() returns
        // 1, and the view jumps to its target.
        if (immediate)
            motion.focus.time = TimeSpan(0.0);
        s.focuses.push_back(std::move(motion));
        if (immediate)
        {
            s.advanceFocus(Time::SystemTime(), changes);
            Keep(m_record, s);
        }
        s.updateAnimating();
    }
    s.tell(changes);
}

void Camera::addZoomToExtentsAnimation(SnapLocation location, Bounds<3, double> const& bounds, TimeSpan const& span,
                                       bool replace, bool animate, Vector<3, double> const& orientation) const
{
    State& s = *m_state;
    State::FocusMotion motion;
    motion.focus.snap_location = location;
    motion.focus.time = span;
    motion.focus.replace = replace;
    motion.focus.animate = animate;
    motion.bounds = bounds;
    // The box comes from the caller, so there are no objects to find and refreshMovement() must
    // not overwrite it with a search of its own.
    motion.bounds_known = true;
    (void)orientation;
    bool const immediate = Immediate(span) || !animate;
    State::Changes changes;
    {
        std::lock_guard lock(s.mutex);
        motion.serial = ++s.focus_serial;
        if (replace || immediate)
            s.focuses.clear();
        if (immediate)
            motion.focus.time = TimeSpan(0.0);
        s.focuses.push_back(std::move(motion));
        if (immediate)
        {
            s.advanceFocus(Time::SystemTime(), changes);
            Keep(m_record, s);
        }
        s.updateAnimating();
    }
    s.tell(changes);
}

void Camera::addAnimation(CameraAnimation const& animation, bool replace) const
{
    State& s = *m_state;
    bool const immediate = Immediate(animation.span);
    // Decides whether a view movement is queued at all. A position or look-at point counts only
    // when complete, while a single component of the orientation is enough. A change of zoom or
    // projection alone adds nothing to the focus queue.
    bool const moves_view = Finite(animation.position) || Finite(animation.lookat) ||
                            !std::isnan(animation.orientation[0]) || !std::isnan(animation.orientation[1]) ||
                            !std::isnan(animation.orientation[2]) || !std::isnan(animation.distance) ||
                            !std::isnan(animation.orthographic_height);
    State::Changes changes;
    {
        std::lock_guard lock(s.mutex);
        if (replace)
        {
            s.zooms.clear();
            s.orthographics.clear();
            s.focuses.clear();
        }
        if (moves_view)
        {
            State::FocusMotion motion;
            motion.preset = true;
            motion.animation = animation;
            motion.bounds_known = true;
            motion.focus.time = immediate ? TimeSpan(0.0) : animation.span;
            motion.serial = ++s.focus_serial;
            if (immediate)
                s.focuses.clear();
            s.focuses.push_back(std::move(motion));
            if (immediate)
                s.advanceFocus(Time::SystemTime(), changes);
        }
        // View, zoom and projection go into separate queues with the same span, so they run side
        // by side rather than one after the other.
        if (!std::isnan(animation.zoom))
        {
            if (immediate && s.zooms.empty())
                s.setZoom(animation.zoom, changes);
            else
                s.zooms.push_back(State::ZoomMotion{animation.span, Time(), nan, animation.zoom});
        }
        // Any value but 0 means orthographic; KeepProjection leaves the flag, its factor and the
        // request as they are.
        if (animation.orthographic != CameraAnimation::KeepProjection)
        {
            bool const orthographic = animation.orthographic != 0;
            changes.request = s.orthographic_request.value != orthographic;
            s.orthographic_request.value = orthographic;
            if (immediate && s.orthographics.empty())
            {
                s.orthographic_factor = orthographic ? 1.0 : 0.0;
                s.setOrthographic(orthographic, changes);
            }
            else
                s.orthographics.push_back(State::OrthographicMotion{animation.span, Time(), nan, orthographic});
        }
        s.updateAnimating();
        Keep(m_record, s);
    }
    s.tell(changes);
}

bool Camera::isAnimating() const noexcept
{
    // Pairs with the release store in updateAnimating(), so asking costs no lock.
    return m_state->animating.load(std::memory_order_acquire);
}

bool Camera::refreshMovement(Time const& time, DesignObjectLookup* lookup, TimeSpan const&) const
{
    State& s = *m_state;
    // A camera at rest leaves here without taking the lock, which keeps a call per frame cheap.
    if (!s.animating.load(std::memory_order_acquire))
        return false;
    if (!lookup && m_record)
        lookup = m_record->lookup();
    // Focus requests made before the camera had a lookup find their objects now, outside the state's lock.
    struct Pending
    {
        std::uint64_t serial;
        Buffer<UUID> ids;
        bool only_visible;
        Bounds<3, double> bounds;
    };
    // Done in three steps: copy the open requests under the lock, search the objects without it,
    // then store the boxes under the lock again. The queue may change in between, so boxes are
    // matched by serial, and one whose motion has gone is dropped.
    std::vector<Pending> pending;
    {
        std::lock_guard lock(s.mutex);
        for (State::FocusMotion const& motion : s.focuses)
        {
            if (!motion.bounds_known)
                pending.push_back(Pending{motion.serial, motion.focus.ids, motion.focus.only_visible, {}});
        }
    }
    for (Pending& entry : pending)
        entry.bounds = FocusBounds(entry.ids, lookup, entry.only_visible);
    State::Changes changes;
    {
        std::lock_guard lock(s.mutex);
        for (Pending const& entry : pending)
        {
            for (State::FocusMotion& motion : s.focuses)
            {
                if (motion.serial == entry.serial && !motion.bounds_known)
                {
                    motion.bounds = entry.bounds;
                    motion.bounds_known = true;
                }
            }
        }
        s.advanceFocus(time, changes);
        s.advanceZoom(time, changes);
        s.advanceOrthographic(time, changes);
        s.updateAnimating();
        Keep(m_record, s);
    }
    s.tell(changes);
    // Tells whether this call changed the view. False does not mean that the movement is over,
    // since a motion may still be waiting for its start time; isAnimating() answers that.
    return changes.position || changes.orientation || changes.zoom || changes.orthographic;
}

// --- Projection, light and drawing settings ---------------------------------------------------------------

Resource<Vector<2, double>>& Camera::fieldOfViewResource() const
{
    return m_state->field_of_view;
}

Vector<2, double> Camera::getFieldOfView() const
{
    std::lock_guard lock(m_state->mutex);
    State const& s = *m_state;
    double const vertical = s.verticalFieldOfView();
    double horizontal = s.field_of_view.value[0];
    // The aspect scales the tangent and not the angle: 90 degrees vertical at aspect 2 give 2 *
    // atan(2), about 127 degrees.
    if (!(horizontal > 0 && horizontal < 32768.0))
        horizontal = Units(2.0 * std::atan(std::tan(Radians(vertical) / 2) * s.aspect()));
    return Vector<2, double>(horizontal, vertical);
}

void Camera::setFieldOfView(Vector<2, double> const& angles) const
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->field_of_view.value == angles)
            return;
        // Stored without a check; unusable angles are replaced when they are read, by
        // verticalFieldOfView() and getFieldOfView().
        m_state->field_of_view.value = angles;
        Keep(m_record, *m_state);
    }
    m_state->field_of_view.refreshListeners();
}

void Camera::setNearPlaneBounds(Bounds<1, double> const& bounds) const
{
    // Takes effect the next time NearPlane() is evaluated. The bounds are not written to the
    // record.
    LockedWrite(*m_state, &State::near_bounds, bounds);
}

void Camera::setFarPlaneBounds(Bounds<1, double> const& bounds) const
{
    LockedWrite(*m_state, &State::far_bounds, bounds);
}

double Camera::nearPlane() const
{
    std::lock_guard lock(m_state->mutex);
    return NearPlane(*m_state);
}

double Camera::farPlane() const
{
    std::lock_guard lock(m_state->mutex);
    return FarPlane(*m_state);
}

Bounds<1, double> Camera::nearPlaneBounds() const
{
    return LockedRead(*m_state, &State::near_bounds);
}

Bounds<1, double> Camera::farPlaneBounds() const
{
    return LockedRead(*m_state, &State::far_bounds);
}

Resource<double>& Camera::orthographicWeightResource() const
{
    return m_state->orthographic_weight;
}

double Camera::orthographicWeight() const
{
    std::lock_guard lock(m_state->mutex);
    double const weight = m_state->orthographic_weight.value;
    return std::isnan(weight) ? m_state->orthographic_factor : weight;
}

void Camera::setOrthographicWeight(double weight) const
{
    {
        std::lock_guard lock(m_state->mutex);
        double const old = m_state->orthographic_weight.value;
        // NaN is unequal to itself, so clearing a weight that is already unset needs its own test
        // to avoid telling listeners of nothing.
        if (old == weight || (std::isnan(old) && std::isnan(weight)))
            return;
        m_state->orthographic_weight.value = weight;
    }
    m_state->orthographic_weight.refreshListeners();
}

Vector<2, double> Camera::orthographicExtents() const
{
    std::lock_guard lock(m_state->mutex);
    State const& s = *m_state;
    double const z = s.zoom.value;
    // Uses the orthographic height whatever the current projection, unlike visibleHeight(). The
    // result is height first, then width: height 10, zoom 2 and aspect 2 give (5, 10).
    double const height = z > 0 && std::isfinite(z) ? s.orthographic_height / z : nan;
    return Vector<2, double>(NoInfinity(height), NoInfinity(height * s.aspect()));
}

Vector<3, double> Camera::lightPosition() const
{
    return LockedRead(*m_state, &State::light_position);
}

void Camera::setLightPosition(Vector<3, double> const& position) const
{
    std::lock_guard lock(m_state->mutex);
    m_state->light_position = position;
    Keep(m_record, *m_state);
}

RGBColor Camera::lightColor() const
{
    return LockedRead(*m_state, &State::light_color);
}

void Camera::setLightColor(RGBColor const& color) const
{
    std::lock_guard lock(m_state->mutex);
    m_state->light_color = color;
    Keep(m_record, *m_state);
}

Resource<bool>& Camera::shownInWindowResource() const
{
    return m_state->shown_in_window;
}

bool Camera::captureRequested() const
{
    return LockedRead(*m_state, &State::capture_requested);
}

void Camera::setCaptureRequested(bool requested) const
{
    LockedWrite(*m_state, &State::capture_requested, requested);
}

DynamicPointer<Dictionary<UUID, bool>> Camera::drawFilter() const
{
    return LockedRead(*m_state, &State::draw_filter);
}

void Camera::setDrawFilter(DynamicPointer<Dictionary<UUID, bool>> const& filter) const
{
    LockedWrite(*m_state, &State::draw_filter, filter);
}

Vector<2, std::uint32_t> Camera::windowSize() const
{
    return getWindowSize();
}

double Camera::calculatedReferenceSize() const
{
    std::lock_guard lock(m_state->mutex);
    State const& s = *m_state;
    // A positive size wins, and the initial value is 1, so the window counts only after the size
    // has been set to something unusable such as 0 or NaN. A window of 1920 by 1080 then gives
    // 1920.
    if (s.reference_size > 0 && std::isfinite(s.reference_size))
        return s.reference_size;
    std::uint32_t const larger = std::max(s.window_size[0], s.window_size[1]);
    return larger > 0 ? double(larger) : nan;
}

double Camera::pixelThickness() const
{
    double own;
    {
        std::lock_guard lock(m_state->mutex);
        // Copied under the lock; the shared viewport option below is read after its release.
        own = m_state->pixel_thickness;
    }
    return own > 0 && std::isfinite(own) ? own : double(ViewportOptions::pixel_thickness.value.get());
}

void Camera::setPixelThickness(double thickness) const
{
    LockedWrite(*m_state, &State::pixel_thickness, thickness);
}

bool Camera::materialOverride() const
{
    return LockedRead(*m_state, &State::material_override);
}

void Camera::setMaterialOverride(bool override_material) const
{
    LockedWrite(*m_state, &State::material_override, override_material);
}

File Camera::file() const
{
    return LockedRead(*m_state, &State::file);
}

void Camera::setFile(File const& file) const
{
    LockedWrite(*m_state, &State::file, file);
}

bool Camera::hasWorldGridAlignment() const
{
    return currentSnapLocation() != SnapLocation::NO_DIRECTION;
}

void Camera::copyFrom(Camera const& other) const
{
    // Nothing to do for a camera that shares this very State.
    if (!other.m_state || other.m_state == m_state)
        return;
    // Brings over the name, the input mode, the user flag and the projection with their own
    // locking, so it has to run before the lock is taken here.
    applyFormat(other.format());
    // A local State carries the values across, so the two mutexes are not held together. Otherwise
    // two cameras copying from each other on two threads could block each other for good.
    State copied;
    {
        std::lock_guard lock(other.m_state->mutex);
        State const& o = *other.m_state;
        copied.near_bounds = o.near_bounds;
        copied.far_bounds = o.far_bounds;
        copied.light_position = o.light_position;
        copied.light_color = o.light_color;
        copied.pixel_thickness = o.pixel_thickness;
        copied.material_override = o.material_override;
        copied.orthographic_height = o.orthographic_height;
        copied.window_size = o.window_size;
        copied.reference_size = o.reference_size;
        copied.background = o.background;
        copied.field_of_view.value = o.field_of_view.value;
        copied.orthographic_weight.value = o.orthographic_weight.value;
        copied.lookat = o.lookat;
        copied.heading = o.heading;
        copied.elevation = o.elevation;
        copied.roll = o.roll;
        copied.distance = o.distance;
    }
    State::Changes changes;
    {
        std::lock_guard lock(m_state->mutex);
        State& s = *m_state;
        // The view is set once more in full because applyFormat() moves the eye but keeps this
        // camera's own distance.
        s.lookat = copied.lookat;
        s.heading = copied.heading;
        s.elevation = copied.elevation;
        s.roll = copied.roll;
        s.distance = copied.distance;
        s.publish(&changes);
        s.near_bounds = copied.near_bounds;
        s.far_bounds = copied.far_bounds;
        s.light_position = copied.light_position;
        s.light_color = copied.light_color;
        s.pixel_thickness = copied.pixel_thickness;
        s.material_override = copied.material_override;
        s.orthographic_height = copied.orthographic_height;
        s.window_size = copied.window_size;
        s.reference_size = copied.reference_size;
        s.background = copied.background;
        s.field_of_view.value = copied.field_of_view.value;
        s.orthographic_weight.value = copied.orthographic_weight.value;
        Keep(m_record, s);
    }
    m_state->tell(changes);
    m_state->field_of_view.refreshListeners();
    m_state->orthographic_weight.refreshListeners();
}

void Camera::takeKeptSettings(Camera const& other) const
{
    if (!other.m_state || other.m_state == m_state)
        return;
    // Takes over what Keep() writes, apart from the user camera flag. Window size, plane bounds
    // and pixel thickness stay this camera's own. As in copyFrom(), a local State spares holding
    // both locks.
    State kept;
    {
        std::lock_guard lock(other.m_state->mutex);
        State const& o = *other.m_state;
        kept.lookat = o.lookat;
        kept.heading = o.heading;
        kept.elevation = o.elevation;
        kept.roll = o.roll;
        kept.distance = o.distance;
        kept.orthographic_height = o.orthographic_height;
        kept.zoom.value = o.zoom.value;
        kept.orthographic.value = o.orthographic.value;
        kept.show_grid = o.show_grid;
        kept.locked_grid_spacing = o.locked_grid_spacing;
        kept.background = o.background;
        kept.light_position = o.light_position;
        kept.light_color = o.light_color;
        kept.field_of_view.value = o.field_of_view.value;
    }
    State::Changes changes;
    bool field_of_view_changed;
    {
        std::lock_guard lock(m_state->mutex);
        State& s = *m_state;
        s.lookat = kept.lookat;
        s.heading = kept.heading;
        s.elevation = kept.elevation;
        s.roll = kept.roll;
        s.distance = kept.distance;
        s.orthographic_height = kept.orthographic_height;
        s.publish(&changes);
        s.setZoom(kept.zoom.value, changes);
        s.setOrthographic(kept.orthographic.value, changes);
        // Request and factor are not copied but derived from the projection taken over, just as
        // when a camera is read from its record.
        if (s.orthographic_request.value != kept.orthographic.value)
            changes.request = true;
        s.orthographic_request.value = kept.orthographic.value;
        s.orthographic_factor = kept.orthographic.value ? 1.0 : 0.0;
        s.show_grid = kept.show_grid;
        s.locked_grid_spacing = kept.locked_grid_spacing;
        s.background = kept.background;
        s.light_position = kept.light_position;
        s.light_color = kept.light_color;
        // Has to be compared before the next line overwrites the old value.
        field_of_view_changed = !(s.field_of_view.value == kept.field_of_view.value);
        s.field_of_view.value = kept.field_of_view.value;
        Keep(m_record, s);
    }
    m_state->tell(changes);
    if (field_of_view_changed)
        m_state->field_of_view.refreshListeners();
    // The background and the light have no observable of their own.
    notifyChanged();
}

SnapLocation Camera::currentSnapLocation() const
{
    std::lock_guard lock(m_state->mutex);
    State const& s = *m_state;
    // Worked out anew on each call from the remembered snap, so a view that was turned away and
    // then back again counts as snapped once more.
    if (s.snap == SnapLocation::NO_DIRECTION)
        return s.snap;
    double const tolerance = s.snap_tolerance;
    if (std::fabs(s.elevation - s.snap_orientation[1]) > tolerance)
        return SnapLocation::NO_DIRECTION;
    // Straight up or down the heading is free.
    bool const vertical = std::fabs(std::fabs(s.snap_orientation[1]) - quarter) <= tolerance;
    // HeadingDelta() compares across the zero heading: 65500 and 0 are only 36 units apart, which
    // is within the default tolerance of 91.
    if (!vertical && std::fabs(HeadingDelta(s.heading, s.snap_orientation[0])) > tolerance)
        return SnapLocation::NO_DIRECTION;
    return s.snap;
}

bool Camera::SnapOrientation(SnapLocation location, Vector<3, double>& orientation)
{
    // Goes by the numbers of the enum, several of which share a direction. Cases 4 and 5 keep the
    // heading passed in, the other known ones set all three angles.
    switch (static_cast<std::int32_t>(location))
    {
    // An elevation of minus a quarter turn looks straight down, and plus a quarter in the next
    // case straight up. The heading still decides which way is up on the screen.
    case 4:
        orientation = Vector<3, double>(orientation[0], -quarter, 0.0);
        return true;
    case 5:
        orientation = Vector<3, double>(orientation[0], quarter, 0.0);
        return true;
    // Heading 0 looks along +y. The groups below look along -y, +x and -x in that order.
    case 10:
    case 14:
    case 19:
        orientation = Vector<3, double>(0.0, 0.0, 0.0);
        return true;
    case 11:
    case 15:
        orientation = Vector<3, double>(turn / 2, 0.0, 0.0);
        return true;
    case 12:
    case 18:
        orientation = Vector<3, double>(quarter, 0.0, 0.0);
        return true;
    case 13:
    case 17:
        orientation = Vector<3, double>(3 * quarter, 0.0, 0.0);
        return true;
    default:
        // The orientation is left untouched, and startFocus() keeps the false so that no snap is
        // recorded on arrival.
        return false;
    }
}

void Camera::setMotionFlag(std::shared_ptr<std::atomic<bool>> const& flag) const
{
    std::lock_guard lock(m_state->mutex);
    m_state->motion = flag;
    // A flag handed over in the middle of a movement is raised right away instead of waiting for
    // the next updateAnimating().
    if (flag && m_state->animating.load(std::memory_order_acquire))
        flag->store(true, std::memory_order_release);
}

ResourceBase& Camera::changedResource() const
{
    return m_state->changed;
}

void Camera::notifyChanged() const
{
    // Must be called without the lock, for the same reason as tell().
    m_state->changed.refreshListeners();
}
} // namespace KALTO
