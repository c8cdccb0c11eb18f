#pragma once

#include "Base/Math/Vector.h"
#include "Base/Text/UUID.h"
#include "KALTO/Properties/DesignObjectWidgetInterface.h"
#include "Outside/Design/Objects/Material.h"

#include <QMetaObject>
#include <QWidget>

class Ui_GridlineDialogUI;

namespace KALTO
{
class DesignCommand;
class QCustomLineEdit;
class Toggle;

/// The gridlines a material draws over the surfaces it colours: whether they show, their pixel thickness
/// and four spacings (X and Y cross sections, Z contours and the colour channel's iso-lines, NaN where
/// switched off). "Generate Linework" turns the same spacings into linework objects of the targets.
///
/// The gridline material is the first target when it is a material, else the solid root material of the
/// first target's model; without one the whole dialog is disabled. The dialog follows that material's
/// updates as well as its targets', and moves that connection when the material changes. Every change is
/// a command naming all targets, posted without a time stamp; with no target nothing is sent. Always a
/// window of its own. User-interface thread only.
class GridlinesDialog : public QWidget, public DesignObjectWidgetInterface
{
    Q_OBJECT

  public:
    /// The argument is not used: the dialog is a top-level window.
    explicit GridlinesDialog(QWidget* parent = nullptr);
    ~GridlinesDialog() override;

    /// The thickness slider follows the same targets.
    void addTarget(DynamicPointer<QTDesignObject> const& target) override;
    void removeTarget(DynamicPointer<QTDesignObject> const& target) override;
    /// Shows the gridline material's settings.
    void onTargetUpdated(UUID id) override;

    /// The material whose updates the dialog follows; unset when there is none.
    [[nodiscard]] UUID followedMaterial() const { return m_followed; }

  public slots:
    void orientationDialogUpdated();

  private:
    [[nodiscard]] Material gridlineMaterial() const;
    [[nodiscard]] Vector<4, double> spacing() const;
    void onSpacingEdited(unsigned index);
    void showGridlines(bool show);
    void generateLinework();
    void post(DynamicPointer<DesignCommand> const& command);
    void postMaterialProperty(Material::MaterialProperties property, String const& value);

    Ui_GridlineDialogUI* ui;
    QCustomLineEdit* m_edits[4];
    Toggle* m_toggles[4];
    UUID m_followed;
    QMetaObject::Connection m_followed_connection;
};
} // namespace KALTO
