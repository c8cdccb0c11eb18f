#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Ray.h"
#include "Base/Math/Vertex.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"

#include <cstdint>

namespace KALTO
{
/// Turns values between the base unit of a kind of quantity (metres, grams, base angle units of
/// 1/65536 turn, ...) and one unit of display, and between values and text. Every measurement is
/// held in base units; a Unit converts only to show a value, to read typed text or to step a value.
///
/// Units are set up by their constructor and the factory that made them, and are not changed
/// afterwards: every operation is const and they are shared across threads as ConstPointer<Unit>.
/// Scalar operations take an axis index (0 to 2): the component of a 3D value the scalar belongs to.
struct Unit
{
    /// The lasting identity of the unit ("meters"): settings store it, and units compare by it.
    String name;
    TranslatedString title;
    TranslatedString axisNames[4];
    TranslatedString axisAbbreviations[4];

    /// Names the axes X, Y, Z and W, with the same texts as their abbreviations.
    Unit(String name, TranslatedString title);
    Unit(Unit const& other) = default;
    virtual ~Unit();

    /// From base units to this unit.
    virtual Ray<3, double> convertToUnit(Ray<3, double> const& direction) const = 0;
    virtual Vertex<3, double> convertToUnit(Vertex<3, double> const& point) const = 0;
    virtual double convertToUnit(double const& value, std::uint8_t axis) const = 0;
    /// From this unit to base units.
    virtual Ray<3, double> convertFromUnit(Ray<3, double> const& direction) const = 0;
    virtual Vertex<3, double> convertFromUnit(Vertex<3, double> const& point) const = 0;
    virtual double convertFromUnit(double const& value, std::uint8_t axis) const = 0;

    virtual TranslatedString const& abbreviation(std::uint8_t axis) const = 0;

    /// The text of a base value in this unit: toString of convertToUnit(value, axis).
    virtual String convertToString(double const& value, bool thousands, std::uint32_t minDecimals,
                                   std::uint32_t maxDecimals, std::uint32_t minDigits, bool withAbbreviation,
                                   std::uint8_t axis) const;
    /// Writes a value that is already in this unit to out, which should be empty: the whole of out
    /// is reformatted.
    virtual void toString(String& out, double const& value, bool thousands, std::uint32_t minDecimals,
                          std::uint32_t maxDecimals, std::uint32_t minDigits, bool withAbbreviation,
                          std::uint8_t axis) const;
    /// Reads typed text in this unit and returns it in base units.
    virtual double convertFromString(String const& text, std::uint8_t axis) const;
    /// Reads typed text as a value in this unit: the leading number; NaN when there is none.
    virtual double fromString(String const& text, std::uint8_t axis) const;
    virtual TranslatedString translatedAxisName(std::uint32_t axis) const;
    /// What the user should type next after a partly typed value: ".", an abbreviation, or nothing.
    virtual String getNextPreferredSeparator(String const& typed, std::uint8_t axis) const;
    /// Turns typed arithmetic with operands in this unit into a formula of plain numbers.
    virtual String toFormula(String const& text, std::uint8_t axis) const;
    /// A step of 1, 2.5, 5 or 10 times a power of ten in this unit near a base value, in base units.
    virtual double epsilon(double value, std::uint8_t axis) const;
    virtual Unit const* subUnit(std::uint8_t axis) const = 0;
    virtual Matrix<double, 4, 4> matrix() const = 0;
    /// A new unit of the same kind under another name; the caller owns it.
    virtual Unit* clone(String const& name, TranslatedString const& title) const = 0;
    /// A new copy whose axis abbreviations are this unit's axis names; the caller owns it.
    virtual Unit* clone() const;

    /// The text of a value in this unit, written into a new String.
    String toString(double const& value, bool thousands, std::uint32_t minDecimals, std::uint32_t maxDecimals,
                    std::uint32_t minDigits, bool withAbbreviation, std::uint8_t axis) const;
    TranslatedString translatedName() const { return title; }
    /// Same name and the same matrix; titles, abbreviations and classes do not count.
    bool operator==(Unit const& other) const;

  protected:
    /// The operands of typed arithmetic: the text split at + - / * ^ ( ) %, empty pieces dropped;
    /// one empty piece when nothing remains.
    static Buffer<String> OperatorSplit(String const& text);
    /// The step of 1, 2.5, 5 or 10 times a power of ten nearest to v, without its sign (0 for 0,
    /// NaN and infinite values).
    static double RoundStep(double v);
};
} // namespace KALTO
