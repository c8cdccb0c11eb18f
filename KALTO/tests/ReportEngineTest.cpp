// The report engine: handlers, the registry, the iterator's report list and pages, and the report document.
#include "Base/Files/File.h"
#include "Base/Text/Base64Encoder.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/Reports/ReportHandler.h"
#include "KALTO/Reports/ReportIterator.h"
#include "KALTO/Reports/ReportJSONMaker.h"
#include "KALTO/Reports/ReportManager.h"
#include "KALTO/Reports/ReportTemplate.h"
#include "KALTO/tests/ModelManagerTestSupport.h"

#include <QPointer>
#include <QRect>
#include <QTemporaryDir>
#include <QWidget>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace KALTO;

namespace
{
/// A handler that reports each object `per_object` times, with report ids derived from the object's,
/// builds a plain page of the requested area and writes one member per report using its template.
class CountingHandler : public ReportHandler
{
  public:
    // The defaults give one report per object and inline template data, so a test names just what
    // it varies.
    explicit CountingHandler(char const* name, unsigned per_object = 1, String template_data = "TEMPLATE")
        : ReportHandler(_t(name), _t("Counting"), "image"), m_per_object(per_object),
          m_template_data(std::move(template_data))
    {
    }

    // Keeps the order of the objects and numbers the reports within each one: objects a and b with
    // two reports apiece give a+0, a+1, b+0, b+1. An empty list gives no reports but still counts
    // as a query.
    Buffer<UUID> defaultReportIDs(Buffer<UUID> const& ids, QTModelManager*) const override
    {
        ++queries;
        Buffer<UUID> reports;
        for (UUID const& id : ids)
        {
            for (unsigned i = 0; i < m_per_object; ++i)
                reports.add(id.appendUUID(i));
        }
        return reports;
    }
    // Answers by comparison with one settable id and does not look at the manager, which is why
    // the tests can pass null.
    bool canHandle(UUID id, QTModelManager*) const override { return id == handled; }
    // The page has no parent, so whoever receives it must delete it. Its object name is the report
    // id as text, which lets a test tell a page built here from a plain widget.
    QWidget* getReport(UUID const& id, QTModelManager*, QRect const& area) const override
    {
        auto* page = new QWidget();
        page->setGeometry(area);
        String text;
        StringStream<UUID>::toString(id, text);
        page->setObjectName(QString::fromUtf8(text.c_str()));
        return page;
    }
    // Files the entry under the report id as text. Two handlers that report on the same object
    // therefore write members of the same name, which the template test relies on.
    void createReportJSON(UUID const& id, JSONNode& node, ReportJSONMaker& maker) const override
    {
        String key;
        StringStream<UUID>::toString(id, key);
        JSONNode& entry = node.createChildNode(key, JSONNode::object);
        maker.setTemplate(ReportTemplate("deployment", m_template_data), entry);
        entry["handler"] = name().translation();
    }

    // Mutable because the const query method raises it. A test reads it to tell a rebuilt report
    // list from a kept one.
    mutable unsigned queries = 0;
    UUID handled = UUID::CreateUUID("handled");

  private:
    unsigned m_per_object;
    String m_template_data;
};

/// A handler that overrides nothing: it reports on nothing and writes nothing.
class PlainHandler : public ReportHandler
{
  public:
    PlainHandler() : ReportHandler(_t("Plain Report"), _t("Nothing"), "") {}
};

// Names come in the order of iteration, so comparing two results also checks the order of members.
// Iterating this way lists a repeated name once, unlike children().
std::vector<std::string> Keys(JSONNode const& node)
{
    std::vector<std::string> keys;
    for (auto const& member : node)
        keys.emplace_back(member.first.c_str());
    return keys;
}

// Ids are made from the names, so two calls with the same names give equal ids in separate
// buffers.
Buffer<UUID> Objects(std::initializer_list<char const*> names)
{
    Buffer<UUID> ids;
    for (char const* name : names)
        ids.add(UUID::CreateUUID(name));
    return ids;
}
} // namespace

// --- Handlers and the registry -----------------------------------------------------------------------------

TEST(ReportHandlerTest, IdIsTheNameOfTheTranslationIdInEveryLanguage)
{
    CountingHandler const a("Site Report");
    // Differs from the first handler in its report count alone, which must not affect the id.
    CountingHandler const b("Site Report", 3);
    // The English name "Site Report" becomes the translation id "site_report", and the handler's
    // id is made from that text.
    EXPECT_EQ(a.id(), UUID::CreateUUID("site_report"));
    EXPECT_EQ(a.id(), b.id());
    EXPECT_FALSE(a.id() == CountingHandler("Other Report").id());
    // A translated English text keeps its id.
    ReportHandler const translated(TranslatedString("site_report", "Baustellenbericht"), _t("x"), "");
    EXPECT_EQ(translated.id(), a.id());
    EXPECT_TRUE(a.defaultEnabled());
    EXPECT_EQ(a.icon(), String("image"));
}

TEST(ReportHandlerTest, TheBaseReportsOnNothingAndWritesNothing)
{
    PlainHandler const plain;
    EXPECT_EQ(plain.defaultReportIDs(Objects({"a"}), nullptr).size(), 0u);
    EXPECT_FALSE(plain.canHandle(UUID::CreateUUID("a"), nullptr));
    EXPECT_EQ(plain.popupOptions(), nullptr);
    EXPECT_EQ(plain.getReport(UUID::CreateUUID("a"), nullptr, QRect()), nullptr);
    ReportJSONMaker maker(nullptr);
    // The maker puts members into its root when it is constructed, so the check compares the keys
    // before and after instead of expecting an empty root.
    JSONNode const before = maker.root;
    plain.createReportJSON(UUID::CreateUUID("a"), maker.root, maker);
    EXPECT_EQ(Keys(maker.root), Keys(before));

    ReportIterator iterator(Buffer<ReportHandler const*>{&plain}, Objects({"a", "b"}), nullptr);
    EXPECT_EQ(iterator.reportCount(), 0u);
    EXPECT_FALSE(iterator.canHandle(UUID::CreateUUID("a"), nullptr));
}

TEST(ReportManagerTest, AHandlerOfARegisteredIdIsIgnored)
{
    // Static because the registry stores the addresses and outlives this test. Local handlers
    // would leave dangling pointers in it.
    static CountingHandler const first("Registry Report");
    static CountingHandler const same_id("Registry Report", 2);
    static CountingHandler const other("Second Registry Report");
    // Other handlers may be registered already, so the checks count from the present size.
    std::uint32_t const before = ReportManager::ReportHandlers().size();
    ReportManager::RegisterReportHandler(&first);
    ReportManager::RegisterReportHandler(&same_id);
    ReportManager::RegisterReportHandler(&first);
    ReportManager::RegisterReportHandler(&other);
    Buffer<ReportHandler const*> const& handlers = ReportManager::ReportHandlers();
    // Four calls add two entries: same_id shares the id of first, and the repeated first is
    // already there.
    ASSERT_EQ(handlers.size(), before + 2);
    EXPECT_EQ(handlers[before], &first) << "the first of an id stays";
    EXPECT_EQ(handlers[before + 1], &other);
}

// --- The report list ---------------------------------------------------------------------------------------

TEST(ReportIteratorTest, ReportsComeInHandlerOrderThenInEachHandlersOrder)
{
    CountingHandler const twice("Twice", 2);
    CountingHandler const once("Once", 1);
    Buffer<UUID> const objects = Objects({"a", "b"});
    ReportIterator const iterator(Buffer<ReportHandler const*>{&twice, &once}, objects, nullptr);
    ASSERT_EQ(iterator.reportCount(), 6u);
    struct Expected
    {
        ReportHandler const* handler;
        UUID id;
    };
    // The outer order is that of the handlers, then that of the objects, then the number within an
    // object. Two objects give 2 x 2 reports from the first handler and 2 x 1 from the second, six
    // in total.
    std::vector<Expected> const expected = {{&twice, objects[0].appendUUID(0u)}, {&twice, objects[0].appendUUID(1u)},
                                            {&twice, objects[1].appendUUID(0u)}, {&twice, objects[1].appendUUID(1u)},
                                            {&once, objects[0].appendUUID(0u)},  {&once, objects[1].appendUUID(0u)}};
    for (std::uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(iterator.reports()[i].handler, expected[i].handler) << i;
        EXPECT_EQ(iterator.reports()[i].report_id, expected[i].id) << i;
    }
}

TEST(ReportIteratorTest, WithoutHandlersThereAreNoReportsAndTheDocumentHoldsTheMakersKeys)
{
    // Starts with neither handlers nor objects. The objects set next cannot yield a report because
    // nobody is there to be asked.
    ReportIterator iterator(nullptr);
    iterator.setObjectsToReport(Objects({"a"}));
    EXPECT_EQ(iterator.reportCount(), 0u);
    EXPECT_EQ(iterator.getReport(0), nullptr);
    EXPECT_FALSE(iterator.canHandle(UUID::CreateUUID("a"), nullptr));
    // These four members come from the maker itself, in the order in which it adds them.
    EXPECT_EQ(Keys(iterator.createJSONNode()),
              (std::vector<std::string>{"version", "templates", "creation_date", "project_units"}));
}

TEST(ReportIteratorTest, CanHandleAsksTheHandlersInOrderUntilOneAnswers)
{
    CountingHandler const a("A");
    CountingHandler b("B");
    // Handler a keeps the default id, so "only b" is answered only if the search goes on after a
    // has declined.
    b.handled = UUID::CreateUUID("only b");
    ReportIterator const iterator(Buffer<ReportHandler const*>{&a, &b}, nullptr);
    EXPECT_TRUE(iterator.canHandle(UUID::CreateUUID("handled"), nullptr));
    EXPECT_TRUE(iterator.canHandle(UUID::CreateUUID("only b"), nullptr));
    EXPECT_FALSE(iterator.canHandle(UUID::CreateUUID("neither"), nullptr));
}

TEST(ReportIteratorTest, TheSameObjectsKeepTheReportsAndPagesTheSameHandlersRebuildThem)
{
    CountingHandler const handler("Pages");
    ReportIterator iterator(Buffer<ReportHandler const*>{&handler}, Objects({"a", "b"}), nullptr);
    // Construction with handlers and objects builds the list at once, which is the first query.
    ASSERT_EQ(handler.queries, 1u);
    // The guarded pointer turns null when the widget is deleted, which makes the iterator's
    // deletion of the page visible below.
    QPointer<QWidget> const custom = new QWidget();
    iterator.setCustomReport(1, custom);
    EXPECT_EQ(iterator.getReport(1), custom.data());

    // A new buffer with equal contents: the comparison is by value, not by address.
    iterator.setObjectsToReport(Objects({"a", "b"}));
    EXPECT_EQ(handler.queries, 1u) << "same length and bytes: nothing rebuilt";
    EXPECT_EQ(iterator.getReport(1), custom.data());

    // Its own list given back, and a copy of it, both rebuild.
    iterator.setReportHandlers(iterator.reportHandlers());
    EXPECT_EQ(handler.queries, 2u);
    EXPECT_TRUE(custom.isNull()) << "a rebuild deletes the custom pages";
    // The count is still two, so the handler list survived being handed to its own setter.
    EXPECT_EQ(iterator.reportCount(), 2u);
    iterator.setReportHandlers(Buffer<ReportHandler const*>{&handler});
    EXPECT_EQ(handler.queries, 3u);

    // Other objects, or the same in another order, rebuild.
    iterator.setObjectsToReport(Objects({"b", "a"}));
    EXPECT_EQ(handler.queries, 4u);
    iterator.setObjectsToReport(Objects({"b"}));
    EXPECT_EQ(handler.queries, 5u);
    EXPECT_EQ(iterator.reportCount(), 1u);
}

TEST(ReportIteratorTest, PagesWithoutACustomWidgetAreNewOnEveryCallAndBelongToTheCaller)
{
    CountingHandler const handler("Pages");
    ReportIterator iterator(Buffer<ReportHandler const*>{&handler}, Objects({"a"}), nullptr);
    // The preferred size becomes the area passed to the handler, with its corner at 0, 0. The
    // geometry check below sees it as 300 by 200.
    iterator.setPreferredSize(QSize(300, 200));
    QWidget* const first = iterator.getReport(0);
    QWidget* const second = iterator.getReport(0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->geometry(), QRect(0, 0, 300, 200));
    String id;
    // The page carries the id of the report, a+0, and not that of the object a.
    StringStream<UUID>::toString(UUID::CreateUUID("a").appendUUID(0u), id);
    EXPECT_EQ(first->objectName().toStdString(), std::string(id.c_str()));
    // The iterator keeps no hold on pages it had built by a handler, so the test deletes both.
    delete first;
    delete second;
    // One object with one report leaves index 0 as the last valid one.
    EXPECT_EQ(iterator.getReport(1), nullptr) << "past the report count";
}

TEST(ReportIteratorTest, ACustomPageDeletedByACopyReadsAsAbsent)
{
    CountingHandler const handler("Pages");
    ReportIterator original(Buffer<ReportHandler const*>{&handler}, Objects({"a"}), nullptr);
    auto* const custom = new QWidget();
    original.setCustomReport(0, custom);
    // The copy refers to the same custom widget instead of cloning it, so a rebuild in either
    // iterator deletes the page for both.
    ReportIterator copy = original;
    EXPECT_EQ(copy.getReport(0), custom);
    copy.updateAvailableReports();
    // The original no longer serves the deleted page: it builds a new one.
    QWidget* const page = original.getReport(0);
    ASSERT_NE(page, nullptr);
    // The name decides here because the custom widget had none. Comparing addresses would prove
    // little, as a new widget may reuse the freed memory.
    EXPECT_FALSE(page->objectName().isEmpty()) << "a page of the handler, not the deleted one";
    delete page;
    // Rebuilding the original must also cope with a custom page that the copy has already deleted.
    original.updateAvailableReports();
}

TEST(ReportIteratorTest, MovesLeaveTheSourceEmptyOrWithTheTargetsFormerLists)
{
    CountingHandler const handler("Moves");
    ReportIterator source(Buffer<ReportHandler const*>{&handler}, Objects({"a", "b"}), nullptr);
    // Move construction hands over handlers, objects and reports together, so the source reads as
    // a consistent empty iterator.
    ReportIterator moved(std::move(source));
    EXPECT_EQ(moved.reportCount(), 2u);
    EXPECT_EQ(moved.objectsToReport().size(), 2u);
    EXPECT_EQ(source.reportCount(), 0u);
    EXPECT_EQ(source.objectsToReport().size(), 0u);
    EXPECT_EQ(source.reportHandlers().size(), 0u);

    CountingHandler const other("Other");
    ReportIterator target(Buffer<ReportHandler const*>{&other}, Objects({"c"}), nullptr);
    // Move assignment exchanges the contents. The target takes two reports on a and b, and the
    // source is left with the target's former handler and its one report on c.
    target = std::move(moved);
    EXPECT_EQ(target.reportCount(), 2u);
    EXPECT_EQ(target.reportHandlers()[0], &handler);
    ASSERT_EQ(moved.reportCount(), 1u);
    EXPECT_EQ(moved.reportHandlers()[0], &other);
    EXPECT_EQ(moved.objectsToReport()[0], UUID::CreateUUID("c"));
}

// --- The document ------------------------------------------------------------------------------------------

TEST(ReportJSONMakerTest, ATemplateIdUsedTwiceIsEmbeddedOnceDataVerbatim)
{
    // Both handlers name the template "deployment" but carry different data. The first one asked
    // stores its data and the second just refers to it. The quotes inside check that the value is
    // kept as written.
    CountingHandler const first("First", 1, "{data \"as\" written}");
    CountingHandler const second("Second", 1, "OTHER DATA");
    ReportIterator const iterator(Buffer<ReportHandler const*>{&first, &second}, Objects({"a"}), nullptr);
    JSONNode const root = iterator.createJSONNode();
    std::vector<std::string> keys = Keys(root);
    // Four members of the maker plus one report name make five, although the root holds six
    // members.
    ASSERT_EQ(keys.size(), 5u) << "the two members of one name are listed once";
    JSONNode const& templates = root["templates"];
    ASSERT_EQ(templates.size(), 1u);
    EXPECT_EQ(templates["deployment"].value(), String("{data \"as\" written}"));
    String key;
    StringStream<UUID>::toString(UUID::CreateUUID("a").appendUUID(0u), key);
    // Both handlers reported on the same id: two members of that name, each naming the template.
    std::uint32_t entries = 0;
    // Walks the members themselves rather than the distinct names, so both reports of the same
    // name are seen.
    for (JSONNode const* child : root.children())
    {
        if (child->nodeName() == key)
        {
            ++entries;
            EXPECT_EQ((*child)["template"].value(), String("deployment"));
        }
    }
    EXPECT_EQ(entries, 2u);
}

TEST(ReportJSONMakerTest, ATemplateWithoutDataEmbedsItsFileInBase64)
{
    QTemporaryDir dir;
    std::string const path = dir.filePath("template.bin").toStdString();
    // The length is given because the text contains a zero byte, at which a plain C string would
    // end. The 22 bytes are the 21 written ones and the literal's closing zero.
    std::string const bytes("PK\x03\x04 any bytes \xff\x00 end", 22);
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the maker reads the file.
    std::ofstream(path, std::ios::binary) << bytes;
    ReportJSONMaker maker(nullptr);
    JSONNode& report = maker.root.createChildNode("report", JSONNode::object);
    maker.setTemplate(ReportTemplate("file_template", File(String(path.c_str()))), report);
    EXPECT_EQ(maker.templateRoot()["file_template"].value(),
              Base64Encoder::EncodeToBase64(reinterpret_cast<unsigned char const*>(bytes.data()),
                                            static_cast<unsigned>(bytes.size())));
    EXPECT_EQ(report["template"].value(), String("file_template"));
    // A second template of that id changes nothing stored.
    JSONNode& again = maker.root.createChildNode("again", JSONNode::object);
    // The stored data stays as it was, yet the new report node still gets its reference to the
    // template.
    maker.setTemplate(ReportTemplate("file_template", String("new")), again);
    EXPECT_NE(maker.templateRoot()["file_template"].value(), String("new"));
    EXPECT_EQ(again["template"].value(), String("file_template"));
}

TEST(ReportJSONMakerTest, TheDocumentStartsWithVersionTemplatesDateAndTheSevenUnits)
{
    // The default manager may not have units yet. Setting them first gives the unit members below
    // a text to hold.
    if (UnitManager::DefaultManager().unit(UnitCategory::DISTANCE).get() == nullptr)
        UnitManager::DefaultManager().setToDefaultMetric(false);
    ReportJSONMaker maker(nullptr);
    EXPECT_EQ(maker.root["version"].value(), String("1648134060"));
    // The value is read as text but has the JSON type number, so it is written without quotes.
    EXPECT_EQ(maker.root["version"].type(), JSONNode::number);
    String const date = maker.root["creation_date"].value();
    // The fixed length guards the index checks below: index 23 is the last of 24 characters.
    ASSERT_EQ(date.size(), 24u) << date.c_str();
    EXPECT_EQ(date[4], '/');
    EXPECT_EQ(date[10], 'T');
    EXPECT_EQ(date[23], 'Z');
    JSONNode const& units = maker.root["project_units"];
    EXPECT_EQ(Keys(units), (std::vector<std::string>{"distance", "angle", "coordinate_space", "orientation_space",
                                                     "surface_area", "volume", "temperature"}));
    for (auto const& unit : units)
        EXPECT_FALSE(unit.second->value().isEmpty()) << unit.first.c_str();
    // A missing "templates" member is made again on demand.
    maker.root.remove("templates");
    maker.templateRoot();
    EXPECT_TRUE(maker.root.hasNode("templates"));
}
