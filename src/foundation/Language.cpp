#include "foundation/Language.hpp"

#include <atomic>
#include <thread>

namespace norvale {

namespace {
// Initialised before main, on the main thread.
const std::thread::id mainThreadID = std::this_thread::get_id();

// The copy of the language that threads other than the main one read. An
// atomic byte does the work of a lock around one load or one store.
std::atomic<std::uint8_t> languageMirror{0};
}  // namespace

bool isMainThread() { return std::this_thread::get_id() == mainThreadID; }

LanguageCenter& LanguageCenter::shared() {
    static LanguageCenter* center = new LanguageCenter();  // never destroyed
    return *center;
}

void LanguageCenter::setLanguage(AppLanguage language) {
    if (language_.get() == language) return;
    language_.set(language);
    languageMirror.store(language == AppLanguage::tr ? 1 : 0, std::memory_order_release);
}

std::string localizedText(std::string_view english, std::string_view turkish) {
    const bool turkishChosen = isMainThread() ? LanguageCenter::shared().language() == AppLanguage::tr
                                              : languageMirror.load(std::memory_order_acquire) == 1;
    return std::string(turkishChosen ? turkish : english);
}

}  // namespace norvale
