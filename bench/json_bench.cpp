// Reading and writing (compact and indented) one generated JSON document of about 7 MB: nested objects,
// arrays of numbers, texts and booleans, and long strings with escapes. Where Qt 6 Core is installed the
// same text goes through QJsonDocument::fromJson and toJson for comparison.
#include "Base/Files/Scanner.h"
#include "Base/Settings/JSONNode.h"

#include <benchmark/benchmark.h>
#include <random>
#include <string>

#if KALTO_BENCH_WITH_QT
#include <QByteArray>
#include <QJsonDocument>
#endif

using namespace KALTO;

namespace
{
// Builds one large random JSON tree together with its compact text and times reading and writing
// it with JSONNode. The document is made on first use and then shared: readers parse the text,
// writers serialize the tree. With Qt enabled, the same text is handed to QJsonDocument, whose
// writers work on a document parsed from it once. Throughput is calculated from the size of the
// compact text in all cases, so the figures can be compared directly.
String RandomText(std::mt19937_64& random, unsigned length)
{
    // The quote, backslash, line break and tab are included so that the texts need escaping.
    static char const alphabet[] = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;:-_/\"\\\n\t";
    String text;
    // sizeof counts the terminating zero of the literal; subtracting 1 keeps it from being picked.
    for (unsigned i = 0; i < length; ++i)
        text.append(alphabet[random() % (sizeof(alphabet) - 1)]);
    return text;
}

// Writes 12 members whose kind follows from (i + depth) % 6. Twelve consecutive values hit each
// remainder twice, so every object gets two members of each kind, and the depth only shifts their
// order. At depth 0, for example, members 5 and 11 take the default branch.
void FillObject(JSONNode& node, std::mt19937_64& random, unsigned depth)
{
    for (unsigned i = 0; i < 12; ++i)
    {
        String name("member_");
        name.append(i);
        switch ((i + depth) % 6)
        {
        case 0:
            // Dividing by 7 mostly leaves a long fraction, which makes number formatting and
            // parsing do real work.
            node[name] = static_cast<double>(random() % 1000000) / 7.0;
            break;
        case 1:
            node[name] = RandomText(random, 20 + random() % 200);
            break;
        case 2:
            node[name] = (random() & 1) != 0;
            break;
        case 3:
        {
            JSONNode& list = node.createChildNode(name, JSONNode::array);
            // Elements are added with an empty name. The 16 numbers are followed by one string, so
            // the array holds 17 elements of mixed type.
            for (unsigned k = 0; k < 16; ++k)
                list.createChildNode(String(), JSONNode::number) = static_cast<double>(random() % 100000) / 3.0;
            list.createChildNode(String(), JSONNode::string) = RandomText(random, 12);
            break;
        }
        case 4:
            node[name] = static_cast<long long>(random() % 100000000);
            break;
        default:
            // Two nested objects per level down to depth 4 make 1 + 2 + 4 + 8 + 16 = 31 objects
            // per record. At depth 4 the recursion ends and the 16 objects there hold two texts of
            // 1,000 characters each, 32 in all.
            if (depth < 4)
                FillObject(node[name], random, depth + 1);
            else
                node[name] = RandomText(random, 1000);
            break;
        }
    }
}

struct Document
{
    JSONNode tree;
    String text;
};

Document const& TheDocument()
{
    static Document const document = []
    {
        Document d;
        // A fixed seed, and the generator's sequence is set by the C++ standard, so each run
        // measures the same document.
        std::mt19937_64 random(7);
        // The limit is 7,340,032 bytes, but the size changes only when the text is written again
        // below. The loop can therefore end only right after such a write, when text and tree hold
        // the same records.
        for (unsigned i = 0; d.text.size() < 7u * 1024 * 1024; ++i)
        {
            String name("record_");
            name.append(i);
            FillObject(d.tree[name], random, 0);
            // True for i = 15, 31, 47 and so on. Writing the whole tree after every record would
            // make the setup much slower.
            if (i % 16 == 15)
            {
                // Emptied first, so the text holds one document and not several in a row.
                d.text.clear();
                d.tree.write(d.text);
            }
        }
        return d;
    }();
    return document;
}

void BM_ReadJSONNode(benchmark::State& state)
{
    Document const& d = TheDocument();
    for (auto _ : state)
    {
        Scanner scanner(d.text, '|');
        JSONNode node(scanner);
        // Using the child count keeps the parse from being optimized away. The node is freed
        // within the iteration, so that is timed as well.
        benchmark::DoNotOptimize(node.children().size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * d.text.size());
}

void BM_WriteCompactJSONNode(benchmark::State& state)
{
    Document const& d = TheDocument();
    for (auto _ : state)
    {
        String out;
        d.tree.write(out);
        benchmark::DoNotOptimize(out.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * d.text.size());
}

void BM_WriteIndentedJSONNode(benchmark::State& state)
{
    Document const& d = TheDocument();
    for (auto _ : state)
    {
        String out;
        d.tree.writePretty(out, 0);
        benchmark::DoNotOptimize(out.size());
    }
    // Counts the bytes of the compact text, not of the longer indented output, so this rate
    // compares directly with the compact writer's.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * d.text.size());
}

BENCHMARK(BM_ReadJSONNode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCompactJSONNode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteIndentedJSONNode)->Unit(benchmark::kMillisecond);

#if KALTO_BENCH_WITH_QT
QByteArray const& QtText()
{
    // Copies the text once, before any timed loop. The length is passed along, so Qt does not have
    // to search for the end.
    static QByteArray const text(TheDocument().text.c_str(), static_cast<qsizetype>(TheDocument().text.size()));
    return text;
}

QJsonDocument const& QtDocument()
{
    // fromJson returns a null document when it cannot parse the text; the compact writer below
    // checks for that.
    static QJsonDocument const document = QJsonDocument::fromJson(QtText());
    return document;
}

void BM_ReadQJsonDocument(benchmark::State& state)
{
    QByteArray const& text = QtText();
    for (auto _ : state)
    {
        QJsonDocument document = QJsonDocument::fromJson(text);
        benchmark::DoNotOptimize(document.isNull());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * text.size());
}

void BM_WriteCompactQJsonDocument(benchmark::State& state)
{
    QJsonDocument const& document = QtDocument();
    // A null document has nothing to write and would give a meaninglessly fast result. The error
    // is set before the loop, so the loop body does not run.
    if (document.isNull())
        state.SkipWithError("the generated text is not valid JSON");
    for (auto _ : state)
    {
        QByteArray out = document.toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(out.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * QtText().size());
}

void BM_WriteIndentedQJsonDocument(benchmark::State& state)
{
    QJsonDocument const& document = QtDocument();
    for (auto _ : state)
    {
        QByteArray out = document.toJson(QJsonDocument::Indented);
        benchmark::DoNotOptimize(out.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * QtText().size());
}

BENCHMARK(BM_ReadQJsonDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCompactQJsonDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteIndentedQJsonDocument)->Unit(benchmark::kMillisecond);
#endif
} // namespace
