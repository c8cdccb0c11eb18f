// One input of the unit text fuzz target, shared with the corpus replay of the core library's tests:
// arbitrary text into every text reader of one unit of each class, and the input's bytes as doubles
// (with NaN, infinities, huge values and -0 added) into every writer with the input's format flags.
#pragma once
#include "Base/Units/AngleUnit.h"
#include "Base/Units/LocationElevationUnit.h"
#include "Base/Units/MatrixUnit.h"
#include "Base/Units/ThreePartAngleUnit.h"
#include "Base/Units/TwoPartUnit.h"
#include "Base/Units/UnitDefinitions.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace UnitTextFuzz
{
using namespace KALTO;

/// An orientation with every per-axis setting in use.
struct Orientation : AngleUnit
{
    // Each axis gets its own mix of the vector settings, so the axis byte in Run decides which
    // combination is exercised. Only axis 1 carries the NaN, next to finite values on axes 0 and
    // 2.
    Orientation()
        : AngleUnit(String("orientation"), TranslatedString("o", "o"), TranslatedString("deg", "\xC2\xB0"),
                    180.0 / 32768.0, Vector<3, bool>(true, false, true), Vector<3, double>(32768.0, 65536.0, 65536.0),
                    Vector<3, double>(0.0, std::numeric_limits<double>::quiet_NaN(), 16384.0),
                    Vector<3, bool>(false, true, true))
    {
    }
};

// The array points at members of the same object, so a copy would still point into the original.
// Run therefore builds one instance in place and keeps it.
struct Units
{
    // Members are initialised in declaration order, not in the order of this list. feet and meters
    // must stay declared before turned and mixed, whose constructors use them.
    Units()
        : feet(UnitDefinitions::Feet()), meters(UnitDefinitions::Meters()),
          turned(String("turned"), TranslatedString("t", "t"),
                 Matrix<double, 4, 4>::RotationMatrix(Angle<double>(3000.0), Vector<3, double>(0.6, 0.0, 0.8)), *feet),
          mixed(String("mixed"), TranslatedString("m", "m"), meters.get(), feet.get()),
          bareTwoParts(String("bare"), TranslatedString("b", "b"), TranslatedString(""), TranslatedString(""), 2, 12),
          bareThreeParts(String("bare"), TranslatedString("b", "b"), TranslatedString(""), TranslatedString(""),
                         TranslatedString(""), 60, 3600, 1.0, Vector<3, bool>(), Vector<3, double>(),
                         Vector<3, double>(), Vector<3, bool>())
    {
        // Plain pointers without ownership: feet and meters are held by members, but the other
        // entries taken from UnitDefinitions rely on those definitions outliving this object.
        all[0] = meters.get();
        all[1] = UnitDefinitions::Fahrenheit().get();
        all[2] = &turned;
        all[3] = &mixed;
        all[4] = UnitDefinitions::Degrees().get();
        all[5] = &orientation;
        all[6] = UnitDefinitions::DDDMMSS().get();
        all[7] = UnitDefinitions::FeetInches().get();
        all[8] = UnitDefinitions::DegreesMinutes().get();
        all[9] = UnitDefinitions::DegreesMinutesSeconds().get();
        all[10] = &bareTwoParts;
        all[11] = &bareThreeParts;
    }

    ConstPointer<Unit> feet;
    ConstPointer<Unit> meters;
    MatrixUnit turned;
    LocationElevationUnit mixed;
    Orientation orientation;
    TwoPartUnit bareTwoParts;
    ThreePartAngleUnit bareThreeParts;
    // Run dereferences every slot without a null check, so a changed array size needs a matching
    // assignment in the constructor.
    Unit const* all[12] = {};
};

inline void Run(std::uint8_t const* data, std::size_t size)
{
    // The first five bytes are settings. An input of exactly five bytes still runs, with an empty
    // text and only the fixed doubles.
    if (size < 5 || size > 200000)
        return;
    static Units const units;
    bool const thousands = data[0] & 1;
    bool const withAbbreviation = data[0] & 2;
    // Each count is 0 to 11, and the two are not put in order: bytes 11 and 0 ask for at least 11
    // and at most 0 decimals, which the writers must survive.
    std::uint32_t const minDecimals = data[1] % 12u;
    std::uint32_t const maxDecimals = data[2] % 12u;
    std::uint32_t const minDigits = data[3] % 16u;
    // The remainder keeps the axis at 0 to 2, the valid indexes of the three-element vectors.
    std::uint8_t const axis = data[4] % 3u;
    String const text(reinterpret_cast<char const*>(data + 5), static_cast<unsigned int>(size - 5));

    double values[6 + 32] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             1e300,
                             -1e300,
                             -0.0};
    std::size_t count = 6;
    // The doubles overlap the text bytes. With size 21, reads start at 5 and 13 and stop before
    // 21, giving two values; at most 32 are taken. Copying with memcpy avoids misaligned reads.
    for (std::size_t at = 5; at + 8 <= size && count < sizeof(values) / sizeof(values[0]); at += 8)
        std::memcpy(&values[count++], data + at, 8);

    for (Unit const* unit : units.all)
    {
        // The results are dropped on purpose, since arbitrary text has no expected value; the
        // calls only have to return cleanly.
        double const read = unit->fromString(text, axis);
        double const converted = unit->convertFromString(text, axis);
        String const formula = unit->toFormula(text, axis);
        String const separator = unit->getNextPreferredSeparator(text, axis);
        if (separator.size() > 64)
            std::abort();
        (void)read;
        (void)converted;
        (void)formula;
        for (std::size_t i = 0; i < count; ++i)
        {
            String const shown =
                unit->toString(values[i], thousands, minDecimals, maxDecimals, minDigits, withAbbreviation, axis);
            String const convertedText = unit->convertToString(values[i], thousands, minDecimals, maxDecimals,
                                                               minDigits, withAbbreviation, axis);
            // Even NaN, the infinities and 1e300 must produce some text.
            if (shown.isEmpty() || convertedText.isEmpty())
                std::abort();
            double const step = unit->epsilon(values[i], axis);
            (void)step;
            // Feeds the writer's own output, separators and abbreviation included, to the reader.
            // The number is not compared, because limited decimals can lose digits.
            double const back = unit->fromString(shown, axis);
            (void)back;
        }
    }
}
} // namespace UnitTextFuzz
