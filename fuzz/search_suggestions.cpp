// The answer of the search engine's suggestion service.

#include "FuzzSupport.hpp"

#include "foundation/UnicodeText.hpp"
#include "services/suggestions/SearchSuggestionClient.hpp"

using namespace norvale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(fuzz::textOf(data, size));
    // The query is fixed, so the answer text alone varies between runs. An answer that cannot be
    // read gives no list and ends the run.
    const auto suggestions = GoogleSuggestionService::parse(body, "query");
    if (!suggestions) return 0;
    fuzz::check(suggestions->size() <= GoogleSuggestionService::maximumSuggestions, "at most the suggestion limit");
    for (const auto& text : *suggestions)
        fuzz::check(!isLongerThan(text, GoogleSuggestionService::maximumSuggestionCharacters),
                    "suggestions within their limit", text);
    return 0;
}

// The depth is the third element of the answer, after the query and its suggestions. Two closed
// levels give ["query",["query one"],[[]]].
std::string norvale::fuzz::nested(std::size_t levels, bool closed, int shape) {
    if (shape > 0) return {};
    std::string text = R"(["query",["query one"],)";
    text.append(levels, '[');
    if (closed) {
        text.append(levels, ']');
        text += "]";
    }
    return text;
}
