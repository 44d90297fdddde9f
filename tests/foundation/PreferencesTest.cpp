/*
 * Exercises the preferences store from loading to saving. A setter changes the record in memory,
 * tells the observers and starts a delayed save; once the manual clock passes the delay, the
 * record goes to a JSON file that the tests read back. Some setters first compare with the current
 * value and do nothing if it is the same, while others save regardless, and the tests pin down
 * which is which. Unreadable files, failed writes and full lists are covered too, with what must
 * survive each of them.
 */
#include "foundation/Preferences.hpp"

#include "foundation/Messages.hpp"

#include "support/Locale.hpp"
#include "support/TempFolder.hpp"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

using namespace norvale;
using norvale::test::fileExists;
using norvale::test::listFolder;
using norvale::test::readFile;
using norvale::test::writeFile;

namespace {

// historyEnabled is false here but true in the defaults, so a test can tell a loaded file from a
// fallback. The capital in "Old.com" shows whether loading cleans the list.
const std::string kMinimalFile =
    R"({"version":1,"historyEnabled":false,"contentBlockerEnabled":true,"blockerExceptions":["Old.com"],"mediaDecisions":{}})";

// Gives each test its own state folder and a clock that moves when told to. Stores are locals of
// the test bodies, so they are destroyed before the clock they were given.
class PreferencesTest : public ::testing::Test {
protected:
    // Language and appearance belong to the whole process, not to one store, so a test that
    // changes them would otherwise affect the next one.
    void TearDown() override {
        LanguageCenter::shared().setLanguage(AppLanguage::en);
        applyAppearance(AppAppearance::light);
    }

    std::string path() const { return home.stateFile(StoredPreferences::fileName); }
    // Reads whatever file is there at the time of the call, so a test must write its file first.
    std::unique_ptr<Preferences> open() {
        return std::make_unique<Preferences>(Preferences::fileInStateFolder(), clock);
    }
    // Parses the file afresh on each call, so it shows what was really written and not what the
    // store holds in memory.
    StoredPreferences onDisk() const { return json::decode<StoredPreferences>(json::parse(readFile(path()))); }
    // rfind with position 0 matches at the start of the name only, which makes it a prefix test.
    std::vector<std::string> setAside() const {
        std::vector<std::string> out;
        for (auto& name : listFolder(home.stateFolder()))
            if (name.rfind("preferences-v1-corrupt-", 0) == 0) out.push_back(name);
        return out;
    }
    // Counts the change notifications of `stored` in `changes`.
    void countChanges(Preferences& prefs) {
        prefs.observeStored([this] { ++changes; });
    }

    norvale::test::TempStateHome home;
    ManualScheduler clock;
    // Stays at 0 until a test calls countChanges(), so changes made before that are not counted.
    int changes = 0;
};

TEST_F(PreferencesTest, ANewInstallationIsEnglishAndLightAndWritesNothing) {
    auto prefs = open();
    EXPECT_EQ(prefs->stored(), normalized(StoredPreferences{}));
    EXPECT_EQ(prefs->stored().language, AppLanguage::en);
    EXPECT_EQ(prefs->stored().appearance, AppAppearance::light);
    EXPECT_EQ(prefs->stored().searchEngine, SearchEngine::google);
    EXPECT_EQ(prefs->warning(), std::nullopt);
    EXPECT_TRUE(prefs->writable());
    // Opening a store is not a change, so no save may be waiting.
    EXPECT_EQ(clock.pendingCount(), 0u);
    EXPECT_FALSE(fileExists(home.stateFolder())) << "creating the store must not even make the folder";
}

TEST_F(PreferencesTest, AFileAtTheLimitLoadsAndOneByteMoreIsSetAside) {
    // The padding is a key the record does not know: it is ignored.
    auto fileOfSize = [](std::size_t size) {
        std::string text = kMinimalFile;
        // Takes off the closing brace so that one more key can be appended.
        text.pop_back();
        text += R"(,"padding":")";
        // The 2 leaves room for the closing quote and brace. With 150 bytes so far and 200 wanted,
        // 48 letters and those two characters fill it exactly.
        text += std::string(size - text.size() - 2, 'x') + "\"}";
        EXPECT_EQ(text.size(), size);
        return text;
    };
    writeFile(path(), fileOfSize(StoredPreferences::maximumBytes));
    {
        auto prefs = open();
        EXPECT_FALSE(prefs->stored().historyEnabled);
        // Loading lower-cases the hosts: the file says "Old.com".
        EXPECT_EQ(prefs->stored().blockerExceptions, std::vector<std::string>{"old.com"});
        EXPECT_EQ(prefs->stored().syncEnabled, std::nullopt);  // absent keys stay absent
        EXPECT_EQ(prefs->warning(), std::nullopt);
    }

    writeFile(path(), fileOfSize(StoredPreferences::maximumBytes + 1));
    auto prefs = open();
    const auto copies = setAside();
    // Must stop the test on failure, because copies[0] is read next.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(prefs->warning(), preferencesPreservedMessage(copies[0]));
    EXPECT_EQ(prefs->stored(), normalized(StoredPreferences{}));
    EXPECT_TRUE(prefs->writable());
    // The file was moved away, not copied, which leaves the usual name free for the next save.
    EXPECT_FALSE(fileExists(path()));

    // Saving goes on: the next change writes a fresh file under the usual name.
    prefs->setHistoryEnabled(false);
    clock.advance(Preferences::saveDelay);
    EXPECT_FALSE(onDisk().historyEnabled);
}

TEST_F(PreferencesTest, AnUnknownEnumerationTextSetsTheFileAside) {
    // The JSON is well formed and only the appearance is unknown. That still rejects the whole
    // file, not just the one key.
    writeFile(path(), R"({"version":1,"historyEnabled":false,"contentBlockerEnabled":true,"blockerExceptions":[],)"
                      R"("mediaDecisions":{},"appearance":"sepia"})");
    // Set before opening, since the warning about the load is expected in Turkish.
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    auto prefs = open();
    ASSERT_EQ(setAside().size(), 1u);
    EXPECT_EQ(prefs->warning(),
              "Tercihler okunamadı; " + setAside()[0] + " olarak korundu. Varsayılanlar kullanılıyor.");
    // The file says false, so true shows that nothing was taken from it.
    EXPECT_TRUE(prefs->stored().historyEnabled);
}

TEST_F(PreferencesTest, AFileThatCannotBeExaminedIsNeverOverwritten) {
    // The state folder's place holds a plain file, so the preferences file
    // cannot even be looked at.
    writeFile(home.dataHome() + "/blocker", "x");
    // Here a path component is a plain file, so the lookup fails with an error. That differs from
    // a missing file, which leaves the store writable.
    auto prefs = std::make_unique<Preferences>(
        AtomicJSONFile(home.dataHome() + "/blocker/" + StoredPreferences::fileName, StoredPreferences::maximumBytes),
        clock);
    EXPECT_FALSE(prefs->writable());
    ASSERT_TRUE(prefs->warning());
    // Compares the beginning alone, because the rest of the message is the detail of the error.
    EXPECT_EQ(prefs->warning()->rfind("Preferences could not be read; not saving this session: ", 0), 0u);
    // The setting still takes effect in memory, but no save is scheduled because the store is not
    // writable.
    prefs->setSyncEnabled(false);
    EXPECT_EQ(prefs->stored().syncEnabled, false);
    EXPECT_EQ(clock.pendingCount(), 0u);
    // An explicit save must respect the read-only state as well, not just the delayed one.
    prefs->save();
    EXPECT_EQ(readFile(home.dataHome() + "/blocker"), "x");
}

TEST_F(PreferencesTest, WithoutAFileEverythingWorksInMemory) {
    // Having no file is a legitimate mode: the store is not writable, as after a failed load, but
    // there is no warning.
    Preferences prefs(std::nullopt, clock);
    EXPECT_FALSE(prefs.writable());
    EXPECT_EQ(prefs.warning(), std::nullopt);
    prefs.setSearchEngine(SearchEngine::bing);
    prefs.setBlockerException("a.com", true);
    prefs.save();
    EXPECT_EQ(prefs.stored().searchEngine, SearchEngine::bing);
    EXPECT_FALSE(prefs.isBlockerEnabled("a.com"));
    EXPECT_EQ(clock.pendingCount(), 0u);
    EXPECT_FALSE(fileExists(home.stateFolder()));
}

TEST_F(PreferencesTest, QuickChangesAreWrittenOnce) {
    auto prefs = open();
    prefs->setSearchEngine(SearchEngine::duckDuckGo);
    clock.advance(0.3);
    prefs->setFlag(&StoredPreferences::restoreWindows, false);
    clock.advance(0.3);
    prefs->setHistoryEnabled(false);
    // The changes fall at 0, 0.3 and 0.6, and each restarts the wait. The save is due 0.6 after
    // the last one, at 1.2, so nothing may exist at 1.19.
    clock.advance(0.59);
    EXPECT_FALSE(fileExists(path()));
    clock.advance(0.01);
    ASSERT_TRUE(fileExists(path()));
    // The file holds the cleaned-up form of the record, hence the comparison with the normalized
    // one.
    EXPECT_EQ(onDisk(), normalized(prefs->stored()));
    EXPECT_EQ(onDisk().restoreWindows, false);
    // Exactly one write: nothing else is pending to write it again.
    writeFile(path(), "written once");
    clock.advance(10);
    EXPECT_EQ(readFile(path()), "written once");

    // Saving at once (at quit) cancels the pending save.
    prefs->setHistoryEnabled(true);
    EXPECT_TRUE(prefs->savePending());
    prefs->save();
    EXPECT_FALSE(prefs->savePending());
    EXPECT_TRUE(onDisk().historyEnabled);

    // A store that is gone saves nothing later.
    prefs->setHistoryEnabled(false);
    // Destroying the store drops the waiting save instead of writing it. A caller who wants to
    // keep the last change has to call save() first, so the file still says true.
    prefs.reset();
    clock.advance(1);
    EXPECT_TRUE(onDisk().historyEnabled);
}

TEST_F(PreferencesTest, AFailedSaveWarnsAndLosesNothing) {
    writeFile(path(), kMinimalFile);
    // Loads while the file is still good, so the failure below belongs to saving and not to
    // loading.
    auto prefs = open();
    // A folder where the file should be makes every write fail.
    ASSERT_EQ(g_remove(path().c_str()), 0);
    ASSERT_EQ(g_mkdir(path().c_str(), 0700), 0);

    prefs->setSearchEngine(SearchEngine::bing);
    clock.advance(Preferences::saveDelay);
    ASSERT_TRUE(prefs->warning());
    EXPECT_EQ(prefs->warning()->rfind("Preferences could not be saved: ", 0), 0u) << *prefs->warning();
    // A failed save does not make the store read-only, unlike a file that could not be examined
    // when loading.
    EXPECT_TRUE(prefs->writable());
    EXPECT_EQ(prefs->stored().searchEngine, SearchEngine::bing);
    EXPECT_EQ(clock.pendingCount(), 0u) << "a failed save is not retried";

    // The next change tries again; the warning stays until someone clears it.
    const auto warning = prefs->warning();
    ASSERT_EQ(g_rmdir(path().c_str()), 0);
    prefs->setHistoryEnabled(true);
    clock.advance(Preferences::saveDelay);
    // The search engine was changed before the failed save, yet it arrives now, because a save
    // writes the whole record and not just the latest change.
    EXPECT_EQ(onDisk().searchEngine, SearchEngine::bing);
    EXPECT_TRUE(onDisk().historyEnabled);
    // A later success does not remove the warning.
    EXPECT_EQ(prefs->warning(), warning);
}

TEST_F(PreferencesTest, ARecordTooLargeToWriteLeavesThePreviousFile) {
    writeFile(path(), kMinimalFile);
    auto prefs = open();
    // The bookmark alone is as large as the whole file may be, so the record around it must exceed
    // the limit. The write is refused and the old file keeps its exact bytes.
    prefs->setDownloadDirectoryBookmark(Bytes(StoredPreferences::maximumBytes, 'b'));
    clock.advance(Preferences::saveDelay);
    EXPECT_EQ(prefs->warning(), "Preferences could not be saved: The file exceeds the size limit.");
    EXPECT_EQ(readFile(path()), kMinimalFile);
}

TEST_F(PreferencesTest, CompareFirstSettersDoNothingForTheCurrentValue) {
    writeFile(path(), kMinimalFile);  // no language, appearance or developer tools stored
    auto prefs = open();
    countChanges(*prefs);
    // Each call sees the language the interface already has.
    std::vector<AppLanguage> languageCalls;
    // The callback reads the shared language itself, which shows that the store switches it before
    // calling the observers.
    prefs->languageObservers().add(Uuid::random(),
                                   [&] { languageCalls.push_back(LanguageCenter::shared().language()); });

    // The file has no language, but English is what applies without one. The comparison uses that
    // effective value, so the call changes nothing and the key stays absent.
    prefs->setLanguage(AppLanguage::en);
    prefs->setAppearance(AppAppearance::light);
    // Absent developer tools count as enabled, so this too is the current value.
    prefs->setDeveloperToolsEnabled(true);
    prefs->setHistoryEnabled(false);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(languageCalls.empty());
    EXPECT_FALSE(prefs->savePending());
    EXPECT_EQ(prefs->stored().language, std::nullopt);

    prefs->setLanguage(AppLanguage::tr);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(languageCalls, std::vector<AppLanguage>{AppLanguage::tr});
    EXPECT_TRUE(prefs->savePending());
    prefs->setLanguage(AppLanguage::en);
    EXPECT_EQ(prefs->stored().language, AppLanguage::en) << "stored explicitly from then on";
    EXPECT_EQ(languageCalls, (std::vector<AppLanguage>{AppLanguage::tr, AppLanguage::en}));

    prefs->setAppearance(AppAppearance::dark);
    EXPECT_EQ(appliedAppearance(), AppAppearance::dark);
    EXPECT_EQ(prefs->stored().appearance, AppAppearance::dark);
    prefs->setDeveloperToolsEnabled(false);
    EXPECT_EQ(prefs->stored().developerToolsEnabled, false);
    // The four changes are Turkish, English, dark and the developer tools; the calls that repeated
    // a current value added none.
    EXPECT_EQ(changes, 4);
}

TEST_F(PreferencesTest, RecordUpdatesCleanUpAndAlwaysSave) {
    auto prefs = open();
    countChanges(*prefs);
    int ruleCalls = 0;
    prefs->contentRuleObservers().add(Uuid::random(), [&] { ++ruleCalls; });

    prefs->setSearchEngine(SearchEngine::google);  // unchanged, still saved
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(prefs->savePending());
    // Lets the waiting save run, so that savePending() below speaks for setStored() alone.
    clock.advance(Preferences::saveDelay);

    // Setting the record directly does nothing else; the next record update
    // cleans it and tells the content-rule observers what the clean-up changed.
    auto record = prefs->stored();
    // Out of order and with a capital, so the clean-up has both to sort and to lower-case.
    record.blockerExceptions = {"B.com", "a.com"};
    prefs->setStored(record);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(prefs->savePending());
    EXPECT_EQ(ruleCalls, 0);
    // Adds two notifications where setSearchEngine() above added one, because this time the
    // clean-up has something to change.
    prefs->turnOffSync();
    EXPECT_EQ(changes, 4);
    // Turning off sync has nothing to do with the rules. The call comes from the clean-up, which
    // altered the exception list.
    EXPECT_EQ(ruleCalls, 1);
    EXPECT_EQ(prefs->stored().blockerExceptions, (std::vector<std::string>{"a.com", "b.com"}));
    EXPECT_EQ(prefs->stored().syncEnabled, false);

    prefs->setDownloadDirectoryBookmark(Bytes{'/', 'x'});
    prefs->setFlag(&StoredPreferences::automaticallySleepsTabs, false);
    // Removes the bookmark itself, so the key is absent again, and leaves the flag set just before
    // alone.
    prefs->resetDownloadDirectory();
    EXPECT_EQ(prefs->stored().downloadDirectoryBookmark, std::nullopt);
    EXPECT_EQ(prefs->stored().automaticallySleepsTabs, false);

    // A plain store: one notification, a save, no clean-up.
    record = prefs->stored();
    // The capital acts as a marker: had the next setter cleaned the record, the host would read
    // "c.com".
    record.blockerExceptions = {"C.com"};
    prefs->setStored(record);
    const int before = changes;
    prefs->setImageDirectoryBookmark(Bytes{'/', 'i'});
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(prefs->stored().blockerExceptions, std::vector<std::string>{"C.com"});
    EXPECT_EQ(prefs->stored().imageDirectoryBookmark, (Bytes{'/', 'i'}));

    // Turning the blocker off or on tells the observers once.
    ruleCalls = 0;
    prefs->setContentBlockerEnabled(false);
    // The blocker is already off, so the repeated call must not reach the observers.
    prefs->setContentBlockerEnabled(false);
    EXPECT_EQ(ruleCalls, 1);
    // With the blocker off, even a page without a host counts as not blocked. With it on, the same
    // question gives true.
    EXPECT_FALSE(prefs->isBlockerEnabled(std::nullopt));
}

TEST_F(PreferencesTest, ObserverTablesAreCopiedBeforeTheyAreCalled) {
    auto prefs = open();
    std::vector<std::string> calls;
    const Uuid first = Uuid::random();
    const Uuid second = Uuid::random();
    const Uuid late = Uuid::random();
    // Registered under the same id as the next observer, which takes its place. That is why the
    // table holds 2 entries and "replaced" is not called.
    prefs->contentRuleObservers().add(first, [&] { calls.push_back("replaced"); });
    prefs->contentRuleObservers().add(first, [&] {
        calls.push_back("first");
        // Removes itself and the other one, and adds a third: none of it
        // counts before the next round.
        prefs->contentRuleObservers().remove(first);
        // The round under way works from a copy of the table, so "second" is still called although
        // it may already be removed.
        prefs->contentRuleObservers().remove(second);
        prefs->contentRuleObservers().add(late, [&] { calls.push_back("late"); });
    });
    prefs->contentRuleObservers().add(second, [&] { calls.push_back("second"); });
    EXPECT_EQ(prefs->contentRuleObservers().size(), 2u);

    prefs->setContentBlockerEnabled(false);
    // The order in which the two observers run is not part of this check, so the names are sorted
    // before comparing.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    calls.clear();
    // The second round uses the table as the first one left it, with just the late observer in it.
    prefs->setContentBlockerEnabled(true);
    EXPECT_EQ(calls, std::vector<std::string>{"late"});
}

TEST_F(PreferencesTest, BlockerExceptions) {
    auto prefs = open();
    countChanges(*prefs);
    int ruleCalls = 0;
    prefs->contentRuleObservers().add(Uuid::random(), [&] { ++ruleCalls; });

    // The result says whether the site now has the wanted state, not whether anything changed. A
    // repeated call returns true, and an empty host returns false.
    EXPECT_TRUE(prefs->setBlockerException("Example.COM", true));
    EXPECT_EQ(prefs->stored().blockerExceptions, std::vector<std::string>{"example.com"});
    EXPECT_EQ(ruleCalls, 1);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(prefs->savePending());
    clock.advance(Preferences::saveDelay);
    EXPECT_TRUE(prefs->setBlockerException("example.com", true));  // already so: nothing happens
    EXPECT_FALSE(prefs->setBlockerException("", true));
    EXPECT_EQ(ruleCalls, 1);
    EXPECT_FALSE(prefs->savePending());

    struct Case {
        std::optional<std::string_view> host;
        bool enabled;
    };
    // Case is ignored in the lookup, but spaces are not trimmed: " example.com" does not match the
    // stored host. No host and an empty host follow the main switch.
    for (const auto& c : {Case{std::nullopt, true}, Case{"", true}, Case{"EXAMPLE.com", false},
                          Case{" example.com", true}, Case{"other.com", true}})
        EXPECT_EQ(prefs->isBlockerEnabled(c.host), c.enabled) << c.host.value_or("<none>");

    {
        norvale::test::TurkishLocale turkish;
        EXPECT_TRUE(prefs->setBlockerException("WIKI.COM", true));
        EXPECT_FALSE(prefs->isBlockerEnabled("wiki.com"));
    }

    EXPECT_TRUE(prefs->setBlockerException("example.com", false));
    EXPECT_TRUE(prefs->isBlockerEnabled("example.com"));
}

TEST_F(PreferencesTest, AFullExceptionListRefusesANewSiteInsteadOfDroppingOne) {
    auto prefs = open();
    auto record = prefs->stored();
    // Starting at 1000 gives every number four digits, so the text order equals the numeric order
    // and the list, site1000 to site1511, is already sorted.
    for (int i = 0; i < 512; ++i) record.blockerExceptions.push_back("site" + std::to_string(1000 + i) + ".com");
    // Fills the list to its limit directly. The observers are attached afterwards, so their
    // counters start at 0.
    prefs->setStored(record);
    int ruleCalls = 0;
    prefs->contentRuleObservers().add(Uuid::random(), [&] { ++ruleCalls; });
    countChanges(*prefs);

    // "a.com" sorts first: cutting the list to 512 would have dropped site1511.com.
    EXPECT_FALSE(prefs->setBlockerException("a.com", true));
    EXPECT_EQ(prefs->stored().blockerExceptions, record.blockerExceptions);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(ruleCalls, 0);
    EXPECT_FALSE(prefs->savePending());

    EXPECT_TRUE(prefs->setBlockerException("site1000.com", true));  // already exempt
    // Removing a site frees a place: 512 becomes 511, and "a.com", refused above, now fits and
    // sorts to the front.
    EXPECT_TRUE(prefs->setBlockerException("site1511.com", false));
    EXPECT_EQ(prefs->stored().blockerExceptions.size(), 511u);
    EXPECT_TRUE(prefs->setBlockerException("a.com", true));
    EXPECT_EQ(prefs->stored().blockerExceptions.front(), "a.com");
    // One call for the removal and one for the addition; the site that was already exempt caused
    // none.
    EXPECT_EQ(ruleCalls, 2);

    EXPECT_EQ(Preferences::blockerExceptionLimitText(), "At most 512 sites can be exempt from the content blocker.");
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    EXPECT_EQ(Preferences::blockerExceptionLimitText(), "İçerik engelleyiciden en fazla 512 site muaf tutulabilir.");
}

TEST_F(PreferencesTest, MediaDecisions) {
    auto prefs = open();
    std::vector<std::string> calls;
    // Observers receive the site and the kind of device. An absent kind stands for all decisions
    // of that site.
    prefs->permissionObservers().add(Uuid::random(),
                                     [&](const std::string& site, const std::optional<std::string>& kind) {
                                         calls.push_back(site + " " + kind.value_or("<all>"));
                                     });

    prefs->setMediaDecision(MediaDecision::grant, "https://Site.com", "camera");
    EXPECT_TRUE(calls.empty()) << "a grant revokes nothing";
    prefs->setMediaDecision(MediaDecision::deny, "https://Site.com", "location");
    // The observer gets the site as the caller spelled it, while the stored key is lower-cased and
    // joined to the kind with a bar.
    EXPECT_EQ(calls, std::vector<std::string>{"https://Site.com location"});
    EXPECT_EQ(prefs->stored().mediaDecisions,
              (std::map<std::string, MediaDecision>{{"https://site.com|camera", MediaDecision::grant},
                                                    {"https://site.com|location", MediaDecision::deny}}));
    EXPECT_EQ(prefs->mediaDecision("https://SITE.com", "camera"), MediaDecision::grant);

    // Both devices at once: two keys, two observer calls, camera first.
    calls.clear();
    prefs->setMediaDecision(MediaDecision::deny, "https://b.org", "camera-and-microphone");
    EXPECT_EQ(calls, (std::vector<std::string>{"https://b.org camera", "https://b.org microphone"}));
    EXPECT_EQ(prefs->mediaDecision("https://b.org", "microphone"), MediaDecision::deny);

    // The expected answer for both devices together: one denial is enough to deny, a grant needs
    // both granted, and anything else leaves the question open.
    struct Combined {
        std::optional<MediaDecision> camera, microphone, both;
    };
    for (const auto& c : {Combined{MediaDecision::deny, std::nullopt, MediaDecision::deny},
                          Combined{MediaDecision::grant, std::nullopt, std::nullopt},
                          Combined{MediaDecision::grant, MediaDecision::grant, MediaDecision::grant},
                          Combined{MediaDecision::grant, MediaDecision::deny, MediaDecision::deny}}) {
        // Clears what the previous row left behind, so that an absent value really means no
        // decision.
        prefs->removeMediaDecisions("https://c.net");
        if (c.camera) prefs->setMediaDecision(*c.camera, "https://c.net", "camera");
        if (c.microphone) prefs->setMediaDecision(*c.microphone, "https://c.net", "microphone");
        EXPECT_EQ(prefs->mediaDecision("https://c.net", "camera-and-microphone"), c.both);
    }
    prefs->removeMediaDecisions("https://c.net");

    // Each site appears once and in sorted order, although b.org has two decisions.
    EXPECT_EQ(prefs->mediaDecisionHosts(), (std::vector<std::string>{"https://b.org", "https://site.com"}));
    prefs->setMediaDecision(MediaDecision::deny, "", "camera");  // no site: nothing
    EXPECT_EQ(prefs->mediaDecisionHosts().size(), 2u);

    // Removing always tells the observers and saves, even when nothing goes.
    clock.advance(Preferences::saveDelay);
    // Also drops the calls that the rows for c.net produced above.
    calls.clear();
    prefs->removeMediaDecisions("https://nobody.example", "camera");
    EXPECT_EQ(calls, std::vector<std::string>{"https://nobody.example camera"});
    EXPECT_TRUE(prefs->savePending());

    // Resetting tells the observers once per site, in order, with no kind.
    calls.clear();
    prefs->resetMediaDecisions();
    EXPECT_EQ(calls, (std::vector<std::string>{"https://b.org <all>", "https://site.com <all>"}));
    EXPECT_TRUE(prefs->stored().mediaDecisions.empty());
    clock.advance(Preferences::saveDelay);
    calls.clear();
    // With nothing stored, a reset is silent and saves nothing, unlike removeMediaDecisions(),
    // which reports and saves even when it finds nothing.
    prefs->resetMediaDecisions();
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(prefs->savePending());
}

// The camera and microphone reset keeps every other kind, takes the
// combined kind of older files with it, and tells the observers each site
// and device that lost a decision.
TEST_F(PreferencesTest, ResettingCameraAndMicrophoneKeepsLocation) {
    auto prefs = open();
    auto record = prefs->stored();
    record.mediaDecisions = {{"https://a.com|camera", MediaDecision::grant},
                             {"https://a.com|location", MediaDecision::deny},
                             {"https://b.org|camera-and-microphone", MediaDecision::grant},
                             {"https://c.net|microphone", MediaDecision::deny},
                             {"https://d.io|location", MediaDecision::grant}};
    // Storing the record directly keeps the combined key as it is. setMediaDecision() would have
    // split it into two keys.
    prefs->setStored(record);
    std::vector<std::string> calls;
    prefs->permissionObservers().add(Uuid::random(),
                                     [&](const std::string& site, const std::optional<std::string>& kind) {
                                         calls.push_back(site + " " + kind.value_or("<all>"));
                                     });
    prefs->resetCameraAndMicrophoneDecisions();
    EXPECT_EQ(prefs->stored().mediaDecisions,
              (std::map<std::string, MediaDecision>{{"https://a.com|location", MediaDecision::deny},
                                                    {"https://d.io|location", MediaDecision::grant}}));
    // The single combined key of b.org is reported as two calls, camera first. The location
    // decision of a.com is kept, so it is not reported.
    EXPECT_EQ(calls, (std::vector<std::string>{"https://a.com camera", "https://b.org camera",
                                               "https://b.org microphone", "https://c.net microphone"}));
    EXPECT_EQ(prefs->mediaDecisionHosts(), (std::vector<std::string>{"https://a.com", "https://d.io"}));
    EXPECT_TRUE(prefs->savePending());

    // Nothing of either device left: no observer, no save.
    clock.advance(Preferences::saveDelay);
    calls.clear();
    prefs->resetCameraAndMicrophoneDecisions();
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(prefs->savePending());
}

TEST_F(PreferencesTest, AFullDecisionListKeepsChangingKnownSites) {
    auto prefs = open();
    auto record = prefs->stored();
    // Uses up all 512 places with one camera decision for each site.
    for (int i = 0; i < 512; ++i)
        record.mediaDecisions["https://s" + std::to_string(i) + ".com|camera"] = MediaDecision::grant;
    prefs->setStored(record);
    // The refusal has no return value or message here, so the missing decision is the way to see
    // it.
    prefs->setMediaDecision(MediaDecision::grant, "https://new.com", "camera");
    EXPECT_EQ(prefs->mediaDecision("https://new.com", "camera"), std::nullopt);
    // Changing an existing key does not lengthen the list, so it works even when the list is full.
    prefs->setMediaDecision(MediaDecision::deny, "https://s7.com", "camera");
    EXPECT_EQ(prefs->mediaDecision("https://s7.com", "camera"), MediaDecision::deny);
}

TEST_F(PreferencesTest, HidingPageMenuItems) {
    auto prefs = open();
    countChanges(*prefs);
    // No test step has hidden anything yet, so the inspector item is hidden by default while
    // printing is shown.
    EXPECT_FALSE(prefs->isContextMenuItemVisible(PageContextItem::developerInspector));
    EXPECT_TRUE(prefs->isContextMenuItemVisible(PageContextItem::pagePrint));

    prefs->setContextMenuItemVisible(PageContextItem::pagePrint, false);
    prefs->setContextMenuItemVisible(PageContextItem::linkQRCode, false);
    // The names are kept sorted: "pagePrint" was hidden first but comes second.
    EXPECT_EQ(prefs->stored().hiddenContextMenuItems, (std::vector<std::string>{"linkQRCode", "pagePrint"}));
    EXPECT_FALSE(prefs->isContextMenuItemVisible(PageContextItem::pagePrint));
    EXPECT_EQ(changes, 2);
    clock.advance(Preferences::saveDelay);

    // Both directions compare first, so repeating the current state neither notifies nor starts a
    // save.
    prefs->setContextMenuItemVisible(PageContextItem::linkQRCode, false);  // already hidden
    prefs->setContextMenuItemVisible(PageContextItem::imageSave, true);    // already shown
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(prefs->savePending());

    prefs->setContextMenuItemVisible(PageContextItem::pagePrint, true);
    // Showing an item takes its name off the list and leaves the others hidden.
    EXPECT_EQ(prefs->stored().hiddenContextMenuItems, std::vector<std::string>{"linkQRCode"});
    EXPECT_TRUE(prefs->savePending());
}

}  // namespace
