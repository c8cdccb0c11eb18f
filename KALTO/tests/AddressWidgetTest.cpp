// The address widget and its record, driven with keys on a small scene: what a refresh shows and leaves alone,
// what an edit stores, and the state list from a registered dataset.
#include "KALTO/Properties/AddressWidget.h"

#include "Base/Time/Time.h"
#include "KALTO/Properties/PhysicalAddress.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "Outside/Design/Datasets/Dataset.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <string>
#include <tuple>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ModelManagerTest;

namespace
{
constexpr unsigned c_address_cell = 31;

std::string AddressText(String const& text)
{
    return std::string(text.c_str(), text.size());
}

std::string AddressText(QString const& text)
{
    return text.toStdString();
}

/// What a model shows of itself: type, name, icon, address text and modified time.
using ModelCells = std::tuple<std::string, std::string, std::string, std::string, std::uint64_t>;
ModelCells AddressCellsOf(Model const& model)
{
    return {AddressText(model.type()), AddressText(model.displayName()),
            AddressText(model.getProperty<String>(DesignProperty::ICON)),
            AddressText(model.getProperty<String>(c_address_cell)), model.getModifiedTime().time()};
}

class AddressWidgetTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        scene = Scene{TranslatedString("Site")};
        manager->addScene(scene, false);
        for (char const* name : {"Pit", "Office"})
        {
            Model model = scene.createChild();
            model.setProperty(DesignProperty::NAME, name);
            manager->addModel(model);
            models.push_back(model);
        }
        settle();
        parking->move(0, 200);
        window.show();
        QApplication::setActiveWindow(&window);
        // The first field would take the focus with the window, and a focused field keeps its text.
        parking->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([this]() { return parking->hasFocus(); }, 2000));
    }

    /// Makes the model an address model holding the text.
    void makeAddress(Model const& model, char const* text)
    {
        model.setType(String(PhysicalAddress::c_type_name));
        model.setProperty(c_address_cell, String(text));
    }

    DynamicPointer<QTDesignObject> handle(Model const& model) { return manager->getQTObject(model.uuid()); }
    QCustomLineEdit* edit(char const* name) { return widget->findChild<QCustomLineEdit*>(name); }
    QCustomComboBox* stateBox() { return widget->findChild<QCustomComboBox*>("state_box"); }

    /// street, city, state, zip code as the editors show them.
    std::vector<std::string> shown()
    {
        return {AddressText(edit("street_edit")->text()), AddressText(edit("city_edit")->text()),
                AddressText(stateBox()->getValue()), AddressText(edit("zip_code_edit")->text())};
    }

    /// Gives the field the focus, replaces its text by typing and, with finish, ends the edit with Return.
    void type(char const* field, QString const& text, bool finish = true)
    {
        QCustomLineEdit* const line = edit(field);
        line->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([line]() { return line->hasFocus(); }, 2000));
        QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(line, Qt::Key_Delete);
        QTest::keyClicks(line, text);
        if (!finish)
            return;
        QTest::keyClick(line, Qt::Key_Return);
        parking->setFocus();
    }

    Scene scene;
    std::vector<Model> models;
    QWidget window;
    AddressWidget* widget = new AddressWidget(&window);
    QLineEdit* parking = new QLineEdit(&window);
};
} // namespace

TEST_F(AddressWidgetTest, ShowingAPlainModelChangesNothingAndTheFirstEditMakesItAnAddress)
{
    Model const& pit = models[0];
    ModelCells const before = AddressCellsOf(pit);
    widget->setTarget(handle(pit));
    settle();
    EXPECT_EQ(AddressCellsOf(pit), before) << "a refresh only reads";
    EXPECT_EQ(shown(), (std::vector<std::string>{"", "", "", ""}));

    type("street_edit", "Main St");
    EXPECT_TRUE(pit.isOfType(String("physical_address")));
    EXPECT_EQ(AddressText(pit.getProperty<String>(c_address_cell)), "Main St\t\t\t");
    EXPECT_EQ(AddressText(pit.displayName()), "Address");
    EXPECT_EQ(AddressText(pit.getProperty<String>(DesignProperty::ICON)), "pin");
    EXPECT_GT(pit.getModifiedTime().time(), std::get<4>(before));
    EXPECT_EQ(AddressText(models[1].type()), "model") << "only the target is converted";

    // Zip codes have at most five digits, leading zeros included; a longer number is refused.
    type("zip_code_edit", "100000");
    EXPECT_EQ(AddressText(pit.getProperty<String>(c_address_cell)), "Main St\t\t\t");
    type("zip_code_edit", "02134");
    EXPECT_EQ(AddressText(pit.getProperty<String>(c_address_cell)), "Main St\t\t\t02134");
    settle();
    EXPECT_EQ(shown(), (std::vector<std::string>{"Main St", "", "", "02134"}));

    widget->adjustSize();
    QDir().mkpath(QString(KALTO_SCREENSHOT_DIR));
    EXPECT_TRUE(widget->grab().save(QString(KALTO_SCREENSHOT_DIR) + "address_widget.png"));
}

TEST_F(AddressWidgetTest, MalformedRecordsShowWhatTheyHoldAndStoreOnlyFourFields)
{
    // One tab: street and city only; no edit can be stored, since the rebuilt text never has three tabs.
    makeAddress(models[0], "a\tb");
    widget->setTarget(handle(models[0]));
    EXPECT_EQ(shown(), (std::vector<std::string>{"a", "b", "", ""}));
    type("zip_code_edit", "7");
    type("street_edit", "x");
    EXPECT_EQ(AddressText(models[0].getProperty<String>(c_address_cell)), "a\tb");
    // Nor can a value holding a tab make up the missing fields.
    PhysicalAddress short_record(models[0]);
    short_record.setCity(String("x\ty"));
    EXPECT_EQ(AddressText(models[0].getProperty<String>(c_address_cell)), "a\tb");

    // Five parts show the first four; the first edit rewrites all four fields from the editors.
    makeAddress(models[1], "a\tb\tc\td\te");
    widget->setTarget(handle(models[1]));
    EXPECT_EQ(shown(), (std::vector<std::string>{"a", "b", "c", "d"}));
    type("street_edit", "x");
    EXPECT_EQ(AddressText(models[1].getProperty<String>(c_address_cell)), "x\tb\tc\td");

    // A value holding a tab changes nothing.
    edit("city_edit")->setFocus();
    edit("city_edit")->selectAll();
    edit("city_edit")->insert("q\tr");
    QTest::keyClick(edit("city_edit"), Qt::Key_Return);
    parking->setFocus();
    EXPECT_EQ(AddressText(models[1].getProperty<String>(c_address_cell)), "x\tb\tc\td");
    PhysicalAddress address(models[1]);
    address.setCity(String("q\tr"));
    address.setState(String("IL"));
    EXPECT_EQ(AddressText(models[1].getProperty<String>(c_address_cell)), "x\tb\tIL\td");
}

TEST_F(AddressWidgetTest, EditsReachEveryTargetAndTypedTextSurvivesARefresh)
{
    makeAddress(models[1], "Elm St\tBoston\tMA\t02108");
    widget->setTargets({handle(models[0]), handle(models[1])});
    // The editors show the last target of the table.
    Buffer<UUID> const order = widget->targetIDs();
    ASSERT_EQ(order.size(), 2u);
    Model const& last = order[1] == models[0].uuid() ? models[0] : models[1];
    std::vector<std::string> const last_fields = last.uuid() == models[1].uuid()
                                                     ? std::vector<std::string>{"Elm St", "Boston", "MA", "02108"}
                                                     : std::vector<std::string>{"", "", "", ""};
    EXPECT_EQ(shown(), last_fields);

    type("city_edit", "Salem");
    for (Model const& model : models)
        EXPECT_EQ(AddressText(model.getProperty<String>(c_address_cell)),
                  AddressText(String((last_fields[0] + "\tSalem\t" + last_fields[2] + "\t" + last_fields[3]).c_str())));

    // Changed elsewhere while the user types in the city field: the other fields follow, the city stays.
    widget->setTarget(handle(models[1]));
    type("city_edit", "Spring", false);
    models[1].setProperty(c_address_cell, String("Oak Rd\tLowell\tNH\t03060"));
    models[1].updateModifiedTime(Time::SystemTime());
    settle();
    EXPECT_EQ(shown(), (std::vector<std::string>{"Oak Rd", "Spring", "NH", "03060"}));
    QTest::keyClick(edit("city_edit"), Qt::Key_Return);
    parking->setFocus();
    EXPECT_EQ(AddressText(models[1].getProperty<String>(c_address_cell)), "Oak Rd\tSpring\tNH\t03060");

    // Without targets nothing is read or written.
    widget->clearTargets();
    type("street_edit", "Nowhere");
    EXPECT_EQ(AddressText(models[1].getProperty<String>(c_address_cell)), "Oak Rd\tSpring\tNH\t03060");
}

TEST_F(AddressWidgetTest, TheStateBoxListsARegisteredDatasetAlphabeticallyAndIsHiddenWithoutOne)
{
    EXPECT_TRUE(stateBox()->isHidden()) << "no \"US States\" dataset is registered";
    EXPECT_EQ(stateBox()->count(), 0);

    DatasetManager::DefaultManager().addSource(
        DynamicPointer<Dataset>(new Dataset(String("US States"), {{String("TX"), String("Texas"), {}},
                                                                  {String("AK"), String("Alaska"), {}},
                                                                  {String("OH"), String("Ohio"), {}}})));
    AddressWidget listed(&window);
    auto* box = listed.findChild<QCustomComboBox*>("state_box");
    EXPECT_FALSE(box->isHidden());
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(AddressText(box->itemText(0)), "Alaska");
    EXPECT_EQ(AddressText(box->itemText(1)), "Ohio");
    EXPECT_EQ(AddressText(box->itemText(2)), "Texas");

    // A pick is stored as its value.
    makeAddress(models[0], "\t\t\t");
    listed.setTarget(handle(models[0]));
    listed.show();
    box->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([box]() { return box->hasFocus(); }, 2000));
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(AddressText(models[0].getProperty<String>(c_address_cell)), "\t\tOhio\t");
}
