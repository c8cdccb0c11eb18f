/*
 * Fills the geometry pane with counts and the stored winding, and turns picks in its three combos
 * into commands for the target. updateValues() first copies what it needs out of the model under a
 * read lock and then sets the widgets from those copies. In the other direction the combos' edited
 * signals reach the update handlers, which post commands and do not change the model themselves;
 * the result comes back when the target reports its update to the Editor base. A static registrar
 * offers the pane to the properties dialog.
 */
#include "KALTO/Editors/GeometryEditor.h"

#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Time/Time.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectPaneTable.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "ui_MeshEditorUI.h"

#include <cstdint>
#include <optional>

namespace KALTO
{
namespace
{
// The constructor runs during static initialisation and puts a factory into the pane table. The
// slot returns an Editor pointer, so code that uses the table needs no knowledge of this class.
struct GeometryEditorPaneRegistrar
{
    GeometryEditorPaneRegistrar()
    {
        DesignObjectPaneTable::Fill(DesignObjectPaneTable::Get().geometry_editor,
                                    DesignObjectPaneTable::EditorSlot(
                                        [](DesignObjectDialog&, DynamicPointer<QTDesignObject> const& target) -> Editor*
                                        { return new GeometryEditor(target, nullptr); }));
    }
};
GeometryEditorPaneRegistrar const geometry_editor_pane_registrar;

TranslatedString GeometryEditorText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

QString GeometryEditorQString(char const* english)
{
    return QString::fromUtf8(GeometryEditorText(english).translation().c_str());
}

/// Gives a form's combo its entries as translated labels, so that picks are reported; the first is shown.
void GeometryEditorFillCombo(QCustomComboBox* combo, char const* title, char const* first, char const* second,
                             char const* third)
{
    // The order of the labels matters: the handlers read a pick back as index 0, 1 or 2 and choose
    // the command from that number.
    Buffer<TranslatedString> labels;
    labels.add(GeometryEditorText(first));
    labels.add(GeometryEditorText(second));
    labels.add(GeometryEditorText(third));
    combo->setup(GeometryEditorText(title), labels);
    combo->setCurrentIndex(0);
}

QString GeometryEditorCount(std::uint32_t count)
{
    return QString::number(count);
}
} // namespace

GeometryEditor::GeometryEditor(DynamicPointer<QTDesignObject> const& target, QWidget* parent)
    : Editor(target, parent), ui(new Ui_MeshEditorUI)
{
    ui->setupUi(this);
    // The combos are filled before their edited signals are connected, so selecting the first
    // entry here cannot post a command.
    GeometryEditorFillCombo(ui->winding_combo, "Winding", "No Winding", "Clockwise Winding",
                            "Counter-Clockwise Winding");
    GeometryEditorFillCombo(ui->normal_combo, "Normals", "No Normals", "Smooth Normals", "Flat Normals");
    GeometryEditorFillCombo(ui->tangent_combo, "Tangents", "No Tangents", "Tangents", "Tangents and BiTangents");

    connect(ui->use_tree, SIGNAL(clicked()), this, SLOT(useTree()));
    connect(ui->winding_combo, &QCustomComboBox::edited, this, &GeometryEditor::updateWinding);
    connect(ui->tangent_combo, &QCustomComboBox::edited, this, &GeometryEditor::updateTangents);
    connect(ui->normal_combo, &QCustomComboBox::edited, this, &GeometryEditor::updateNormals);
    updateValues();
}

GeometryEditor::~GeometryEditor()
{
    delete ui;
}

void GeometryEditor::updateValues()
{
    PrimitiveMode mode = PrimitiveMode::NO_PRIMITIVES;
    std::uint8_t winding = 0;
    std::uint32_t primitives = 0;
    std::uint32_t vertices = 0;
    std::uint32_t instances = 0;
    {
        // The default geometry stays in use when there is no target, no manager or no valid
        // object, so the reads below need no branches of their own.
        Geometry geometry;
        QTModelManager* const lookup = target() ? target()->manager() : nullptr;
        // Declared outside the if so that the lock covers the reads further down and not just the
        // lookup. It ends with this block, before any widget is touched.
        std::optional<RLock> lock;
        if (lookup != nullptr)
        {
            lock.emplace(lookup->readLock());
            DesignObject const object = lookup->object(target()->uuid());
            if (object.isValid())
                geometry = Geometry(object);
        }
        mode = geometry.mode(PrimitiveProperty::SOLID);
        winding = static_cast<std::uint8_t>(static_cast<std::uint32_t>(geometry.windingMode()));
        primitives = geometry.primitiveCount(PrimitiveProperty::SOLID);
        vertices = geometry.vertexCount();
        // Instances are counted as parents: a geometry held by three models shows 3.
        instances = geometry.getParents().size();
    }

    // Modes are grouped by what their primitives are called: 2 and 3 count segments, 4 to 6 count
    // triangles. A value outside 1 to 6 hides the primitive caption, though the number beside it
    // is still written at the end.
    switch (static_cast<std::uint8_t>(mode))
    {
    case 1:
        // Points have no primitive of their own to name: the label keeps what it said.
        ui->index_count_label->setVisible(true);
        ui->vertex_count_label->setText(GeometryEditorQString("Point Count:"));
        break;
    case 2:
    case 3:
        // Shown again explicitly, because an earlier refresh in another mode may have hidden the
        // caption.
        ui->index_count_label->setVisible(true);
        ui->index_count_label->setText(GeometryEditorQString("Segment Count:"));
        ui->vertex_count_label->setText(GeometryEditorQString("Vertex Count:"));
        break;
    case 4:
    case 5:
    case 6:
        ui->index_count_label->setVisible(true);
        ui->index_count_label->setText(GeometryEditorQString("Triangle Count:"));
        ui->vertex_count_label->setText(GeometryEditorQString("Vertex Count:"));
        break;
    default:
        ui->index_count_label->setVisible(false);
        ui->vertex_count_label->setText(GeometryEditorQString("Point Count:"));
        break;
    }

    // Stored winding 3 has no entry of its own and shows as the first one, just like 0. Values
    // above 3 leave the combo as it was.
    switch (winding)
    {
    case 0:
    case 3:
        ui->winding_combo->setCurrentIndex(0);
        break;
    case 1:
        ui->winding_combo->setCurrentIndex(1);
        break;
    case 2:
        ui->winding_combo->setCurrentIndex(2);
        break;
    default:
        break;
    }

    ui->index_count_value->setText(GeometryEditorCount(primitives));
    ui->vertex_count_value->setText(GeometryEditorCount(vertices));
    ui->instance_count_value->setText(GeometryEditorCount(instances));
}

void GeometryEditor::createBlockModel() {}

void GeometryEditor::useTree() {}

void GeometryEditor::removeIndex() {}

namespace
{
void GeometryEditorPost(DynamicPointer<QTDesignObject> const& target, DynamicPointer<DesignCommand> const& command)
{
    // The handle names the target and stamps the command with the time of the user's choice.
    if (!target || !command)
        return;
    target->postCommand(command);
}
} // namespace

void GeometryEditor::updateWinding()
{
    int const index = ui->winding_combo->currentIndex();
    if (index < 0)
        return;
    // The index is cast straight to the enum, the reverse of the switch in updateValues(), so the
    // combo's entries must keep the order of the enum's values 0, 1 and 2.
    GeometryEditorPost(target(), ManagedDesignCommand::SetWindingMode(static_cast<WindingMode>(index)));
}

void GeometryEditor::updateNormals()
{
    int const index = ui->normal_combo->currentIndex();
    if (index < 0)
        return;
    // Each choice asks for its own mode: the flat entry must not fall back to smooth normals.
    NormalMode mode = NormalMode::NO_NORMALS;
    if (index == 1)
        mode = NormalMode::SMOOTH;
    else if (index == 2)
        mode = NormalMode::FLAT;
    GeometryEditorPost(target(), ManagedDesignCommand::SetNormalMode(mode));
}

void GeometryEditor::updateTangents()
{
    // At most one flag is set: index 1 sends true and false, index 2 false and true, and index 0
    // turns both off. No selection (-1) falls to the default and sends nothing.
    switch (ui->tangent_combo->currentIndex())
    {
    case 0:
        GeometryEditorPost(target(), ManagedDesignCommand::CalculateTangents(false, false));
        break;
    case 1:
        GeometryEditorPost(target(), ManagedDesignCommand::CalculateTangents(true, false));
        break;
    case 2:
        GeometryEditorPost(target(), ManagedDesignCommand::CalculateTangents(false, true));
        break;
    default:
        break;
    }
}
} // namespace KALTO
