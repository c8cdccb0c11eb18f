// Bringing scenes read from project files up to date: id clashes with the lookup, older object formats by
// the writer version, and sanity rules that hold for every file.
#include "Base/Fonts/FontEngine.h"
#include "Base/Text/Translator.h"
#include "FormatHub/Project/KTOFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Models/ArcShape.h"
#include "Outside/Design/Models/BoundingBoxModel.h"
#include "Outside/Design/Models/GripsModel.h"
#include "Outside/Design/Models/Text.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Objects/PropertyCells.h"
#include "Outside/Design/Survey/Deployment.h"
#include "Outside/Design/Survey/LocationOperations.h"
#include "Outside/Design/Survey/OrientationOperations.h"
#include "Outside/Design/Survey/Scan.h"
#include "Outside/Design/Survey/StationModel.h"

#include <cmath>
#include <vector>

namespace KALTO
{
namespace
{
// Writer versions below which a fix-up applies.
constexpr std::uint64_t station_decoration_version = 1550712156ull;
constexpr std::uint64_t material_modes_version = 1552173489ull;
constexpr std::uint64_t scan_format_version = 1554104153ull;
constexpr std::uint64_t scan_angles_version = 1579651559ull;
constexpr std::uint64_t prism_offsets_version = 1579721003ull;
constexpr std::uint64_t scan_angle_text_version = 1579806290ull;
constexpr std::uint64_t azimuth_type_version = 1595447459ull;
constexpr std::uint64_t parent_matrix_version = 1607804176ull;
constexpr std::uint64_t text_font_version = 1610141487ull;
constexpr std::uint64_t text_object_version = 1670955868ull;

constexpr std::uint64_t legacy_type_hash = 0x022069BD4123A892ull;
constexpr double absurd_extent = 4294967294.0;
constexpr unsigned scan_angle_property = 30;

/// All three extents exceed what any survey spans (a NaN extent does not count).
bool HasAbsurdExtent(Bounds<3, double> const& bounds)
{
    for (unsigned axis = 0; axis < 3; ++axis)
        if (!(bounds.maximum()[axis] - bounds.minimum()[axis] > absurd_extent))
            return false;
    return true;
}

/// Whether the bounds of the record need looking at for the absurd-extent rule: only bounds some record of
/// the branch has cached can be wrong. Bounds not cached yet are computed when first asked for, from the data
/// as it is then, and a clearing of caches that hold none changes nothing; so where neither the record nor any
/// record above it has cached bounds, working them out now would only fill caches (a project of many small
/// objects would pay for every model's and geometry's box at each open). A box cached above later than the
/// tidy-up began was computed from the data as it is, with the record's own: the walk up may be left out when
/// the tree held no cached box at the start.
bool NeedsBoundsCheck(DesignObjectBase::Pointer const& record, bool look_above = true)
{
    if (!record)
        return false;
    if (record->cachedBounds().isValid())
        return true;
    if (!look_above)
        return false;
    for (DesignObjectBase::Pointer above = record->parent(); above; above = above->parent())
        if (above->cachedBounds().isValid())
            return true;
    return false;
}

bool IsBackupFolderName(String const& name)
{
    static TranslatedString const backup(Translator::DefaultLabel(String("Backup")), String("Backup"));
    return name == "Backup" || name == backup.translation();
}

void UpdateStation(Model& model, std::uint64_t version)
{
    StationModel const station(model);
    if (FontEngine::HasApplicationFont("Default"))
        station.setFont(FontEngine::ApplicationFont("Default"));
    station.invalidateVisuals(nullptr);
    if (version < station_decoration_version && station.childCount() > 0)
        station.getChild(0).setType("station_decoration");
    if (version < prism_offsets_version)
    {
        LocationOperations const location(model);
        Vector<3, double> const offset = location.activePrismOffset();
        bool const usable = !std::isnan(offset[0]) && !std::isnan(offset[1]) && !std::isnan(offset[2]) &&
                            !(offset[0] == 0.0 && offset[1] == 0.0 && offset[2] == 0.0);
        if (usable)
        {
            // The prism pairs of older stations, in metres: A prism 0, A prism 1, B prism 0, B prism 1.
            static Vector<3, double> const prisms[4] = {
                Vector<3, double>(0.1665, -0.0985, 0.0), Vector<3, double>(0.31875, -0.0985, 0.0),
                Vector<3, double>(0.162, 0.0, -0.0798), Vector<3, double>(0.4185, 0.0, -0.0617)};
            for (unsigned i = 0; i < 4; ++i)
            {
                if (!(prisms[i][0] == offset[0] && prisms[i][1] == offset[1] && prisms[i][2] == offset[2]))
                    continue;
                unsigned const pair = i / 2;
                location.setPrismLocation(0, prisms[pair * 2], false);
                location.setPrismLocation(1, prisms[pair * 2 + 1], false);
                location.setActivePrismIndex(std::int32_t(i % 2));
                break;
            }
        }
    }
    if (version < azimuth_type_version)
        OrientationOperations(2, model).autoUpdateAzimuthType();
    station.ensureModelFormat();
}

void UpdateScan(Model& model, std::uint64_t version)
{
    Scan const scan(model);
    if (version < scan_angle_text_version)
    {
        if (version < scan_format_version)
        {
            scan.ensureModelFormat();
            scan.updateOlderAngles();
        }
        else if (version < scan_angles_version)
        {
            scan.updateOlderAngles();
        }
        String text;
        if (scan.getProperty(scan_angle_property, text))
        {
            text.replace(String("angle_of_seperation"), String("angle_of_separation"));
            scan.setProperty(scan_angle_property, text);
        }
    }
    scan.updateScanProperties(true);
    scan.updateScanModel(nullptr);
}

void UpdateText(Model& model, std::uint64_t version)
{
    Text const text(model);
    text.readBlockMetaData();
    if (version < text_object_version)
    {
        text.textObject().setParentMatrixFlags(text.parentMatrixFlags());
        text.setParentMatrixFlag(5, false);
        text.setParentMatrixFlag(7, false);
    }
    // Without a default font (a program that set none) the stored font stays.
    if (version < text_font_version && FontEngine::HasApplicationFont("Default"))
        text.setFont(FontEngine::ApplicationFont("Default"), true);
    else if (version >= text_font_version)
        text.update();
}

void UpdateProject(FactoryParameters const& parameters, Model& model)
{
    File const& file = parameters.file("default");
    File folder = file.getParentDirectory();
    // A recovered backup belongs to the project folder above its backup folder.
    if (IsBackupFolderName(folder.getFolderName()))
        folder = folder.getParentDirectory();
    Project const project(model);
    project.setProperty(DesignObjectBase::file_cell, folder);
    String const name = project.getProperty<String>(DesignObjectBase::name_cell);
    String const file_name = file.getPath(File::NAME);
    if (name != folder.getFolderName() && name != file_name)
        project.setProperty(DesignObjectBase::name_cell, file_name);
    project.setIsTemp(false);
}

/// The models' inherited flags cache over the scene's tree (as Model::updateInheritedFlagsCache from the scene),
/// in the same walk the materials and geometries below live models, in tree order. A model whose flags are
/// clear and that has no cache cell gets none: a missing cell reads as clear, and a large project would
/// otherwise make a cell for nearly every model. The tree is the reader's own: it is walked without shares.
void FillInheritedFlagsAndGather(Scene const& scene, Buffer<Material>& materials, Buffer<Geometry>& geometries)
{
    using Pointer = DesignObjectBase::Pointer;
    // The default is read once: most models have no hidden cell.
    bool hidden_default = false;
    PropertyCells::Default(DesignObjectBase::hidden_cell, hidden_default);
    auto hidden = [hidden_default](DesignObjectBase const& record)
    {
        bool flag = false;
        if (!record.readCell(DesignObjectBase::hidden_cell, flag))
            flag = hidden_default;
        return flag;
    };
    auto hidden_by_layer = [&](DesignObjectBase const& record)
    {
        Pointer const layer = record.link(DesignObjectBase::link_layer);
        return layer && !layer->isDeleted() && layer->kind() == DesignObjectBase::layer_kind && hidden(*layer);
    };
    auto store = [](DesignObjectBase& record, std::uint32_t flags)
    {
        std::uint32_t cached = 0;
        if (record.readCell(Model::inherited_flags_cache_cell, cached) || flags != 0)
            record.writeCell(Model::inherited_flags_cache_cell, flags);
    };
    Pointer const& top = scene.record();
    if (!top)
        return;
    // The scene's own flags: its own hidden mark, and its layer's as from above.
    bool const own = hidden(*top);
    bool const by_layer = hidden_by_layer(*top);
    store(*top, (own ? 1u : 0u) | (by_layer ? 2u : 0u));
    // Below a deleted scene the flags are still kept, but nothing is gathered.
    bool const gather = !top->isDeleted();

    struct Pending
    {
        Pointer const* record;
        bool hidden_above;
    };
    std::vector<Pending> stack;
    std::vector<Pointer const*> children;
    auto push_children = [&](DesignObjectBase const& record, bool hidden_above)
    {
        children.clear();
        record.pushChildHandles(false, children);
        for (Pointer const* child : children)
            stack.push_back(Pending{child, hidden_above});
    };
    push_children(*top, own || by_layer);
    while (!stack.empty())
    {
        Pending const next = stack.back();
        stack.pop_back();
        Pointer const& record = *next.record;
        if (gather && record->isKind(DesignObjectBase::material_kind))
            materials.add(Material(DesignObject(record)));
        else if (gather && record->isKind(DesignObjectBase::geometry_kind))
            geometries.add(Geometry(DesignObject(record)));
        if (!record->isKind(DesignObjectBase::model_kind))
            continue;
        bool const hides = hidden(*record);
        bool const layer_hides = hidden_by_layer(*record);
        store(*record, (hides ? 1u : 0u) | (next.hidden_above || layer_hides ? 2u : 0u));
        push_children(*record, next.hidden_above || hides || layer_hides);
    }
}
} // namespace

void KTOFactory::EnsureSaneModel(Model& model, Time& now)
{
    EnsureSaneModel(model, now, true);
}

void KTOFactory::EnsureSaneModel(Model& model, Time& now, bool bounds_cached_in_tree)
{
    if (model.getModifiedTime() > now)
        model.updateModifiedTime(now);
    if (model.getDescModifiedTime(false) > now)
        model.setProperty(DesignObjectBase::desc_modified_cell, now);
    if (model.getAscModifiedTime(false, true) > now)
        model.setProperty(DesignObjectBase::asc_modified_cell, now);
    if (NeedsBoundsCheck(model.record(), bounds_cached_in_tree) && HasAbsurdExtent(model.getBounds()))
        model.invalidateBounds();
    if (model.hasMaterial(PrimitiveProperty::LEGACY))
    {
        model.setMaterialMode(PrimitiveProperty::LEGACY, MaterialMode::BY_PARENT);
        model.removeMaterial(PrimitiveProperty::LEGACY);
    }
}

void KTOFactory::tidyUpScene(FactoryParameters const& parameters, Scene& scene, Buffer<UUID> const& ids,
                             std::uint64_t version, ModelBuffer& models, MaterialBuffer& materials,
                             bool has_active_project, Time now)
{
    DesignObjectLookup const& lookup = *parameters.lookup;
    // The tree is this reader's own until it is registered: one walk without shares finds the models (layers
    // apart) in the order the fix-ups take them.
    ModelBuffer list;
    Buffer<Model> layers;
    // Whether any live record has a cached box (a project file's trees, or one a caller computed): the
    // records the rules below look at and all those above them.
    bool bounds_cached = scene.record() && scene.record()->cachedBounds().isValid();
    DesignObjectBase::VisitTree(scene.record(), false, false,
                                [&](DesignObjectBase::Pointer const& record)
                                {
                                    bounds_cached = bounds_cached || record->cachedBounds().isValid();
                                    if (!record->isKind(DesignObjectBase::model_kind))
                                        return false;
                                    if (record->isKind(DesignObjectBase::layer_kind))
                                        layers.add(Model(record));
                                    else
                                        list.add(Model(record));
                                    return true;
                                });
    list.add(scene);

    if (scene.getModifiedTime() > now)
        scene.updateModifiedTime(Time::SystemTime());
    if (scene.getDescModifiedTime(false) > now)
        scene.setProperty(DesignObjectBase::desc_modified_cell, now);
    if (scene.getAscModifiedTime(false, true) > now)
        scene.setProperty(DesignObjectBase::asc_modified_cell, now);

    for (Model layer : layers)
    {
        EnsureSaneModel(layer, now, bounds_cached);
        std::uint32_t const flags = layer.inheritedPersonalFlagsNoCache();
        layer.setProperty(Model::inherited_flags_cell, flags);
        layer.setProperty(Model::inherited_flags_cache_cell, flags);
    }

    // The type names the fix-ups look for, made once rather than per model.
    static String const scan_type = Scan::TypeName();
    static String const text_type = Text::TypeName();
    static String const project_type = Project::TypeName();
    static String const scanner_type("scanner");
    static String const station_type = StationModel::TypeName();
    static String const arc_type = ArcShape::TypeName();
    static String const old_box_type("qt_bounding_box");
    static String const deployment_type = Deployment::TypeName();
    static String const grips_type = GripsModel::TypeName();
    static String const box_type = BoundingBoxModel::TypeName();
    // Read model after model into one text, whose storage is kept.
    String type;
    for (Model model : list)
    {
        UUID id = model.uuid();
        if (lookup.hasObjectID(id, false))
        {
            id = UUID::CreateUUID();
            model.setProperty(DesignProperty::ID, id);
        }
        if (ids.contains(id))
            models.add(model);
        EnsureSaneModel(model, now, bounds_cached);
        if (version < parent_matrix_version)
        {
            model.setParentMatrixFlag(7, false);
            model.setParentMatrixFlag(5, false);
            model.setParentMatrixFlag(6, false);
        }
        if (version < material_modes_version)
        {
            for (unsigned p = 0; p < 3; ++p)
            {
                PrimitiveProperty const primitive = PrimitiveProperty(p);
                if (!model.hasMaterial(primitive) && model.hasLayer() && model.getLayer().hasMaterial())
                    model.setMaterialMode(primitive, MaterialMode::BY_LAYER);
            }
        }
        type.clear();
        if (model.record())
            model.record()->readCell(DesignObjectBase::type_cell, type);
        if (model.isDeleted())
            continue;
        std::uint64_t const hash = type.hash();
        if (hash == legacy_type_hash)
        {
            model.setType("tarnby_model");
        }
        else if (type == scan_type)
        {
            UpdateScan(model, version);
        }
        else if (type == text_type)
        {
            UpdateText(model, version);
        }
        else if (type == project_type)
        {
            if (has_active_project)
            {
                model.deleteModel(true, true);
                continue;
            }
            UpdateProject(parameters, model);
        }
        else if (type == scanner_type)
        {
            model.deleteModel(true, true);
        }
        else if (type == station_type)
        {
            UpdateStation(model, version);
        }
        else if (type == arc_type)
        {
            ArcShape(model).updateGeometry();
        }
        else if (type == old_box_type)
        {
            model.setType(BoundingBoxModel::TypeName());
            model.updateVisible(false);
        }
        else if (type == deployment_type)
        {
            Deployment const deployment(model);
            deployment.ensureModelFormat(version);
            deployment.updateIconFromReadings();
            if (deployment.hasLayer())
            {
                Material material = deployment.getLayer().getMaterial(PrimitiveProperty::SOLID);
                if (material.isValid())
                    Deployment::SetupMaterialToLayerDefaults(material);
            }
        }
        else if (type == grips_type)
        {
            model.updateVisible(false);
        }
        else if (type == box_type)
        {
            model.updateVisible(false);
            model.setProperty(DesignProperty::LISTED_IN_TREES, false);
        }
        for (KTOSetupCallback* callback : s_setup_callbacks)
            callback->callback(model);
    }

    // The scene itself is in the list: its tree is done once, below.
    for (Model const& model : list)
        if (model.record() != scene.record() && !model.getParent().isValid())
            model.updateInheritedFlagsCache(true, true);
    Buffer<Material> scene_materials;
    Buffer<Geometry> scene_geometries;
    FillInheritedFlagsAndGather(scene, scene_materials, scene_geometries);

    for (Material const& material : scene_materials)
    {
        if (lookup.hasMaterialID(material.uuid(), false))
            material.setProperty(DesignProperty::ID, UUID::CreateUUID());
        if (ids.contains(material.uuid()))
            materials.add(material);
        if (material.getModifiedTime() > now)
            material.updateModifiedTime(now);
    }

    for (Geometry const& geometry : scene_geometries)
    {
        if (lookup.hasGeometryID(geometry.uuid(), false))
            geometry.setProperty(DesignProperty::ID, UUID::CreateUUID());
        geometry.setupIndexFanColumn();
        if (geometry.getModifiedTime() > now)
            geometry.updateModifiedTime(Time::SystemTime());
        if (unsigned(geometry.getGeometryType()) >= 7)
            geometry.setGeometryType(GeometryType(0));
        if (NeedsBoundsCheck(geometry.record(), bounds_cached) && HasAbsurdExtent(geometry.getBounds()))
            geometry.invalidateBounds();
    }

    for (Model const& effect : scene.getSceneEffects())
        if (effect.getModifiedTime() > now)
            effect.setProperty(DesignObjectBase::modified_cell, now);

    if (version < material_modes_version && !scene.hasMaterial(PrimitiveProperty::SOLID))
    {
        Material const material = scene.createChildMaterial(PrimitiveProperty::SOLID, false);
        material.updateModifiedTime(Time::SystemTime());
        scene.updateModifiedTime(Time::SystemTime());
    }
}
} // namespace KALTO
