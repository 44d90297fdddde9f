// The favicon service's cache and lookups with a scripted downloader and the
// manual clock, and the tab icon's navigation tokens.

#include "services/favicons/FaviconService.hpp"
#include "services/favicons/TabFavicon.hpp"

#include "services/AsyncReply.hpp"
#include "support/Display.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace norvale;

namespace {

FaviconImage pixels(int side = 16) {
    auto image = FaviconImage::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, side, side));
    gdk_pixbuf_fill(image.get(), 0x2255aaff);
    return image;
}

Bytes pngBytes() {
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixels().get(), &buffer, &size, "png", nullptr, nullptr);
    Bytes out(buffer, buffer + size);
    g_free(buffer);
    return out;
}

Bytes textBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Answers each address from a table on the next turn; an address without an
// answer stays pending until the test ends it.
class ScriptedDownloader final : public FaviconDownloading {
public:
    struct Pending {
        std::string address;
        GObjectHolder<GCancellable> cancellable;
        std::function<void(FaviconDownload)> completion;
    };
    std::map<std::string, FaviconDownload> answers;
    std::map<std::string, int> fetches;
    std::vector<Pending> pending;

    void download(const std::string& address, GCancellable* cancellable,
                  std::function<void(FaviconDownload)> completion) override {
        ++fetches[address];
        auto it = answers.find(address);
        if (it == answers.end()) {
            pending.push_back({address, GObjectHolder<GCancellable>::retain(cancellable), std::move(completion)});
            return;
        }
        runLaterOnMainThread([answer = it->second, completion = std::move(completion)] { completion(answer); });
    }
};

struct FaviconServiceTest : ::testing::Test {
    ManualScheduler clock;
    ScriptedDownloader* downloader = new ScriptedDownloader;
    FaviconService service{std::unique_ptr<FaviconDownloading>(downloader), clock};

    // Runs one lookup to its end.
    FaviconImage lookUp(std::vector<std::string> candidates, GCancellable* cancellable = nullptr) {
        std::optional<FaviconImage> result;
        service.image(std::move(candidates), cancellable, [&](FaviconImage image) { result = std::move(image); });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }));
        return result.value_or(FaviconImage());
    }
    int fetches(const std::string& address) { return downloader->fetches[address]; }
};

const std::string A = "https://a.test/a.png", B = "https://b.test/b.ico", C = "https://c.test/favicon.ico";

TEST_F(FaviconServiceTest, CandidatesAreTriedInOrderAndOutcomesRemembered) {
    downloader->answers[A] = FaviconDownload::refusedWith(FaviconError::invalidResponse);  // a 404
    downloader->answers[B] = FaviconDownload::withBody(textBytes("<html>not an icon</html>"));
    downloader->answers[C] = FaviconDownload::withBody(pngBytes());

    const auto first = lookUp({A, B, C});
    ASSERT_TRUE(first);
    EXPECT_EQ(gdk_pixbuf_get_width(first.get()), 16);
    EXPECT_EQ((std::vector{fetches(A), fetches(B), fetches(C)}), (std::vector{1, 1, 1}));

    // Within a minute both failures are skipped without a request and the
    // icon comes from the cache: the same image.
    clock.advance(59);
    EXPECT_EQ(lookUp({A, B, C}).get(), first.get());
    EXPECT_EQ((std::vector{fetches(A), fetches(B), fetches(C)}), (std::vector{1, 1, 1}));

    // After a minute the failures are asked again; the icon lives half an hour.
    clock.advance(2);
    EXPECT_EQ(lookUp({A, B, C}).get(), first.get());
    EXPECT_EQ((std::vector{fetches(A), fetches(B), fetches(C)}), (std::vector{2, 2, 1}));
    clock.advance(faviconImageLifetime);
    EXPECT_TRUE(lookUp({C}));
    EXPECT_EQ(fetches(C), 2);
}

TEST_F(FaviconServiceTest, ACancellationEndsTheLookupAndIsNotRemembered) {
    // A password challenge comes back as a cancellation: the lookup ends, the
    // next candidate is not tried, and the address is asked again next time.
    downloader->answers[A] = FaviconDownload::cancelled();
    downloader->answers[B] = FaviconDownload::withBody(pngBytes());
    EXPECT_FALSE(lookUp({A, B}));
    EXPECT_EQ(fetches(B), 0);
    EXPECT_FALSE(service.isCached(A));
    EXPECT_FALSE(lookUp({A, B}));
    EXPECT_EQ(fetches(A), 2);

    // The caller cancelling while a fetch waits: none, nothing stored, and
    // the transfer was handed the same cancellation.
    GCancellable* cancellable = g_cancellable_new();
    std::optional<FaviconImage> result;
    service.image({C, B}, cancellable, [&](FaviconImage image) { result = std::move(image); });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !downloader->pending.empty(); }));
    g_cancellable_cancel(cancellable);
    EXPECT_TRUE(g_cancellable_is_cancelled(downloader->pending[0].cancellable.get()));
    downloader->pending[0].completion(FaviconDownload::withBody(pngBytes()));  // finished during cancellation
    ASSERT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_FALSE(service.isCached(C));
    EXPECT_EQ(fetches(B), 0);
    g_object_unref(cancellable);
}

TEST_F(FaviconServiceTest, OtherFailuresAreRememberedAndTheNextCandidateTried) {
    GError* timeout = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "timed out");
    downloader->answers[A] = FaviconDownload::failedWith(timeout);
    g_error_free(timeout);
    downloader->answers[B] = FaviconDownload::refusedWith(FaviconError::tooLarge);
    downloader->answers[C] = FaviconDownload::withBody({});  // 204: empty bytes decode to none
    EXPECT_FALSE(lookUp({A, B, C}));
    EXPECT_TRUE(service.isCached(A) && service.isCached(B) && service.isCached(C));
    EXPECT_FALSE(lookUp({A, B, C}));
    EXPECT_EQ(fetches(A) + fetches(B) + fetches(C), 3);
}

TEST_F(FaviconServiceTest, TheDeadlineIsTestedBeforeEachCandidate) {
    std::optional<FaviconImage> result;
    service.image({A, B}, nullptr, [&](FaviconImage image) { result = std::move(image); });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !downloader->pending.empty(); }));
    // The running fetch is not cut short, but no candidate starts after 20 s.
    clock.advance(faviconLookupDeadline);
    downloader->pending[0].completion(FaviconDownload::refusedWith(FaviconError::invalidResponse));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_EQ(fetches(B), 0);
}

TEST_F(FaviconServiceTest, OnlyNineWebCandidatesAreTried) {
    std::vector<std::string> candidates = {"file:///etc/icon.png", "https://user:pw@a.test/x.png", ""};
    for (int i = 0; i < 12; ++i) {
        const std::string address = "https://site.test/" + std::to_string(i) + ".png";
        downloader->answers[address] = FaviconDownload::refusedWith(FaviconError::invalidResponse);
        candidates.push_back(address);
    }
    EXPECT_FALSE(lookUp(candidates));
    // Three skipped addresses count toward the nine.
    int fetched = 0;
    for (const auto& [address, n] : downloader->fetches) fetched += n;
    EXPECT_EQ(fetched, 6);
    EXPECT_EQ(fetches("https://site.test/5.png"), 1);
    EXPECT_EQ(fetches("https://site.test/6.png"), 0);
    EXPECT_FALSE(lookUp({}));
}

TEST_F(FaviconServiceTest, TheCacheEvictsTheLeastRecentlyUsedEntry) {
    auto address = [](int i) { return "https://site.test/" + std::to_string(i) + ".png"; };
    for (int i = 0; i < 64; ++i) service.store(pixels(), address(i));
    EXPECT_EQ(service.cachedCount(), 64u);
    // A hit on the oldest entry makes the second-oldest the least recent.
    EXPECT_TRUE(lookUp({address(0)}));
    EXPECT_EQ(fetches(address(0)), 0);
    service.store({}, address(64));
    EXPECT_EQ(service.cachedCount(), 64u);
    EXPECT_TRUE(service.isCached(address(0)));
    EXPECT_FALSE(service.isCached(address(1)));
    // Storing again under a held address replaces it and evicts nothing.
    service.store(pixels(), address(64));
    EXPECT_EQ(service.cachedCount(), 64u);
    service.store(pixels(), address(65));
    EXPECT_FALSE(service.isCached(address(2)));
}

TEST_F(FaviconServiceTest, AnswersDroppedWhenTheServiceIsGone) {
    bool answered = false;
    {
        auto* scripted = new ScriptedDownloader;
        FaviconService shortLived(std::unique_ptr<FaviconDownloading>(scripted), clock);
        shortLived.image({A}, nullptr, [&](FaviconImage) { answered = true; });
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !scripted->pending.empty(); }));
        auto completion = scripted->pending[0].completion;
        scripted->pending.clear();
        // The service goes; its fetch ends afterwards.
        runLaterOnMainThread([completion] { completion(FaviconDownload::withBody({})); });
    }
    test::spinMainLoop(0.1);
    EXPECT_FALSE(answered);
}

// Hands out each lookup to the test, which answers it.
class ManualLoader final : public FaviconLoading {
public:
    struct Call {
        std::vector<std::string> candidates;
        GObjectHolder<GCancellable> cancellable;
        std::function<void(FaviconImage)> completion;
    };
    std::vector<Call> calls;
    void image(std::vector<std::string> candidates, GCancellable* cancellable,
               std::function<void(FaviconImage)> completion) override {
        calls.push_back(
            {std::move(candidates), GObjectHolder<GCancellable>::retain(cancellable), std::move(completion)});
    }
};

struct TabFaviconTest : ::testing::Test {
    ManualLoader loader;
    TabFavicon favicon{loader};
    int imageChanges = 0;
    sigc::connection observer = favicon.image.observe([this] { ++imageChanges; });
};

TEST_F(TabFaviconTest, AResultIsAppliedOnlyForTheCurrentNavigation) {
    const Uuid token = favicon.navigationID;
    favicon.load({A}, token);
    ASSERT_EQ(loader.calls.size(), 1u);
    EXPECT_EQ(loader.calls[0].candidates, std::vector<std::string>{A});
    EXPECT_TRUE(favicon.isLoading());
    loader.calls[0].completion(pixels(64));
    ASSERT_TRUE(favicon.image.get());
    EXPECT_EQ(gdk_texture_get_width(favicon.image.get().get()), 64);
    EXPECT_EQ(imageChanges, 1);
    EXPECT_FALSE(favicon.isLoading());

    // A load for an old token changes nothing and leaves the running one.
    favicon.load({B}, token);
    const Uuid old = Uuid::random();
    favicon.load({C}, old);
    ASSERT_EQ(loader.calls.size(), 2u);
    EXPECT_FALSE(g_cancellable_is_cancelled(loader.calls[1].cancellable.get()));

    // A lookup that finds nothing clears the icon.
    loader.calls[1].completion({});
    EXPECT_FALSE(favicon.image.get());
    EXPECT_EQ(imageChanges, 2);
}

TEST_F(TabFaviconTest, ResetCancelsAndALateResultIsDropped) {
    favicon.load({A}, favicon.navigationID);
    loader.calls[0].completion(pixels());
    ASSERT_EQ(imageChanges, 1);

    int tokenChanges = 0;
    auto tokenObserver = favicon.navigationID.observe([&] { ++tokenChanges; });
    const Uuid before = favicon.navigationID;
    favicon.load({B}, favicon.navigationID);
    favicon.reset();
    EXPECT_NE(favicon.navigationID.get(), before);
    EXPECT_EQ(tokenChanges, 1);
    EXPECT_TRUE(g_cancellable_is_cancelled(loader.calls[1].cancellable.get()));
    EXPECT_FALSE(favicon.image.get());
    EXPECT_EQ(imageChanges, 2);
    loader.calls[1].completion(pixels());  // succeeds after all
    EXPECT_FALSE(favicon.image.get());
    EXPECT_EQ(imageChanges, 2);

    // Reset without an icon tells nobody about the image.
    favicon.reset();
    EXPECT_EQ(imageChanges, 2);
}

TEST_F(TabFaviconTest, ASecondLoadReplacesTheFirst) {
    const Uuid token = favicon.navigationID;
    favicon.load({A}, token);
    favicon.load({B}, token);
    EXPECT_TRUE(g_cancellable_is_cancelled(loader.calls[0].cancellable.get()));
    loader.calls[0].completion(pixels(16));
    EXPECT_FALSE(favicon.image.get());
    loader.calls[1].completion(pixels(32));
    ASSERT_TRUE(favicon.image.get());
    EXPECT_EQ(gdk_texture_get_width(favicon.image.get().get()), 32);
}

TEST_F(TabFaviconTest, AResultForAFaviconStateThatIsGoneIsDropped) {
    auto shortLived = std::make_unique<TabFavicon>(loader);
    shortLived->load({A}, shortLived->navigationID);
    shortLived.reset();  // released without reset: the lookup runs on
    EXPECT_FALSE(g_cancellable_is_cancelled(loader.calls[0].cancellable.get()));
    loader.calls[0].completion(pixels());  // finds nothing to paint
    SUCCEED();
}

TEST(TabFaviconWithServiceTest, AnEmptyCandidateListGivesNoIcon) {
    ManualScheduler clock;
    FaviconService service(std::make_unique<ScriptedDownloader>(), clock);
    TabFavicon favicon(service);
    favicon.load({}, favicon.navigationID);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !favicon.isLoading(); }));
    EXPECT_FALSE(favicon.image.get());
}

}  // namespace
