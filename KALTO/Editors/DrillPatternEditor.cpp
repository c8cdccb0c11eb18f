/*
 * Shows the layout of a drill pattern in a form and lays the pattern out again when the form is
 * changed. showPattern() reads the layout under the read lock, remembers it in shown_layout and
 * fills the controls; updateFromUISlot() reads the whole form back, compares it with shown_layout
 * and, if it differs and is not too large, applies it under the write lock. Filling the controls
 * can fire the very signals that apply edits, so m_filling blocks the slot meanwhile. The page
 * also registers its own factory in the pane table during static initialisation.
 */
#include "KALTO/Editors/DrillPatternEditor.h"

#include "Base/Errors/Exception.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectOrientation.h"
#include "KALTO/Properties/DesignObjectPaneTable.h"
#include "Outside/Design/Options/StationOptions.h"
#include "Outside/Design/Settings/DesignSettings.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ui_PatternEditorUI.h"

#include <QSignalBlocker>
#include <cmath>

namespace KALTO
{
namespace
{
// Its constructor does all the work: the one constant below exists only so that it runs, putting
// into the table a factory that makes a parentless editor for a target.
struct DrillPatternPaneRegistrar
{
    DrillPatternPaneRegistrar()
    {
        DesignObjectPaneTable::Fill(DesignObjectPaneTable::Get().drill_pattern_editor,
                                    DesignObjectPaneTable::EditorSlot(
                                        [](DesignObjectDialog&, DynamicPointer<QTDesignObject> const& target) -> Editor*
                                        { return new DrillPatternEditor(target, nullptr); }));
    }
};
DrillPatternPaneRegistrar const drill_pattern_pane_registrar;

TranslatedString DrillPatternText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

TranslatedString DrillPatternFormat(char const* id, char const* format)
{
    return TranslatedString(Translator::DefaultLabel(id), format);
}

QString DrillPatternQString(TranslatedString const& text)
{
    return QString::fromUtf8(text.translation().c_str());
}

// A null target, a target without a manager and an unknown id all give an empty Model. Callers
// hold the scene's read or write lock around the call and the use of the result.
Model DrillPatternModelOf(DynamicPointer<QTDesignObject> const& target)
{
    if (target.isNull() || target->manager() == nullptr)
        return Model();
    DesignObject const object = target->manager()->object(target->id());
    return object.isValid() ? Model(object) : Model();
}

/// The count typed into the edit; an unreadable or empty entry counts as 1.
std::uint32_t DrillPatternCount(QCustomLineEdit const* edit)
{
    bool ok = false;
    unsigned long long const value = edit->text().trimmed().toULongLong(&ok);
    // The largest count taken is 4294967294; 4294967295 and above become 1, as "abc" does, while a
    // typed 0 passes through as 0.
    if (!ok || value > 0xFFFFFFFEull)
        return 1;
    return static_cast<std::uint32_t>(value);
}

QString DrillPatternCountText(std::uint32_t count)
{
    return QString::number(count);
}
} // namespace

Buffer<TranslatedString> DrillPatternEditor::HoleNameFormats()
{
    Buffer<TranslatedString> formats;
    formats.add(DrillPatternFormat("row_hole_format_a", "[row_letter][hole_number]"));
    formats.add(DrillPatternFormat("row_hole_format_b", "[row_number][hole_letter]"));
    formats.add(DrillPatternFormat("row_hole_format_c", "[row_number]-[hole_number]"));
    formats.add(DrillPatternFormat("row_hole_format_d", "[row_number]-[hole_letter]"));
    formats.add(DrillPatternFormat("row_hole_format_e", "[row_letter]-[hole_number]"));
    formats.add(DrillPatternFormat("row_hole_format_f", "[row_letter]-[hole_letter]"));
    formats.add(DrillPatternFormat("row_hole_format_g", "[row_number]:[hole_number]"));
    formats.add(DrillPatternFormat("row_hole_format_h", "[row_number]:[hole_letter]"));
    formats.add(DrillPatternFormat("row_hole_format_i", "[row_letter]:[hole_number]"));
    formats.add(DrillPatternFormat("row_hole_format_j", "[row_letter]:[hole_letter]"));
    formats.add(DrillPatternFormat("row_hole_format_k", "R[row_number] H[hole_number]"));
    formats.add(DrillPatternFormat("row_hole_format_l", "R[row_number] H[hole_letter]"));
    formats.add(DrillPatternFormat("row_hole_format_m", "R[row_letter] H[hole_number]"));
    formats.add(DrillPatternFormat("row_hole_format_n", "R[row_letter] H[hole_letter]"));
    // The ids from here to row_format_q share the prefix of the row formats, but do not clash with
    // them, since that list ends at row_format_d. A new row format must avoid these three ids.
    formats.add(DrillPatternFormat("row_format_o", "[hole_number]"));
    formats.add(DrillPatternFormat("row_format_p", "H[hole_number]"));
    formats.add(DrillPatternFormat("row_format_q", "H-[hole_number]"));
    formats.add(DrillPatternFormat("row_hole_format_r", "Hole-[hole_number]"));
    return formats;
}

Buffer<TranslatedString> DrillPatternEditor::RowNameFormats()
{
    Buffer<TranslatedString> formats;
    formats.add(DrillPatternFormat("row_format_a", "[row_number]"));
    formats.add(DrillPatternFormat("row_format_b", "R[row_number]"));
    formats.add(DrillPatternFormat("row_format_c", "R-[row_number]"));
    formats.add(DrillPatternFormat("row_format_d", "Row-[row_number]"));
    return formats;
}

DrillPatternEditor::DrillPatternEditor(DynamicPointer<QTDesignObject> const& target, QWidget* parent)
    : Editor(target, parent), ui(new Ui_PatternEditorUI())
{
    ui->setupUi(this);
    setWindowTitle(DrillPatternQString(DrillPatternText("Drill Pattern")));

    ui->hole_count_box->setup<unsigned int>(DrillPatternText("Hole Count"));
    ui->hole_count_box->updateInputMethodHints();
    ui->row_count_box->setup<unsigned int>(DrillPatternText("Row Count"));
    ui->row_count_box->updateInputMethodHints();

    ui->hole_spacing_edit->setup(DrillPatternText("Hole Spacing"), UnitCategory::DISTANCE, 255);
    ui->row_spacing_edit->setup(DrillPatternText("Row Spacing"), UnitCategory::DISTANCE, 255);
    ui->skew_line_edit->setup(DrillPatternText("Row Skew"), UnitCategory::DISTANCE, 255);
    // showPattern() writes this field only for a skewed pattern, so 1.0 stays in it for the others
    // and is the skew applied when the user first selects the skew button.
    ui->skew_line_edit->setUnitValue(1.0);

    if (InterfaceOrientationController* const controller = orientationController())
        controller->run(ui->top_layout, QBoxLayout::LeftToRight, QBoxLayout::TopToBottom);

    // Created without a parent; adding it to the layout below hands it to the widget that holds
    // the layout, which then owns it.
    m_orientation = new DesignObjectOrientation(target, nullptr);
    m_orientation->dial_mask.set(BitFlag(0));
    // 0x6 is binary 110, the second and third bits, which lines up with the titles below: the
    // first is empty, the other two are tilt and azimuth.
    m_orientation->rotation_mask.set(BitFlag(0x6));
    m_orientation->setRotationTitle(TranslatedString(), DrillPatternText("Tilt"), DrillPatternText("Row Azimuth"));
    ui->verticalLayout_5->addWidget(m_orientation);

    ui->skew_line_edit->setEnabled(ui->skew_radio->isChecked());

    // Registered after m_orientation is created, because the callback dereferences it.
    m_horizontal_listener =
        new QTResourceListener([this]() { m_orientation->setSizeMode(QTTools::is_horizontal.get() ? 1 : 2); }, this);
    QTTools::is_horizontal.addListener(m_horizontal_listener);

    DesignSettings& settings = DesignSettings::defaultSettings();
    ui->hole_format->setup(DrillPatternText("Hole Format"), HoleNameFormats());
    ui->hole_format->setAllowCustom(true);
    // The default formats from the settings are only a start: updateValues() below sets both boxes
    // again from the layout it reads.
    ui->hole_format->setValue(settings.default_hole_name_format.get());
    ui->row_format->setup(DrillPatternText("Row Format"), RowNameFormats());
    ui->row_format->setAllowCustom(true);
    ui->row_format->setValue(settings.default_row_name_format.get());

    updateValues();

    connect(ui->row_count_box, &QCustomLineEdit::editingFinishedSignal, this, &DrillPatternEditor::updateFromUISlot);
    connect(ui->hole_count_box, &QCustomLineEdit::editingFinishedSignal, this, &DrillPatternEditor::updateFromUISlot);
    connect(ui->hole_spacing_edit, &QCustomLineEdit::editingFinishedSignal, this,
            &DrillPatternEditor::updateFromUISlot);
    connect(ui->row_spacing_edit, &QCustomLineEdit::editingFinishedSignal, this, &DrillPatternEditor::updateFromUISlot);
    connect(ui->hole_format, &QCustomComboBox::edited, this, &DrillPatternEditor::updateFromUISlot);
    connect(ui->row_format, &QCustomComboBox::edited, this, &DrillPatternEditor::updateFromUISlot);
    // Moving from one radio button to another toggles two of them, so one click can run the slot
    // twice. The slot reads the whole form each time and does not depend on which button fired.
    connect(ui->aligned_radio, &QRadioButton::toggled, this, &DrillPatternEditor::updateFromUISlot);
    connect(ui->staggered_radio, &QRadioButton::toggled, this, &DrillPatternEditor::updateFromUISlot);
    connect(ui->skew_radio, &QRadioButton::toggled, this, &DrillPatternEditor::updateFromUISlot);
    connect(ui->skew_line_edit, &QCustomLineEdit::editingFinishedSignal, this, &DrillPatternEditor::updateFromUISlot);

    // The signals are connected by now, so during this fill it is m_filling that keeps the slot
    // from applying anything.
    updateValues();
}

DrillPatternEditor::~DrillPatternEditor()
{
    // The form object only points to the widgets; Qt deletes those as children of this page.
    delete ui;
}

void DrillPatternEditor::updateValues()
{
    showPattern(false);
}

void DrillPatternEditor::showPattern(bool force_counts)
{
    // Without a target the form shows a default layout. The lock covers only the read: the layout
    // is copied out and the lock released before the controls are touched.
    DrillPattern::HoleLayout layout;
    if (!target().isNull() && target()->manager() != nullptr)
    {
        auto const lock = target()->manager()->readLock();
        layout = DrillPattern(DrillPatternModelOf(target()), std::numeric_limits<double>::quiet_NaN()).getLayout();
    }
    // This is the baseline for updateFromUISlot(): a form that reads back equal to it counts as
    // unedited.
    shown_layout = layout;

    // The old value is restored at the end instead of false, so a fill that runs inside another
    // does not lift the outer one's block.
    bool const was_filling = m_filling;
    m_filling = true;
    ui->row_count_box->_setText(String(DrillPatternCountText(layout.row_count).toUtf8().constData()), force_counts);
    ui->hole_count_box->_setText(String(DrillPatternCountText(layout.hole_count).toUtf8().constData()), force_counts);
    ui->row_format->setValue(layout.row_name_format);
    ui->hole_format->setValue(layout.hole_name_format);
    ui->row_spacing_edit->setUnitValue(layout.row_spacing);
    ui->hole_spacing_edit->setUnitValue(layout.hole_spacing);
    showRadios(layout);
    ui->skew_line_edit->setEnabled(ui->skew_radio->isChecked());
    // For other patterns the field keeps its last value, ready for when the user selects the skew
    // button.
    if (ui->skew_radio->isChecked())
        ui->skew_line_edit->setUnitValue(layout.skew);
    m_filling = was_filling;
}

void DrillPatternEditor::showRadios(DrillPattern::HoleLayout const& layout)
{
    // At most one of the three is true. Not staggered with a skew of 2.5 gives false, false, true;
    // a negative skew gives none.
    bool const aligned = !layout.staggered && layout.skew == 0.0;
    bool const staggered = layout.staggered && layout.skew == 0.0;
    bool const skewed = !layout.staggered && layout.skew > 0.0;
    QRadioButton* const radios[3] = {ui->aligned_radio, ui->staggered_radio, ui->skew_radio};
    bool const checks[3] = {aligned, staggered, skewed};
    // A staggered pattern with a skew checks none, which exclusive buttons cannot show.
    for (QRadioButton* radio : radios)
        radio->setAutoExclusive(false);
    // A button whose state changes here emits toggled; the slot ignores it because showPattern(),
    // the caller, has set m_filling.
    for (int i = 0; i < 3; ++i)
        radios[i]->setChecked(checks[i]);
    for (QRadioButton* radio : radios)
        radio->setAutoExclusive(true);
}

DrillPattern::HoleLayout DrillPatternEditor::readForm() const
{
    DrillPattern::HoleLayout layout;
    layout.row_count = DrillPatternCount(ui->row_count_box);
    layout.hole_count = DrillPatternCount(ui->hole_count_box);
    // Stands in for either spacing when its field yields NaN, so no NaN spacing reaches the
    // layout.
    double const fallback = DeploymentOptions::default_planned_hole_distance.value.get();
    layout.row_spacing = ui->row_spacing_edit->getUnitValue(true);
    if (std::isnan(layout.row_spacing))
        layout.row_spacing = fallback;
    layout.hole_spacing = ui->hole_spacing_edit->getUnitValue(true);
    if (std::isnan(layout.hole_spacing))
        layout.hole_spacing = fallback;
    layout.row_name_format = ui->row_format->getTranslatedValue();
    layout.hole_name_format = ui->hole_format->getTranslatedValue();
    layout.skew = 0.0;
    if (ui->skew_radio->isChecked())
    {
        double const skew = ui->skew_line_edit->getUnitValue(true);
        // A skew of exactly 0 would come back from the pattern as aligned, since showRadios() asks
        // for a skew above 0. With 0.001 in place of 0 or an unreadable entry, the skew button
        // stays selected.
        layout.skew = (skew == 0.0 || std::isnan(skew)) ? 0.001 : skew;
    }
    layout.staggered = ui->staggered_radio->isChecked();
    return layout;
}

void DrillPatternEditor::updateFromUISlot()
{
    if (m_filling)
        return;
    ui->skew_line_edit->setEnabled(ui->skew_radio->isChecked());
    DrillPattern::HoleLayout const layout = readForm();
    // Leaving a field without changing it ends here, so no lock is taken and no holes are laid out
    // again.
    if (layout == shown_layout)
        return;
    if (target().isNull() || target()->manager() == nullptr)
        return;
    // The product needs 64 bits: 65536 rows of 65536 holes would wrap to 0 in 32 bits and pass.
    // 100 rows of 1000 holes, exactly the limit, are accepted.
    if (static_cast<std::uint64_t>(layout.row_count) * layout.hole_count > MaximumHoleCount)
    {
        // The refused count goes even from the field the user is still in.
        showPattern(true);
        // The form is restored before the dialog appears, so if a field loses focus to it and
        // fires again, the slot reads the restored counts and not the refused ones.
        QTErrorDialog::CreateErrorDialog(
            Exception(DrillPatternText("Drill Pattern Too Large"),
                      DrillPatternText("A drill pattern holds at most 100000 holes (rows times holes).")));
        return;
    }
    QTModelManager* const manager = target()->manager();
    // Held to the end of the method, so lookup, layout, adding and stamping form one step for
    // other threads. The refusal above comes before it because showPattern() takes the read lock
    // itself.
    auto const lock = manager->writeLock();
    DrillPattern const pattern(DrillPatternModelOf(target()), std::numeric_limits<double>::quiet_NaN());
    // Also ends here when the target's id no longer resolves, as the pattern is then built on an
    // empty Model.
    if (!pattern.isValid())
        return;
    ModelBuffer created;
    ModelBuffer removed;
    pattern.layoutPattern(layout, created, removed);
    // Models whose id the scene already knows are skipped, so none is added twice.
    for (Model const& model : created)
        if (!manager->hasModelID(model.uuid(), false))
            manager->addModel(model);
    // The update pass tells views and this page of the new layout only for stamped objects.
    pattern.updateDesignModifiedTime(Time::SystemTime());
}

QSize DrillPatternEditor::sizeHint() const
{
    // Takes the larger value in each direction: 300 by 200 and 250 by 400 give 300 by 400, so the
    // inner region is not cut short by a smaller hint of the page.
    return QWidget::sizeHint().expandedTo(ui->inner_region->sizeHint());
}
} // namespace KALTO
