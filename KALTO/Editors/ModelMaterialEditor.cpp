/*
 * Changes a model's material from a row of buttons and a gallery. Each press or choice runs one
 * handler, which returns without a target or manager and otherwise fetches the model anew by the
 * target's id. setOutlineMode() works in two ways: it posts wireframe and grid as commands for the
 * solid material, then edits the outline material in place under the write lock. The gallery and
 * new-material handlers do all their work in place, and in-place work ends with a new modified
 * time on the material or model concerned.
 */
#include "KALTO/Editors/ModelMaterialEditor.h"

#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"
#include "KALTO/Editors/MaterialEditing.h"
#include "KALTO/Library/DesignObjectGallery.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "ui_ModelMaterialEditorUI.h"

namespace KALTO
{
namespace
{
TranslatedString ModelMaterialText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

/// Opaque black as the solid colour of a bold outline.
constexpr std::uint32_t BoldEdgeColorWord = 0xFF000000u;
} // namespace

ModelMaterialEditor::ModelMaterialEditor(DynamicPointer<QTDesignObject> const& target, QWidget* parent)
    : Editor(target, parent), m_ui(new Ui_ModelMaterialEditorUI())
{
    m_ui->setupUi(this);
    m_ui->wireframe_button->setup(ModelMaterialText("Wireframe"), String(),
                                  [this](Button*) { setOutlineMode(e_wireframe); });
    m_ui->filled_button->setup(ModelMaterialText("Filled"), String(), [this](Button*) { setOutlineMode(e_filled); });
    m_ui->bold_edges_button->setup(ModelMaterialText("Bold Edges"), String(),
                                   [this](Button*) { setOutlineMode(e_bold_edges); });
    m_ui->grid_button->setup(ModelMaterialText("Grid"), String(), [this](Button*) { setOutlineMode(e_grid); });
    m_ui->new_material_button->setup(ModelMaterialText("Add Material"), "plus", [this](Button*) { addNewMaterial(); });

    // The gallery is also the context object, so the connection ends with it. Being direct, it
    // runs the choice inside the emit, before the gallery carries on.
    connect(
        m_ui->material_gallery, &DesignObjectGallery::onSelectedSignal, m_ui->material_gallery,
        [this](Buffer<UUID> ids) { applyGalleryChoice(ids); }, Qt::DirectConnection);
    // The constructor's parameter hides the method target(), hence the explicit this.
    if (!this->target().isNull())
        m_ui->material_gallery->setModelManager(this->target()->manager());
    m_ui->material_gallery->showActiveMaterials(false);
    setWindowTitle(QString::fromUtf8(ModelMaterialText("Material").translation().c_str()));
}

ModelMaterialEditor::~ModelMaterialEditor()
{
    delete m_ui;
}

void ModelMaterialEditor::updateValues() {}

void ModelMaterialEditor::setOutlineMode(ModelMaterialEditor::OutlineMode const& mode)
{
    if (target().isNull() || target()->manager() == nullptr)
        return;
    QTModelManager* const lookup = target()->manager();
    Model model;
    Material solid;
    Material outline;
    {
        // The block ends the read lock before the write lock is asked for further down; a thread
        // that waits to write while holding its own read lock would block itself on an ordinary
        // read-write lock.
        RLock const lock = lookup->readLock();
        model = Model(lookup->object(target()->id()));
        solid = model.getRootMaterial(PrimitiveProperty::SOLID);
        outline = model.getRootMaterial(PrimitiveProperty::LINES);
    }
    // 1. and 2. The solid material's wireframe and grid lines.
    String wireframe;
    // Each mode posts both properties, so choosing one mode also switches off the other: e_filled
    // posts false and NONE, e_grid posts false and LINES.
    StringStream<bool>::toString(mode == e_wireframe, wireframe);
    PostMaterialProperty(lookup, solid.uuid(), Material::WIREFRAME, wireframe);
    String grid;
    StringStream<Material::GridLineMode>::toString(
        mode == e_grid ? Material::GridLineMode::LINES : Material::GridLineMode::NONE, grid);
    PostMaterialProperty(lookup, solid.uuid(), Material::GRID_LINE_MODE, grid);

    WLock const lock = lookup->writeLock();
    // Equal ids mean that the lines have no material of their own. They get a child material
    // first, since painting the shared one black would blacken the surfaces as well.
    if (mode == e_bold_edges)
    {
        // 3. A separate black outline drawn in one colour.
        if (solid.uuid() == outline.uuid())
            model.createChildMaterial(PrimitiveProperty::LINES, false);
        // Fetched again, because the outline material read at the start may be the shared one from
        // before the child was made.
        Material const edges = model.getRootMaterial(PrimitiveProperty::LINES);
        edges.setShadingModel(Material::ShadingModel::CONSTANT);
        edges.setProperty(Material::PropertyCell(Material::UV_COLOR),
                          RGBColor::CreateARGB32BitColor(BoldEdgeColorWord));
        edges.setUVMode(UVType::DIFFUSE, Material::UVMode::SOLID_COLOR);
        edges.updateModifiedTime(Time::SystemTime());
        // Going on would copy the solid material over the black outline just set up.
        return;
    }
    // 4. A separate outline follows the solid material.
    if (solid.uuid() != outline.uuid())
    {
        // This also undoes bold edges: going from e_bold_edges to e_filled replaces the black
        // constant look with that of the solid material. With a shared material there is nothing
        // to copy.
        outline.copyFrom(solid);
        outline.updateModifiedTime(Time::SystemTime());
    }
}

void ModelMaterialEditor::applyGalleryChoice(Buffer<UUID> const& ids)
{
    if (target().isNull() || target()->manager() == nullptr)
        return;
    QTModelManager* const lookup = target()->manager();
    // Held to the end, so that whoever reads under the lock finds the model either before the
    // change or with its new material in place, and not with its materials merely cleared.
    WLock const lock = lookup->writeLock();
    Model const model(lookup->object(target()->id()));
    // 1.
    for (PrimitiveProperty const primitive :
         {PrimitiveProperty::LINES, PrimitiveProperty::SOLID, PrimitiveProperty::LEGACY})
        model.clearMaterialDescendents(primitive);
    if (ids.isEmpty())
        // 2.
        model.removeMaterial(PrimitiveProperty::SOLID);
    else
    {
        // 3.
        Material const chosen = lookup->material(ids[ids.size() - 1], false);
        // Only the last id counts: of three, ids[2]. Validity is tested before the records are
        // dereferenced. A material from the model's own table is assigned as it is and so stays
        // shared with its other users; an id that finds no material assigns nothing.
        if (chosen.isValid() && model.isValid() && chosen.record()->lookup() == model.record()->lookup())
            model.setMaterial(PrimitiveProperty::SOLID, chosen);
        else if (chosen.isValid())
        {
            // Held elsewhere (a library): the model takes a copy of its own.
            Material const copy = model.createChildMaterial(false);
            // The copy is an independent record, so later edits of the model's material do not
            // reach the one in the library.
            copy.copyFrom(chosen);
            copy.updateModifiedTime(Time::SystemTime());
            lookup->addMaterial(copy);
        }
    }
    // 4.
    model.updateModifiedTime(Time::SystemTime());
}

void ModelMaterialEditor::addNewMaterial()
{
    if (target().isNull() || target()->manager() == nullptr)
        return;
    QTModelManager* const lookup = target()->manager();
    WLock const lock = lookup->writeLock();
    Model const model(lookup->object(target()->id()));
    model.createChildMaterial(PrimitiveProperty::SOLID, false);
    // The new child is reached through the model's root material, and the stamp goes to that
    // material, not to the model.
    model.getRootMaterial(PrimitiveProperty::SOLID).updateModifiedTime(Time::SystemTime());
}
} // namespace KALTO
