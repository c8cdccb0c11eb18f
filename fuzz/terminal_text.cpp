// Runs arbitrary bytes through the terminal's message intake and text insertion on a document (offscreen GUI
// application): nothing may crash, and every inserted character stays text. The first byte chooses the level, the
// logger mode, the own-transmission flag and how the rest is cut into outputs.
#include "Base/Logging/LogMessage.h"
#include "Base/Text/String.h"
#include "DevicePanels/Terminal/TerminalText.h"

#include <QGuiApplication>
#include <QTextDocument>
#include <QTextFrame>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace KALTO;

// The system's fontconfig keeps a pattern of its font set up for good when a GUI application first lists fonts;
// it is not this target's to free.
extern "C" char const* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so.1\n";
}

namespace
{
QGuiApplication& TerminalFuzzApplication()
{
    // Made once and kept: the document needs the fonts of a GUI application.
    static int argc = 1;
    static char name[] = "fuzz_terminal_text";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* const application = []()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QGuiApplication(argc, argv);
    }();
    return *application;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    (void)TerminalFuzzApplication();
    if (size == 0 || size > 65536)
        return 0;
    static unsigned char const levels[] = {1, 5, 10, 49, 50, 149, 150, 250};
    std::uint8_t const choice = data[0];
    unsigned char const level = levels[choice & 7];
    bool const logger = (choice & 8) != 0;
    std::atomic<bool> own_pending{(choice & 16) != 0};
    std::size_t const chunk = (choice >> 5) == 0 ? size : static_cast<std::size_t>(choice >> 5) * 3;
    char const* const bytes = reinterpret_cast<char const*>(data + 1);
    std::size_t const length = size - 1;

    QTextDocument document;
    // Inputs of odd length run on a document that keeps only its last few lines, as a run's terminal page does.
    if ((length & 1u) != 0)
        document.setMaximumBlockCount(1 + static_cast<int>(length % 5));
    TerminalText text(&document);
    for (std::size_t from = 0; from < length; from += chunk)
    {
        std::size_t const count = from + chunk <= length ? chunk : length - from;
        String const piece(bytes + from, static_cast<unsigned int>(count));
        String pending;
        if (TerminalText::Intake(LogMessage(piece, level), logger, own_pending, pending) == piece.isEmpty())
            std::abort();
        text.addData(pending);
        text.addData(piece);
    }
    // Output is plain text: no frames, tables or images.
    if (document.rootFrame()->childFrames().size() != 0)
        std::abort();
    (void)document.toPlainText();
    return 0;
}
