// The bookmark store's write on every change, and the import of large and
// malformed export files, which must stay linear in the file's size.

#include "services/bookmarks/BookmarkImport.hpp"
#include "services/bookmarks/BookmarkStore.hpp"

#include "BenchSupport.hpp"

#include <benchmark/benchmark.h>
#include <glib.h>
#include <unicode/regex.h>

#include <filesystem>

using namespace norvale;
using norvale::bench::TemporaryFolder;

namespace {

constexpr std::size_t mebibyte = 1024 * 1024;

// A full store of realistic records, with its file on disk.
void BM_UpsertAtFullStoreWithFileWrite(benchmark::State& state) {
    TemporaryFolder folder;
    const auto records = norvale::bench::sampleBookmarks(BookmarkStore::maximumBookmarks);
    BookmarkStore store(AtomicJSONFile(folder.file(BookmarkStore::fileName), BookmarkStore::maximumFileBytes));
    store.applySyncedBookmarks(records);
    std::size_t i = 0;
    for (auto _ : state) {
        Bookmark edited = store.records()[i++ % store.records().size()];
        edited.favorite = !edited.favorite;
        store.upsert(edited);
    }
    state.counters["records"] = double(store.records().size());
    state.counters["fileBytes"] = double(std::filesystem::file_size(folder.file(BookmarkStore::fileName)));
}
BENCHMARK(BM_UpsertAtFullStoreWithFileWrite)->Unit(benchmark::kMillisecond);

// An export of `size` bytes with 5000 links, padded with long descriptions
// the way exports carry them.
std::string exportWithLinks(std::size_t size) {
    std::string text = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><H3>Imported</H3>\n<DL><p>\n";
    const std::size_t links = BookmarkStore::maximumBookmarks;
    const std::size_t padding = size / links;
    for (std::size_t i = 0; i < links; ++i) {
        std::string line = "<DT><A HREF=\"https://www.example.com/page/" + std::to_string(i) +
                           "?a=1&amp;b=2\" ADD_DATE=\"1700000000\">Page &#8211; " + std::to_string(i) + "</A>\n<DD>";
        line.resize(std::max(line.size(), padding - 16), 'x');
        text += line + "\n";
    }
    text += "</DL><p>\n</DL><p>\n";
    text.resize(std::min(text.size(), size));
    return text;
}

void BM_ImportHTMLWith5000Links(benchmark::State& state) {
    const std::string text = exportWithLinks(std::size_t(state.range(0)) * mebibyte);
    std::size_t found = 0;
    for (auto _ : state) found = BookmarkStore::parseImport(text).size();
    state.counters["links"] = double(found);
    state.counters["MiB"] = double(text.size()) / mebibyte;
}
BENCHMARK(BM_ImportHTMLWith5000Links)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

// A truncated export: link and heading tags that never close, filling the
// file; 8 MiB hold about 100,000 of them.
constexpr std::size_t unclosedTagBytes = 83;

std::string unclosedTags(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i) {
        std::string piece =
            i % 2 ? "<DT><A HREF=\"https://www.example.com/" + std::to_string(i) + "\">Title " : "<H3>Folder ";
        piece.resize(unclosedTagBytes, ' ');
        text += piece;
    }
    text.resize(size);
    return text;
}

void BM_ImportUnclosedTags(benchmark::State& state) {
    const std::string text = unclosedTags(std::size_t(state.range(0)) * mebibyte);
    for (auto _ : state) {
        try {
            BookmarkStore::parseImport(text);
        } catch (const BookmarkImportError&) {
            // Nothing is importable: the point is how long finding that takes.
        }
    }
    state.counters["tags"] = double(text.size() / unclosedTagBytes);
}
BENCHMARK(BM_ImportUnclosedTags)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

// The same kind of text through the backtracking item pattern, at sizes it can
// still finish: the time grows with the square of the size.
void BM_ItemPatternUnclosedTags(benchmark::State& state) {
    const std::string text = unclosedTags(std::size_t(state.range(0)) * 1024);
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
        icu::UnicodeString(u"(?is)<H3\\b[^>]*>(.*?)</H3>|<A\\b([^>]*)>(.*?)</A>|<(/?)DL\\b[^>]*>"), where, status));
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    for (auto _ : state) {
        std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
        int matches = 0;
        while (matcher->find(status)) ++matches;
        benchmark::DoNotOptimize(matches);
    }
    state.counters["KiB"] = double(state.range(0));
}
BENCHMARK(BM_ItemPatternUnclosedTags)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

void BM_ImportJSONNested100000Deep(benchmark::State& state) {
    std::string text = R"({"roots":{"bar":)";
    for (int i = 0; i < 100000; ++i) text += R"({"name":"f","url":"https://example.com/","children":[)";
    for (int i = 0; i < 100000; ++i) text += "]}";
    text += "}}";
    std::size_t found = 0;
    for (auto _ : state) found = BookmarkStore::parseImport(text).size();
    state.counters["found"] = double(found);
}
BENCHMARK(BM_ImportJSONNested100000Deep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
