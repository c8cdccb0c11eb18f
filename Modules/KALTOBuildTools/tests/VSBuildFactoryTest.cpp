/*
 * Checks the import of .bld build scripts, an XML format, as trees of build actions. An Import
 * writes a text to a sandboxed file, has the factory read it and keeps the result, the warnings
 * and the root model; helpers such as Shape, KindShape and Param then turn the tree into short
 * strings to compare. Steps come as a flat list with indents, from which the nesting is rebuilt,
 * and macros become variable steps ahead of them. Accepted files may carry warnings about what was
 * dropped, while refused ones must leave the lookup empty and give a single reason. Some tests go
 * through the program's format registry instead of calling the factory directly.
 */
#include "Modules/KALTOBuildTools/importer/VSBuildFactory.h"

#include "Base/Files/File.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Modules/KALTOBuildTools/tests/BuildRunTestSupport.h"
#include "Modules/KALTOBuildTools/tests/BuildToolsSandbox.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Scene.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
/// The tree as labels: "a(b,c),d".
std::string Shape(Model const& model)
{
    // Recurses depth first and puts children in brackets after their parent's label. The label of
    // the model passed in is left out, so a workflow without steps gives an empty string.
    std::string shape;
    for (Model const& child : ChildActions(model))
    {
        if (!shape.empty())
            shape += ",";
        shape += LabelOf(child);
        if (!ChildActions(child).isEmpty())
            shape += "(" + Shape(child) + ")";
    }
    return shape;
}

std::string Param(Model const& model, char const* key)
{
    GenericOptionGroup const group = BuildActionDefinition(model).parameters();
    return group.hasOption(key) ? group.getOption(key).value.get().c_str() : "<none>";
}

/// One import of a .bld text into a lookup of its own, in a sandboxed home.
struct Import
{
    // Has to come before path, which is initialised from it.
    BuildToolsSandbox sandbox{BuildToolsSandbox::Setup{}};
    DesignObjectLookup lookup;
    std::string path = sandbox.path("import.bld");
    bool result = false;
    Buffer<FileFactoryWarning> warnings;
    // Stays an invalid model unless the import yields exactly one object.
    Model root;

    explicit Import(std::string const& text, bool with_lookup = true)
    {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before it is read. Binary mode keeps line ends and Latin-1 bytes as given.
        std::ofstream(path, std::ios::binary) << text;
        FactoryParameters parameters(File(path.c_str()), FileFormat(), "default");
        // Without a lookup there is nowhere to put the result, a case the factory must refuse.
        parameters.lookup = with_lookup ? &lookup : nullptr;
        result = VSBuildFactory::DefaultFactory()->readFile(parameters);
        // Copied out because parameters ends with the constructor.
        warnings = parameters.warnings;
        if (parameters.ids.size() == 1)
            root = lookup.scene(parameters.ids[0]);
    }
    [[nodiscard]] unsigned scenes() const { return lookup.getRootObjectIDs(true).size(); }
    // Only the first warning; a test that relies on it should check the number of warnings as
    // well.
    [[nodiscard]] std::string warning() const
    {
        return warnings.isEmpty() ? std::string() : warnings[0].message.translation().c_str();
    }
    /// The n-th action below the root, depth first (0 is the first).
    [[nodiscard]] Model step(unsigned n) const
    {
        Buffer<Model> all;
        // A std::function, because the lambda has to call itself by name.
        std::function<void(Model const&)> walk = [&](Model const& model)
        {
            for (Model const& child : ChildActions(model))
            {
                all.add(child);
                walk(child);
            }
        };
        walk(root);
        // An index past the end gives an invalid model instead of reading outside the buffer.
        return n < all.size() ? all[n] : Model();
    }
};

std::string Steps(std::string const& steps)
{
    return "<?xml version=\"1.0\"?>\n<project><steps>" + steps + "</steps></project>\n";
}

// The body is inserted without escaping, so a case can pass child elements, CDATA or entities.
std::string Step(char const* action, std::string const& body)
{
    return std::string("<step action=\"") + action + "\">" + body + "</step>";
}

std::string Indented(int indent, char const* name)
{
    return Step("Log Message", "<indent>" + std::to_string(indent) + "</indent><name>" + name + "</name>");
}
} // namespace

TEST(VSBuildFactory, FormatIsReadOnlyAndOfferedThroughTheRegistry)
{
    VSBuildFactory* factory = VSBuildFactory::DefaultFactory();
    // The factory is one shared object, so enabling it in one test affects the registry for the
    // others too.
    EXPECT_EQ(factory, VSBuildFactory::DefaultFactory());
    EXPECT_EQ(factory->name(), String("VS Build"));
    EXPECT_TRUE(factory->isAutoEnabled());
    FactoryFeatures const features =
        factory->factoryFeatures(FactoryParameters(File("a.bld"), FileFormat(), "x"), true);
    EXPECT_FALSE(features.units);
    EXPECT_FALSE(features.advanced);

    // The registry is asked about .bld only after the factory has been enabled in it.
    FormatHub::EnableFactory(factory);
    ModelFactory& registry = ModelFactory::DefaultFactory();
    EXPECT_TRUE(registry.canRead(File("/tmp/x.bld")));
    // The extension is matched without regard to case.
    EXPECT_TRUE(registry.canRead(File("/tmp/x.BLD")));
    EXPECT_FALSE(registry.canWrite(File("/tmp/x.bld")));
    Buffer<FileFormat> readable, writable;
    registry.getSupportedFormats(readable, true);
    registry.getSupportedFormats(writable, false);
    bool offered = false;
    // One matching entry is enough. Extension, read support and id must all agree on the same
    // entry.
    for (FileFormat const& format : readable)
        offered |= format.extension == ".bld" && format.read_supported && format.id == UUID::CreateUUID("Visual Build");
    EXPECT_TRUE(offered);
    for (FileFormat const& format : writable)
        EXPECT_FALSE(format.extension == ".bld" && format.write_supported);
    FactoryParameters request(File("/tmp/x.bld"), FileFormat(), "default");
    // Writing is refused by the factory itself too, not just hidden by the registry.
    EXPECT_FALSE(factory->writeFile(request));
}

TEST(VSBuildFactory, CleaningTexts)
{
    // Both CDATA wrappers go, the text between them stays, and the written-out <tab> becomes a tab
    // character: a, tab, b, then x, then y.
    EXPECT_EQ(VSBuildFactory::CleanText("<![CDATA[a<tab>b]]>x<![CDATA[y]]>"), String("a\tbxy"));
    // Blank lines and the final line feed add no empty entries.
    EXPECT_EQ(VSBuildFactory::CleanTextList("*.h\n\n*.cpp\n"), String("*.h,*.cpp"));
    // The line feed alone separates entries; a carriage return stays at the end of the entry
    // before it.
    EXPECT_EQ(VSBuildFactory::CleanTextList("<![CDATA[*.h\r\n*.cpp]]>"), String("*.h\r,*.cpp"));
    EXPECT_EQ(VSBuildFactory::CleanTextList("\n\n"), String());
}

// Each text is imported on its own; the check reads the resulting workflow.
TEST(VSBuildFactory, ConvertsStepsAndMacros)
{
    // The check receives the finished import, so it can look at the tree, single steps and their
    // parameters.
    struct Case
    {
        char const* what;
        std::string text;
        std::function<void(Import const&)> check;
    };
    // A step belongs under the nearest earlier step with a smaller indent. With indents 0 5 1 0, b
    // hangs below a despite the jump, c with 1 is not deeper than b and so also goes below a, and
    // d starts again at the root: a(b,c),d. A negative indent is treated as 0, so in 0 1 -2 1 the
    // third step is a root and the fourth its child.
    Case const cases[] = {
        {"indents 0 1 1 0 2",
         Steps(Indented(0, "a") + Indented(1, "b") + Indented(1, "c") + Indented(0, "d") + Indented(2, "e")),
         [](Import const& in) { EXPECT_EQ(Shape(in.root), "a(b,c),d(e)"); }},
        {"indent jump back to the root", Steps(Indented(0, "a") + Indented(2, "b") + Indented(0, "c")),
         [](Import const& in) { EXPECT_EQ(Shape(in.root), "a(b),c"); }},
        {"indents 0 5 1 0", Steps(Indented(0, "a") + Indented(5, "b") + Indented(1, "c") + Indented(0, "d")),
         [](Import const& in) { EXPECT_EQ(Shape(in.root), "a(b,c),d"); }},
        {"negative indent counts as none",
         Steps(Indented(0, "a") + Indented(1, "b") + Indented(-2, "c") + Indented(1, "d")),
         [](Import const& in) { EXPECT_EQ(Shape(in.root), "a(b),c(d)"); }},
        {"macros come first",
         "<project><macros><macro name=\"W\"><value>/x</value></macro><macro name=\"E\"/></macros>" +
             std::string("<steps>") + Step("Log Message", "") + "</steps></project>",
         [](Import const& in)
         {
             // Each macro becomes a set_variable step before the first real step, so its variable
             // is set by the time a later step uses it. A macro without a value element still
             // gives a step, with an empty value.
             EXPECT_EQ(Shape(in.root), "Set W to /x,Set E to ,Log Message");
             Model const w = in.step(0);
             EXPECT_EQ(BuildActionDefinition(w).action(), BuildAction::set_variable);
             EXPECT_EQ(Param(w, "name"), "W");
             EXPECT_EQ(Param(w, "value"), "/x");
             EXPECT_EQ(Param(w, "type"), "group");
             EXPECT_EQ(Param(in.step(1), "type"), "group");
         }},
        {"git clone and pull",
         Steps(Step("Git", "<Command>clone</Command><WorkDir>/w/</WorkDir><address>/o.git</address>"
                           "<branch>main</branch>") +
               Step("Git", "<Command>pull</Command><WorkDir>/w/</WorkDir>") + Step("Git", "<Command/>") +
               Step("Git", "<WorkDir>/w/</WorkDir>")),
         [](Import const& in)
         {
             // The Command element decides the kind. "clone" has a kind of its own, while "pull"
             // and even an empty Command remain a git_action that carries the command along.
             BuildActionDefinition const clone(in.step(0)), pull(in.step(1));
             EXPECT_EQ(clone.action(), BuildAction::git_clone);
             EXPECT_EQ(Param(clone, "WorkDir"), "/w/");
             EXPECT_EQ(Param(clone, "address"), "/o.git");
             EXPECT_EQ(Param(clone, "branch"), "main");
             EXPECT_EQ(pull.action(), BuildAction::git_action);
             EXPECT_EQ(Param(pull, "Command"), "pull");
             EXPECT_EQ(BuildActionDefinition(in.step(2)).action(), BuildAction::git_action);
             EXPECT_EQ(Param(in.step(2), "Command"), "");
             // With no Command element at all the kind cannot be chosen, so the step is kept as
             // invalid under the general label "Action".
             EXPECT_EQ(BuildActionDefinition(in.step(3)).action(), BuildAction::invalid);
             EXPECT_EQ(LabelOf(in.step(3)), "Action");
         }},
        {"Force 1, none and 0",
         Steps(Step("Make VS 2019", "<Force>1</Force>") + Step("Make VS 2022", "") +
               Step("Make VS 2010", "<Force>0</Force>") + Step("Make VS 2022", "<Force>2</Force>")),
         [](Import const& in)
         {
             // Force 1 means rebuild and 2 means clean. The comparison respects case, so "build"
             // for a step without Force and "Build" for one with Force 0 are two different
             // results.
             EXPECT_EQ(Param(in.step(0), "action"), "rebuild");
             EXPECT_EQ(Param(in.step(1), "action"), "build");
             EXPECT_EQ(Param(in.step(2), "action"), "Build");
             EXPECT_EQ(Param(in.step(3), "action"), "clean");
         }},
        {"include and exclude spellings",
         Steps(Step("Copy Files", "<FileExtensions>*.h\n\n*.cpp\n</FileExtensions><FileExcludeExt>*.obj"
                                  "</FileExcludeExt>") +
               Step("Copy Files", "<FileExtensions></FileExtensions><InclExt>*.txt</InclExt><ExcExt>*.o</ExcExt>") +
               Step("Delete Files", "<Ext>*.a</Ext><ExclExt>*.b\n*.c</ExclExt>") + Step("Log Message", "<Ext>x</Ext>")),
         [](Import const& in)
         {
             // Several element names lead to the same two parameters, Ext and ExclExt, and line
             // lists become comma lists on the way.
             EXPECT_EQ(Param(in.step(0), "Ext"), "*.h,*.cpp");
             EXPECT_EQ(Param(in.step(0), "ExclExt"), "*.obj");
             // The empty FileExtensions element does not keep the later InclExt from supplying the
             // value.
             EXPECT_EQ(Param(in.step(1), "Ext"), "*.txt");
             EXPECT_EQ(Param(in.step(1), "ExclExt"), "*.o");
             EXPECT_EQ(Param(in.step(2), "Ext"), "*.a");
             EXPECT_EQ(Param(in.step(2), "ExclExt"), "*.b,*.c");
             // log_message has no such parameter, so the element is not carried over.
             EXPECT_EQ(Param(in.step(3), "Ext"), "<none>");
             // A step without a name element takes its label from the action.
             EXPECT_EQ(LabelOf(in.step(0)), "Copy Files");
         }},
        {"start conditions",
         Steps(Step("Log Message", "<condcomparison>3</condcomparison><condexpr>%A%</condexpr>"
                                   "<condcompareto>yes</condcompareto>") +
               Step("Log Message", "<condcomparison>0</condcomparison><condexpr>x</condexpr>") +
               Step("Log Message", "<condcomparison>8</condcomparison><condexpr>x</condexpr>")),
         [](Import const& in)
         {
             // Comparison 3 becomes is_equal_to, with condexpr as the label to test and
             // condcompareto as the value.
             BuildActionDefinition const equal(in.step(0));
             EXPECT_EQ(equal.startupCriteriaType(), StartupCriteriaType::is_equal_to);
             EXPECT_EQ(equal.startupCriteriaLabel(), String("%A%"));
             EXPECT_EQ(equal.startupCriteriaValue(), String("yes"));
             // Comparisons 0 and 8 end as is_true with an empty label: the expression is dropped
             // along with them, so no half-converted condition is left on the step.
             for (unsigned n : {1u, 2u})
             {
                 EXPECT_EQ(BuildActionDefinition(in.step(n)).startupCriteriaType(), StartupCriteriaType::is_true);
                 EXPECT_TRUE(BuildActionDefinition(in.step(n)).startupCriteriaLabel().isEmpty());
             }
         }},
        {"failure policy, disabled flag, retries, delay, profile",
         Steps(Step("Log Message", "<continueonfail>1</continueonfail><checked>1</checked><Delay>2.5</Delay>"
                                   "<retries>3</retries><buildprofile>Release</buildprofile>") +
               Step("Log Message", "<continueonfail>2</continueonfail><retries>-1</retries><Delay>inf</Delay>") +
               Step("Log Message", "<retries>2</retries><Retries>x</Retries><Delay>nan</Delay>") +
               Step("Log Message", "<retries>2</retries><Retries>5</Retries>")),
         [](Import const& in)
         {
             BuildActionDefinition const first(in.step(0)), second(in.step(1));
             EXPECT_EQ(first.failureAction(), FailureAction::ignore);
             // A checked value of 1 means the step is disabled, the opposite of what the element's
             // name suggests.
             EXPECT_TRUE(first.isDisabled());
             EXPECT_DOUBLE_EQ(first.retryWait().seconds(), 2.5);
             EXPECT_EQ(first.retryCount(), 3u);
             EXPECT_EQ(first.buildProfile(), String("Release"));
             // Only the number tells the policies apart: continueonfail 1 ignores a failure, 2
             // stops the workflow.
             EXPECT_EQ(second.failureAction(), FailureAction::stop_workflow);
             EXPECT_FALSE(second.isDisabled());
             // The count is unsigned, so -1 must become 0 and not wrap round to a huge number of
             // retries.
             EXPECT_EQ(second.retryCount(), 0u);
             // An infinite delay is still recorded as an entry, but it reads back as 0 seconds;
             // otherwise a retry would never start.
             EXPECT_TRUE(second.hasMetaData("retry_wait"));
             EXPECT_EQ(second.retryWait().seconds(), 0.0);
             // Both spellings feed the same count. "x" is not a number and leaves the earlier 2 in
             // place, while in the last step the readable 5 replaces it.
             EXPECT_EQ(BuildActionDefinition(in.step(2)).retryCount(), 2u);
             EXPECT_EQ(BuildActionDefinition(in.step(2)).retryWait().seconds(), 0.0);
             EXPECT_EQ(BuildActionDefinition(in.step(3)).retryCount(), 5u);
         }},
        {"CDATA, tab and spelling of keys",
         Steps(Step("Log Message", "<Message>&lt;![CDATA[one&lt;tab&gt;two]]&gt;</Message>") +
               Step("Log Message", "<!-- note --><Message><![CDATA[a<tab>b]]></Message><name>Say</name>") +
               Step("Run Program", "<command>/bin/true</command>") + Step("Run Program", "<Command>/bin/x</Command>")),
         [](Import const& in)
         {
             // Here the CDATA marks are themselves escaped, so the XML parser hands them over as
             // plain text and the cleaning step has to remove them.
             EXPECT_EQ(Param(in.step(0), "Message"), "one\ttwo");
             // Real CDATA this time: the parser removes the marks, and <tab> inside is still text
             // to be converted. The comment in front must not be taken for a parameter.
             EXPECT_EQ(Param(in.step(1), "Message"), "a\tb");
             EXPECT_EQ(LabelOf(in.step(1)), "Say");
             EXPECT_EQ(Param(in.step(2), "command"), "/bin/true");
             // Parameter keys respect case, so Command does not fill command, which exists but
             // stays empty.
             EXPECT_EQ(Param(in.step(3), "command"), "");
         }},
        {"values chosen by one element",
         Steps(Step("Loop", "<Type>1</Type>") + Step("Loop", "<Type>2</Type>") + Step("Loop", "") +
               Step("Exit", "<Status>2</Status>") + Step("Log Message", "<Level>3</Level>") +
               Step("Batch File", "<CmdType>1</CmdType>") + Step("Zip Files", "") + Step("Nonsense", "") +
               Step("Copy Files", "<FileRecurse>-1</FileRecurse><search_sub_dirs>T</search_sub_dirs>")),
         [](Import const& in)
         {
             // One action name covers three kinds. Type 1 loops over a variable, Type 2 over
             // files, and a loop without Type counts an index.
             EXPECT_EQ(BuildActionDefinition(in.step(0)).action(), BuildAction::variable_loop);
             EXPECT_EQ(BuildActionDefinition(in.step(1)).action(), BuildAction::file_loop);
             EXPECT_EQ(BuildActionDefinition(in.step(2)).action(), BuildAction::index_loop);
             // Status, Level and CmdType are numeric codes that are translated and not copied:
             // Status 2 becomes "1", Level 3 becomes "50" and CmdType 1 becomes the flag "T".
             EXPECT_EQ(Param(in.step(3), "status"), "1");
             EXPECT_EQ(Param(in.step(4), "message_priority"), "50");
             EXPECT_EQ(Param(in.step(5), "generate_command_file"), "T");
             EXPECT_EQ(BuildActionDefinition(in.step(6)).action(), BuildAction::zip);
             EXPECT_EQ(BuildActionDefinition(in.step(7)).action(), BuildAction::invalid);
             EXPECT_EQ(LabelOf(in.step(7)), "Action");
             // FileRecurse -1 gives F, and the search_sub_dirs element in the same step, which
             // says T, does not change that.
             EXPECT_EQ(Param(in.step(8), "search_sub_dirs"), "F");
         }},
        {"password is stored masked", Steps(Step("7-Zip", "<password>s3cret-Pw</password><Dest>/o.zip</Dest>")),
         [](Import const& in)
         {
             // Writes out the step's whole metadata, so the search covers every entry and not just
             // the password's own.
             String meta;
             in.step(0).metaData().write(meta);
             EXPECT_EQ(std::string(meta.c_str()).find("s3cret-Pw"), std::string::npos);
             GenericOptionGroup const group = BuildActionDefinition(in.step(0)).parameters();
             // The stored form can be turned back, so the action still gets the text that was
             // imported.
             EXPECT_EQ(BuildActionDefinition::ClearPassword(group.getOption("password")), String("s3cret-Pw"));
         }},
        {"empty project", "<project/>",
         [](Import const& in)
         {
             // Even without steps the root is a proper workflow and not an invalid model.
             EXPECT_EQ(BuildActionDefinition(in.root).action(), BuildAction::workflow);
             EXPECT_EQ(Shape(in.root), "");
         }},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case gets its own sandbox and lookup, so no tree or warning carries over to the
        // next.
        Import const in(c.text);
        ASSERT_TRUE(in.result) << in.warning();
        // Steps without a counterpart are named; nothing else is worth a warning here.
        for (FileFactoryWarning const& warning : in.warnings)
            EXPECT_TRUE(warning.message.translation().hasSubString("has no counterpart"))
                << warning.message.translation().c_str();
        // The checks walk down from the root, so an invalid one has to end the test first.
        ASSERT_TRUE(in.root.isValid());
        c.check(in);
    }
}

TEST(VSBuildFactory, RefusedFilesAddNothingAndSayWhy)
{
    std::string staircase;
    for (int i = 0; i < 300; ++i)
        staircase += "\n" + Indented(i, "s");
    // 150 elements opened and never closed. The depth limit of 100 is reported before the missing
    // end tags are.
    std::string nested;
    for (int i = 0; i < 150; ++i)
        nested += "<a>";
    struct Case
    {
        char const* what;
        std::string text;
        char const* reason;
        char const* line;
    };
    Case const cases[] = {
        // The 257th step (line 259) would be the first nested deeper than the workflow allows.
        {"staircase", Steps(staircase), "Steps nest deeper than 256 levels", ": 259\n"},
        // What an accepted file would be told (an unmapped step, a nameless macro) is not said for a refused one.
        {"staircase after notes",
         "<?xml version=\"1.0\"?>\n<project><macros><macro/></macros><steps>" + Step("Unknown Thing", "") +
             Step("Other Thing", "") + staircase + "</steps></project>\n",
         "Steps nest deeper than 256 levels", ": 259\n"},
        {"malformed", "<project>\n<steps>\n<step action=\"Exit\">\n</steps>", "not well-formed XML", ": 3\n"},
        {"deep elements", "<project>" + nested, "Elements nest deeper than 100 levels", ": 1\n"},
        {"empty file", "", "XML_ERROR_EMPTY_DOCUMENT", ""},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        Import const in(c.text);
        EXPECT_FALSE(in.result);
        EXPECT_EQ(in.scenes(), 0u);
        // Exactly one warning: the reason for the refusal, without notes gathered before it.
        ASSERT_EQ(in.warnings.size(), 1u);
        EXPECT_NE(in.warning().find(c.reason), std::string::npos) << in.warning();
        EXPECT_NE(in.warning().find(c.line), std::string::npos) << in.warning();
        EXPECT_NE(in.warning().find(in.path), std::string::npos) << in.warning();
    }

    // The text itself is valid; only the lookup is missing.
    Import const no_lookup(Steps(""), false);
    EXPECT_FALSE(no_lookup.result);
    EXPECT_EQ(no_lookup.warnings.size(), 1u);

    BuildToolsSandbox const sandbox{BuildToolsSandbox::Setup{}};
    DesignObjectLookup lookup;
    // The sandbox is empty, so this file does not exist. That must end in a warning too, not in a
    // silent failure.
    FactoryParameters missing(File(sandbox.path("missing.bld").c_str()), FileFormat(), "default");
    missing.lookup = &lookup;
    EXPECT_FALSE(VSBuildFactory::DefaultFactory()->readFile(missing));
    EXPECT_EQ(missing.warnings.size(), 1u);
    EXPECT_TRUE(lookup.getRootObjectIDs(true).isEmpty());
}

TEST(VSBuildFactory, MacroWithoutNameIsSkippedWithItsLine)
{
    Import const in("<project>\n<macros>\n<macro><value>1</value></macro>\n<macro name=\"\"/>\n"
                    "<macro name=\"A\"><value>1</value></macro>\n</macros></project>");
    ASSERT_TRUE(in.result);
    EXPECT_EQ(Shape(in.root), "Set A to 1");
    ASSERT_EQ(in.warnings.size(), 2u);
    EXPECT_NE(std::string(in.warnings[0].message.translation().c_str()).find(": 3\n"), std::string::npos);
    EXPECT_NE(std::string(in.warnings[1].message.translation().c_str()).find(": 4\n"), std::string::npos);
}

// A file as the tool itself writes them, read through the program's registry.
TEST(VSBuildFactory, ReadsToolWrittenFilesThroughTheRegistry)
{
    BuildToolsSandbox const sandbox{BuildToolsSandbox::Setup{}};
    std::string const path = sandbox.path("tool.bld");
    // Mixes in what real files contain beyond the steps: attributes, comments and elements without
    // a counterpart, such as LastStep, mtype and Unknown. They must neither fail the import nor
    // show in the tree. The second steps list with type 1 is not part of the main sequence, so its
    // Exit step must not appear.
    std::ofstream(path) << "<?xml version='1.0' encoding='utf-8'?>\n"
                           "<!-- written by the tool -->\n"
                           "<project version='6' xml:space='preserve'>\n"
                           " <LastStep>3</LastStep>\n"
                           " <macros><macro name='OUT'><value>/tmp/out/</value><mtype>0</mtype></macro></macros>\n"
                           " <steps type='0'>\n"
                           "  <step action='Group'><name>Build</name><!-- c --><expanded>-1</expanded></step>\n"
                           "  <step action='Copy Files'><indent>1</indent><SourceDir>%OUT%</SourceDir>"
                           "<FileExtensions><![CDATA[*.h\n*.cpp]]></FileExtensions><Unknown>1</Unknown></step>\n"
                           "  <step action='Log Message'><indent>1</indent><Message>done</Message><Level>2</Level>"
                           "</step>\n"
                           " </steps>\n"
                           " <steps type='1'><step action='Exit'/></steps>\n"
                           "</project>\n";
    FormatHub::EnableFactory(VSBuildFactory::DefaultFactory());
    DesignObjectLookup lookup;
    ASSERT_TRUE(ModelFactory::DefaultFactory().readFileWithDefaultSettings(File(path.c_str()), &lookup));
    Buffer<UUID> const roots = lookup.getRootObjectIDs(true);
    ASSERT_EQ(roots.size(), 1u);
    Scene const root = lookup.scene(roots[0]);
    EXPECT_EQ(LabelOf(root), "Workflow");
    EXPECT_EQ(Shape(root), "Set OUT to /tmp/out/,Build(Copy Files,Log Message)");
    // Index 1 is Build, because the macro step comes first; its child 0 is the copy step.
    Model const copy = ChildActions(ChildActions(root)[1])[0];
    // The variable is kept as written and not replaced during the import.
    EXPECT_EQ(Param(copy, "SourceDir"), "%OUT%");
    EXPECT_EQ(Param(copy, "Ext"), "*.h,*.cpp");
    // Level 2 becomes 150, where the Level 3 used in ConvertsStepsAndMacros gives 50.
    EXPECT_EQ(Param(ChildActions(ChildActions(root)[1])[1], "message_priority"), "150");
}

namespace
{
/// The tree as "label=kind" entries: "a=workflow(b=run),c=invalid".
std::string KindShape(Model const& model)
{
    // Works like Shape but adds each step's kind, so a step that kept its label and lost its kind
    // is noticed.
    std::string shape;
    for (Model const& child : ChildActions(model))
    {
        if (!shape.empty())
            shape += ",";
        String kind;
        StringStream<BuildAction>::toString(BuildActionDefinition(child).action(), kind);
        shape += LabelOf(child) + "=" + kind.c_str();
        if (!ChildActions(child).isEmpty())
            shape += "(" + KindShape(child) + ")";
    }
    return shape;
}

// Binary reading keeps the Latin-1 bytes intact. A file that cannot be opened gives an empty text,
// which the importer then refuses, so the calling test fails and does not pass by accident.
std::string Fixture(char const* name)
{
    std::ifstream in(std::string(KALTO_BUILDTOOLS_TEST_DATA) + "vsbuild/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

// Files as Visual Build writes them: action names in any case, actions without a counterpart here, the
// failure-step list (even before the main list) and a Latin-1 file.
TEST(VSBuildFactory, ImportsPublicFilesAndSaysWhatItDrops)
{
    // The tree shows labels with kinds, and the warnings must match in number, order and wording.
    struct Case
    {
        char const* fixture;
        std::string tree;
        std::vector<std::string> warnings;
    };
    // A step without a counterpart keeps its place and name and gets one warning, while a mapped
    // step such as Said gets none. Failure steps are reported once with their number, even though
    // they come before the main list.
    std::vector<Case> const cases = {
        {"mixed_case.bld", "Pack=zip,Copy=copy_files,All=workflow(Pull=git_action)", {}},
        {"unmapped.bld",
         "Build solution=invalid,Stamp=invalid,Said=log_message,Tell=invalid,Action=invalid",
         {"Step \"Build solution\": the Visual Build action \"Make VS.NET\" has no counterpart; imported without a "
          "kind",
          "Step \"Stamp\": the Visual Build action \"Write File\" has no counterpart; imported without a kind",
          "Step \"Tell\": the Visual Build action \"Send Mail\" has no counterpart; imported without a kind",
          "Step \"Action\": the Visual Build action \"Play Sound\" has no counterpart; imported without a kind"}},
        {"failure_first.bld", "Main one=log_message,Main two=log_message", {"2 failure steps were not imported"}},
        {"latin1.bld", "Set WHO to Müller=set_variable,Grüße=log_message", {}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.fixture);
        // The fixture's text is written to the import's own file first, so the warnings name that
        // path and not the fixture.
        Import const import(Fixture(c.fixture));
        ASSERT_TRUE(import.result);
        EXPECT_EQ(KindShape(import.root), c.tree);
        std::vector<std::string> warnings;
        // Each names the file and line first; the text follows on its own line.
        for (FileFactoryWarning const& warning : import.warnings)
        {
            std::string const text = warning.message.translation().c_str();
            // rfind with position 0 can match only at the start, so this checks that the text
            // begins with the path.
            EXPECT_EQ(text.rfind(import.path + ": ", 0), 0u) << text;
            // Cuts off the first line, which differs from run to run through the sandbox path.
            warnings.emplace_back(text.substr(text.find('\n') + 1));
        }
        EXPECT_EQ(warnings, c.warnings);
    }
    Import const pack(Fixture("mixed_case.bld"));
    EXPECT_EQ(Param(pack.step(0), "Dest"), "out.zip");
    Import const unmapped(Fixture("unmapped.bld"));
    // The original action name is stored only for a step that lost its kind; the mapped log step
    // returns an empty one.
    EXPECT_EQ(BuildActionDefinition(unmapped.step(0)).importedAction(), String("Make VS.NET"));
    EXPECT_EQ(BuildActionDefinition(unmapped.step(2)).importedAction(), String());
    Import const latin1(Fixture("latin1.bld"));
    // The expected text is UTF-8 and the file Latin-1, so equality shows that parameter values are
    // converted as well as names.
    EXPECT_EQ(Param(latin1.step(1), "Message"), "à bientôt");
}

// Running an imported step that has no kind names the step and the action it was imported from.
TEST(VSBuildFactory, RunningAnUnmappedStepNamesIt)
{
    Import const import(Fixture("unmapped.bld"));
    // Without a successful import step(0) would be an invalid model and the log line below would
    // say nothing about the importer.
    ASSERT_TRUE(import.result);
    Log log;
    // Nothing is asserted about the outcome of the call, only about the log. The message combines
    // the step's label with the stored original action name, so the user can find the step in the
    // source file.
    BuildActionDefinition(import.step(0)).execute(nullptr, &log);
    EXPECT_TRUE(HasLine(
        log, "Unknown action kind: invalid (step \"Build solution\", Visual Build action \"Make VS.NET\")", 150))
        << LogText(log);
}
