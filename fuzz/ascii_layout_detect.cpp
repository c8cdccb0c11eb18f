// Writes the bytes to a file and reads its head as the delimited-text dialog does: the capped line reader, the
// layout detection and header test, the preview's split of each line and the cell acceptance of each value.
// Checks the bounds the dialog relies on: no line longer than the cap, no more values than the column cap,
// and a detected start line within the lines looked at.
#include "FormatHub/Options/AsciiOptions.h"
#include "KALTO/ImportExport/AsciiLayoutDetection.h"
#include "fuzz/FuzzWorkFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace KALTO;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const path = Fuzzing::WorkFolder() + "layout.txt";
    {
        std::FILE* const out = std::fopen(path.c_str(), "wb");
        if (out == nullptr)
            return 0;
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    File const file(String(path.c_str()));
    constexpr std::uint32_t rows = 60;
    Buffer<String> const lines = AsciiLayoutDetection::ReadLines(file, 0, rows + 1);
    for (String const& line : lines)
        if (line.size() > AsciiLayoutDetection::MaxLineBytes)
            std::abort();

    AsciiOptions fields;
    AsciiLayoutDetection::DetectFileLayout(lines, fields, rows);
    if (!fields.parameters.isEmpty() && fields.start_line > rows)
        std::abort();
    Buffer<String> const head = AsciiLayoutDetection::ReadLines(file, fields.start_line, rows + 2);
    bool const header = AsciiLayoutDetection::HasHeaderLine(head, 0, fields.delimiter, rows);
    (void)header;

    for (String const& line : lines)
    {
        Buffer<String> const values = AsciiLayoutDetection::SplitLine(line, fields.delimiter, true);
        if (values.size() > AsciiLayoutDetection::MaxColumns)
            std::abort();
        for (String const& value : values)
        {
            (void)AsciiLayoutDetection::IsIntegerText(value.c_str());
            (void)AsciiLayoutDetection::FieldsAcceptingValue(value, (value.size() & 1) != 0, nullptr);
        }
    }
    return 0;
}
