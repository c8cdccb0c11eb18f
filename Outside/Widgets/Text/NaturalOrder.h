#pragma once

#include <QString>

namespace KALTO
{
/// Natural order of display texts: runs of digits compare by their value ("Item 2" before "Item 10"),
/// everything else without regard to case; equal texts by their exact characters.
[[nodiscard]] inline int NaturalCompare(QString const& a, QString const& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size())
    {
        if (a[i].isDigit() && b[j].isDigit())
        {
            qsizetype const a_start = i, b_start = j;
            while (i < a.size() && a[i].isDigit())
                i++;
            while (j < b.size() && b[j].isDigit())
                j++;
            // Leading zeros do not count; then the longer run is the larger number.
            QStringView a_run = QStringView(a).mid(a_start, i - a_start);
            QStringView b_run = QStringView(b).mid(b_start, j - b_start);
            while (a_run.size() > 1 && a_run[0] == u'0')
                a_run = a_run.mid(1);
            while (b_run.size() > 1 && b_run[0] == u'0')
                b_run = b_run.mid(1);
            if (a_run.size() != b_run.size())
                return a_run.size() < b_run.size() ? -1 : 1;
            int const digits = a_run.compare(b_run);
            if (digits != 0)
                return digits < 0 ? -1 : 1;
            continue;
        }
        int const letters = QString::compare(a.mid(i, 1), b.mid(j, 1), Qt::CaseInsensitive);
        if (letters != 0)
            return letters < 0 ? -1 : 1;
        i++;
        j++;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    int const exact = a.compare(b);
    return exact < 0 ? -1 : (exact > 0 ? 1 : 0);
}
} // namespace KALTO
