/*
 * Turns QPainter calls into models of a scene: a drawn path, text or image becomes a child of the
 * model on top of a stack, with materials and transform taken from the painter's current state.
 * setRoot has to fill the stack before drawing; pushModel and popModel then nest models or, in
 * flat mode, only count height. getTransform turns stack size and depth counters into z, so that
 * later painting can lie above earlier painting. Materials are cached by the values they are made
 * from, and m_current_image_id switches them from colour to texture until the shape is finished.
 */
#include "KALTO/Painting/ScenePaintEngine.h"

#include "Base/Text/StringStream.h"
#include "Base/Text/StringStreamFont.h"
#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Geometry/ShapeConstructors.h"
#include "Outside/Design/Models/Text.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Properties/DesignProperty.h"
#include "Outside/Design/Properties/ModelProperty.h"
#include "Outside/Design/Types/UVType.h"
#include "Outside/Design/Types/VertexProperty.h"
#include "Outside/Widgets/Style/KALTOProxyStyle.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ScenePanels/Icons/DesignPixmapResolver.h"

#include <QPainterPath>
#include <QStyle>
#include <QStyleFactory>
#include <QTextItem>
#include <cmath>
#include <limits>

namespace KALTO
{
namespace
{
// Written into the line indices ahead of the first vertex of a new stretch, so that it is not
// joined to the stretch before. No vertex row may have this number.
constexpr std::uint32_t scene_path_break = 0xFFFFFFFFu;

Matrix<double, 4, 4> ScenePaintIdentity()
{
    return Matrix<double, 4, 4>::Identity();
}
} // namespace

ScenePaintEngine::ScenePaintEngine() : ScenePaintEngine(Scene(_t("Root"))) {}

ScenePaintEngine::ScenePaintEngine(Model const& root) : QPaintEngine(SceneRenderFeatures()), m_root(root)
{
    m_material_cache.min_load_factor(0.0f);
}

ScenePaintEngine::~ScenePaintEngine() = default;

// Nothing is reset here: the stack and the depth counters carry over from one painter session to
// the next, and setRoot is what restarts the stack.
bool ScenePaintEngine::begin(QPaintDevice*)
{
    return true;
}

bool ScenePaintEngine::end()
{
    return true;
}

void ScenePaintEngine::updateState(QPaintEngineState const&)
{
    // Every shape reads pen, brush, transform and opacity from the painter's state when it is drawn.
}

QPaintEngine::Type ScenePaintEngine::type() const
{
    return QPaintEngine::User;
}

// Because PrimitiveTransform is claimed, the painter hands over shape coordinates before its own
// transform, and getTransform puts that transform on the geometry. Without the claim the painter
// could apply it first and it would count twice.
QPaintEngine::PaintEngineFeatures ScenePaintEngine::SceneRenderFeatures()
{
    // Everything Qt can hand over but masked brushes, and painting outside paint events.
    return PaintEngineFeatures(QPaintEngine::PrimitiveTransform) | QPaintEngine::PatternTransform |
           QPaintEngine::PixmapTransform | QPaintEngine::PatternBrush | QPaintEngine::LinearGradientFill |
           QPaintEngine::RadialGradientFill | QPaintEngine::ConicalGradientFill | QPaintEngine::AlphaBlend |
           QPaintEngine::PorterDuff | QPaintEngine::PainterPaths | QPaintEngine::Antialiasing |
           QPaintEngine::BrushStroke | QPaintEngine::ConstantOpacity | QPaintEngine::PerspectiveTransform |
           QPaintEngine::BlendModes | QPaintEngine::ObjectBoundingModeGradients | QPaintEngine::RasterOpModes |
           QPaintEngine::PaintOutsidePaintEvent;
}

// --- Models and depth -------------------------------------------------------------------------------------

void ScenePaintEngine::setRoot(Model const& model)
{
    m_root = model;
    m_model_stack.clear();
    // The root is also the bottom entry of the stack, so that shapes drawn directly into it start
    // from level 0.
    m_model_stack.add(model);
}

Model ScenePaintEngine::currentModel() const
{
    // While the stack is empty the root stands in, so that names and children still have a model
    // to go to.
    return m_model_stack.isEmpty() ? m_root : m_model_stack.last();
}

void ScenePaintEngine::setCurrentName(String const& name)
{
    // In flat mode pushModel adds no model, so a name set after a push lands on the same model as
    // before and replaces its name.
    currentModel().setProperty(DesignProperty::NAME, name);
}

// Nested drawing goes into a new child and starts again at extra depth 0, as the longer stack
// already lifts it by one level. Flat mode keeps the one model and records the step in
// m_flat_depth. A push needs its popModel in the same mode, or stack and counter drift apart.
void ScenePaintEngine::pushModel()
{
    if (m_flat)
    {
        ++m_flat_depth;
        return;
    }
    m_model_stack.add(currentModel().createChild());
    m_flat_depth = 0;
    m_extra_depth = 0;
}

// Must follow a matching pushModel; without one it would take the root off the stack. In flat mode
// it takes back one step only, not those added by shapes in between: a push from 0 to 1 and two
// shapes give 3, and the pop leaves 2.
void ScenePaintEngine::popModel()
{
    if (m_flat)
    {
        --m_flat_depth;
        return;
    }
    m_model_stack.removeLast();
    m_extra_depth = 0;
}

Matrix<double, 4, 4> ScenePaintEngine::getTransform(bool text) const
{
    QTransform const t = currentTransform();
    // The stack must not be empty here, since its size less 1 is unsigned. Outside flat mode,
    // three models on the stack and one raised shape give 2 + 1 + 0 = 3, hence z = 0.03 further
    // down.
    std::uint32_t const level = static_cast<std::uint32_t>(m_model_stack.size()) - 1u + m_extra_depth + m_flat_depth;
    // Points are column vectors here: the painter's row-vector matrix goes in transposed, its translation
    // into the last column and the height into z.
    Matrix<double, 4, 4> m;
    // m13, m23 and m33 go into the bottom row, which keeps perspective transforms intact; for an
    // affine transform they are 0, 0 and 1.
    m(0, 0) = t.m11();
    m(1, 0) = t.m12();
    m(3, 0) = t.m13();
    m(0, 1) = t.m21();
    m(1, 1) = t.m22();
    m(3, 1) = t.m23();
    m(0, 3) = t.m31();
    m(1, 3) = t.m32();
    m(3, 3) = t.m33();
    m(2, 2) = 1.0;
    m(2, 3) = static_cast<double>(level) * 0.01;
    if (!text)
        return m;
    // Text lies in the scene frame: mirror y, then turn by -90° about z, then the painter's transform.
    Matrix<double, 4, 4> const turn =
        Matrix<double, 4, 4>::RotationMatrix(Angle<double>(-16384.0), Vector<3, double>(0.0, 0.0, 1.0));
    // The rightmost factor acts first: the text point (1, 2) is mirrored to (1, -2), the turn
    // takes it to (-2, -1), and only then does m place it.
    return (m * turn).scale(Vector<3, double>(1.0, -1.0, 1.0));
}

void ScenePaintEngine::updateClipping(Model const&)
{
    // Shapes are not clipped: the painter's clip is left to whoever shows the models.
}

// --- Pen and brush ----------------------------------------------------------------------------------------

QPen ScenePaintEngine::currentPen() const
{
    // Without a painter state this is Qt's default pen, black, solid and 1 wide, so hasOutline()
    // is then true.
    return state ? state->pen() : QPen();
}

QBrush ScenePaintEngine::currentBrush() const
{
    // Qt's default brush has the style NoBrush, so without a painter state hasSolid() is false.
    return state ? state->brush() : QBrush();
}

double ScenePaintEngine::currentOpacity() const
{
    return state ? state->opacity() : 1.0;
}

QTransform ScenePaintEngine::currentTransform() const
{
    return state ? state->transform() : QTransform();
}

// Style and alpha are both tested: a brush can have a style and still a fully transparent colour,
// such as the Window colour of ScenePalette, and then counts as no fill.
bool ScenePaintEngine::hasSolid() const
{
    QBrush const brush = currentBrush();
    return brush.color().alpha() != 0 && brush.style() != Qt::NoBrush;
}

bool ScenePaintEngine::hasOutline() const
{
    QPen const pen = currentPen();
    return pen.color().alpha() != 0 && pen.style() != Qt::NoPen;
}

double ScenePaintEngine::currentThickness() const
{
    // Qt's cosmetic pen has the width 0, which is passed on as 0.
    return currentPen().widthF();
}

RGBColor ScenePaintEngine::currentFillColor() const
{
    return QTTools::convert(currentBrush().color());
}

RGBColor ScenePaintEngine::currentOutlineColor() const
{
    return QTTools::convert(currentPen().color());
}

// Finds or makes the material for the pen or the brush. The key must hold the painter values that
// createCurrentMaterial reads, or shapes differing in a forgotten value would share one material.
// The pen width is added for outlines only, since the plain fill does not use it; setupShapeModel
// asks for black as LINES, so black materials have the width in their key too.
Material ScenePaintEngine::currentMaterial(PrimitiveProperty prop, bool black)
{
    UUID key = UUID::CreateUUID("Material").appendUUID(static_cast<int>(prop));
    if (prop == PrimitiveProperty::SOLID)
    {
        QColor const color = currentBrush().color();
        key = key.appendUUID(color.red()).appendUUID(color.green()).appendUUID(color.blue()).appendUUID(color.alpha());
    }
    else
    {
        QPen const pen = currentPen();
        QColor const color = pen.color();
        key = key.appendUUID(color.red())
                  .appendUUID(color.green())
                  .appendUUID(color.blue())
                  .appendUUID(color.alpha())
                  .appendUUID(pen.widthF());
    }
    key = key.appendUUID(m_current_image_id.c_str()).appendUUID(black).appendUUID(currentOpacity());
    auto const found = m_material_cache.find(key);
    if (found != m_material_cache.end())
        return found->second;
    Material const material = createCurrentMaterial(prop, black);
    m_material_cache.add(key, material);
    return m_material_cache.at(key);
}

Material ScenePaintEngine::createCurrentMaterial(PrimitiveProperty prop, bool black) const
{
    // Made through the root and not through the shape's model, as one cached material serves
    // shapes in different models.
    Material const material = m_root.createSceneMaterial();
    material.setShadingModel(0u);
    UVType const diffuse = UVType::DIFFUSE;
    QPen const pen = currentPen();
    QBrush const brush = currentBrush();
    double const opacity = currentOpacity();
    auto const opacity_cell = Material::PropertyCell(Material::OPACITY);
    auto const width_cell = Material::PropertyCell(Material::PIXEL_THICKNESS);
    auto const wireframe_cell = Material::PropertyCell(Material::WIREFRAME);
    // The order of the branches decides: an image wins over colours whichever slot is asked for,
    // and black wins over the pen's colour. Only the last branch, the coloured outline, turns
    // wireframe on.
    if (!m_current_image_id.isEmpty())
    {
        material.setUVMode(diffuse, 8u);
        material.setProperty(wireframe_cell, false);
        material.setProperty(opacity_cell, static_cast<float>(opacity));
        material.setUVImage(diffuse, m_current_image_id);
    }
    else if (!black && prop == PrimitiveProperty::SOLID)
    {
        material.setUVMode(diffuse, 1u);
        material.setProperty(wireframe_cell, false);
        material.setUVColor(diffuse, QTTools::convert(brush.color()));
        // The factor is 1/255: an alpha of 128 with a painter opacity of 0.5 gives about 0.502 *
        // 0.5 = 0.251.
        float const alpha = static_cast<float>(brush.color().alpha()) * 0.003921569f;
        material.setProperty(opacity_cell, static_cast<float>(alpha * opacity));
    }
    else if (black)
    {
        material.setUVMode(diffuse, 1u);
        material.setProperty(wireframe_cell, false);
        material.setUVColor(diffuse, RGBColor(0, 0, 0));
        material.setProperty(width_cell, static_cast<float>(pen.widthF()));
    }
    else
    {
        material.setUVMode(diffuse, 1u);
        material.setProperty(wireframe_cell, true);
        material.setUVColor(diffuse, QTTools::convert(pen.color()));
        float const alpha = static_cast<float>(pen.color().alpha()) * 0.003921569f;
        material.setProperty(opacity_cell, static_cast<float>(alpha * opacity));
        material.setProperty(width_cell, static_cast<float>(pen.widthF()));
    }
    material.updateModifiedTime(Time::SystemTime());
    return material;
}

// Gives both slots a material even if only one of pen and brush paints: the other slot borrows it.
// With a red pen and no brush, LINES and SOLID both get the red pen's material. The model is
// hidden when neither paints. With black set, the solid argument, pen colour and brush are not
// consulted, and the model is not hidden.
void ScenePaintEngine::setupShapeModel(Model const& model, bool solid, bool black)
{
    model.setProperty(ModelProperty::LISTED_IN_TREES, false);
    updateClipping(model);
    if (black)
    {
        Material const material = currentMaterial(PrimitiveProperty::LINES, true);
        model.setMaterial(PrimitiveProperty::LINES, material);
        model.setMaterial(PrimitiveProperty::SOLID, material);
        // Text sits in a model below this one: the descendants follow their parent, while the
        // parent's own slots are custom, so the one black material reaches the letters.
        model.overrideMaterialDescendents(PrimitiveProperty::SOLID, MaterialMode::BY_PARENT);
        model.overrideMaterialDescendents(PrimitiveProperty::LINES, MaterialMode::BY_PARENT);
        model.setMaterialMode(PrimitiveProperty::SOLID, MaterialMode::CUSTOM);
        model.setMaterialMode(PrimitiveProperty::LINES, MaterialMode::CUSTOM);
        return;
    }
    bool const outline = hasOutline();
    bool const filled = solid && hasSolid();
    model.setMaterial(PrimitiveProperty::LINES,
                      currentMaterial(outline ? PrimitiveProperty::LINES : PrimitiveProperty::SOLID, false));
    model.setMaterial(PrimitiveProperty::SOLID,
                      currentMaterial(filled ? PrimitiveProperty::SOLID : PrimitiveProperty::LINES, false));
    if (!outline && !filled)
        model.updateVisible(false);
}

// Lifts what is drawn next in this model above a filled shape, whose surface would otherwise share
// its plane. Outside flat mode a shape without fill adds no height; in flat mode it adds one step,
// and a raised fill adds two. The image id is cleared because the next shape would otherwise be
// textured with it.
void ScenePaintEngine::finishShape(bool raise)
{
    if (raise && hasSolid())
        ++m_extra_depth;
    if (m_flat)
        ++m_flat_depth;
    m_current_image_id.clear();
}

// Returns geometry that is already placed and hands its model back through child. Materials and
// transform are fixed here, so painter state and image id must be set before the call; later
// changes do not reach the shape.
Geometry ScenePaintEngine::beginShape(char const* name, bool solid, Model& child)
{
    child = currentModel().createChild();
    setupShapeModel(child, solid, false);
    Geometry const geometry = child.createChildGeometry();
    if (!m_flat)
        geometry.setProperty(DesignProperty::NAME, String(name));
    geometry.setTransform(getTransform(false));
    return geometry;
}

// --- Paths, text and images ---------------------------------------------------------------------------------

void ScenePaintEngine::drawPath(QPainterPath const& path)
{
    // A path becomes linework in the pen's material. Without a pen the model is still made, but
    // hidden.
    Model const child = currentModel().createChild();
    child.setProperty(ModelProperty::LISTED_IN_TREES, false);
    updateClipping(child);
    bool const outline = hasOutline();
    child.setMaterial(PrimitiveProperty::LINES,
                      currentMaterial(outline ? PrimitiveProperty::LINES : PrimitiveProperty::SOLID, false));
    child.setMaterial(PrimitiveProperty::SOLID, currentMaterial(PrimitiveProperty::LINES, false));
    if (!outline)
        child.updateVisible(false);
    Geometry const geometry = child.createChildGeometry();
    if (!m_flat)
        geometry.setProperty(DesignProperty::NAME, String("QPainterPath"));
    geometry.setTransform(getTransform(false));
    geometry.setGeometryType(GeometryType::LINEWORK);

    auto const count = static_cast<std::uint32_t>(std::max(path.elementCount(), 0));
    // One vertex row for each path element, so that element i is found at row offset + i.
    geometry.setupVertexTable(count, 5, 0, 0, 0, 0, 0, 0);
    // The count must agree with the writing loop below, which tests the same element types: a
    // start takes two entries, the break and its vertex, and a line takes one. A start followed by
    // two lines needs 2 + 1 + 1 = 4: break, offset, offset + 1, offset + 2.
    std::uint32_t entries = 0;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        QPainterPath::ElementType const kind = path.elementAt(static_cast<int>(i)).type;
        entries += kind == QPainterPath::MoveToElement                                           ? 2u
                   : kind == QPainterPath::LineToElement || kind == QPainterPath::CurveToElement ? 1u
                                                                                                 : 0u;
    }
    std::uint32_t const offset = geometry.vertexOffset();
    TableColumn& positions = geometry.column(VertexProperty::POSITION);
    // At most x, y and z are written, fewer when the column is narrower.
    std::uint32_t const components = std::min<std::uint32_t>(positions.type().componentCount, 3u);
    std::uint32_t row = entries > 0 ? geometry.addPrimitives(PrimitiveProperty::LINES, entries) : 0;
    // Fetched after addPrimitives so that it covers the new rows. With no entries it stays null,
    // and the loop then meets no element that writes through it.
    auto* indices = entries > 0 ? static_cast<std::uint32_t*>(geometry.primitiveColumn().rawData()) : nullptr;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        QPainterPath::Element const element = path.elementAt(static_cast<int>(i));
        double const xyz[3] = {element.x, element.y, 0.0};
        for (std::uint32_t c = 0; c < components; ++c)
            positions.set(offset + i, c, xyz[c]);
        if (element.type == QPainterPath::MoveToElement)
        {
            indices[row++] = scene_path_break;
            indices[row++] = offset + i;
        }
        else if (element.type == QPainterPath::LineToElement || element.type == QPainterPath::CurveToElement)
            indices[row++] = offset + i;
    }
    geometry.setPath(false);
    geometry.autoCalculateIndices(PrimitiveProperty::SOLID, nullptr, nullptr, ScenePaintIdentity());
    if (m_flat)
        ++m_flat_depth;
    m_current_image_id.clear();
}

void ScenePaintEngine::drawTextItem(QPointF const& p, QTextItem const& item)
{
    // Leaving before a child is created keeps items without width or height from adding empty
    // models.
    if (item.width() == 0 || item.ascent() + item.descent() == 0)
        return;
    Font const font = QTTools::convert(item.font());
    // The font's text form is the key, so items whose fonts convert to the same text share one
    // constructor, across calls as well.
    String key;
    StringStream<Font>::toString(font, key);
    auto found = m_text_constructor_cache.find(key);
    if (found == m_text_constructor_cache.end())
    {
        m_text_constructor_cache.add(key, DynamicPointer<TextConstructor>(new TextConstructor(font, true)));
        found = m_text_constructor_cache.find(key);
    }
    DynamicPointer<TextConstructor> const constructor = found->second;

    Model const child = currentModel().createChild();
    Matrix<double, 4, 4> const m = getTransform(true);
    Text const text(child.createChild(), constructor);
    text.setTransform(m);
    text.setText(String(item.text().toUtf8().constData()), false);
    text.setConstrainedSize(item.width(), std::numeric_limits<double>::quiet_NaN());
    text.setAlignment(9, false);
    text.setInsertionAlignment(9, false);
    text.update();
    text.setTransform(Matrix<double, 4, 4>::Translation(Vector<3, double>(p.x(), p.y(), 0.0)) * text.getTransform());

    // Called once the text's model exists below child, because the black material is passed on by
    // making the descendants follow their parent.
    setupShapeModel(child, false, true);
    if (m_flat)
        ++m_flat_depth;
    m_current_image_id.clear();
}

void ScenePaintEngine::drawImage(QRectF const& r, QImage const& image, QRectF const& sr, Qt::ImageConversionFlags)
{
    String id;
    StringStream<UUID>::toString(UUID::CreateUUID(), id);
    id.removeAll('-');
    // Has to be set before currentMaterial is called, which then gives a textured material, and
    // must last until finishShape clears it.
    m_current_image_id = String("ScenePaintEngine_") + id;
    DesignPixmapResolver::SaveToImageFactory(m_current_image_id, image);

    Model const child = currentModel().createChild();
    child.setProperty(ModelProperty::LISTED_IN_TREES, false);
    updateClipping(child);
    bool const outline = hasOutline();
    bool const solid = hasSolid();
    child.setMaterial(PrimitiveProperty::LINES,
                      currentMaterial(outline ? PrimitiveProperty::LINES : PrimitiveProperty::SOLID, false));
    child.setMaterial(PrimitiveProperty::SOLID,
                      currentMaterial(solid ? PrimitiveProperty::SOLID : PrimitiveProperty::LINES, false));
    if (!outline && !solid)
        child.updateVisible(false);
    Geometry const geometry = child.createChildGeometry();
    if (!m_flat)
        geometry.setProperty(DesignProperty::NAME, String("QImage"));

    geometry.setGeometryType(GeometryType::CONVEX_POLYGONS);
    geometry.setupVertexTable(0, 5, 0, 0, 4, 0, 0, 0);
    // Centre and half sizes place a rectangle of size 2: for r at (10, 20) with size 100 by 40,
    // the centre is (60, 40) and the scale (50, 20), so it covers x from 10 to 110 and y from 20
    // to 60.
    Matrix<double, 4, 4> const place =
        Matrix<double, 4, 4>::Translation(Vector<3, double>(r.center().x(), r.center().y(), 0.0))
            .scale(Vector<3, double>(r.width() / 2.0, r.height() / 2.0, 1.0));
    ShapeConstructors::Rectangle(geometry, place, 2, 2, 2, 2, 0, 0);
    double const u_min = sr.x() / sr.width();
    double const u_max = (sr.width() + sr.x()) / sr.width();
    double const v_min = sr.y() / sr.height();
    double const v_max = (sr.height() + sr.y()) / sr.height();
    // One pair for each corner, assigned by row from offset to offset + 3, so the order here
    // depends on the order in which Rectangle writes its corners.
    double const uv[4][2] = {{u_min, v_min}, {u_min, v_max}, {u_max, v_max}, {u_max, v_min}};
    TableColumn& texture = geometry.column(VertexProperty::TEXTURE);
    std::uint32_t const offset = geometry.vertexOffset();
    for (std::uint32_t i = 0; i < 4; ++i)
        for (std::uint32_t c = 0; c < 2; ++c)
            texture.set(offset + i, c, static_cast<float>(uv[i][c]));
    geometry.setTransform(getTransform(false));
    geometry.autoCalculateIndices(PrimitiveProperty::SOLID, nullptr, nullptr, ScenePaintIdentity());
    geometry.updateModifiedTime(Time::SystemTime());

    // This material comes from the cache, but its key holds the image id made for this call, so
    // the changes below do not reach materials of other images or of plain colours.
    Material const material = child.getMaterial(PrimitiveProperty::SOLID);
    material.setUVMode(UVType::DIFFUSE, 8u);
    material.setShadingModel(0u);
    material.setUVImage(UVType::DIFFUSE, m_current_image_id);
    material.setUVColor(UVType::DIFFUSE, RGBColor(0, 255, 0));
    material.updateModifiedTime(Time::SystemTime());
    finishShape(true);
}

void ScenePaintEngine::drawPixmap(QRectF const& r, QPixmap const& pixmap, QRectF const& sr)
{
    // Converted on each call, since drawImage stores a QImage.
    drawImage(r, pixmap.toImage(), sr, Qt::AutoColor);
}

void ScenePaintEngine::drawTiledPixmap(QRectF const& r, QPixmap const& pixmap, QPointF const& s)
{
    drawImage(r, pixmap.toImage(), QRectF(s, QSizeF(1, 1)), Qt::AutoColor);
}

// --- Palette and style --------------------------------------------------------------------------------------

QPalette ScenePaintEngine::ScenePalette()
{
    // Starting from a theme palette leaves roles not set below with a usable colour. setColor
    // without a group sets the role for active, inactive and disabled widgets alike.
    QPalette palette = KALTOProxyStyle(File()).themePalette(KALTOLightingTheme(1));
    // An alpha of 50 is about 20 % opacity; for a solid brush createCurrentMaterial carries it
    // into the material.
    auto grey = [](int level, int alpha) { return QColor(level, level, level, alpha); };
    palette.setColor(QPalette::WindowText, grey(0, 255));
    palette.setColor(QPalette::Button, grey(216, 255));
    palette.setColor(QPalette::Light, grey(225, 50));
    palette.setColor(QPalette::Midlight, grey(225, 50));
    palette.setColor(QPalette::Dark, grey(0, 255));
    palette.setColor(QPalette::Mid, grey(225, 50));
    palette.setColor(QPalette::Text, grey(0, 255));
    palette.setColor(QPalette::BrightText, grey(0, 255));
    palette.setColor(QPalette::ButtonText, grey(0, 255));
    palette.setColor(QPalette::Base, grey(225, 50));
    // With alpha 0, hasSolid() is false for a brush of this colour, so window backgrounds add no
    // fill that would cover what lies behind.
    palette.setColor(QPalette::Window, grey(255, 0));
    palette.setColor(QPalette::Shadow, grey(0, 255));
    palette.setColor(QPalette::Highlight, grey(200, 50));
    palette.setColor(QPalette::HighlightedText, grey(0, 255));
    palette.setColor(QPalette::Link, grey(0, 255));
    palette.setColor(QPalette::LinkVisited, grey(0, 255));
    palette.setColor(QPalette::AlternateBase, grey(216, 50));
    palette.setColor(QPalette::ToolTipBase, grey(216, 255));
    palette.setColor(QPalette::ToolTipText, grey(0, 255));
    palette.setColor(QPalette::PlaceholderText, grey(50, 0));
    return palette;
}

QStyle* ScenePaintEngine::SceneStyle()
{
    // Created on the first call and shared from then on, so callers must not delete it.
    static QStyle* const style = QStyleFactory::create("Fusion");
    return style;
}
} // namespace KALTO
