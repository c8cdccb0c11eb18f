/*
 * Forwards the callbacks of one copy to two guards on the log's pipe. The progress guard takes the
 * fraction done and the action messages, while the cancel guard is only asked whether to stop.
 */
#include "Base/Files/KALTOWIN32LogView.h"

#include "Base/Files/FileErrorTexts.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"

#include <bit>

namespace KALTO
{
KALTOWIN32LogView::KALTOWIN32LogView(TranslatedString const& label, LogPtr log)
    : m_progress(label, log.pipe(), 1.0f), m_cancel(label, log.pipe())
{
}

// The members go in reverse order: the cancel guard first, then the progress guard.
KALTOWIN32LogView::~KALTOWIN32LogView() = default;

void KALTOWIN32LogView::setProgress(float value)
{
    m_progress.setProgress(value);
}

void KALTOWIN32LogView::start()
{
    setProgress(0.0f);
}

void KALTOWIN32LogView::setOperation(unsigned int action)
{
    // The action number is the index, so the order matters; entry 0 is a null placeholder that the
    // check below keeps from being used.
    static char const* const texts[] = {
        nullptr,       "Moving File Item",   "Copying File Item", "Recyling File Item", "Appling Attributes",
        "Downloading", "Searching Web",      "Calculating",       "Uploading",          "Searching File Items",
        "Deleting",    "Renaming File Item", "Formatting",        "Copying File Item"};
    if (action == 0 || action >= sizeof texts / sizeof texts[0] || !m_progress.isValid())
        return;
    m_progress.addMessage(FileText(texts[action]), 10);
}

void KALTOWIN32LogView::updateProgress(std::uint64_t total, std::uint64_t done)
{
    // Dividing by a zero total would give infinity for a nonzero done, so a quiet NaN is passed
    // instead.
    if (total == 0)
        setProgress(std::bit_cast<float>(std::uint32_t(0x7FC00000u)));
    else
        setProgress(float(double(done) / double(total)));
}

void KALTOWIN32LogView::finish()
{
    setProgress(1.0f);
}

bool KALTOWIN32LogView::cancelRequested()
{
    return m_cancel.cancelRequested();
}
} // namespace KALTO
