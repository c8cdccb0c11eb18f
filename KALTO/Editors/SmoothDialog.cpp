/*
 * Turns the state of the dialog's controls into design commands along two independent paths. The
 * lighting toggle and the angle field choose the normal mode, while the strength buttons, the
 * formula and the size toggle choose a mesh smoothing or its removal. Each handler builds a
 * complete command from what the controls hold at that moment, and send() adds the target ids and
 * posts it.
 */
#include "KALTO/Editors/SmoothDialog.h"

#include "Base/Math/Angle.h"
#include "Base/Text/Translator.h"
#include "Base/Units/UnitCategory.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace KALTO
{
namespace
{
TranslatedString SmoothText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

QString SmoothQText(TranslatedString const& text)
{
    return QString::fromUtf8(text.translation().c_str());
}

/// The iterations of the strength buttons after "No Smoothing".
constexpr std::uint32_t SmoothIterations[4] = {1, 10, 100, 1000};
} // namespace

SmoothDialog::SmoothDialog()
    : QWidget(nullptr), m_retain_size(new Toggle(SmoothText("Retain Size"), this)),
      m_smooth_lighting(new Toggle(SmoothText("Smooth Lighting"), this)), m_angle_edit(new QCustomLineEdit(this)),
      m_smooth_type(new QCustomComboBox(this))
{
    char const* const strengths[5] = {"No Smoothing", "Light Smoothing", "Normal Smoothing", "Heavy Smoothing",
                                      "Max Smoothing"};
    for (unsigned i = 0; i < 5; ++i)
    {
        m_strength[i] = new QRadioButton(SmoothQText(SmoothText(strengths[i])), this);
        m_strength[i]->setCheckable(true);
    }
    m_retain_size->setChecked(true);
    m_smooth_lighting->setChecked(false);
    m_angle_edit->setTitle(SmoothText("Smooth Angle"));
    m_angle_edit->setPlaceholderValue(SmoothText("Max Smooth Angle"), false);
    m_angle_edit->setUnitType(UnitCategory::ANGLE, 255);
    m_angle_edit->setEnabled(false);
    m_smooth_type->setup(SmoothText("Smooth Type"),
                         Buffer<TranslatedString>{SmoothText("Cotangent"), SmoothText("Laplacian")});
    m_smooth_type->setCurrentIndex(0);
    // The defaults are set before the handlers are connected at the end of the constructor, so
    // setting them posts no command.
    m_strength[0]->setChecked(true);
    setWindowTitle(SmoothQText(SmoothText("Smoothing Options")));

    TranslatedString const lighting_tip(
        "smooth_lighting_tooltip",
        "This allows for shading that give a continuous appearance over functions and structures without "
        "adjusting vertices.\nSmoothness is based on curvature defined by the max smooth angle.");
    TranslatedString const mesh_tip(
        "smooth_mesh_tooltip", "This allows for mesh itself to be smoothed by changing sharp or outlying vertices.\n"
                               "Smoothness is based on the formula and the agression of the smoothness used");

    auto* const layout = new QVBoxLayout(this);
    auto* const lighting = new QGroupBox(SmoothQText(SmoothText("Lighting")), this);
    lighting->setToolTip(SmoothQText(lighting_tip));
    auto* const lighting_layout = new QVBoxLayout(lighting);
    lighting_layout->addWidget(m_smooth_lighting);
    lighting_layout->addWidget(m_angle_edit);
    m_smooth_lighting->setToolTip(lighting_tip);
    m_angle_edit->setToolTip(SmoothQText(lighting_tip));
    layout->addWidget(lighting);

    auto* const mesh = new QGroupBox(SmoothQText(SmoothText("Mesh")), this);
    mesh->setToolTip(SmoothQText(mesh_tip));
    auto* const mesh_layout = new QVBoxLayout(mesh);
    mesh_layout->addWidget(m_smooth_type);
    mesh_layout->addWidget(m_retain_size);
    // Adding the buttons to this layout gives all five the same parent, the mesh group. Qt keeps
    // radio buttons with a common parent exclusive, so checking one clears the others.
    for (QRadioButton* const button : m_strength)
        mesh_layout->addWidget(button);
    layout->addWidget(mesh);

    connect(m_smooth_type, &QCustomComboBox::edited, this, &SmoothDialog::valueChanged);
    // clicked comes only from the button the user presses. toggled would also fire for the button
    // that loses its check, and one choice would then send two commands.
    for (QRadioButton* const button : m_strength)
        connect(button, &QRadioButton::clicked, this, &SmoothDialog::valueChanged);
    m_retain_size->setFunction([this](Button*) { valueChanged(); });
    m_smooth_lighting->setFunction([this](Button*) { lightingChanged(); });
    connect(m_angle_edit, &QCustomLineEdit::editingFinishedSignal, this, &SmoothDialog::angleChanged);
}

SmoothDialog::~SmoothDialog() = default;

void SmoothDialog::lightingChanged()
{
    if (m_smooth_lighting->isChecked())
    {
        // The field is usable only while the lighting is smooth, since the flat mode takes no
        // angle.
        m_angle_edit->setEnabled(true);
        send(ManagedDesignCommand::SetNormalMode(NormalMode::SMOOTH, Angle<double>(m_angle_edit->getUnitValue(true))));
    }
    else
    {
        m_angle_edit->setEnabled(false);
        send(ManagedDesignCommand::SetNormalMode(NormalMode::FLAT));
    }
}

void SmoothDialog::angleChanged()
{
    // With lighting off the normals are flat, and an angle edit that finishes then must not switch
    // them back to smooth.
    if (!m_smooth_lighting->isChecked())
        return;
    send(ManagedDesignCommand::SetNormalMode(NormalMode::SMOOTH, Angle<double>(m_angle_edit->getUnitValue(true))));
}

void SmoothDialog::valueChanged()
{
    // 1. Keeping the size pulls the mesh back after each step.
    bool const retain = m_retain_size->isChecked();
    // With the size kept the weights are 0.5 and −0.53, so the second opposes the first and
    // slightly outweighs it. Otherwise they are 1.0 and 0.0, and the second has no effect.
    double const first_weight = retain ? 0.5 : 1.0;
    double const second_weight = retain ? -0.53 : 0.0;
    // 2. and 3.
    DynamicPointer<DesignCommand> command;
    if (m_strength[0]->isChecked())
        command = ManagedDesignCommand::RemoveSmoothingCommand();
    else
    {
        for (unsigned i = 1; i < 5; ++i)
        {
            if (!m_strength[i]->isChecked())
                continue;
            // Button 0 has no entry in the table, hence the shift by one: "Heavy Smoothing" is
            // button 3 and reads entry 2, which is 100 iterations.
            std::uint32_t const iterations = SmoothIterations[i - 1];
            // Index 1 is "Laplacian" by the order given to setup() in the constructor. Any other
            // index takes the cotangent formula.
            command = m_smooth_type->currentIndex() == 1
                          ? ManagedDesignCommand::SmoothLaplacianCommand(iterations, first_weight, second_weight)
                          : ManagedDesignCommand::SmoothCotangentCommand(iterations, first_weight, second_weight);
            break;
        }
    }
    // The command stays null when no strength button is checked, and send() dereferences what it
    // is given.
    if (command.isNull())
        return;
    // 4.
    send(command);
}

// The command arrives without targets. They are filled in here, before posting, so the same
// builders serve any selection.
void SmoothDialog::send(DynamicPointer<DesignCommand> const& command)
{
    QTModelManager* const lookup = manager();
    if (lookup == nullptr)
        return;
    command->target_ids = targetIDs();
    lookup->postCommand(command);
}
} // namespace KALTO
