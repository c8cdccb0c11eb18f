/*
 * Links a two-field pane to the kind and number properties of the target object. Values reach the
 * fields through updateValues under a read lock, and go back through write, which both field
 * signals call, under a write lock. Each pass looks the object up again by its id, so no model is
 * kept between calls that a deletion in the scene could leave stale.
 */
#include "KALTO/Editors/PhoneNumberWidget.h"

#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectDialog.h"
#include "KALTO/Properties/DesignObjectDialogFactory.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"

#include "ui_PhoneNumberUI.h"

#include <QSignalBlocker>

namespace KALTO
{
namespace
{
QString PhoneQString(String const& text)
{
    return QString::fromUtf8(text.c_str(), static_cast<qsizetype>(text.size()));
}

String PhoneString(QString const& text)
{
    // The length is taken after the conversion because it counts bytes, not characters: "é" is one
    // QChar but two UTF-8 bytes.
    QByteArray const bytes = text.toUtf8();
    return String(bytes.constData(), static_cast<unsigned>(bytes.size()));
}
} // namespace

PhoneNumberWidget::PhoneNumberWidget(DynamicPointer<QTDesignObject> const& target, QWidget* parent)
    : Editor(target, parent), ui(std::make_unique<Ui_PhoneNumberUI>())
{
    ui->setupUi(this);
    setWindowTitle(PhoneQString(_t("Phone Number").translation()));
    ui->number_box->setup<String>(_t("Phone Number"));
    ui->number_box->setInputMethodHints(ui->number_box->inputMethodHints() | Qt::ImhFormattedNumbersOnly);
    // The fields are filled before the signals are connected, so opening the pane cannot reach
    // write.
    updateValues();
    connect(ui->type_combo, &QComboBox::currentTextChanged, this,
            [this](QString const& text) { write(TelephoneNumber::kind_property, PhoneString(text)); });
    connect(ui->number_box, &QCustomLineEdit::editingFinishedSignal, this,
            [this]() { write(TelephoneNumber::number_property, ui->number_box->getValue()); });
}

// Defined here, where the Ui class is complete: unique_ptr needs that to delete it, and the header
// only declares the class.
PhoneNumberWidget::~PhoneNumberWidget() = default;

TelephoneNumber PhoneNumberWidget::phoneNumber() const
{
    if (target().isNull() || target()->manager() == nullptr)
        return TelephoneNumber();
    DesignObject const object = target()->manager()->object(target()->id());
    return object.isValid() ? TelephoneNumber(Model(object)) : TelephoneNumber();
}

void PhoneNumberWidget::updateValues()
{
    if (target().isNull() || target()->manager() == nullptr)
        return;
    TranslatedString kind;
    String number;
    {
        auto const lock = target()->manager()->readLock();
        DesignObject const object = target()->manager()->object(target()->id());
        if (!object.isValid())
            return;
        object.getProperty(TelephoneNumber::kind_property, kind);
        object.getProperty(TelephoneNumber::number_property, number);
    }
    {
        // Showing writes nothing: a model of another type stays as it is until the user's first edit.
        QSignalBlocker const block(ui->type_combo);
        ui->type_combo->setCurrentText(PhoneQString(kind.translation()));
    }
    ui->number_box->setValue(number);
}

void PhoneNumberWidget::write(unsigned property, String const& text)
{
    if (target().isNull() || target()->manager() == nullptr)
        return;
    QTModelManager* const manager = target()->manager();
    // One write lock spans the lookup, the change of type and the property update, so a reader
    // that takes the lock never meets a converted number without its new text.
    auto const lock = manager->writeLock();
    DesignObject const object = manager->object(target()->id());
    if (!object.isValid())
        return;
    Model const model(object);
    if (!model.isOfType(TelephoneNumber::TypeName()))
    {
        TelephoneNumber const made(model);
        made.updateDesignModifiedTime(Time::SystemTime());
    }
    object.updateProperty<String>(property, text, manager->lockPtr());
}

void PhoneNumberWidget::Register()
{
    static bool registered = false;
    if (registered)
        return;
    // The flag lasts for the whole run; a second callback would clear the tabs and build the pane
    // twice for each dialog.
    registered = true;
    DesignObjectDialogFactory::DefaultInstance().addSetupCallback(
        TelephoneNumber::TypeName(),
        [](DesignObjectDialog* dialog, DynamicPointer<QTDesignObject> const& target)
        {
            if (dialog == nullptr)
                return;
            dialog->clearTabDialogs();
            dialog->addEditor(new PhoneNumberWidget(target, nullptr), DesignObjectDialog::AppendIndex);
        });
}
} // namespace KALTO
