#pragma once

#include "KALTO/Editors/Editor.h"
#include "Outside/Design/Survey/DrillPattern.h"

class Ui_PatternEditorUI;

namespace KALTO
{
class DesignObjectOrientation;
class QTResourceListener;

/// The properties page of a drill pattern: hole and row counts, spacings, the row offset (aligned,
/// staggered or skewed), the automatic naming of rows and holes, and the pattern's location. A changed
/// layout is laid out on the pattern at once under the scene's write lock; the change comes back through
/// the target's update into updateValues().
class DrillPatternEditor : public Editor
{
    Q_OBJECT

  public:
    /// More holes than this (rows × holes) are refused: one typed number must not ask for millions of
    /// holes under the write lock.
    static constexpr std::uint64_t MaximumHoleCount = 100000;

    DrillPatternEditor(DynamicPointer<QTDesignObject> const& target, QWidget* parent);
    ~DrillPatternEditor() override;

    void updateValues() override;
    [[nodiscard]] QSize sizeHint() const override;

    /// The 18 hole and 4 row name formats offered, in list order.
    [[nodiscard]] static Buffer<TranslatedString> HoleNameFormats();
    [[nodiscard]] static Buffer<TranslatedString> RowNameFormats();

    [[nodiscard]] Ui_PatternEditorUI* form() const { return ui; }
    [[nodiscard]] DesignObjectOrientation* orientationEditor() const { return m_orientation; }
    [[nodiscard]] DrillPattern::HoleLayout const& shownLayout() const { return shown_layout; }

  public slots:
    void updateFromUISlot();

  private:
    /// Fills the form from the pattern; the counts are replaced even while the user is in them when forced.
    void showPattern(bool force_counts);
    [[nodiscard]] DrillPattern::HoleLayout readForm() const;
    void showRadios(DrillPattern::HoleLayout const& layout);

    Ui_PatternEditorUI* ui;
    DrillPattern::HoleLayout shown_layout;
    DesignObjectOrientation* m_orientation = nullptr;
    QTResourceListener* m_horizontal_listener = nullptr;
    /// Set while the form is filled from the pattern: the apply slot then returns at once, so a half-filled
    /// form is never laid out.
    bool m_filling = false;
};
} // namespace KALTO
