#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"

class QPoint;

namespace KALTO
{
/// An editable box of deployment lengths in metres: 1 m, 2 m and the user's saved lengths, or the lengths a
/// caller gives, each shown in the deployment length unit with its metres beside it. The saved lengths are kept
/// as text, each length between two "|" ("|3.5||4|"); keeping them across runs is the owner's task. The context
/// menu saves the current length or clears the saved ones. User-interface thread only.
class DeploymentLengthCombobox : public QCustomComboBox
{
    Q_OBJECT

  public:
    explicit DeploymentLengthCombobox(QWidget* parent = nullptr);
    ~DeploymentLengthCombobox() override;

    /// The shown text of a length in metres; native_only: the deployment unit's text alone.
    [[nodiscard]] static TranslatedString DistanceValueString(double meters, bool native_only);

    /// These lengths alone, in this order.
    void setLengths(Buffer<double> const& lengths);
    [[nodiscard]] String const& customDeploymentSettings() const { return m_custom_settings; }
    /// Rebuilds the entries when the text differs; emits nothing.
    void setCustomDeploymentSettings(String const& settings);

  signals:
    /// The user saved or cleared lengths.
    void customDeploymentSettingsChangedSignal();

  protected:
    void updateDistanceDropdown();

  private:
    [[nodiscard]] double currentLength() const;
    void fill(Buffer<double> const& lengths);
    void showContextMenu(QPoint const& point);

    String m_custom_settings;
};
} // namespace KALTO
