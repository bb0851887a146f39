// Loading a 100,000-line phone list and looking callers up in it, beside a
// floor made of std::unordered_map with ASCII-folded keys (no allocation per
// lookup) run on the same data in the same process.
//
//   bench_namelist [--benchmark_repetitions=5]
//
// The list is made like the agenda's: unique 10-digit numbers and 10 % "sip:"
// keys with letters, names of 10 to 30 characters, a fifth of them with
// accents, in Windows-1252. The queries: 80 % known keys (the "sip:" ones in
// random letter case), 20 % unknown numbers.
#include "agenda/valuelist.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{

// Sets how many distinct keys the list file holds.
constexpr int kLines = 100000;
// Sets how many queries one timed iteration runs; perLookup divides by this count to report time
// per lookup.
constexpr int kQueries = 1000000;

// Built once and shared by all four benchmarks. dir owns the temporary folder, so the file lasts
// as long as the static. queries and qqueries hold the same texts in the same order, one copy for
// each side of the comparison.
struct Data {
    QTemporaryDir dir;
    QString path;
    std::vector<std::string> queries;
    std::vector<QString> qqueries;
};

// Appends words, joined by spaces, until the length reaches a target drawn from 10 to 30. When
// accented is set, about one word in three comes from the second table.
std::string randomName(std::mt19937 &rng, bool accented)
{
    static const char *plain[]
        = { "DUPONT", "MARTIN", "BERNARD", "PETIT", "DURAND", "Jean", "Marie", "Louis", "Paul" };
    static const char *accents[]
        = { "LEF\xc8VRE", "ANDR\xc9", "FRAN\xc7OIS", "H\xe9l\xe8ne", "Ana\xefs", "Zo\xe9" };
    std::string name;
    const auto target = std::uniform_int_distribution<int>(10, 30)(rng);
    while (int(name.size()) < target) {
        if (!name.empty())
            name += ' ';
        name += (accented && rng() % 3 == 0) ? accents[rng() % 6] : plain[rng() % 9];
    }
    // The last word can carry the length past 30, so the result is cut and may end mid-word: a
    // target of 28 with 25 characters so far plus " BERNARD" gives 33, cut to 30.
    return name.substr(0, 30);
}

const Data &data()
{
    // Runs once, on the first call, so building the file and the queries happens outside every
    // timed loop. The fixed seed 42 gives the same list and the same queries on every run.
    static Data d = [] {
        Data out;
        out.path = out.dir.filePath(QStringLiteral("tel.ini"));
        std::mt19937 rng(42);
        std::unordered_set<std::string> seen;
        std::vector<std::string> keys;
        std::string body;
        const char *alnum = "abcdefghijklmnopqrstuvwxyz0123456789";
        while (int(keys.size()) < kLines) {
            std::string key;
            // About one key in ten is "sip:" followed by 10 lowercase letters or digits; the rest
            // are "0" followed by 9 digits, ten digits in all.
            if (rng() % 10 == 0) {
                key = "sip:";
                for (int i = 0; i < 10; ++i)
                    key += alnum[rng() % 36];
            } else {
                key = "0";
                for (int i = 0; i < 9; ++i)
                    key += char('0' + rng() % 10);
            }
            // A duplicate key is thrown away and drawn again, so the file ends with exactly kLines
            // lines, each with a unique key.
            if (!seen.insert(key).second)
                continue;
            keys.push_back(key);
            // Lines end with CRLF. Whether a name may take accents is its own one-in-five draw.
            body += key + "=" + randomName(rng, rng() % 5 == 0) + "\r\n";
        }
        QFile file(out.path);
        // None of the benchmarks can run without the file, so a failed open or short write aborts.
        if (!file.open(QIODevice::WriteOnly)
            || file.write(body.data(), qint64(body.size())) != qint64(body.size()))
            std::abort();
        file.close();
        for (int i = 0; i < kQueries; ++i) {
            std::string q;
            // Four queries in five reuse a stored key. Each lowercase letter of a "sip:" key is
            // uppercased with even odds, so these lookups only hit when the lookup folds case.
            if (rng() % 5 != 0) {
                q = keys[rng() % keys.size()];
                if (q.starts_with("sip:"))
                    for (char &c : q)
                        if (c >= 'a' && c <= 'z' && rng() % 2)
                            c = char(c - 32);
            } else {
                // An unknown number is drawn again while it is in seen, so these queries always
                // miss.
                do {
                    q = "0";
                    for (int n = 0; n < 9; ++n)
                        q += char('0' + rng() % 10);
                } while (seen.count(q));
            }
            out.queries.push_back(q);
            out.qqueries.push_back(QString::fromStdString(q));
        }
        return out;
    }();
    return d;
}

// The floor.
char fold(char c)
{
    // Lowers only ASCII A to Z; digits and bytes above 127 pass through unchanged.
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}
// Hash and Eq are both transparent, which lets find take a string_view directly, so a lookup never
// builds a std::string.
struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view> {}(s); }
};
struct Eq {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};
using Map = std::unordered_map<std::string, std::string, Hash, Eq>;

Map loadMap(const QString &path)
{
    std::string buf;
    // Reads the whole file into one buffer; each line is then cut out as a view into it.
    FILE *f = std::fopen(path.toLocal8Bit().constData(), "rb");
    std::fseek(f, 0, SEEK_END);
    buf.resize(size_t(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(buf.data(), 1, buf.size(), f) != buf.size())
        std::abort();
    std::fclose(f);
    Map m;
    // Reserves room for about one entry per 24 bytes of file, to limit rehashing while the map is
    // filled.
    m.reserve(buf.size() / 24);
    std::string key;
    size_t pos = 0;
    while (pos < buf.size()) {
        size_t nl = buf.find('\n', pos);
        if (nl == std::string::npos)
            nl = buf.size();
        std::string_view line(buf.data() + pos, nl - pos);
        // Drops the CR of a CRLF ending so it does not stay at the end of the name.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const size_t eq = line.find('=');
        // Lines with no '=' or with an empty key are skipped.
        if (eq != std::string_view::npos && eq > 0) {
            key.assign(line.substr(0, eq));
            for (char &c : key)
                c = fold(c);
            // try_emplace keeps the first value when two lines fold to the same key.
            m.try_emplace(key, line.substr(eq + 1));
        }
        // When the last line has no newline, nl equals the size and pos goes one past it, which
        // ends the loop.
        pos = nl + 1;
    }
    return m;
}

const std::string *lookupMap(const Map &m, std::string_view q)
{
    // A query longer than the 256-byte buffer counts as a miss. The generated queries are only 10
    // or 14 characters long.
    char tmp[256];
    if (q.size() > sizeof tmp)
        return nullptr;
    for (size_t i = 0; i < q.size(); ++i)
        tmp[i] = fold(q[i]);
    // The folded copy lives on the stack and find takes a view of it, so nothing is allocated per
    // lookup.
    const auto it = m.find(std::string_view(tmp, q.size()));
    return it == m.end() ? nullptr : &it->second;
}

// kIsIterationInvariantRate multiplies kQueries by the iteration count and divides by the elapsed
// time; kInvert turns that rate into seconds per lookup.
void perLookup(benchmark::State &state)
{
    // Seconds per lookup, printed with its SI prefix ("340n" = 340 ns).
    state.counters["per_lookup"] = benchmark::Counter(
        double(kQueries), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Load_ValueList(benchmark::State &state)
{
    const Data &d = data();
    for (auto _ : state) {
        // The list is built inside the loop, so each iteration times a full load, and the
        // destruction of that list falls inside the timed region too.
        TValueList list;
        if (!list.loadFromFile(d.path))
            state.SkipWithError("cannot read the list");
        // Keeps the compiler from dropping the load as unused work.
        benchmark::DoNotOptimize(list);
    }
}

void BM_Load_UnorderedMapFloor(benchmark::State &state)
{
    const Data &d = data();
    for (auto _ : state) {
        Map m = loadMap(d.path);
        benchmark::DoNotOptimize(m);
    }
}

void BM_Lookup_ValueList(benchmark::State &state)
{
    const Data &d = data();
    TValueList list;
    list.loadFromFile(d.path);
    size_t hits = 0;
    for (auto _ : state) {
        // Each iteration runs all kQueries lookups. A hit is a non-empty value; generated names
        // are never empty, being at least 10 characters long.
        for (const QString &q : d.qqueries)
            hits += !list.value(q).isEmpty();
    }
    benchmark::DoNotOptimize(hits);
    perLookup(state);
    // Hits per iteration. For the floor this is about four fifths of kQueries, since only the
    // stored-key queries can hit.
    state.counters["hits"] = double(hits) / double(state.iterations());
}

void BM_Lookup_UnorderedMapFloor(benchmark::State &state)
{
    const Data &d = data();
    const Map m = loadMap(d.path);
    size_t hits = 0;
    for (auto _ : state) {
        for (const std::string &q : d.queries)
            hits += lookupMap(m, q) != nullptr;
    }
    benchmark::DoNotOptimize(hits);
    perLookup(state);
    state.counters["hits"] = double(hits) / double(state.iterations());
}

} // namespace

BENCHMARK(BM_Load_UnorderedMapFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_ValueList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup_UnorderedMapFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup_ValueList)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
