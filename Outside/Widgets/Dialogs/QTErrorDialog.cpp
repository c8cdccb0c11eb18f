/*
 * Reports an exception as text or as a message box. CreateErrorDialog asks IsHeadless: if so it
 * writes one line from the calling thread, otherwise it converts the texts to QString and posts
 * ShowBox to the user-interface thread. ShowBox finds repeats in a map of open boxes that only
 * this thread touches, so the map has no lock, while the forced GUI flag is atomic.
 */
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"

#include "Base/Errors/Exception.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Text/UUID.h"
#include "Outside/Widgets/Popups/DialogPlacement.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <atomic>
#include <map>
#include <string>
#include <unistd.h>

namespace KALTO
{
namespace
{
std::atomic<bool> s_force_gui{false};

struct OpenBox
{
    QPointer<QMessageBox> box;
    int count = 1;
};

/// Boxes still open, by error id and message. User-interface thread only.
std::map<std::string, OpenBox>& OpenBoxes()
{
    static std::map<std::string, OpenBox> boxes;
    return boxes;
}

void WriteAll(int descriptor, std::string const& text)
{
    char const* data = text.data();
    std::size_t left = text.size();
    // One write may take only part of the text: if 4 of 10 bytes go out, the next turn starts at
    // byte 4 with 6 left. An error or a zero result drops the rest.
    while (left > 0)
    {
        ssize_t const written = ::write(descriptor, data, left);
        if (written <= 0)
            return;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

void ShowBox(std::string const& key, QString const& title, QString const& message, QString const& details)
{
    auto& boxes = OpenBoxes();
    auto found = boxes.find(key);
    if (found != boxes.end() && !found->second.box.isNull())
    {
        // The same error again (a timed update may fail on every tick): counted, not stacked.
        OpenBox& open = found->second;
        ++open.count;
        open.box->setProperty("repeat_count", open.count);
        // Built from the plain title, not the box's current one, so the third report reads "Title
        // (3)" and not "Title (2) (3)".
        open.box->setWindowTitle(QStringLiteral("%1 (%2)").arg(title).arg(open.count));
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Critical, title, message, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->setProperty("repeat_count", 1);
    if (!details.isEmpty())
        box->setDetailedText(details);
    boxes[key] = OpenBox{box, 1};
    // Closing deletes the box and so removes its entry; the next equal error opens a new box
    // counting from 1.
    QObject::connect(box, &QObject::destroyed, [key] { OpenBoxes().erase(key); });
    box->show();
    DialogPlacement::KeepInFront(box);
}
} // namespace

void QTErrorDialog::SetForceGuiForTesting(bool force)
{
    s_force_gui.store(force);
}

bool QTErrorDialog::IsHeadless()
{
    // The cast fails for a plain QCoreApplication as well as for none, and comes before the forced
    // flag because message boxes need a QApplication.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return true;
    if (s_force_gui.load())
        return false;
    QString const platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void QTErrorDialog::CreateErrorDialog(Exception const& exception, InfoPipe* log)
{
    String const title = exception.title().translation();
    String const message = exception.message().translation();
    if (IsHeadless())
    {
        String line = title;
        line += ": ";
        line += message;
        if (log != nullptr)
        {
            log->addMessage(line, 150);
            return;
        }
        std::string text(line.c_str(), line.size());
        text += '\n';
        WriteAll(STDERR_FILENO, text);
        return;
    }
    UUID const id = exception.id();
    std::string key(reinterpret_cast<char const*>(id.bytes), sizeof(id.bytes));
    key += '\n';
    key.append(message.c_str(), message.size());
    QString const box_title = StringStream<QString>::fromString(title);
    QString const box_message = StringStream<QString>::fromString(message);
    QString const details = StringStream<QString>::fromString(exception.stackTrace());
    // The lambda holds copies, so the exception may be gone when it runs.
    QTTools::postToThread([key, box_title, box_message, details] { ShowBox(key, box_title, box_message, details); });
}
} // namespace KALTO
