/*
 * Draws messages and a progress bar on one console line by returning the cursor with "\r". A
 * message first blanks a showing bar, then prints its text and draws the bar again below it. The
 * last drawn value steers both: below 1 a bar is showing, and 1 means there is none.
 */
#include "Base/Logging/STDOutputStream.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace KALTO
{
namespace
{
// Plain memory: calls come from one log at a time, under that log's lock.
float s_last_drawn = 1.0f;

constexpr unsigned int BarCells = 70;

void Write(char const* text, std::size_t length)
{
    std::fwrite(text, 1, length, stdout);
}

void Write(char const* text)
{
    Write(text, std::strlen(text));
}
} // namespace

STDOutputStream::~STDOutputStream()
{
    detachFromAllPipes();
}

float STDOutputStream::LastDrawnProgress()
{
    return s_last_drawn;
}

void STDOutputStream::ResetLastDrawnProgress()
{
    s_last_drawn = 1.0f;
}

void STDOutputStream::setProgress(float x)
{
    if (x < 1.0f) // false for NaN
    {
        // Steps of 0.01 or less are not drawn, which spares the console a flood of updates.
        if (!(std::fabs(x - s_last_drawn) > 0.01f))
            return;
        s_last_drawn = x;
        char bar[BarCells + 2 + 1];
        bar[0] = '\r';
        bar[1] = '[';
        double const value = static_cast<double>(x);
        // For 0.5 this gives 35: cells 0 to 34 become '=', cell 35 '>' and the rest blanks,
        // followed by "]50 %".
        long long const filled = static_cast<long long>(std::trunc(value * BarCells));
        for (unsigned int i = 0; i < BarCells; ++i)
        {
            long long const cell = i;
            bar[2 + i] = cell < filled ? '=' : (cell == filled ? '>' : ' ');
        }
        Write(bar, BarCells + 2);
        char number[48];
        int const length =
            std::snprintf(number, sizeof number, "]%lld %%", static_cast<long long>(std::trunc(value * 100.0)));
        Write(number, static_cast<std::size_t>(length));
        return;
    }
    if (s_last_drawn < 1.0f)
    {
        s_last_drawn = 1.0f;
        Write("\r[=============================[");
        Write("complete");
        Write("]===============================] 100%\n");
    }
}

void STDOutputStream::addMessage(LogMessage const& message)
{
    if (s_last_drawn < 1.0f)
    {
        // A bar at 50 % takes 76 columns, so 79 blanks cover it; the second "\r" puts the message
        // at the line start.
        char erase[82];
        erase[0] = '\r';
        std::memset(erase + 1, ' ', 79);
        erase[80] = '\r';
        Write(erase, 81);
    }
    std::fflush(stdout);
    String const text = message.displayText();
    if (text.size() > 179)
    {
        Write(text.c_str(), 90);
        Write("...", 3);
        Write(text.c_str() + text.size() - 95, 95);
    }
    else
        Write(text.c_str(), text.size());
    Write("\n", 1);
    if (s_last_drawn < 1.0f)
    {
        float const v = s_last_drawn;
        // Redrawing the same value would fail the 0.01 test; from -1, a bar at 0.4 differs by 1.4
        // and is drawn.
        s_last_drawn = -1.0f;
        setProgress(v);
    }
    std::fflush(stdout);
}
} // namespace KALTO
