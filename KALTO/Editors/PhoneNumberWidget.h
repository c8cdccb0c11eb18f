#pragma once

#include "KALTO/Editors/Editor.h"
#include "KALTO/Editors/TelephoneNumber.h"

#include <memory>

class Ui_PhoneNumberUI;

namespace KALTO
{
/// The properties pane of a telephone number: its kind ("Mobile", "Home", "Work" or typed) and the number.
/// Each edit writes the property directly under the scene's write lock, and only when it changes (then the
/// number is stamped). Showing a model of another type changes nothing: the first edit makes it a number.
/// User-interface thread only.
class PhoneNumberWidget : public Editor
{
  public:
    PhoneNumberWidget(DynamicPointer<QTDesignObject> const& target, QWidget* parent);
    ~PhoneNumberWidget() override;

    void updateValues() override;
    /// The target as a number (made one when it is of another type); the caller holds the write lock.
    [[nodiscard]] TelephoneNumber phoneNumber() const;

    /// Has the properties dialog show this pane alone for objects of type "telephone_number" (once; later
    /// calls add nothing).
    static void Register();

  private:
    void write(unsigned property, String const& text);

    std::unique_ptr<Ui_PhoneNumberUI> ui;
};
} // namespace KALTO
