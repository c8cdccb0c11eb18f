/*
 * Checks the conversion of spline types to and from text. Writing appends the name, or "null" for
 * a value without one; reading ignores case and falls back to CSPLINE_HERMITE. A value without a
 * name therefore does not survive a round trip: 11 is written as "null" and read back as
 * CSPLINE_HERMITE.
 */
#include "Base/Math/SplineType.h"
#include "Base/Text/String.h"

#include <gtest/gtest.h>

using namespace KALTO;

TEST(SplineTypeText, WritesNamesAndNullForOtherValues)
{
    struct Case
    {
        SplineType value;
        char const* text;
    } const cases[] = {
        {SplineType::LINEAR, "LINEAR"},
        {SplineType::CSPLINE, "CSPLINE"},
        {SplineType::CSPLINE_HERMITE, "CSPLINE_HERMITE"},
        {static_cast<SplineType>(11), "null"},
    };
    for (Case const& c : cases)
    {
        String text("x=");
        StringStream<SplineType>::toString(c.value, text);
        EXPECT_EQ(String("x=") + String(c.text), text); // appends, never clears
    }
}

TEST(SplineTypeText, ReadsNamesInAnyCaseAndHermiteOtherwise)
{
    // Names are matched whole and not trimmed, so "LINEAR" with a trailing blank takes the
    // fallback.
    struct Case
    {
        char const* text;
        SplineType value;
    } const cases[] = {
        {"LINEAR", SplineType::LINEAR},           {"linear", SplineType::LINEAR},
        {"CSpline", SplineType::CSPLINE},         {"CSPLINE_HERMITE", SplineType::CSPLINE_HERMITE},
        {"", SplineType::CSPLINE_HERMITE},        {"null", SplineType::CSPLINE_HERMITE},
        {"LINEAR ", SplineType::CSPLINE_HERMITE},
    };
    for (Case const& c : cases)
    {
        // Starting from LINEAR shows that the fallback is really assigned: a value left untouched
        // would fail those rows.
        SplineType value = SplineType::LINEAR;
        StringStream<SplineType>::fromString(String(c.text), value);
        EXPECT_EQ(c.value, value) << '"' << c.text << '"';
    }
}
