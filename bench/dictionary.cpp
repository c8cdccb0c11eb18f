// Find and insert of 10^6 text keys: Dictionary<String, int> against the hash map it is built on
// (tsl::robin_map with std::string keys) and std::unordered_map. All maps get the same keys in the
// same order; lookups run in one shuffled order.
#include "Base/Containers/Dictionary.h"

#include "Base/Text/String.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <tsl/robin_map.h>
#include <unordered_map>
#include <vector>

namespace
{
constexpr unsigned KeyCount = 1000000;

struct KeySet
{
    std::vector<std::string> standard;
    std::vector<KALTO::String> own;
    // The same keys again, as separate objects laid out in the shuffled lookup order, so a lookup
    // pays for the map and not for fetching a cold key from elsewhere.
    std::vector<std::string> standardLookups;
    std::vector<KALTO::String> ownLookups;
};

KeySet MakeKeys(char const* prefix)
{
    KeySet keys;
    keys.standard.reserve(KeyCount);
    keys.own.reserve(KeyCount);
    for (unsigned i = 0; i < KeyCount; ++i)
    {
        std::string text = prefix + std::to_string(i);
        keys.own.emplace_back(text.data(), static_cast<unsigned>(text.size()));
        keys.standard.push_back(std::move(text));
    }
    std::vector<unsigned> order(KeyCount);
    std::iota(order.begin(), order.end(), 0u);
    std::shuffle(order.begin(), order.end(), std::mt19937_64(20261217));
    keys.standardLookups.reserve(KeyCount);
    keys.ownLookups.reserve(KeyCount);
    for (unsigned index : order)
    {
        keys.standardLookups.push_back(keys.standard[index]);
        keys.ownLookups.push_back(keys.own[index]);
    }
    return keys;
}

// "key_<n>" fits std::string's inline storage; the long form makes both key types allocate.
KeySet const& ShortKeys()
{
    static KeySet const keys = MakeKeys("key_");
    return keys;
}

KeySet const& LongKeys()
{
    static KeySet const keys = MakeKeys("dictionary_benchmark_key_");
    return keys;
}

std::vector<std::string> const& Keys(KeySet const& set, std::string const*)
{
    return set.standard;
}
std::vector<KALTO::String> const& Keys(KeySet const& set, KALTO::String const*)
{
    return set.own;
}
std::vector<std::string> const& Lookups(KeySet const& set, std::string const*)
{
    return set.standardLookups;
}
std::vector<KALTO::String> const& Lookups(KeySet const& set, KALTO::String const*)
{
    return set.ownLookups;
}

/// String's hash over std::string bytes, to tell the hash's share from the key storage's share.
struct StringHashOfStd
{
    std::size_t operator()(std::string const& text) const noexcept
    {
        std::uint64_t h = 5381;
        for (char c : text)
            h = h * 33 + static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int8_t>(c)));
        return h;
    }
};

/// Dictionary's own hash (String::hash, folded) over std::string bytes.
struct OwnHashOfStd
{
    std::size_t operator()(std::string const& text) const noexcept
    {
        return static_cast<std::size_t>(KALTO::String::Unowned(text.data(), static_cast<unsigned>(text.size())).hash());
    }
};

/// Power-of-two buckets, but the bucket index comes from the hash with its high bits folded in; the hash
/// function itself stays String::hash. (The library sees no power-of-two policy in it, so a stored hash is
/// not used when the table grows.)
class MixingPowerOfTwoGrowthPolicy : public tsl::rh::power_of_two_growth_policy<2>
{
  public:
    using tsl::rh::power_of_two_growth_policy<2>::power_of_two_growth_policy;

    std::size_t bucket_for_hash(std::size_t hash) const noexcept
    {
        std::uint64_t h = hash;
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        return tsl::rh::power_of_two_growth_policy<2>::bucket_for_hash(static_cast<std::size_t>(h));
    }
};

template <class Map> void Insert(benchmark::State& state, KeySet const& set)
{
    using Key = typename Map::key_type;
    auto const& keys = Keys(set, static_cast<Key const*>(nullptr));
    for (auto _ : state)
    {
        auto map = std::make_unique<Map>();
        for (unsigned i = 0; i < KeyCount; ++i)
            map->insert({keys[i], static_cast<int>(i)});
        benchmark::DoNotOptimize(map->size());
        state.PauseTiming();
        map.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * KeyCount);
}

template <class Map> void Find(benchmark::State& state, KeySet const& set)
{
    using Key = typename Map::key_type;
    auto const& keys = Keys(set, static_cast<Key const*>(nullptr));
    Map map;
    for (unsigned i = 0; i < KeyCount; ++i)
        map.insert({keys[i], static_cast<int>(i)});
    auto const& lookups = Lookups(set, static_cast<Key const*>(nullptr));
    for (auto _ : state)
    {
        long long sum = 0;
        for (Key const& key : lookups)
        {
            auto it = map.find(key);
            if (it != map.end())
                sum += it->second;
        }
        benchmark::DoNotOptimize(sum);
        if (sum != static_cast<long long>(KeyCount) * (KeyCount - 1) / 2)
            state.SkipWithError("a key was not found");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * KeyCount);
}

using OwnDictionary = KALTO::Dictionary<KALTO::String, int>;
using RobinMap = tsl::robin_map<std::string, int>;
using UnorderedMap = std::unordered_map<std::string, int>;
using RobinMapStringHash = tsl::robin_map<std::string, int, StringHashOfStd>;
using OwnRobinMapMixingPolicy =
    tsl::robin_map<KALTO::String, int, std::hash<KALTO::String>, std::equal_to<KALTO::String>,
                   std::allocator<std::pair<KALTO::String, int>>, false, MixingPowerOfTwoGrowthPolicy>;
using OwnRobinMapMixingPolicyStoredHash =
    tsl::robin_map<KALTO::String, int, std::hash<KALTO::String>, std::equal_to<KALTO::String>,
                   std::allocator<std::pair<KALTO::String, int>>, true, MixingPowerOfTwoGrowthPolicy>;
// Dictionary with std::string keys: its hash, its settings, its stored hash; only the key type differs.
using StdKeyDictionary =
    tsl::robin_map<std::string, int, KALTO::DictionaryMixedHash<OwnHashOfStd>, std::equal_to<std::string>,
                   std::allocator<std::pair<std::string, int>>, true, tsl::rh::power_of_two_growth_policy<2>>;
using StdHashDictionarySettings =
    tsl::robin_map<std::string, int, KALTO::DictionaryMixedHash<std::hash<std::string>>, std::equal_to<std::string>,
                   std::allocator<std::pair<std::string, int>>, true, tsl::rh::power_of_two_growth_policy<2>>;
using OwnRobinMapStoredHash = tsl::robin_map<KALTO::String, int, std::hash<KALTO::String>, std::equal_to<KALTO::String>,
                                             std::allocator<std::pair<KALTO::String, int>>, true>;

template <class Map> void Register(std::string const& name, KeySet const& (*keys)())
{
    benchmark::RegisterBenchmark(("Insert/" + name).c_str(),
                                 [keys](benchmark::State& state) { Insert<Map>(state, keys()); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Find/" + name).c_str(),
                                 [keys](benchmark::State& state) { Find<Map>(state, keys()); })
        ->Unit(benchmark::kMillisecond);
}

[[maybe_unused]] bool const Registered = []
{
    // The comparison of record.
    Register<OwnDictionary>("Dictionary<String,int>", ShortKeys);
    Register<RobinMap>("robin_map<std::string,int>", ShortKeys);
    Register<UnorderedMap>("unordered_map<std::string,int>", ShortKeys);
    // Where a difference comes from: the hash under the bucket mask, the stored hash, the key storage
    // ("key_<n>" lies inside a std::string but behind a pointer in a String; long keys are behind one in both).
    Register<RobinMapStringHash>("robin_map<std::string,int>+String_hash", ShortKeys);
    Register<OwnRobinMapMixingPolicy>("robin_map<String,int>+mixing_policy", ShortKeys);
    Register<OwnRobinMapStoredHash>("robin_map<String,int>+stored_hash", ShortKeys);
    Register<OwnRobinMapMixingPolicyStoredHash>("robin_map<String,int>+mixing_policy+stored_hash", ShortKeys);
    Register<OwnDictionary>("Dictionary<String,int>/long_keys", LongKeys);
    Register<OwnRobinMapMixingPolicy>("robin_map<String,int>+mixing_policy/long_keys", LongKeys);
    Register<RobinMap>("robin_map<std::string,int>/long_keys", LongKeys);
    Register<StdKeyDictionary>("Dictionary_settings<std::string,int>", ShortKeys);
    Register<StdKeyDictionary>("Dictionary_settings<std::string,int>/long_keys", LongKeys);
    Register<StdHashDictionarySettings>("Dictionary_settings<std::string,int>+std_hash/long_keys", LongKeys);
    return true;
}();
} // namespace
