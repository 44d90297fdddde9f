/*
 * Checks how a browser session is stored as JSON, read back, refused when it breaks a limit, and
 * set aside when it cannot be read. Most tests start from fullSession(), change it, and send it
 * through SessionRepository::save() and load(), or write it with writeRaw() to get content onto
 * the disk that save() would refuse. The fixture's temporary state home holds the files, and
 * expectRecovered() checks the common outcome of an unreadable one: an error, and the file gone
 * from its old place. The last tests cover writableCopy(), which trims a session until save()
 * accepts it.
 */
#include "model/session/SessionRepository.hpp"

#include "foundation/Json.hpp"
#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"

#include "support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>

using namespace norvale;
using norvale::test::fileExists;
using norvale::test::listFolder;
using norvale::test::readFile;
using norvale::test::writeFile;

namespace {

// Repeats a piece of several bytes, which the std::string constructor cannot do as it repeats one
// char. A count of zero gives an empty string.
std::string repeated(const std::string& piece, std::size_t count) {
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) out += piece;
    return out;
}

// One user-perceived character of two code points, and one of two regional
// indicators: names and titles count these, not bytes or code points.
const std::string accented = "e\u0301";
// The accented letter takes 3 bytes and the flag 8, so 512 of the first are 1536 bytes and 100 of
// the second 800. A limit that counted bytes or code points would refuse both.
const std::string flag = "\U0001F1F9\U0001F1F7";

// The id is random and therefore unique, but the address ends in a hash taken modulo 1000, so two
// tabs may share one. Tell tabs apart by id, not by address.
SavedTab pageTab(const std::string& title = "Page") {
    SavedTab tab;
    tab.id = Uuid::random();
    tab.title = title;
    tab.url = "https://example.com/" + std::to_string(std::hash<std::string>{}(tab.id.text()) % 1000);
    return tab;
}

std::vector<SavedTab> pageTabs(std::size_t count) {
    std::vector<SavedTab> tabs;
    for (std::size_t i = 0; i < count; ++i) tabs.push_back(pageTab("Page " + std::to_string(i)));
    return tabs;
}

SidebarGroup group(const std::string& name) { return SidebarGroup{Uuid::random(), name, false}; }

BrowserWorkspace workspace(const std::string& name) {
    BrowserWorkspace w;
    w.id = Uuid::random();
    w.name = name;
    return w;
}

// A session that uses every record: two live tabs, the active workspace with
// a group and a map, a parked workspace with tabs, a group and a map.
BrowserSession fullSession() {
    // Ids are drawn anew on each call, so two full sessions never compare equal. A test has to
    // keep the object it saved in order to compare it with what it loads.
    BrowserSession session;
    session.tabs = pageTabs(2);
    session.tabs[0].zoom = 1.5;
    session.tabs[0].interactionState = Bytes{1, 2, 3, 4, 5};
    session.tabs[0].pinned = true;
    session.tabs[1].customTitle = "Reading";
    session.tabs[1].url = "file:///home/user/notes.txt";
    session.tabs[1].fileBookmark = Bytes{'/', 'h'};
    session.tabs[1].folderBookmark = Bytes{'/'};
    session.selectedID = session.tabs[1].id;

    BrowserWorkspace active = workspace("Kişisel");
    active.groups = {group("Okunacaklar")};
    // The group must exist first, since the tab refers to it by the id just drawn.
    session.tabs[1].groupID = active.groups[0].id;
    // The second card names the first as its parent, and both carry the ids of the live tabs.
    active.tabMap = TabMapState{{{session.tabs[0].id, std::nullopt, "Page 0", session.tabs[0].url, 0, 0},
                                 {session.tabs[1].id, session.tabs[0].id, "Reading", session.tabs[1].url, 290, -100}}};
    BrowserWorkspace parked = workspace("Work");
    // A parked workspace holds its own tabs. The active one above leaves its list empty, because
    // its tabs are the session's live ones.
    parked.tabs = pageTabs(3);
    parked.tabs[2].interactionState = Bytes(100, 9);
    parked.selectedID = parked.tabs[2].id;
    parked.groups = {SidebarGroup{Uuid::random(), "Later", true}};
    parked.tabMap = TabMapState{{{parked.tabs[0].id, std::nullopt, "Page 0", std::nullopt, 0, 0}}};
    session.workspaces = std::vector<BrowserWorkspace>{active, parked};
    // With workspaces present this id has to name one of them; otherwise the whole session is
    // invalid, as the table of limits below shows.
    session.activeWorkspaceID = active.id;
    session.sidebarWidth = 300;
    session.sidebarPinned = false;
    return session;
}

// GoogleTest builds a new fixture object for each test, so each has its own state home and no file
// carries over from one test to the next.
class SessionFileTest : public ::testing::Test {
protected:
    // The error texts follow a language shared by the whole process, so a test that switches to
    // Turkish would otherwise affect those after it.
    void TearDown() override { LanguageCenter::shared().setLanguage(AppLanguage::en); }

    std::string path() const { return home.stateFile(SessionRepository::primaryFileName); }
    SessionRepository repository() const { return SessionRepository(SessionRepository::defaultFilePath()); }
    // Writes the session as it stands, past every check.
    void writeRaw(const BrowserSession& session) { writeFile(path(), json::encode(session.toJSON())); }
    // Lists the files set aside so far by their prefix. This finds a copy even when the error does
    // not give its real file name.
    std::vector<std::string> keptCopies() const {
        std::vector<std::string> out;
        for (const auto& name : listFolder(home.stateFolder()))
            if (name.rfind("session-corrupt-", 0) == 0) out.push_back(name);
        return out;
    }
    // Loads and expects the file to be kept aside; returns the error.
    std::optional<SessionError> expectRecovered(const SessionRepository& r, const std::string& what = {}) {
        // `what` labels the failures, which matters when a loop calls this for many cases. An
        // exception of another type is not caught here and fails the test by itself.
        const std::string original = r.filePath();
        try {
            r.load();
        } catch (const SessionError& e) {
            EXPECT_EQ(e.kind(), SessionError::Kind::recovered) << what;
            EXPECT_FALSE(fileExists(original)) << what << ": the unreadable file must move away";
            return e;
        }
        // Reached only when load() returned normally. The empty result lets the caller stop with
        // an ASSERT before it dereferences the error.
        ADD_FAILURE() << what << ": expected SessionError::recovered";
        return std::nullopt;
    }

    norvale::test::TempStateHome home;
};

TEST_F(SessionFileTest, NoFileLoadsNothingAndCreatesNothing) {
    const auto r = repository();
    EXPECT_EQ(r.filePath(), path());
    // A missing file is an empty optional and not an error, and reading must not create the state
    // folder as a side effect.
    EXPECT_FALSE(r.load());
    EXPECT_FALSE(fileExists(home.stateFolder()));
}

TEST_F(SessionFileTest, AFullSessionRoundTrips) {
    const auto r = repository();
    const BrowserSession session = fullSession();
    r.save(session);
    EXPECT_EQ(r.load(), session);

    // Compact, upper-case UUIDs, absent optionals left out, parked tabs kept.
    const std::string text = readFile(path());
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // rfind() with position 0 can match only at the start, so this is a prefix test. It also fixes
    // the key order: version, then tabs, each tab opening with its id.
    EXPECT_EQ(text.rfind(R"({"version":1,"tabs":[{"id":")" + session.tabs[0].id.text() + "\"", 0), 0u);
    // One tab in the whole session has a custom title. First and last occurrence being the same
    // place means that the others write no key, not even a null.
    EXPECT_EQ(text.find("\"customTitle\""), text.rfind("\"customTitle\""));
    // The closing brace is part of the match, so these two keys come last. A whole number held as
    // a double is written with its ".0".
    EXPECT_NE(text.find(R"("sidebarWidth":300.0,"sidebarPinned":false})"), std::string::npos);

    // A later save replaces the file whole.
    BrowserSession smaller;
    // A default session is far shorter than the one before it, so any remains of the old text
    // would show in the exact comparison below.
    r.save(smaller);
    EXPECT_EQ(readFile(path()), R"({"version":1,"tabs":[]})");
    EXPECT_EQ(r.load(), smaller);
}

TEST_F(SessionFileTest, ReadingIsLenientWhereTheFormAllows) {
    const auto r = repository();
    BrowserSession session = fullSession();
    json::Json object = session.toJSON();
    // Keys from a later version in every object, lower-case UUIDs and nulls.
    object["later"] = {{"nested", true}};
    object["tabs"][0]["later"] = 1;
    object["workspaces"][0]["later"] = "x";
    object["workspaces"][0]["groups"][0]["later"] = json::Json::array();
    object["workspaces"][0]["tabMap"]["later"] = 2;
    object["workspaces"][0]["tabMap"]["nodes"][0]["later"] = 3;
    // A null must read the same as an absent key; the expected session drops this selection
    // further down to match.
    object["workspaces"][1]["selectedID"] = nullptr;
    std::string id = session.tabs[1].id.text();
    // tolower() is undefined for negative values other than EOF, hence the cast to unsigned char.
    for (auto& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    object["selectedID"] = id;
    writeFile(path(), json::encode(object));

    // Done after the file was written, so it alters only the expectation and not the input.
    session.workspaces->at(1).selectedID.reset();
    EXPECT_EQ(r.load(), session);
}

TEST_F(SessionFileTest, SelectionIsNormalizedAndWorkspacesAreOptional) {
    const auto r = repository();
    BrowserSession session;
    session.tabs = pageTabs(2);
    // Names no tab. Reading replaces such a selection with the first tab, or with none when there
    // are no tabs, instead of refusing the file.
    session.selectedID = Uuid::random();
    // Without workspaces the active id is not looked at.
    session.activeWorkspaceID = Uuid::random();
    writeRaw(session);
    EXPECT_EQ(r.load()->selectedID, session.tabs[0].id);

    session.tabs.clear();
    writeRaw(session);
    EXPECT_FALSE(r.load()->selectedID);

    // A workspace's own selection is kept as read; an empty groups array is fine.
    session = fullSession();
    // Unlike the session's own selection, one that names no tab of its workspace comes back
    // unchanged, so whoever uses it has to cope with that.
    session.workspaces->at(1).selectedID = Uuid::random();
    session.workspaces->at(1).groups.clear();
    writeRaw(session);
    EXPECT_EQ(r.load(), session);

    // Saving writes the normalized selection.
    session.selectedID = Uuid::random();
    r.save(session);
    EXPECT_EQ(r.load()->selectedID, session.tabs[0].id);
}

// Each limit at its value and one over, on reading and on writing.
TEST_F(SessionFileTest, ValidationAtEachLimitAndOneOver) {
    // fullSession() puts the active workspace first and the parked one second. at() throws if a
    // case asks for one that is not there.
    auto firstWorkspace = [](BrowserSession& s) -> BrowserWorkspace& { return s.workspaces->at(0); };
    auto parkedWorkspace = [](BrowserSession& s) -> BrowserWorkspace& { return s.workspaces->at(1); };
    // Tops up the two workspaces already there, so the active id still names one of them and only
    // the count is under test.
    auto withWorkspaces = [](BrowserSession& s, std::size_t count) {
        while (s.workspaces->size() < count) s.workspaces->push_back(workspace("W"));
    };
    // All groups share the name "G" but have ids of their own: names may repeat. The live tab's
    // group id then points at no group, and 64 groups still count as valid.
    auto withGroups = [](BrowserWorkspace& w, std::size_t count) {
        w.groups.clear();
        for (std::size_t i = 0; i < count; ++i) w.groups.push_back(group("G"));
    };
    // The prefix is 20 characters, so a length of 8192 adds 8172 letters. A length under 20 would
    // wrap around in the unsigned subtraction.
    auto address = [](std::size_t length) {
        std::string a = "https://example.com/";
        return a + std::string(length - a.size(), 'p');
    };
    struct Case {
        const char* what;
        // Edits one aspect of a fresh full session. The entries that use the helpers above capture
        // them by reference, so the table must not outlive them.
        std::function<void(BrowserSession&)> change;
        bool valid;
    };
    const Case cases[] = {
        {"the full session", [](BrowserSession&) {}, true},
        {"version 2", [](BrowserSession& s) { s.version = 2; }, false},
        {"64 tabs", [](BrowserSession& s) { s.tabs = pageTabs(64); }, true},
        {"65 tabs", [](BrowserSession& s) { s.tabs = pageTabs(65); }, false},
        {"two tabs with one id", [](BrowserSession& s) { s.tabs[1].id = s.tabs[0].id; }, false},
        {"title of 512", [&](BrowserSession& s) { s.tabs[0].title = repeated(accented, 512); }, true},
        {"title of 513", [&](BrowserSession& s) { s.tabs[0].title = repeated(accented, 513); }, false},
        {"address of 8192", [&](BrowserSession& s) { s.tabs[0].url = address(8192); }, true},
        {"address of 8193", [&](BrowserSession& s) { s.tabs[0].url = address(8193); }, false},
        {"ftp address", [](BrowserSession& s) { s.tabs[0].url = "ftp://example.com/"; }, false},
        {"file on another host", [](BrowserSession& s) { s.tabs[0].url = "file://server/a.txt"; }, false},
        {"zoom 0.25", [](BrowserSession& s) { s.tabs[0].zoom = 0.25; }, true},
        {"zoom 5", [](BrowserSession& s) { s.tabs[0].zoom = 5; }, true},
        {"zoom 0.2", [](BrowserSession& s) { s.tabs[0].zoom = 0.2; }, false},
        {"zoom 5.5", [](BrowserSession& s) { s.tabs[0].zoom = 5.5; }, false},
        {"state of 32768 bytes", [](BrowserSession& s) { s.tabs[0].interactionState = Bytes(32768, 1); }, true},
        {"state of 32769 bytes", [](BrowserSession& s) { s.tabs[0].interactionState = Bytes(32769, 1); }, false},
        {"bookmark of 65537 bytes", [](BrowserSession& s) { s.tabs[1].fileBookmark = Bytes(65537, 1); }, false},
        {"sidebar 240", [](BrowserSession& s) { s.sidebarWidth = 240; }, true},
        {"sidebar 520", [](BrowserSession& s) { s.sidebarWidth = 520; }, true},
        {"sidebar 239.9", [](BrowserSession& s) { s.sidebarWidth = 239.9; }, false},
        {"sidebar 520.1", [](BrowserSession& s) { s.sidebarWidth = 520.1; }, false},
        {"no sidebar width", [](BrowserSession& s) { s.sidebarWidth.reset(); }, true},
        {"no workspaces", [](BrowserSession& s) { s.workspaces->clear(); }, false},
        {"32 workspaces", [&](BrowserSession& s) { withWorkspaces(s, 32); }, true},
        {"33 workspaces", [&](BrowserSession& s) { withWorkspaces(s, 33); }, false},
        {"two workspaces with one id", [&](BrowserSession& s) { parkedWorkspace(s).id = firstWorkspace(s).id; }, false},
        {"name of 100", [&](BrowserSession& s) { firstWorkspace(s).name = repeated(flag, 100); }, true},
        {"name of 101", [&](BrowserSession& s) { firstWorkspace(s).name = repeated(flag, 101); }, false},
        {"empty name", [&](BrowserSession& s) { firstWorkspace(s).name.clear(); }, false},
        {"name of spaces", [&](BrowserSession& s) { firstWorkspace(s).name = "   "; }, true},
        {"64 groups", [&](BrowserSession& s) { withGroups(firstWorkspace(s), 64); }, true},
        {"65 groups", [&](BrowserSession& s) { withGroups(firstWorkspace(s), 65); }, false},
        {"two groups with one id",
         [&](BrowserSession& s) {
             // The new groups have different ids, so the collision has to be made by hand. The
             // same steps without the next line would give a valid session.
             withGroups(parkedWorkspace(s), 2);
             parkedWorkspace(s).groups[1].id = parkedWorkspace(s).groups[0].id;
         },
         false},
        {"group name of 100", [&](BrowserSession& s) { parkedWorkspace(s).groups[0].name = repeated(accented, 100); },
         true},
        {"group name of 101", [&](BrowserSession& s) { parkedWorkspace(s).groups[0].name = repeated(accented, 101); },
         false},
        {"empty group name", [&](BrowserSession& s) { parkedWorkspace(s).groups[0].name.clear(); }, false},
        {"64 parked tabs", [&](BrowserSession& s) { parkedWorkspace(s).tabs = pageTabs(64); }, true},
        {"65 parked tabs", [&](BrowserSession& s) { parkedWorkspace(s).tabs = pageTabs(65); }, false},
        {"parked tabs with one id",
         [&](BrowserSession& s) { parkedWorkspace(s).tabs[1].id = parkedWorkspace(s).tabs[0].id; }, false},
        {"parked state of 32769 bytes",
         [&](BrowserSession& s) { parkedWorkspace(s).tabs[0].interactionState = Bytes(32769, 1); }, false},
        // Ids are compared within one list only.
        {"a live tab's id parked too", [&](BrowserSession& s) { parkedWorkspace(s).tabs[0].id = s.tabs[0].id; }, true},
        {"an active id that names no workspace", [](BrowserSession& s) { s.activeWorkspaceID = Uuid::random(); },
         false},
        {"no active id", [](BrowserSession& s) { s.activeWorkspaceID.reset(); }, false},
    };
    const auto r = repository();
    // A valid case goes through save() and load(). An invalid one is tried both ways: save() has
    // to refuse it, then the same content is put on the disk for load() to refuse.
    for (const auto& c : cases) {
        BrowserSession session = fullSession();
        c.change(session);
        const BrowserSession kept = fullSession();
        // Puts a good file in place for each case, since the previous one may have had its file
        // moved away. It is also what a refused save must leave untouched.
        r.save(kept);
        if (c.valid) {
            r.save(session);
            // Compared with the validated form and not the session itself: replacing the live
            // tabs, as "64 tabs" does, leaves a selection that names no tab, and that is corrected
            // on the way.
            EXPECT_EQ(r.load(), session.validate()) << c.what;
            continue;
        }
        // Writing refuses, and the old file stays.
        try {
            r.save(session);
            ADD_FAILURE() << c.what << ": saved";
        } catch (const SessionError& e) {
            EXPECT_EQ(e.kind(), SessionError::Kind::invalid) << c.what;
        }
        // Has to come before the raw write, which overwrites the good file and then has it moved
        // aside.
        EXPECT_EQ(r.load(), kept) << c.what;
        // Reading sets the file aside.
        writeRaw(session);
        const auto error = expectRecovered(r, c.what);
        // The checks below dereference the error, so the test must stop here if there is none.
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->preservedName().rfind("session-corrupt-", 0), 0u) << c.what;
        EXPECT_TRUE(fileExists(home.stateFile(error->preservedName()))) << c.what;
    }
}

TEST_F(SessionFileTest, UndecodableFilesAreSetAsideUnderTheirOwnName) {
    const auto r = repository();
    // Carries its own quotation marks so that it can be spliced into the raw JSON texts as a
    // string value.
    const std::string id = "\"" + Uuid::random().text() + "\"";
    // These range from JSON cut short and a wrong top-level type to missing keys and values of the
    // wrong type. Decoding must fail on each as a whole; none may come back as a session with
    // gaps.
    const std::string bodies[] = {
        "{",
        "[]",
        R"({"tabs":[]})",
        R"({"version":1})",
        R"({"version":"1","tabs":[]})",
        R"({"version":1,"tabs":[{"title":"no id"}]})",
        R"({"version":1,"tabs":[],"workspaces":[{"id":)" + id + R"(,"name":"W","tabs":[]}]})",
        R"({"version":1,"tabs":[],"sidebarPinned":"yes"})",
        R"({"version":1,"tabs":[],"workspaces":[{"id":)" + id +
            R"(,"name":"W","tabs":[],"groups":[],"tabMap":{"nodes":[{"id":)" + id + R"(,"title":"t","y":0}]}}]})",
    };
    std::set<std::string> names;
    for (const auto& body : bodies) {
        writeFile(path(), body);
        const auto error = expectRecovered(r, body);
        ASSERT_TRUE(error);
        const std::string name = error->preservedName();
        // The prefix is 16 characters, the UUID 36 and ".json" 5, so a name has 57. The substr()
        // calls below rely on the same numbers.
        EXPECT_EQ(name.size(), std::string("session-corrupt-").size() + 36 + 5) << name;
        EXPECT_EQ(name.substr(name.size() - 5), ".json");
        EXPECT_TRUE(Uuid::parse(name.substr(16, 36))) << name;
        EXPECT_EQ(readFile(home.stateFile(name)), body) << "kept as it was";
        names.insert(name);
    }
    // A set swallows duplicates, so a reused name would leave it smaller than the list of bodies.
    // Reuse would also mean one kept copy replacing another.
    EXPECT_EQ(names.size(), std::size(bodies)) << "each copy has a fresh name";

    // Another window's file is kept under the same kind of name.
    const auto window = r.forWindow(Uuid::random());
    // The random window id was not kept, so it is cut out of the path itself: the last 41
    // characters are 36 of UUID and 5 of ".json". What is really checked is the folder, the prefix
    // and the ending.
    EXPECT_EQ(window.filePath(), home.stateFile("session-window-" +
                                                window.filePath().substr(window.filePath().size() - 41, 36) + ".json"));
    writeFile(window.filePath(), "{");
    const auto error = expectRecovered(window);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->preservedName().rfind("session-corrupt-", 0), 0u);

    // The next save writes a fresh file at the same address.
    const BrowserSession fresh = fullSession();
    // The address is free at this point, because every unreadable file written to it has been
    // moved away.
    r.save(fresh);
    EXPECT_EQ(r.load(), fresh);
}

TEST_F(SessionFileTest, TheFileLimitIsInclusive) {
    const auto r = repository();
    const BrowserSession session = fullSession();
    std::string text = json::encode(session.toJSON());
    // Pads to exactly the limit. White space after a JSON document is allowed, so the content
    // stays the same and size alone is tested. The text has to be shorter than the limit
    // beforehand, or the subtraction wraps.
    text.append(static_cast<std::size_t>(BrowserSession::maximumBytes) - text.size(), ' ');
    writeFile(path(), text);
    EXPECT_EQ(r.load(), session);

    // One more space is one byte over, and the file is now set aside although its JSON is still
    // well formed.
    writeFile(path(), text + " ");
    const auto error = expectRecovered(r);
    ASSERT_TRUE(error);
    // The notice describes the kept copy, in the language of the moment.
    EXPECT_EQ(error->preservedName(), "session-corrupt backup");
    // For an oversized file the error holds a general phrase instead of a file name, so the copy
    // has to be looked up by prefix below.
    EXPECT_EQ(error->description(), sessionPreservedMessage("session-corrupt backup"));
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    EXPECT_EQ(error->description(), "Okunamayan oturum session-corrupt yedeği olarak korundu. Yeni oturum açıldı.");
    const auto copies = keptCopies();
    ASSERT_EQ(copies.size(), 1u);
    // Limit plus one byte: the copy is kept whole and not cut to the size that can be read.
    EXPECT_EQ(readFile(home.stateFile(copies[0])).size(), text.size() + 1);
}

TEST_F(SessionFileTest, SavingOverTheLimitWritesNothing) {
    const auto r = repository();
    r.save(fullSession());
    const std::string before = readFile(path());
    // 32 workspaces of 64 tabs with full interaction states: far over 8 MiB.
    BrowserSession session = fullSession();
    // 30 more make 32 workspaces, each with no more than 64 tabs and with states of the largest
    // permitted size. Every single limit is respected, so the refusal must be tooLarge and not
    // invalid.
    for (int w = 0; w < 30; ++w) {
        BrowserWorkspace extra = workspace("W");
        extra.tabs = pageTabs(64);
        for (auto& tab : extra.tabs) tab.interactionState = Bytes(32768, 3);
        session.workspaces->push_back(extra);
    }
    try {
        r.save(session);
        ADD_FAILURE() << "saved";
    } catch (const SessionError& e) {
        EXPECT_EQ(e.kind(), SessionError::Kind::tooLarge);
    }
    // Comparing bytes shows that the size is checked before the old file is touched.
    EXPECT_EQ(readFile(path()), before);
}

TEST_F(SessionFileTest, FileSystemFailuresPassThroughAndNothingMoves) {
    const auto r = repository();
    // A folder where the file should be cannot be read, nor written over.
    writeFile(path() + "/inside", "kept");
    // SystemError and not SessionError: failing to read says nothing about the content, so nothing
    // may be set aside and no new session announced.
    EXPECT_THROW(r.load(), SystemError);
    EXPECT_THROW(r.save(fullSession()), SystemError);
    EXPECT_EQ(readFile(path() + "/inside"), "kept");
    EXPECT_TRUE(keptCopies().empty());
}

TEST_F(SessionFileTest, ErrorTextsFollowTheLanguage) {
    const auto recovered = SessionError::recovered("session-corrupt-X.json");
    const auto invalid = SessionError::invalid();
    const auto tooLarge = SessionError::tooLarge();
    EXPECT_EQ(recovered.description(),
              "The unreadable session was preserved as session-corrupt-X.json. A new session was started.");
    EXPECT_EQ(invalid.description(), "The session file's format is not supported.");
    EXPECT_EQ(tooLarge.description(), "The session file exceeds the size limit.");
    // The three errors were made while English was set. Their texts change now because an error
    // keeps its kind and name and builds the wording when asked.
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    EXPECT_EQ(recovered.description(), "Okunamayan oturum session-corrupt-X.json olarak korundu. Yeni oturum açıldı.");
    EXPECT_EQ(invalid.description(), "Oturum dosyasının biçimi desteklenmiyor.");
    // what() has to follow the language as well as description(), since code that catches
    // std::exception sees only that.
    EXPECT_STREQ(tooLarge.what(), "Oturum dosyası boyut sınırını aşıyor.");
}

// Maps are derived from the tabs: a broken one costs only itself.
TEST_F(SessionFileTest, AnInvalidTabMapIsDroppedOnReadingAndLeftOutOnWriting) {
    const auto r = repository();
    BrowserSession session = fullSession();
    // A reference into the session, so the duplicate added next is part of what gets written.
    auto& map = *session.workspaces->at(1).tabMap;
    map.nodes.push_back(map.nodes[0]);  // two cards with one id
    writeRaw(session);
    const auto loaded = r.load();
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->workspaces->at(1).tabMap);
    // Only the broken map is lost; the one in the other workspace survives, and the file stays
    // where it was.
    EXPECT_EQ(loaded->workspaces->at(0).tabMap, session.workspaces->at(0).tabMap);
    EXPECT_TRUE(keptCopies().empty());

    // Saving it as it stands is refused; its writable copy goes without it.
    EXPECT_THROW(r.save(session), SessionError);
    // writableCopy() removes what would make save() throw, so a bad map does not keep the tabs
    // from being stored.
    r.save(session.writableCopy());
    EXPECT_FALSE(r.load()->workspaces->at(1).tabMap);
    EXPECT_TRUE(r.load()->workspaces->at(0).tabMap);
}

TEST_F(SessionFileTest, TheWritableCopyLeavesOutAddressesNoTabCanBeRestoredFrom) {
    const auto r = repository();
    BrowserSession snapshot = fullSession();
    // 23 characters and 9000 more make 9023, over the 8192 an address may have.
    const std::string tooLong = "https://example.com/?q=" + std::string(9000, 'q');
    snapshot.tabs[0].url = tooLong;
    snapshot.workspaces->at(0).tabMap->nodes[0].url = tooLong;
    auto& parked = snapshot.workspaces->at(1);
    // Short enough, but not an address a tab can be restored from. The tab and its card both get
    // it, because each is cleaned separately.
    parked.tabs[0].url = "about:blank";
    parked.tabMap->nodes[0].url = "about:blank";
    // A closed card of a long address, and one of an address the map keeps.
    parked.tabMap->nodes.push_back({Uuid::random(), parked.tabs[0].id, "Closed", tooLong, 290, -100});
    // Third in the parked map, after the tab's own card and the closed one. A card may keep a
    // mailto address, so cleaning must not apply the rule for tabs to it.
    parked.tabMap->nodes.push_back({Uuid::random(), parked.tabs[0].id, "Mail", "mailto:a@example.com", 290, 105});
    EXPECT_THROW(r.save(snapshot), SessionError);

    const BrowserSession copy = snapshot.writableCopy();
    EXPECT_EQ(snapshot.tabs[0].url, tooLong) << "the snapshot itself is not changed";
    r.save(copy);
    const auto loaded = r.load();
    ASSERT_TRUE(loaded);
    // Equality with the copy means that load() found nothing left to correct or drop.
    EXPECT_EQ(*loaded, copy);
    EXPECT_FALSE(loaded->tabs[0].url);
    // Only the address goes; the tab itself stays in the list with its interaction state.
    EXPECT_EQ(loaded->tabs[0].interactionState, snapshot.tabs[0].interactionState);
    EXPECT_FALSE(loaded->workspaces->at(0).tabMap->nodes[0].url);
    EXPECT_EQ(loaded->workspaces->at(0).tabMap->nodes[1].url, snapshot.tabs[1].url);
    const auto& parkedMap = loaded->workspaces->at(1).tabMap->nodes;
    EXPECT_FALSE(loaded->workspaces->at(1).tabs[0].url);
    EXPECT_FALSE(parkedMap[0].url);
    EXPECT_FALSE(parkedMap[1].url);
    EXPECT_EQ(parkedMap[2].url, "mailto:a@example.com");
    // The neighbour with a good address must come through unchanged in every field.
    EXPECT_EQ(loaded->workspaces->at(1).tabs[1], snapshot.workspaces->at(1).tabs[1]);

    // A session without such problems is written as it is.
    const BrowserSession sound = fullSession();
    EXPECT_EQ(sound.writableCopy(), sound);
}

TEST_F(SessionFileTest, TheWritableCopyDropsParkedStatesLargestFirstUntilItFits) {
    const auto r = repository();
    BrowserSession snapshot = fullSession();
    // The largest size a state may have, and larger than any parked one below. Dropping by size
    // alone would take these first, so their survival shows that live tabs are exempt.
    for (auto& tab : snapshot.tabs) tab.interactionState = Bytes(32768, 1);
    // 31 parked workspaces of 64 tabs, states of assorted sizes: about 20 MiB.
    std::size_t sizeSeed = 0;
    for (int w = 0; w < 30; ++w) {
        BrowserWorkspace extra = workspace("W" + std::to_string(w));
        extra.tabs = pageTabs(64);
        // Gives 1000, 8919, 16838, 24757, 1676 and so on, always from 1000 to 31999. 7919 and
        // 31000 share no factor, so the 1920 sizes are all different and the order of dropping has
        // no ties among them.
        for (auto& tab : extra.tabs) tab.interactionState = Bytes(1000 + (sizeSeed++ * 7919) % 31000, 2);
        snapshot.workspaces->push_back(extra);
    }
    const BrowserSession copy = snapshot.writableCopy();
    const std::size_t size = json::encode(copy.toJSON()).size();
    EXPECT_LE(size, static_cast<std::size_t>(BrowserSession::maximumBytes));

    // The live tabs keep theirs; of the parked ones, every state kept is no
    // larger than any dropped, and the smallest dropped one would not fit.
    for (std::size_t i = 0; i < copy.tabs.size(); ++i) EXPECT_EQ(copy.tabs[i], snapshot.tabs[i]);
    // The starting values lose to any real size, so the first state met on either side replaces
    // them.
    std::size_t largestKept = 0, smallestDropped = SIZE_MAX;
    std::optional<std::pair<std::size_t, std::size_t>> smallest;
    for (std::size_t w = 0; w < copy.workspaces->size(); ++w) {
        for (std::size_t t = 0; t < copy.workspaces->at(w).tabs.size(); ++t) {
            // The same indices are used in both sessions: the copy may lose states, but no
            // workspace or tab may go or change place.
            const auto& original = snapshot.workspaces->at(w).tabs[t];
            const auto& written = copy.workspaces->at(w).tabs[t];
            // A tab that never had a state tells nothing about dropping and would otherwise count
            // as dropped.
            if (!original.interactionState) continue;
            if (written.interactionState) {
                EXPECT_EQ(written, original);
                largestKept = std::max(largestKept, written.interactionState->size());
            } else if (original.interactionState->size() < smallestDropped) {
                smallestDropped = original.interactionState->size();
                // Remembers workspace and tab index, so that this very state can be put back
                // below.
                smallest = {w, t};
            }
        }
    }
    // Empty if nothing was dropped, in which case the test would prove nothing and the dereference
    // below would be undefined.
    ASSERT_TRUE(smallest);
    EXPECT_LE(largestKept, smallestDropped);
    // Puts back the smallest dropped state and expects the limit to be passed. Any other dropped
    // one is at least as large, so no state was given up needlessly.
    BrowserSession grown = copy;
    grown.workspaces->at(smallest->first).tabs[smallest->second].interactionState =
        snapshot.workspaces->at(smallest->first).tabs[smallest->second].interactionState;
    EXPECT_GT(json::encode(grown.toJSON()).size(), static_cast<std::size_t>(BrowserSession::maximumBytes));

    // The trimmed copy also has to pass every check of save() and come back unchanged, not just be
    // small enough.
    r.save(copy);
    EXPECT_EQ(r.load(), copy);
}

}  // namespace
