// Reads an address record as project data may hold it into the four fields, then sets each field: the fields are
// the record's tab-separated parts, a plain model becomes an empty address, and whatever is stored holds exactly
// three tabs, with the field just set as given where the record has that field.
//
// Input: one flag byte (bit 0: the model already is an address model), the record up to the first byte 0x01,
// then up to four values separated by 0x01 (street, city, state, zip code).
#include "KALTO/Properties/PhysicalAddress.h"
#include "Outside/Design/Objects/Model.h"

#include <cstdint>
#include <cstdlib>

using namespace KALTO;

namespace
{
constexpr unsigned c_record_cell = 31;

unsigned Tabs(String const& text)
{
    unsigned tabs = 0;
    for (unsigned i = 0; i < text.size(); ++i)
        tabs += text[i] == '\t' ? 1u : 0u;
    return tabs;
}

void Require(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    char const* const text = reinterpret_cast<char const*>(data);
    bool const is_address = (data[0] & 1u) != 0;
    Buffer<String> const pieces = String(text + 1, static_cast<unsigned>(size - 1)).splitString('\x01', true);
    String const record = pieces[0];

    Model const model = Model::Create();
    if (is_address)
        model.setType(String(PhysicalAddress::c_type_name));
    model.setProperty(c_record_cell, record);
    // As the cell keeps it (a text cell ends at a zero byte).
    String const kept = model.getProperty<String>(c_record_cell);
    PhysicalAddress address(model);
    Require(model.isOfType(String(PhysicalAddress::c_type_name)));
    String const read = model.getProperty<String>(c_record_cell);
    Require(is_address ? read == kept : read == String("\t\t\t"));

    Buffer<String> const parts = read.splitString('\t', true);
    String const fields[4] = {address.street(), address.city(), address.state(), address.zipCode()};
    for (unsigned k = 0; k < 4; ++k)
        Require(fields[k] == (k < parts.size() ? parts[k] : String()));

    for (unsigned k = 0; k < 4 && k + 1 < pieces.size(); ++k)
    {
        String const& value = pieces[k + 1];
        String const before = model.getProperty<String>(c_record_cell);
        switch (k)
        {
        case 0:
            address.setStreet(value);
            break;
        case 1:
            address.setCity(value);
            break;
        case 2:
            address.setState(value);
            break;
        default:
            address.setZipCode(value);
            break;
        }
        String const after = model.getProperty<String>(c_record_cell);
        if (after == before)
            continue;
        Require(Tabs(after) == 3);
        Require(Tabs(value) == 0);
        // The field is set as given when the record has it and no parts past the fourth (which join the fourth);
        // a record of three parts only gains its missing tab.
        unsigned const before_parts = Tabs(before) + 1;
        Require(PhysicalAddress::Field(after, k) == value || k >= before_parts || (k == 3 && before_parts > 4));
    }
    return 0;
}
