#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"

#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace KALTO
{
class Button;
class Editor;
class QCustomTabWidget;

/// The properties dialog of one design object: a tab widget of the panes its type calls for (the pane
/// table), the panes modules registered (the setup callbacks), the general "Properties" page, and a bottom
/// bar with the editors' options, zoom-to and export, and the confirm and cancel buttons of its settings.
///
/// Built under the scene read lock of the target's manager. User-interface thread only.
class DesignObjectDialog : public QWidget
{
    Q_OBJECT

  public:
    /// The target must not be empty.
    DesignObjectDialog(DynamicPointer<QTDesignObject> const& target, ShowPropertiesSettings const& settings);
    ~DesignObjectDialog() override;

    /// Adds the panes of a type key (compared without case), then the setup callbacks of the key as given,
    /// then the "Properties" page (not for projects). Starts from an empty dialog.
    void setType(String const& type);

    /// The index with all bits set appends.
    static constexpr unsigned AppendIndex = 0xFFFFFFFFu;
    void addEditor(Editor* editor, unsigned index = AppendIndex);
    void addTabDialog(QWidget* page, unsigned index = AppendIndex);
    void clearTabDialogs();
    void showCurrentIndex(unsigned index);
    void setHorizontal(bool horizontal);
    void setCustomTitle(TranslatedString const& title);
    [[nodiscard]] TranslatedString title() const;
    [[nodiscard]] TranslatedString getTitle() const;
    [[nodiscard]] String icon() const;
    void updateGUI();

    [[nodiscard]] QTDesignObject const& designObject() const { return *m_target; }
    [[nodiscard]] DynamicPointer<QTDesignObject> const& designObjectPtr() const { return m_target; }
    [[nodiscard]] UnitManager const& dialogUnits() const { return m_dialog_units; }

    [[nodiscard]] Buffer<Editor*> const& editors() const { return m_editors; }
    [[nodiscard]] Buffer<QWidget*> const& pages() const { return m_pages; }
    [[nodiscard]] QCustomTabWidget* tabs() const { return m_tabs; }

    [[nodiscard]] virtual bool fullscreenTouch() const;
    [[nodiscard]] virtual bool allowDocking() const;
    virtual void enablePrint(bool enable);
    [[nodiscard]] virtual Buffer<QWidget*> printableWidgets();
    [[nodiscard]] QSize sizeHint() const override;

  signals:
    void requestDeleteSignal();
    void requestConfirmSignal();
    void requestBackSignal();
    void requestCancelSignal();
    void requestPrintSignal();
    void dialogFinishedSignal();

  public slots:
    void onDesignObjectUpdate();
    void onCancelPressed();
    void onConfirmPressed();
    void checkIfBusy();

  private:
    void placeTypePanes(String const& key);
    void updateZoomAndExport();
    void insertPage(QWidget* page, unsigned index);

    TranslatedString m_custom_title;
    Buffer<Editor*> m_editors;
    Buffer<QWidget*> m_pages;
    DynamicPointer<QTDesignObject> m_target;
    QCustomTabWidget* m_tabs;
    ShowPropertiesSettings m_settings;
    Button* m_export_button = nullptr;
    Button* m_confirm_button = nullptr;
    Button* m_cancel_button = nullptr;
    Button* m_zoom_button = nullptr;
    UnitManager m_dialog_units;

    QHBoxLayout* m_bottom_layout = nullptr;
    QWidget* m_bottom_bar = nullptr;
};
} // namespace KALTO
