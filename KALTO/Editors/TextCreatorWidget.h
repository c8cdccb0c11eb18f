#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Logging/TextBlock.h"
#include "Base/Text/UUID.h"
#include "KALTO/Editors/Editor.h"

#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>

class QTextDocument;
class Ui_TextCreatorUI;

namespace KALTO
{
class Button;
class QTModelManager;
class Text;

/// The properties pane of a 3D text: the text typed in place, its font, "Scale with Distance" and "Face
/// Camera". The pane writes the text directly, each change under the scene's write lock and stamped; it is
/// filled once when it is made and not reloaded afterwards. While it lives the text shows a cursor where the
/// pane's text cursor is; destroying the pane takes the cursor away (skipped when the model manager is gone
/// first). User-interface thread only.
class TextCreatorWidget : public Editor
{
    Q_OBJECT

  public:
    TextCreatorWidget(DynamicPointer<QTDesignObject> const& target, QWidget* parent);
    ~TextCreatorWidget() override;

    /// Nothing: the pane is filled once, when it is made.
    void updateValues() override;

    /// The runs of the document, one per fragment, each in the font given; a line break ends every block's
    /// last run but the last block's. The fragments' own formats are not used.
    [[nodiscard]] static Buffer<TextBlock> DocumentRuns(QTextDocument const& document, Font const& font);

  public slots:
    void onSelectedSlot(Buffer<UUID> id, bool is_selected);

  private:
    /// Runs the change on the text under the write lock and stamps it.
    void change(std::function<void(Text const&)> const& edit);
    /// The text cursor's place, all bits set when it has no laid-out block.
    [[nodiscard]] std::uint32_t cursorPosition() const;
    void textEdited();
    void cursorMoved();
    void fontEdited();
    void scaleClicked(Button* button);
    void faceClicked(Button* button);

    std::unique_ptr<Ui_TextCreatorUI> ui;
    // The manager may go before the pane at exit; then the cursor is not cleared.
    QPointer<QTModelManager> m_manager;
};
} // namespace KALTO
