/*
 * Turns scene materials into what the renderer binds for drawing: two uniform records with their
 * buffers, a shader program, textures and descriptor sets. The first held material supplies the
 * values to draw with, while the others are watched for deletion and change. update() compares
 * that material with cached values and reports through its arguments what must be rebuilt or
 * redrawn. setup() rebuilds shader, textures and descriptor sets when the setup flag or a new pool
 * calls for it, then runs update() again with the last check reset. uploadUniforms() finally
 * copies records marked as changed into their buffers.
 */
#include "Modules/GpuRenderer/Materials/VulkanMaterial.h"

#include "Base/Colors/ColorOptions.h"
#include "Base/Settings/Resource.h"
#include "Base/Threads/WLock.h"
#include "Modules/GpuRenderer/Buffers/VulkanBuffer.h"
#include "Modules/GpuRenderer/Device/VulkanDevice.h"
#include "Modules/GpuRenderer/Images/VulkanImageData.h"
#include "Modules/GpuRenderer/Shaders/VulkanShader.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsUpdateArguments.h"
#include "Outside/Design/Parameters/DesignParameter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace KALTO
{
// The records are copied to the buffers as raw bytes, so their layout is fixed here. Sixteen
// matrix floats fill the first 64 bytes and twelve colours of four bytes the next 48, which puts
// gridInt at 112. A member added or moved without the matching shader change breaks the reading of
// what follows it.
static_assert(sizeof(VulkanMaterial::VertexUniform) == VulkanMaterial::VertexUniformSize);
static_assert(sizeof(VulkanMaterial::FragmentUniform) == VulkanMaterial::FragmentUniformSize);
static_assert(offsetof(VulkanMaterial::FragmentUniform, colours) == 64);
static_assert(offsetof(VulkanMaterial::FragmentUniform, gridInt) == 112);
static_assert(offsetof(VulkanMaterial::FragmentUniform, f144) == 144);
static_assert(offsetof(VulkanMaterial::FragmentUniform, colorCode) == 160);
static_assert(offsetof(VulkanMaterial::FragmentUniform, flags) == 172);

namespace
{
template <class T> T MaterialValue(Material const& material, unsigned property)
{
    return material.getProperty<T>(Material::PropertyCell(property));
}

void MaterialStoreColour(std::uint8_t* slot, RGBColor const& colour)
{
    slot[0] = colour.r, slot[1] = colour.g, slot[2] = colour.b, slot[3] = colour.a;
}

// Recognises the mark that the FragmentUniform constructor writes into each slot: 255, 255, 254
// with alpha 0. Slots that never receive a colour keep it.
bool MaterialIsEmptyColour(std::uint8_t const* slot)
{
    return slot[0] == 255 && slot[1] == 255 && slot[2] == 254 && slot[3] == 0;
}

// Red, green and blue times the factor, truncated; the empty colour stays as it is.
void MaterialScaleColour(std::uint8_t* slot, float factor)
{
    if (MaterialIsEmptyColour(slot))
        return;
    // The clamp precedes the cast because converting a float outside the byte range is undefined.
    // 200 times 1.5 gives 255, and 51 times 0.5 gives 25. Alpha is left alone.
    for (int i = 0; i < 3; ++i)
        slot[i] = static_cast<std::uint8_t>(std::clamp(float(slot[i]) * factor, 0.0f, 255.0f));
}

unsigned MaterialUVMode(Material const& material, unsigned type)
{
    return static_cast<unsigned>(material.getUVMode(UVType(type)));
}
} // namespace

VulkanMaterial::FragmentUniform::FragmentUniform()
{
    for (auto& colour : colours)
        colour[0] = 255, colour[1] = 255, colour[2] = 254, colour[3] = 0;
}

bool VulkanMaterial::FragmentUniform::operator==(FragmentUniform const& other) const
{
    // Comparing bytes makes a NaN equal to the same NaN, which a float comparison would not, so
    // such a value does not count as a change in each update(). In return 0.0 and -0.0 differ.
    return std::memcmp(this, &other, sizeof(FragmentUniform)) == 0;
}

bool VulkanMaterial::VertexUniform::operator==(VertexUniform const& other) const
{
    return std::memcmp(this, &other, sizeof(VertexUniform)) == 0;
}

// --- Construction ---------------------------------------------------------------------------------------

VulkanMaterial::VulkanMaterial(DynamicPointer<VulkanDevice> const& device) : m_device(device)
{
    // All bytes 0xFF stand for "no material yet", the same value uuid() returns while the list is
    // empty.
    std::memset(static_cast<void*>(&m_uuid), 0xFF, sizeof(UUID));
    m_vertex_buffer.reset(new VulkanBuffer(String("Vertex Uniform"), device));
    m_fragment_buffer.reset(new VulkanBuffer(String("Fragment Uniform"), device));
    m_vertex_buffer->setUsage(BufferUsage::Uniform);
    m_fragment_buffer->setUsage(BufferUsage::Uniform);
    // Both buffers get the default records right away, so they have type, size and contents before
    // the first update().
    writeUniform(*m_vertex_buffer, &m_vertex_uniform, VertexUniformSize);
    writeUniform(*m_fragment_buffer, &m_fragment_uniform, FragmentUniformSize);
}

VulkanMaterial::~VulkanMaterial()
{
    // Sampler: destroyed while the device is usable, so that it does not outlive it.
    if (m_sampler != VK_NULL_HANDLE && !m_device.isNull() && m_device->isValid())
        vkDestroySampler(m_device->device(), m_sampler, nullptr);
    m_sampler = VK_NULL_HANDLE;
    m_shader_manager = nullptr;
    for (auto& view : m_views)
        view = nullptr;
    for (auto& image : m_images)
        image = nullptr;
    m_vertex_buffer = nullptr;
    m_fragment_buffer = nullptr;
    // The device pointer is let go last, after the views, images and buffers above.
    m_device = nullptr;
}

// Treats the whole record as one element of `size` bytes. The size must fit in 16 bits, since it
// is stored as the component size too.
void VulkanMaterial::writeUniform(VulkanBuffer& buffer, void const* bytes, std::uint32_t size)
{
    TypeInfo type;
    type.size = size;
    type.componentSize = static_cast<std::uint16_t>(size);
    // A buffer whose type differs, as on its first write, drops its device buffer before taking
    // the new type. Later writes of the same record size skip this and only overwrite the
    // contents.
    if (!(buffer.type() == type))
    {
        buffer.releaseDeviceBuffer();
        buffer.setType(type);
    }
    buffer.setSize(1);
    std::memcpy(buffer.mapMemory(0, size), bytes, size);
    buffer.unmapMemory();
}

void VulkanMaterial::addMaterial(Material const& material)
{
    // A material already held leaves everything as it was, including the setup flag.
    for (Material const& held : m_materials)
        if (held == material)
            return;
    m_materials.add(material);
    m_needs_setup = true;
    m_uuid = material.uuid();
    Material const& first = m_materials[0];
    // A transparent first texture is enough to make the whole material transparent, even at full
    // opacity.
    m_transparent = first.hasOpacity() || m_first_texture_transparent;
    m_flat_normals = MaterialValue<bool>(material, Material::FLAT_NORMALS);
    m_two_sided = MaterialValue<bool>(material, Material::TWO_SIDED);
    m_wireframe = MaterialValue<bool>(material, Material::WIREFRAME);
    m_cast_shadows = MaterialValue<bool>(material, Material::CAST_SHADOWS);
    m_ignore_depth = MaterialValue<bool>(material, Material::IGNORE_DEPTH);
    m_write_depth = MaterialValue<bool>(material, Material::WRITE_DEPTH);
    m_depth_bias = MaterialValue<float>(material, Material::DEPTH_BIAS);
    m_round_points = MaterialValue<bool>(material, Material::ROUND_POINTS);
    m_has_grid = MaterialValue<std::uint32_t>(material, Material::GRID_LINE_MODE) != 0;
}

// Keeps the wireframe and two-sided state in force at the last draw, apart from the current
// values, which update() and setup() may change afterwards.
void VulkanMaterial::markDrawn()
{
    m_has_drawn = true;
    m_drawn_wireframe = m_wireframe;
    m_drawn_two_sided = m_two_sided;
}

// Empties only the list: cached values, textures and buffers stay. Until a material is added
// again, update() and setup() do no more than ask for a new model.
void VulkanMaterial::clearMaterials()
{
    m_materials.clear();
    m_needs_setup = true;
}

UUID VulkanMaterial::uuid() const
{
    if (m_materials.isEmpty())
    {
        UUID unset;
        std::memset(static_cast<void*>(&unset), 0xFF, sizeof(UUID));
        return unset;
    }
    return m_materials[0].uuid();
}

// --- Colour code and uniforms ---------------------------------------------------------------------------

std::int32_t VulkanMaterial::colorCode(Material const& material) const
{
    // Modes other than 3 map straight to a fixed code. Only mode 3 goes on to derive the code from
    // the name of the colour channel.
    unsigned const mode = MaterialUVMode(material, 0);
    switch (mode)
    {
    case 0:
    case 1:
    case 8:
    case 10:
        return -1;
    case 5:
        return 5;
    case 6:
        return 3;
    case 7:
        return 4;
    case 3:
        break;
    default:
        return 0;
    }
    // Mode 3 without a channel gets the same -1 as the modes that use no colour code.
    String const name = material.colorChannel();
    if (name.isEmpty())
        return -1;
    struct Entry
    {
        char const* name;
        std::int32_t code;
    };
    // Several names share a code: tangent and bitangent use the same 30 to 32, and the shape,
    // solid and outline ids all give 1001.
    static Entry const entries[] = {
        {"position.x", 10},  {"position.y", 11},  {"position.z", 12},  {"normal.x", 20},     {"normal.y", 21},
        {"normal.z", 22},    {"tangent.x", 30},   {"bitangent.x", 30}, {"tangent.y", 31},    {"bitangent.y", 31},
        {"tangent.z", 32},   {"bitangent.z", 32}, {"texture.x", 100},  {"texture.y", 101},   {"texture.z", 102},
        {"vertex_id", 1000}, {"shape_id", 1001},  {"solid_id", 1001},  {"outline_id", 1001},
    };
    // The colour mode lists name vertex columns by parameter id ("v0:2" is position z): the same codes.
    DesignParameter const parameter(name);
    // The limit of three components keeps the sum inside the ranges of the table below. Component
    // 1 of a normal gives 20 + 1 = 21, the code of "normal.y".
    if (parameter.kind() == DesignParameter::Kind::VERTEX_PROPERTY && parameter.component() < 3)
    {
        std::int32_t const component = static_cast<std::int32_t>(parameter.component());
        switch (parameter.vertexProperty())
        {
        case VertexProperty::POSITION:
            return 10 + component;
        case VertexProperty::NORMAL:
            return 20 + component;
        case VertexProperty::TANGENT:
        case VertexProperty::BITANGENT:
            return 30 + component;
        case VertexProperty::TEXTURE:
            return 100 + component;
        default:
            break;
        }
    }
    std::uint64_t const hash = name.hashLower();
    for (Entry const& entry : entries)
        if (String(entry.name).hashLower() == hash)
            return entry.code;
    // A channel name that matched nothing above. update() treats this code specially and asks for
    // a new pipeline when a material changes to it or away from it.
    return 1;
}

VulkanMaterial::VertexUniform VulkanMaterial::vertexUniform(Material const& material)
{
    VertexUniform uniform;
    float const thickness = MaterialValue<float>(material, Material::PIXEL_THICKNESS);
    float const* range = m_device->deviceProperties().limits.pointSizeRange;
    // Keeps the thickness within the point sizes the device supports. With a range of 1 to 64, a
    // thickness of 100 becomes 64 and 0.5 becomes 1; a NaN ends up at the lower limit.
    uniform.values[0] = std::max(range[0], std::min(thickness, range[1]));
    return uniform;
}

VulkanMaterial::FragmentUniform VulkanMaterial::fragmentUniform(Material const& material) const
{
    FragmentUniform uniform;
    std::uint32_t const quietNaN = 0x7FC00000u;
    for (float& value : uniform.matrix)
        std::memcpy(&value, &quietNaN, 4);
    uniform.f144 = MaterialValue<float>(material, Material::GRID_FADE_START);
    uniform.f148 = MaterialValue<float>(material, Material::GRID_FADE_END);
    uniform.f152 = MaterialValue<float>(material, Material::SHININESS);
    uniform.opacity = MaterialValue<float>(material, Material::OPACITY);

    // The transform is narrowed to float first and inverted afterwards, so the inverse has single
    // precision only.
    Matrix<double, 4, 4> const transform = material.getTransform();
    Matrix<float, 4, 4> single;
    for (unsigned i = 0; i < 16; ++i)
        single[i] = static_cast<float>(transform[i]);
    Matrix<float, 4, 4> const inverse = single.invert();
    for (unsigned i = 0; i < 16; ++i)
        uniform.matrix[i] = inverse[i];

    if (MaterialValue<std::uint32_t>(material, Material::GRID_LINE_MODE) != 0)
    {
        Vector<4, double> const grid = material.gridValues();
        for (unsigned i = 0; i < 4; ++i)
        {
            // A NaN grid value means there is nothing to store, and the pair keeps its initial
            // values.
            double const c = grid[i];
            if (std::isnan(c))
                continue;
            // Splits the value into a whole part and hundred-thousandths: 2.75 becomes 2 and
            // 75000. Truncation goes towards zero, so both parts carry the sign, and -1.5 becomes
            // -1 and -50000.
            double const whole = std::trunc(c);
            uniform.gridInt[i] = static_cast<std::int32_t>(whole);
            uniform.gridFrac[i] = static_cast<std::int32_t>(std::trunc((c - whole) * 100000.0));
        }
    }

    unsigned const mode = MaterialUVMode(material, 0);
    // Without an intensity of its own the material uses factor 1, which leaves ramp and palette
    // colours unchanged.
    float const k = material.hasUVIntensity(UVType(0)) ? material.getUVIntensity(UVType(0)) : 1.0f;
    RGBColor const selection = ColorOptions::selection_color.get();
    if (mode == 3)
    {
        // Mode 3 reuses the first three matrix floats for the ramp values. This has to follow the
        // storing of the inverse, which would otherwise overwrite them.
        uniform.matrix[0] = static_cast<float>(material.rampValue(Material::MINIMUM_VALUE));
        uniform.matrix[1] = static_cast<float>(material.rampValue(Material::MIDDLE_VALUE));
        uniform.matrix[2] = static_cast<float>(material.rampValue(Material::MAXIMUM_VALUE));
        Buffer<RGBColor> const palette = material.palette();
        if (palette.isEmpty())
        {
            // Without a palette the ramp consists of exactly its minimum, middle and maximum
            // colours.
            uniform.colorCount = 3;
            MaterialStoreColour(uniform.colours[0], material.rampColor(Material::MINIMUM_COLOR));
            MaterialStoreColour(uniform.colours[1], material.rampColor(Material::MIDDLE_COLOR));
            MaterialStoreColour(uniform.colours[2], material.rampColor(Material::MAXIMUM_COLOR));
            for (unsigned j = 0; j < 3; ++j)
                MaterialScaleColour(uniform.colours[j], k);
        }
        else
            FillPalette(uniform, palette, k);
    }
    else if (mode == 10)
    {
        // Slot 8 holds the main colour. Mode 10 takes it from the user's selection colour, so a
        // change of that option shows up once the record is built again.
        MaterialStoreColour(uniform.colours[8], selection);
        if (material.hasUVIntensity(UVType(0)))
            MaterialScaleColour(uniform.colours[8], k);
    }
    else if (mode != 5 && mode != 6)
    {
        // Modes 5 and 6 never get here and leave slot 8 empty. A material without a colour does
        // the same, as scaling passes over the empty mark.
        if (material.hasUVColor(UVType(0)))
            MaterialStoreColour(uniform.colours[8], material.getUVColor(UVType(0)));
        if (material.hasUVIntensity(UVType(0)))
            MaterialScaleColour(uniform.colours[8], k);
    }

    std::uint32_t const shading = material.shadingModel();
    for (unsigned u : {1u, 2u})
    {
        // The slots run against the type numbers: type 1 is stored in slot 10 and type 2 in slot
        // 9.
        unsigned const slot = u == 1 ? 10 : 9;
        if (shading == 1)
        {
            std::memcpy(uniform.colours[9], uniform.colours[8], 4);
            std::memcpy(uniform.colours[10], uniform.colours[8], 4);
        }
        else
        {
            // Mode 1 uses the type's own colour and mode 10 the selection colour. Other modes
            // store black rather than the empty mark, with the alpha that RGBColor gives it.
            unsigned const uvMode = MaterialUVMode(material, u);
            if (uvMode == 1)
                MaterialStoreColour(uniform.colours[slot], material.getUVColor(UVType(u)));
            else if (uvMode == 10)
                MaterialStoreColour(uniform.colours[slot], selection);
            else
                MaterialStoreColour(uniform.colours[slot], RGBColor(0, 0, 0));
        }
        if (material.hasUVIntensity(UVType(u)))
            MaterialScaleColour(uniform.colours[slot], material.getUVIntensity(UVType(u)));
        else if (shading == 1)
            MaterialScaleColour(uniform.colours[slot], 0.3f);
    }

    uniform.textureMode = static_cast<std::int32_t>(material.getTextureCoordinateMode());
    uniform.colorCode = colorCode(material);
    std::uint32_t const flags = textureFlags(material);
    uniform.flags[0] = 0x80;
    uniform.flags[1] = 0x02;
    uniform.flags[2] = 0x20;
    // The third flag byte starts at 0x20. Grid mode 2 adds 0x40, and a shaded material that is not
    // wireframe adds 0x08, so both together give 0x68.
    if (MaterialValue<std::uint32_t>(material, Material::GRID_LINE_MODE) == 2)
        uniform.flags[2] |= 0x40;
    if (!MaterialValue<bool>(material, Material::WIREFRAME) && shading != 0)
        uniform.flags[2] |= 0x08;
    // Only the top byte of the texture flags enters the record: 0x05000000 is stored as 5.
    uniform.flags[3] = static_cast<std::uint8_t>(flags >> 24);
    return uniform;
}

// Fills the slots from 0 upwards; colorCount tells how many of them hold palette entries. An entry
// equal to the empty mark passes through unscaled.
void VulkanMaterial::FillPalette(FragmentUniform& uniform, Buffer<RGBColor> const& palette, float factor)
{
    // The record has room for twelve colours; a longer palette is cut there.
    std::uint32_t const count = std::min<std::uint32_t>(std::uint8_t(palette.size()), ColourSlotCount);
    uniform.colorCount = count;
    for (std::uint32_t j = 0; j < count; ++j)
    {
        MaterialStoreColour(uniform.colours[j], palette[j]);
        MaterialScaleColour(uniform.colours[j], factor);
    }
}

// --- Shaders --------------------------------------------------------------------------------------------

bool VulkanMaterial::needsShaderUpdate(Material const& material) const
{
    // An empty program name means that no shader was chosen yet. Without this test a first
    // material whose shading model equals the initial cached value would never get one.
    return m_program.isEmpty() || material.shadingModel() != m_shading_model;
}

void VulkanMaterial::updateShader(Material const& material, DynamicPointer<VulkanShaderManager> const& shaders)
{
    if (m_shader_manager.get() != shaders.get())
        m_shader_manager = shaders;
    if (!m_program.isEmpty() && material.shadingModel() == m_shading_model)
        return;
    m_shading_model = material.shadingModel();
    // Model 13 has its own program and the others share one. The difference between shaded and
    // unshaded is made later, in fragmentVariant().
    m_program = m_shading_model == 13 ? String("BackgroundGradiant") : String("Gouraud");
    if (!m_shader_manager.isNull())
        m_shader_manager->createShaders(m_program);
}

// Relies on the shading model cached by updateShader() and on the grid and texture state cached by
// update(), so both must have run for the current material.
int VulkanMaterial::fragmentVariant(PrimitiveMode kind) const
{
    switch (static_cast<unsigned>(kind))
    {
    case 0:
    case 1:
        return m_shading_model != 0 ? 1 : 0;
    case 2:
    case 3:
        return 2;
    case 4:
    case 5:
    case 6:
        // Textures win over the grid: kinds 4 to 6 get variant 5 when there are texture names,
        // even with a grid, then 4 for a grid alone and 3 for neither.
        return hasTextureNames() ? 5 : m_has_grid ? 4 : 3;
    case 7:
    case 8:
        return 4;
    default:
        return 0;
    }
}

DynamicPointer<VulkanShader> VulkanMaterial::fragmentShader(PrimitiveMode kind)
{
    if (m_shader_manager.isNull())
        return DynamicPointer<VulkanShader>();
    return m_shader_manager->getShader(m_program, fragmentVariant(kind));
}

void VulkanMaterial::addFragmentStage(PrimitiveMode kind, Buffer<VkPipelineShaderStageCreateInfo>& stages)
{
    DynamicPointer<VulkanShader> const shader = fragmentShader(kind);
    VkPipelineShaderStageCreateInfo stage{};
    stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stage.stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stage.module = shader.isNull() ? VK_NULL_HANDLE : shader->module();
    // A string literal, so the pointer kept in the stage stays valid after this method returns.
    stage.pName = "main";
    stages.add(stage);
}

// --- Update ---------------------------------------------------------------------------------------------

void VulkanMaterial::update(GraphicsUpdateArguments& args)
{
    // With no material there is nothing to compare, so the owner is asked for a new model and the
    // cached state is left alone.
    if (m_materials.isEmpty())
    {
        args.setModelRecreation(true);
        return;
    }
    for (std::uint32_t i = 0; i < m_materials.size(); ++i)
    {
        Material const& material = m_materials[i];
        // A deleted material ends the pass before its properties are read. m_last_check is not
        // advanced, so the other changes are still found later.
        if (!material.record() || material.record()->isDeleted())
        {
            args.setModelRecreation(true);
            return;
        }
        if (material.getModifiedTime() > m_last_check)
        {
            // A changed material behind the first one asks for a new model unless its id is the
            // one remembered in m_uuid. Changes to the first are handled in detail below.
            if (i > 0 && !(material.uuid() == m_uuid))
            {
                args.setModelRecreation(true);
                return;
            }
            m_uuid = material.uuid();
        }
    }
    Material const& material = m_materials[0];
    // A last check of 0 re-reads everything, whatever the material's own time.
    if (m_last_check == Time(0) || material.getModifiedTime() > m_last_check)
    {
        m_cast_shadows = MaterialValue<bool>(material, Material::CAST_SHADOWS);
        String const channel = material.colorChannel();
        std::int32_t const code = colorCode(material);
        if (!(channel == m_color_channel) || code != m_color_code)
        {
            m_color_channel = channel;
            m_needs_setup = true;
            // Between built-in codes the change is a matter of setup; entering or leaving code 1
            // also requests the pipeline explicitly.
            if (code == 1 || m_color_code == 1)
                args.setPipelineRecreationNeeded();
            m_color_code = code;
        }
        bool const transparent = material.hasOpacity() || m_first_texture_transparent;
        // Acts only on the step from opaque to transparent. A material that becomes opaque again
        // keeps m_transparent set and causes no new model here.
        if (transparent != m_transparent && !m_transparent)
        {
            m_transparent = true;
            args.setModelRecreation(true);
            m_needs_setup = true;
        }
        float const bias = MaterialValue<float>(material, Material::DEPTH_BIAS);
        if (bias != m_depth_bias)
        {
            m_depth_bias = bias;
            m_needs_setup = true;
        }
        // Brings a cached flag up to date and asks for setup when it differs. The result tells the
        // caller about the change, which the wireframe case uses to request a new model as well.
        auto flip = [&](bool& cached, unsigned property)
        {
            bool const value = MaterialValue<bool>(material, property);
            if (value == cached)
                return false;
            cached = value;
            m_needs_setup = true;
            return true;
        };
        flip(m_flat_normals, Material::FLAT_NORMALS);
        flip(m_ignore_depth, Material::IGNORE_DEPTH);
        flip(m_write_depth, Material::WRITE_DEPTH);
        flip(m_round_points, Material::ROUND_POINTS);
        // The cached value is deliberately not stored here: setup() does that, and until then each
        // pass that compares the material repeats the request.
        if (MaterialValue<bool>(material, Material::TWO_SIDED) != m_two_sided)
        {
            m_needs_setup = true;
            args.setModelRecreation(true);
        }
        if (flip(m_wireframe, Material::WIREFRAME))
            args.setModelRecreation(true);
        // Only the presence of a grid counts here. Going from grid mode 1 to 2 changes just a flag
        // in the fragment record and needs no new model.
        bool const grid = MaterialValue<std::uint32_t>(material, Material::GRID_LINE_MODE) != 0;
        if (grid != m_has_grid)
        {
            m_has_grid = grid;
            m_needs_setup = true;
            args.setModelRecreation(true);
        }
        bool const onTop = MaterialValue<bool>(material, Material::DRAW_ON_TOP);
        if (onTop != m_draw_on_top)
        {
            // Drawing on top affects neither pipeline nor model, so a new change time and a full
            // redraw are enough.
            m_draw_on_top = onTop;
            m_change_time = args.time;
            args.setScreenDrawAll(true);
        }
        bool anyName = false;
        // One named image in any slot is enough. Only the step between none and some asks for a
        // new model; a different image is left to texturesChanged() below.
        for (unsigned slot = 0; slot < TextureSlotCount; ++slot)
            anyName = anyName || !material.getUVImage(UVType(slotUVType(slot))).isEmpty();
        if (anyName != m_has_texture_names)
        {
            m_has_texture_names = anyName;
            m_change_time = args.time;
            args.setModelRecreation(true);
        }
        if (anyName)
        {
            // Tile modes matter only with textures, so they are not compared without them. The
            // cached modes are not written here; a difference just asks for setup.
            Vector<3, Material::TileTextureMode> const modes = material.getTileTextureMode();
            for (unsigned i = 0; i < 3; ++i)
                if (static_cast<std::uint32_t>(modes[i]) != m_tile_modes[i])
                    m_needs_setup = true;
        }
        if (texturesChanged(material) || m_program.isEmpty() || material.shadingModel() != m_shading_model)
            m_needs_setup = true;
        unsigned const mode = MaterialUVMode(material, 0);
        // Modes 4 and 9 are remembered as two flags, and entering or leaving either one asks for
        // setup.
        if ((mode == 4) != m_uv_by_entity || (mode == 9) != m_uv_by_layer)
        {
            m_uv_by_entity = mode == 4;
            m_uv_by_layer = mode == 9;
            m_needs_setup = true;
        }
        VertexUniform const vertex = vertexUniform(material);
        if (!(vertex == m_vertex_uniform))
        {
            args.sceneChangeTime = args.time;
            // values[0] is the clamped thickness. A change of it needs a new pipeline in addition
            // to the upload of the record.
            if (vertex.values[0] != m_vertex_uniform.values[0])
                args.setPipelineRecreationNeeded();
            m_vertex_uniform = vertex;
            m_vertex_uniform_changed = true;
            args.setScreenDrawAll(true);
        }
        FragmentUniform const fragment = fragmentUniform(material);
        // Colours, opacity and the like live in the record alone, so a change costs an upload and
        // a redraw but no new pipeline.
        if (!(fragment == m_fragment_uniform))
        {
            m_fragment_uniform = fragment;
            m_fragment_uniform_changed = true;
            args.setScreenDrawAll(true);
        }
        // The time of this pass is stored, not that of the material, so a modification with a
        // later time is picked up by the next pass.
        m_last_check = args.time;
    }
    // Stands outside the time check so that a flag raised elsewhere, for example by addMaterial(),
    // keeps requesting a pipeline until setup() clears it.
    if (m_needs_setup)
        args.setPipelineRecreationNeeded();
}

void VulkanMaterial::setup(GraphicsUpdateArguments& args, DynamicPointer<VulkanShaderManager> const& shaders,
                           VulkanImageCache& images, VkDescriptorPool pool)
{
    // Descriptor sets belong to the pool they were allocated from, so a different pool forces the
    // rebuild even when the material is unchanged.
    if (!m_needs_setup && pool == m_descriptor_pool)
        return;
    if (m_materials.isEmpty())
    {
        args.setModelRecreation(true);
        return;
    }
    updateShader(m_materials[0], shaders);
    createTextures(m_materials[0], images);
    createDescriptorSets(pool);
    // Stored before update() runs below, which would otherwise still see a difference and ask for
    // another new model.
    m_two_sided = MaterialValue<bool>(m_materials[0], Material::TWO_SIDED);
    m_change_time = args.time;
    // Makes the following update() compare everything, even if the material has not been modified
    // since the last pass.
    m_last_check = Time(0);
    update(args);
    // Cleared after update(), because its comparisons may raise the flag again for changes that
    // this setup has already covered.
    m_needs_setup = false;
}

void VulkanMaterial::uploadUniforms()
{
    if (m_fragment_uniform_changed)
    {
        // The flag is tested again under the lock, since another thread may have uploaded the
        // record while this one waited. The first test spares the lock when nothing changed.
        WLock lock(this);
        if (m_fragment_uniform_changed)
        {
            writeUniform(*m_fragment_buffer, &m_fragment_uniform, FragmentUniformSize);
            // Cleared only after the write, so an exception from mapping the buffer leaves the
            // record marked for the next call.
            m_fragment_uniform_changed = false;
        }
    }
    // The vertex record has its own flag and lock scope, so a changed colour does not rewrite the
    // thickness.
    if (m_vertex_uniform_changed)
    {
        WLock lock(this);
        if (m_vertex_uniform_changed)
        {
            writeUniform(*m_vertex_buffer, &m_vertex_uniform, VertexUniformSize);
            m_vertex_uniform_changed = false;
        }
    }
}
} // namespace KALTO
