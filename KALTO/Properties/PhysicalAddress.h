#pragma once

#include "Base/Text/String.h"
#include "Outside/Design/Objects/Model.h"

namespace KALTO
{
/// The postal address kept on an address model (a Model of type "physical_address"): one text in design
/// property 31 holding four fields, street, city, state and zip code, in that order, each followed by a tab
/// except the last ("\t\t\t" is the empty address). Fields are not escaped, so none can hold a tab.
///
/// A value over a copied Model handle; it owns nothing. Constructing one makes the model an address model
/// when it is not one yet (type, empty address, name "Address", icon "pin"), so construct it only where the
/// model may be written. Getters read the stored text as it is, however it is formed. A setter stores only a
/// text with exactly three tabs (so a value holding a tab, or a stored text of fewer than four fields, changes
/// nothing) and writes nothing when the text would not change. A value holding a tab is never stored.
///
/// The caller holds the scene's locks: a read lock around the getters, the write lock around construction
/// of a model that is not an address model yet and around the setters.
class PhysicalAddress
{
  public:
    /// The type name of address models.
    static constexpr char const* c_type_name = "physical_address";

    explicit PhysicalAddress(Model const& model);

    [[nodiscard]] String street() const { return field(0); }
    [[nodiscard]] String city() const { return field(1); }
    [[nodiscard]] String state() const { return field(2); }
    [[nodiscard]] String zipCode() const { return field(3); }

    void setStreet(String const& street) { setField(0, street); }
    void setCity(String const& city) { setField(1, city); }
    void setState(String const& state) { setField(2, state); }
    void setZipCode(String const& zip_code) { setField(3, zip_code); }

    /// Field k of an address text: the part after the k-th tab; empty when the text has fewer than k tabs.
    [[nodiscard]] static String Field(String const& text, unsigned k);

  private:
    [[nodiscard]] String field(unsigned k) const;
    void setField(unsigned k, String const& value);
    /// Writes the text when it differs from the stored one, stamping the model.
    void store(String const& text);

    Model m_model;
};
} // namespace KALTO
