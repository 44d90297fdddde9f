// resolveAddress over a mixed list of typed texts, as the address field sees
// them: searches, host names, explicit addresses, paths, other applications'
// addresses and refusals.

#include "foundation/AddressRules.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::string> typedTexts(std::size_t count) {
    const std::vector<std::string> words = {"rust", "weather", "istanbul", "c++",    "tutorial", "news",
                                            "çay",  "günlük",  "python",   "recipe", "münchen",  "how",
                                            "to",   "fix",     "error",    "2024"};
    const std::vector<std::string> hosts = {"example.com", "github.com",     "en.wikipedia.org", "haber.com.tr",
                                            "MÜNCHEN.de",  "localhost:8080", "127.0.0.1:5000",   "[::1]:3000"};
    std::mt19937 random(20240601);
    auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    std::vector<std::string> texts;
    texts.reserve(count);
    while (texts.size() < count) {
        switch (random() % 10) {
            case 0:
            case 1:
            case 2: {  // a search of one to six words
                std::string phrase = pick(words);
                for (unsigned n = random() % 6; n > 0; --n) phrase += " " + pick(words);
                texts.push_back(phrase);
                break;
            }
            case 3:
            case 4:  // a host name, sometimes with a path
                texts.push_back(pick(hosts) + (random() % 2 ? "/" + pick(words) + "?q=" + pick(words) : ""));
                break;
            case 5:  // an explicit address
                texts.push_back("https://" + pick(hosts) + "/a/b#" + pick(words));
                break;
            case 6:  // a local path
                texts.push_back(random() % 2 ? "~/Documents/" + pick(words) + ".txt" : "/etc/hosts");
                break;
            case 7:  // another application's address, or one that is refused
                texts.push_back(random() % 2 ? "mailto:" + pick(words) + "@example.com" : "javascript:alert(1)");
                break;
            case 8:  // white space around, a question that mentions an address
                texts.push_back("  how to use http://" + pick(hosts) + " in " + pick(words) + "\n");
                break;
            default:  // one long text
                texts.push_back("example.com/" + std::string(2000 + random() % 2000, 'a'));
                break;
        }
    }
    return texts;
}

void BM_ResolveTypedText(benchmark::State& state) {
    const auto texts = typedTexts(10000);
    std::size_t next = 0;
    for (auto _ : state) {
        auto result = norvale::resolveAddress(texts[next], norvale::SearchEngine::google);
        benchmark::DoNotOptimize(result);
        next = (next + 1) % texts.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ResolveTypedText)->Unit(benchmark::kMicrosecond);

// The whole list in one go, so each repetition covers every text once.
void BM_ResolveTenThousandTexts(benchmark::State& state) {
    const auto texts = typedTexts(10000);
    for (auto _ : state) {
        for (const auto& text : texts) {
            auto result = norvale::resolveAddress(text, norvale::SearchEngine::google);
            benchmark::DoNotOptimize(result);
        }
    }
    // Seconds per call (printed with an SI prefix, "u" for microseconds).
    state.counters["per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * texts.size(),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ResolveTenThousandTexts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
