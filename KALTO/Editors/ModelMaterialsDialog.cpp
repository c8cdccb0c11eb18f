/*
 * Builds the "Appearance" pane for a tree of models: a lone material editor, or a tool box with a
 * page for each material. On a refresh, updateValues() has collectMaterials() walk the tree under
 * the read lock and sort the materials into solid ones, from models with a triangle mesh, and
 * outline ones, from the others. Only when these lists differ from the remembered ones does
 * rebuild() delete the editors and make new ones, so open editors survive a refresh in which just
 * values changed. m_editors lists the live editors without owning them.
 */
#include "KALTO/Editors/ModelMaterialsDialog.h"

#include "Base/Containers/Dictionary.h"
#include "Base/Text/Translator.h"
#include "KALTO/Editors/LineworkMaterialEditor.h"
#include "KALTO/Editors/SolidMaterialEditor.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Iteration/BasicModelIterator.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Widgets/Containers/QCustomScrollArea.h"
#include "Outside/Widgets/Containers/QCustomToolBox.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"

#include <QVBoxLayout>

namespace KALTO
{
namespace
{
/// Adds the material once, keeping the order of first appearance.
void MaterialsPaneAddOnce(Buffer<Material>& list, Dictionary<UUID, bool>& seen, Material const& material)
{
    if (!material.isValid())
        return;
    UUID const id = material.uuid();
    if (seen.find(id) != seen.end())
        return;
    seen.insert_or_assign(id, true);
    list.add(material);
}

/// A live mesh (a triangles geometry) at or below the model. Stops looking at the first one: a walk of the
/// whole tree would double the cost of a refresh that changes nothing.
bool MaterialsPaneHasMesh(Model const& model)
{
    if (!model.isValid())
        return false;
    bool found = false;
    model.record()->walk(true, false,
                         [&found](DesignObjectBase::Pointer const& record)
                         {
                             // Once a mesh is found, the records still visited are turned away
                             // here, so that none of them can overwrite the result.
                             if (found)
                                 return false;
                             if (record->isKind(DesignObjectBase::geometry_kind))
                             {
                                 // A geometry of another type leaves the result false, and the
                                 // search goes on with the records beside it.
                                 found = Geometry(DesignObject(record)).getGeometryType() == GeometryType::TRIANGLES;
                                 return false;
                             }
                             // Only models are entered; other kinds of record are not searched for
                             // geometry.
                             return record->isKind(DesignObjectBase::model_kind);
                         });
    return found;
}

bool MaterialsPaneSameList(Buffer<Material> const& a, Buffer<Material> const& b)
{
    if (a.size() != b.size())
        return false;
    // Compares which records are listed and in what order, not their contents. A new opacity in
    // the same material leaves the lists equal, while A, B against B, A counts as a change.
    for (std::uint32_t i = 0; i < a.size(); ++i)
        if (a[i].record() != b[i].record())
            return false;
    return true;
}
} // namespace

ModelMaterialsDialog::ModelMaterialsDialog(DynamicPointer<QTDesignObject> const& target, QWidget* parent)
    : Editor(target, parent), m_scroll_area(new QCustomScrollArea(this))
{
    setWindowTitle(QString::fromUtf8(
        TranslatedString(Translator::DefaultLabel("Appearance"), "Appearance").translation().c_str()));
    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll_area);
    m_scroll_area->setWidgetResizable(true);
    // The remembered lists start out empty, so a target without materials compares equal here and
    // nothing is built.
    updateValues();
}

ModelMaterialsDialog::~ModelMaterialsDialog() = default;

QCustomToolBox* ModelMaterialsDialog::toolBox() const
{
    // Null while a single editor is shown, because only the tool box branch of rebuild() sets the
    // pointer.
    return m_tool_box.data();
}

void ModelMaterialsDialog::setHorizontal(bool horizontal)
{
    orientationController()->setHorizontal(horizontal);
    for (Editor* const editor : m_editors)
        editor->setHorizontal(horizontal);
}

void ModelMaterialsDialog::collectMaterials(Buffer<Material>* solid, Buffer<Material>* outline) const
{
    // Either list may be null, which leaves out that kind; without a target or manager both stay
    // as they were passed in.
    if (target().isNull() || target()->manager() == nullptr)
        return;
    QTModelManager* const lookup = target()->manager();
    RLock const lock = lookup->readLock();
    Model const root(lookup->object(target()->id()));
    // Each list has its own record of ids, so a material used by a mesh model and by a line model
    // appears in both, once in each.
    Dictionary<UUID, bool> solid_seen;
    Dictionary<UUID, bool> outline_seen;
    // The materials of one model come one after another: its mesh test is made once for all of them.
    DesignObjectBase const* last_model = nullptr;
    bool last_has_mesh = false;
    auto has_mesh = [&](Model const& model)
    {
        if (model.record().get() != last_model)
        {
            last_model = model.record().get();
            last_has_mesh = MaterialsPaneHasMesh(model);
        }
        return last_has_mesh;
    };
    BasicModelIterator walk = BasicModelIterator::ForMaterials(
        [&](Model const& model, Material const& material)
        {
            // The test covers the whole subtree, so a model without geometry of its own counts as
            // solid when a mesh lies somewhere below it.
            if (has_mesh(model))
            {
                if (solid != nullptr)
                    MaterialsPaneAddOnce(*solid, solid_seen, material);
            }
            else if (outline != nullptr)
                MaterialsPaneAddOnce(*outline, outline_seen, material);
            return ModelIterator::parse_children;
        });
    walk.parseAll(root);
    if (!root.isValid())
        return;
    // The target's own root material is added after the walk, for the case that the walk did not
    // report it; if it did, the id is already known and nothing is added twice.
    if (has_mesh(root))
    {
        if (solid != nullptr)
            MaterialsPaneAddOnce(*solid, solid_seen, root.getRootMaterial(PrimitiveProperty::SOLID));
    }
    else if (outline != nullptr)
    {
        Material material = root.getRootMaterial(PrimitiveProperty::LINES);
        // The same fallback from lines to solid that LineworkMaterialEditor uses to find its
        // material.
        if (!material.isValid())
            material = root.getRootMaterial(PrimitiveProperty::SOLID);
        MaterialsPaneAddOnce(*outline, outline_seen, material);
    }
}

Buffer<Material> ModelMaterialsDialog::solidMaterials() const
{
    Buffer<Material> list;
    collectMaterials(&list, nullptr);
    return list;
}

Buffer<Material> ModelMaterialsDialog::outlineMaterials() const
{
    Buffer<Material> list;
    collectMaterials(nullptr, &list);
    return list;
}

void ModelMaterialsDialog::updateValues()
{
    Buffer<Material> solid;
    Buffer<Material> outline;
    collectMaterials(&solid, &outline);
    if (MaterialsPaneSameList(solid, m_last_solid) && MaterialsPaneSameList(outline, m_last_outline))
        return;
    rebuild(solid, outline);
    // Moved only now, as rebuild() still reads both lists by reference.
    m_last_solid = std::move(solid);
    m_last_outline = std::move(outline);
}

void ModelMaterialsDialog::rebuild(Buffer<Material> const& solid, Buffer<Material> const& outline)
{
    // The old content goes: a single editor alone, and the tool box with its pages. The tool box pointer
    // reads null once the box is deleted, so a box is never deleted twice.
    if (m_editors.size() == 1)
        delete m_editors[0];
    // With a single editor this pointer is null and the delete does nothing.
    delete m_tool_box.data();
    // The entries are bare pointers to editors that have just been deleted, so the list is emptied
    // before new ones are added.
    m_editors.clear();

    QTModelManager* const manager = target().isNull() ? nullptr : target()->manager();
    // Gives an empty pointer without a manager. Both branches below then make no editor for that
    // material.
    auto const handle = [manager](Material const& material)
    { return manager != nullptr ? manager->getQTObject(material.uuid()) : DynamicPointer<QTDesignObject>(); };

    // One solid and no outline material gives a bare editor, one of each gives a tool box with two
    // pages, and none at all gives an empty tool box.
    if (solid.size() + outline.size() == 1)
    {
        // Exactly one list has an entry here, so an empty solid list means that outline[0] exists.
        bool const is_solid = !solid.isEmpty();
        DynamicPointer<QTDesignObject> const wrapper = handle(is_solid ? solid[0] : outline[0]);
        if (!wrapper.isNull())
        {
            // Made without a parent; the scroll area takes ownership in setWidget().
            Editor* const editor = is_solid ? static_cast<Editor*>(new SolidMaterialEditor(wrapper, nullptr))
                                            : static_cast<Editor*>(new LineworkMaterialEditor(wrapper, nullptr));
            editor->requestScrollEnabled(false);
            m_editors.add(editor);
            m_scroll_area->setWidget(editor);
        }
    }
    else
    {
        auto* const tool_box = new QCustomToolBox();
        m_tool_box = tool_box;
        auto const add_page = [&](Material const& material, bool is_solid)
        {
            DynamicPointer<QTDesignObject> const wrapper = handle(material);
            if (wrapper.isNull())
                return;
            Editor* const editor = is_solid ? static_cast<Editor*>(new SolidMaterialEditor(wrapper, nullptr))
                                            : static_cast<Editor*>(new LineworkMaterialEditor(wrapper, nullptr));
            // The pane's own scroll area does the scrolling for all pages.
            editor->requestScrollEnabled(false);
            // The page is added without a title because setting one needs the index that addItem()
            // returns.
            int const index = tool_box->addItem(editor, QString());
            tool_box->setPageTitle(index, TranslatedString(material.displayName()));
            UUID const id = material.uuid();
            // The id is captured and the material looked up at each update, so that a new name
            // reaches the page title. The index stays right because pages are only ever appended
            // and the box is replaced as a whole. The editor is the context object, so the
            // connection ends when the editor goes with its box.
            connect(editor, &Editor::objectUpdatedSignal, editor,
                    [tool_box, index, id, manager]()
                    {
                        if (manager == nullptr)
                            return;
                        Material const current = manager->material(id, false);
                        tool_box->setPageTitle(index, TranslatedString(current.displayName()));
                    });
            m_editors.add(editor);
        };
        // Solid materials come first: with two of them and one outline material, each with a
        // handle, the outline page has index 2.
        for (Material const& material : solid)
            add_page(material, true);
        for (Material const& material : outline)
            add_page(material, false);
        m_scroll_area->setWidget(tool_box);
    }
    m_scroll_area->updateGeometry();
}
} // namespace KALTO
