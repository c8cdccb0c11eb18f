#include "KALTO/Properties/AddressWidget.h"

#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/PhysicalAddress.h"
#include "Outside/Design/Datasets/Dataset.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Text/StringStreamQString.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace KALTO
{
namespace
{
/// The model of a target; empty when the object is gone or is not a model.
Model AddressTargetModel(QTModelManager const& manager, UUID const& id)
{
    DesignObject const object = manager.object(id);
    if (!object.isValid() || !object.isDesignType(DesignObject::DesignObjectType::MODEL))
        return Model();
    return Model(object);
}

QString AddressLabel(char const* english)
{
    return StringStream<QString>::fromString(_t(english).translation());
}
} // namespace

AddressWidget::AddressWidget(QWidget* parent) : QWidget(parent)
{
    init();
}

AddressWidget::~AddressWidget() = default;

void AddressWidget::init()
{
    m_street_edit = new QCustomLineEdit(this);
    m_street_edit->setObjectName("street_edit");
    m_street_edit->setPlaceholderText(AddressLabel("Street"));
    m_street_edit->setup<String>(_t("Street"));

    m_zip_code_edit = new QCustomLineEdit(this);
    m_zip_code_edit->setObjectName("zip_code_edit");
    m_zip_code_edit->setPlaceholderText(AddressLabel("Zip Code"));
    m_zip_code_edit->setup<unsigned int>(_t("Zip Code"));
    // Up to five digits, leading zeros included ("02134"), read as a number so that the limit applies.
    m_zip_code_edit->customValidator()->setRegex("[0-9]{1,5}");
    m_zip_code_edit->customValidator()->mode = QCustomValidator::e_number;
    m_zip_code_edit->customValidator()->minimum = 0.0;
    m_zip_code_edit->customValidator()->maximum = 99999.0;

    m_city_edit = new QCustomLineEdit(this);
    m_city_edit->setObjectName("city_edit");
    m_city_edit->setPlaceholderText(AddressLabel("City"));
    m_city_edit->setup<String>(_t("City"));

    // A field may be cleared.
    for (QCustomLineEdit* edit : {m_street_edit, m_zip_code_edit, m_city_edit})
        edit->customValidator()->allow_empty = true;

    m_state_box = new QCustomComboBox(this);
    m_state_box->setObjectName("state_box");
    // A stored state that is not among the entries is shown and kept as the box's own text.
    m_state_box->setAllowCustom(true);
    m_state_box->setTitle(_t("State"));
    DatasetManager const& datasets = DatasetManager::DefaultManager();
    if (datasets.hasSource(String("US States")))
    {
        Buffer<String> values;
        Buffer<TranslatedString> labels;
        if (DynamicPointer<Dataset> const states = datasets.source(String("US States")))
            for (Dataset::Entry const& entry : states->entries())
            {
                TranslatedString label(entry.value);
                StringStream<String>::toDisplayString(entry.value, label);
                values.add(entry.value);
                labels.add(label);
            }
        m_state_box->setInsertPolicy(QComboBox::InsertAlphabetically);
        m_state_box->sort_entries = true;
        m_state_box->setup(_t("State"), values, labels);
    }
    else
        m_state_box->hide();

    connect(m_street_edit, &QCustomLineEdit::editedSignal, this, &AddressWidget::onAddressEditedSlot);
    connect(m_zip_code_edit, &QCustomLineEdit::editedSignal, this, &AddressWidget::onAddressEditedSlot);
    connect(m_city_edit, &QCustomLineEdit::editedSignal, this, &AddressWidget::onAddressEditedSlot);
    connect(m_state_box, &QCustomComboBox::edited, this, &AddressWidget::onAddressEditedSlot);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_street_edit);
    layout->addWidget(m_city_edit);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_state_box);
    row->addWidget(m_zip_code_edit);
    layout->addLayout(row);

    setTabOrder(m_street_edit, m_city_edit);
    setTabOrder(m_city_edit, m_zip_code_edit);
}

void AddressWidget::retranslate() const
{
    m_street_edit->setPlaceholderText(AddressLabel("Street"));
    m_zip_code_edit->setPlaceholderText(AddressLabel("Zip Code"));
    m_city_edit->setPlaceholderText(AddressLabel("City"));
}

bool AddressWidget::event(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    return QWidget::event(event);
}

void AddressWidget::onTargetUpdated(UUID)
{
    QTModelManager* const lookup = manager();
    if (lookup == nullptr)
        return;
    RLock const lock = lookup->readLock();
    auto const table = targets();
    for (auto const& [id, target] : table)
    {
        Model const model = AddressTargetModel(*lookup, id);
        if (!model.isValid())
            continue;
        String street, city, state, zip_code;
        // Showing a model never converts it: only an edit makes it an address model.
        if (model.isOfType(String(PhysicalAddress::c_type_name)))
        {
            PhysicalAddress const address(model);
            street = address.street();
            city = address.city();
            state = address.state();
            zip_code = address.zipCode();
        }
        for (auto const& [edit, text] :
             {std::pair{m_street_edit, &street}, std::pair{m_city_edit, &city}, std::pair{m_zip_code_edit, &zip_code}})
            if (!edit->hasUserFocus() || edit->take_values_while_focused)
                edit->_setText(*text, true);
        m_state_box->setValue(state);
    }
}

void AddressWidget::onAddressEditedSlot()
{
    QTModelManager* const lookup = manager();
    if (lookup == nullptr)
        return;
    String const street = m_street_edit->getValue(false);
    String const state = m_state_box->getValue();
    String const city = m_city_edit->getValue(false);
    String const zip_code = m_zip_code_edit->getValue(false);
    WLock const lock = lookup->writeLock();
    auto const table = targets();
    for (auto const& [id, target] : table)
    {
        Model const model = AddressTargetModel(*lookup, id);
        if (!model.isValid())
            continue;
        PhysicalAddress address(model);
        address.setStreet(street);
        address.setState(state);
        address.setCity(city);
        address.setZipCode(zip_code);
        model.updateModifiedTime(Time::SystemTime());
    }
}
} // namespace KALTO
