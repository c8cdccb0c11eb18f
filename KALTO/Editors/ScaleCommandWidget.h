#pragma once

#include "KALTO/Editors/QtModelFunction.h"

#include <QWidget>

namespace KALTO
{
class QTModelManager;

/// The interactive "Scale" command of the model edit controller: identity (the same id in every run,
/// UUID::CreateUUID("Scale Command")), texts and key handling. The scaling itself is the edit controller's;
/// the mouse, selection and finishing are the ModelFunction defaults. Its widget part is an empty page.
class ScaleCommandWidget : public QtModelFunction, public QWidget
{
  public:
    explicit ScaleCommandWidget(QTModelManager* manager);
    ~ScaleCommandWidget() override;

    [[nodiscard]] TranslatedString group() const override;
    /// Also makes "Scale" the selection controller's default hint.
    [[nodiscard]] TranslatedString hint() const override;
    [[nodiscard]] TranslatedString expandedHint() const override;
    [[nodiscard]] bool acceptsSelection() const override { return true; }
    /// Consumes the plus key's release only.
    bool processKeyEvent(KeyEvent const& event, DesignObjectLookup* lookup, Camera* camera) override;
    void beginCommand() override {}
    [[nodiscard]] std::uint32_t minimumSelectionCount() const override { return 1; }
    void setupFilters(SelectionController*) override {}
    void onSelect(Buffer<UUID> const&) override {}
    [[nodiscard]] bool needsPlacedPoints() const override { return false; }
    void clearPoints() override {}
    [[nodiscard]] bool usesOptionWidget() const override { return true; }
    [[nodiscard]] QWidget* optionWidget() override { return this; }

    /// The key code of the plus key.
    static constexpr std::uint32_t PlusKey = 43;

  private:
    QTModelManager* m_manager;
};
} // namespace KALTO
