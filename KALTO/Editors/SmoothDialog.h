#pragma once

#include "KALTO/Properties/DesignObjectWidgetInterface.h"

#include <QWidget>

class QRadioButton;

// Widgets that edit a set of design objects answer qt_metacast for the interface by this name.
Q_DECLARE_INTERFACE(KALTO::DesignObjectWidgetInterface, "DesignObjectWidgetInterface")

namespace KALTO
{
class QCustomComboBox;
class QCustomLineEdit;
class Toggle;

/// The pop-up "Smoothing Options" that smooths the selected models: smooth lighting (normals computed with
/// a maximum smooth angle) and smoothing of the meshes themselves, Laplacian or cotangent, in four
/// strengths, optionally keeping the models' size.
///
/// Every choice is sent at once as one design command naming all targets, posted to the model manager of the
/// first target without a stamp of its own; opening the dialog sends nothing and the dialog never reads the
/// objects' current smoothing back. Without targets nothing is sent. User-interface thread only.
class SmoothDialog : public QWidget, public DesignObjectWidgetInterface
{
    Q_OBJECT
    Q_INTERFACES(KALTO::DesignObjectWidgetInterface)

  public:
    SmoothDialog();
    ~SmoothDialog() override;

    [[nodiscard]] Toggle* retainSizeToggle() const { return m_retain_size; }
    [[nodiscard]] Toggle* smoothLightingToggle() const { return m_smooth_lighting; }
    [[nodiscard]] QCustomLineEdit* angleEdit() const { return m_angle_edit; }
    [[nodiscard]] QCustomComboBox* smoothTypeCombo() const { return m_smooth_type; }
    /// "No Smoothing", "Light Smoothing", "Normal Smoothing", "Heavy Smoothing", "Max Smoothing".
    [[nodiscard]] QRadioButton* strengthButton(unsigned index) const { return m_strength[index]; }

  signals:
    /// Declared for owners; the dialog never emits it.
    void requestSettingsSignal();

  public slots:
    /// Sends the mesh smoothing of the current choices.
    void valueChanged();

  private:
    void lightingChanged();
    void angleChanged();
    void send(DynamicPointer<DesignCommand> const& command);

    Toggle* m_retain_size;
    Toggle* m_smooth_lighting;
    QCustomLineEdit* m_angle_edit;
    QCustomComboBox* m_smooth_type;
    QRadioButton* m_strength[5];
};
} // namespace KALTO
