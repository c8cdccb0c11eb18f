#pragma once

#include "Base/Text/String.h"
#include "Outside/Design/Objects/Model.h"

namespace KALTO
{
/// A model of type "telephone_number" seen as a telephone number: a child of the object the number
/// belongs to, whose name is the kind of number ("Mobile", "Home", "Work" or any text) and whose design
/// property 31 holds the number. Building one on a model of another type makes it one (type, the name
/// "Mobile" and property 17 "mobile"); the caller holds the write lock for that.
class TelephoneNumber : public Model
{
  public:
    TelephoneNumber() noexcept = default;
    explicit TelephoneNumber(Model const& model);

    [[nodiscard]] static String TypeName() { return "telephone_number"; }

    /// Design properties of a number: its kind (the name) and the number.
    static constexpr unsigned kind_property = 5;
    static constexpr unsigned kind_key_property = 17;
    static constexpr unsigned number_property = 31;
};
} // namespace KALTO
