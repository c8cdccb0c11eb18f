// 2 MB of device text with SGR colour codes and CR LF line ends, in 1 kB messages through the terminal's message
// intake and its flush on the user-interface thread (offscreen), against QPlainTextEdit::appendPlainText of the same
// text with the codes stripped. The ratio of the two times is the figure to watch.
#include "Base/Logging/LogMessage.h"
#include "DevicePanels/Terminal/TerminalDialog.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr std::size_t TotalBytes = 2u << 20;
constexpr std::size_t MessageBytes = 1024;

QApplication& TerminalBenchApplication()
{
    static int argc = 1;
    static char name[] = "bench_terminal_output";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: the process ends with it, after every benchmark.
    static QApplication* const application = new QApplication(argc, argv);
    return *application;
}

/// The device text cut into messages, with and without its escape codes.
struct TerminalBenchText
{
    std::vector<std::string> coloured;
    std::vector<std::string> plain;
};

TerminalBenchText const& BenchText()
{
    static TerminalBenchText const text = []()
    {
        std::string coloured;
        std::string plain;
        for (int i = 0; coloured.size() < TotalBytes; ++i)
        {
            std::string const number = std::to_string(i);
            coloured +=
                "\x1B[32mT=" + number + "\x1B[0m depth \x1B[1;33m" + number + ".25\x1B[0m status \x1B[31mOK\x1B[0m\r\n";
            plain += "T=" + number + " depth " + number + ".25 status OK\n";
        }
        TerminalBenchText cut;
        for (std::size_t from = 0; from < coloured.size(); from += MessageBytes)
            cut.coloured.push_back(coloured.substr(from, MessageBytes));
        std::size_t const plain_piece = plain.size() / cut.coloured.size() + 1;
        for (std::size_t from = 0; from < plain.size(); from += plain_piece)
            cut.plain.push_back(plain.substr(from, plain_piece));
        return cut;
    }();
    return text;
}

void BM_TerminalMessages(benchmark::State& state)
{
    TerminalBenchApplication();
    TerminalBenchText const& text = BenchText();
    std::vector<KALTO::LogMessage> messages;
    for (std::string const& piece : text.coloured)
        messages.emplace_back(KALTO::String("Rx: ") + KALTO::String(piece.c_str(), static_cast<unsigned>(piece.size())),
                              static_cast<unsigned char>(10));
    for (auto _ : state)
    {
        KALTO::TerminalDialog terminal;
        terminal.resize(800, 600);
        terminal.setAutoPullData(false);
        for (KALTO::LogMessage const& message : messages)
        {
            terminal.addMessage(message);
            // Each message arrives on its own, as from a device: its flush runs before the next one.
            QCoreApplication::processEvents();
        }
        // A flush may wait while the terminal catches up with a flood: all output is shown when this ends.
        while (terminal.outputPending())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        benchmark::DoNotOptimize(terminal.document()->characterCount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(TotalBytes));
}
BENCHMARK(BM_TerminalMessages)->Unit(benchmark::kMillisecond);

void BM_PlainTextAppend(benchmark::State& state)
{
    TerminalBenchApplication();
    TerminalBenchText const& text = BenchText();
    std::vector<QString> pieces;
    for (std::string const& piece : text.plain)
        pieces.push_back(QString::fromStdString(piece));
    for (auto _ : state)
    {
        QPlainTextEdit edit;
        edit.resize(800, 600);
        for (QString const& piece : pieces)
        {
            edit.appendPlainText(piece);
            QCoreApplication::processEvents();
        }
        benchmark::DoNotOptimize(edit.document()->characterCount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(TotalBytes));
}
BENCHMARK(BM_PlainTextAppend)->Unit(benchmark::kMillisecond);
} // namespace
