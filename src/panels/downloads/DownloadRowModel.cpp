/*
 * Turns a snapshot of a download record into what its row displays: texts, a symbol name, ordered
 * lists of actions and their labels in English or Turkish. Nothing here keeps state or touches a
 * widget. A caller takes the facts with DownloadRowFacts::of and hands the same facts to the text,
 * button and menu functions, so that the three agree. The listing test at the end reads the live
 * record instead.
 */
#include "panels/downloads/DownloadRowModel.hpp"

#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"

namespace norvale {

using Kind = DownloadRecord::State::Kind;

namespace {

// The name of the folder that holds the file at `path`.
std::string folderName(const std::string& path) {
    // Finds the last component but one: "/home/a/Downloads/x.pdf" is cut to "/home/a/Downloads",
    // which gives "Downloads". Trailing slashes go first, or the cut below would take off just a
    // slash and leave the file name in place. A bare "x.pdf" and a file in the root, "/x.pdf",
    // both give an empty string.
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const auto fileSlash = folder.rfind('/');
    if (fileSlash == std::string::npos) return {};
    folder.erase(fileSlash);
    const auto slash = folder.rfind('/');
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

}  // namespace

DownloadRowFacts DownloadRowFacts::of(const DownloadRecord& record) {
    // The braces fill the fields in the order they are declared. The two addresses share a type,
    // as do the two flags, so swapping either pair would still compile and show wrong facts.
    return {record.state(),       record.filename(),    record.sourceURL(),
            record.destination(), record.canResume(), record.canRetry()};
}

std::string downloadStateText(const DownloadRowFacts& facts) {
    switch (facts.state.kind()) {
    case Kind::running:
        return localizedText("Downloading", "İndiriliyor");
    case Kind::finished:
        // A missing destination, or one with no folder name such as "/x.pdf", falls back to the
        // plain "Completed" below.
        if (facts.destination) {
            const std::string folder = folderName(*facts.destination);
            if (!folder.empty()) return savedToFolderMessage(folder);
        }
        return localizedText("Completed", "Tamamlandı");
    case Kind::cancelled:
        return localizedText("Cancelled", "İptal edildi");
    case Kind::failed:
        return facts.state.message();
    }
    return {};
}

std::string downloadStateSymbol(Kind kind) {
    switch (kind) {
    case Kind::running:
        return "arrow.down.circle";
    case Kind::finished:
        return "checkmark.circle";
    case Kind::cancelled:
        return "slash.circle";
    case Kind::failed:
        return "exclamationmark.circle";
    }
    return "arrow.down.circle";
}

std::vector<DownloadAction> downloadRowButtons(const DownloadRowFacts& facts) {
    using A = DownloadAction;
    if (facts.state.is(Kind::running)) return {A::cancel};
    std::vector<A> buttons;
    // A finished record that can be retried gets retry, open, show, remove; a failed one that can
    // do both gets just resume, remove.
    if (facts.canResume)
        buttons.push_back(A::resume);
    else if (facts.canRetry)
        buttons.push_back(A::retry);
    if (facts.state.is(Kind::finished)) {
        buttons.push_back(A::open);
        buttons.push_back(A::show);
    }
    buttons.push_back(A::remove);
    return buttons;
}

std::vector<DownloadAction> downloadMenuEntries(const DownloadRowFacts& facts) {
    using A = DownloadAction;
    std::vector<A> entries;
    const bool finished = facts.state.is(Kind::finished);
    if (finished) {
        entries.push_back(A::open);
        entries.push_back(A::show);
    }
    if (facts.sourceURL) entries.push_back(A::copySource);
    if (finished && facts.destination) entries.push_back(A::copyPath);
    if (facts.state.is(Kind::running)) {
        entries.push_back(A::cancel);
    } else {
        // Unlike the buttons, the menu has room for both, so these two tests are independent.
        if (facts.canResume) entries.push_back(A::resume);
        if (facts.canRetry) entries.push_back(A::retry);
    }
    entries.push_back(A::divider);
    entries.push_back(A::remove);
    return entries;
}

std::string downloadActionLabel(DownloadAction action, bool inMenu) {
    using A = DownloadAction;
    switch (action) {
    case A::open:
        return localizedText("Open", "Aç");
    case A::show:
        return inMenu ? localizedText("Show in Folder", "Klasörde Göster") : localizedText("Show", "Göster");
    case A::copySource:
        return localizedText("Copy Source Address", "Kaynak Adresi Kopyala");
    case A::copyPath:
        return localizedText("Copy File Path", "Dosya Yolunu Kopyala");
    case A::resume:
        return localizedText("Resume", "Sürdür");
    case A::retry:
        return inMenu ? localizedText("Download Again", "Yeniden İndir") : localizedText("Try Again", "Yeniden Dene");
    case A::cancel:
        return inMenu ? localizedText("Cancel Download", "İndirmeyi İptal Et") : localizedText("Cancel", "İptal");
    case A::remove:
        return inMenu ? localizedText("Remove from List", "Listeden Kaldır")
                      : localizedText("Remove from the list", "Listeden kaldır");
    case A::divider:
        return {};
    }
    return {};
}

bool downloadListedInWindow(const DownloadRecord& record, const WebKitNetworkSession* windowSession) {
    if (record.persistent()) return true;
    // Sessions are compared by pointer. Without a window session, a record that isn't persistent
    // is not listed.
    return windowSession && record.networkSession() == windowSession;
}

}  // namespace norvale
