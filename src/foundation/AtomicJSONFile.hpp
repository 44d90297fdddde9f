#pragma once

#include "foundation/Errors.hpp"
#include "foundation/Json.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace norvale {

// What loading and saving a state file report to the file's owner.
class StoredFileError : public LocalizedError {
public:
    enum class Kind { recovered, tooLarge };

    // The file could not be read and was moved aside; `name` is the copy's
    // file name, without any folder.
    static StoredFileError recovered(std::string name) { return StoredFileError(Kind::recovered, std::move(name)); }
    static StoredFileError tooLarge() { return StoredFileError(Kind::tooLarge, {}); }

    Kind kind() const { return kind_; }
    const std::string& preservedName() const { return name_; }
    std::string description() const override;

private:
    StoredFileError(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {}
    Kind kind_;
    std::string name_;
};

// Moves a file without ever replacing one at the target: 0, or the errno of
// the failure (EEXIST when the target exists).
int moveFileWithoutReplacing(const std::string& from, const std::string& to);

// Reads an open file to its end, never more than one byte past `limit`; none
// when reading fails or the file holds more than `limit` bytes. `sizeHint` is
// the size the caller saw.
std::optional<std::string> readAtMost(int fd, std::int64_t limit, std::int64_t sizeHint, int* readError = nullptr);

// Removes the temporaries that saves killed mid-write left in `folder`: a
// regular file named as a state file (one `isStateFileName` accepts), ".",
// and six characters of the temporary-name alphabet (letters and digits).
// Nothing else is touched. Only for start-up, before anything saves: a save
// running meanwhile, on any thread, would lose its temporary. Returns how many
// files went.
std::size_t removeInterruptedSaves(const std::string& folder,
                                   const std::function<bool(std::string_view name)>& isStateFileName);

// One JSON state file, read whole and written whole. A file larger than
// maximumBytes is neither read nor written; an unreadable file is set aside
// under a new name and never overwritten; a save replaces the file atomically
// (temporary file, fsync, rename), so the file on disk is always the previous
// content or the new one.
class AtomicJSONFile {
public:
    // A file in the state folder. Creates the user's data folder when it is
    // missing (not the application's folder inside it); throws SystemError
    // when that fails.
    static AtomicJSONFile inStateFolder(const std::string& fileName, std::int64_t maximumBytes);
    // A file at an explicit path.
    AtomicJSONFile(std::string filePath, std::int64_t maximumBytes)
        : filePath_(std::move(filePath)), maximumBytes_(maximumBytes) {}

    const std::string& filePath() const { return filePath_; }
    std::int64_t maximumBytes() const { return maximumBytes_; }

    // No record when the file does not exist. Throws StoredFileError::recovered
    // after setting an oversized or undecodable file aside, or SystemError when
    // the file's attributes cannot be read or the move aside fails.
    template <class T>
    std::optional<T> load() const {
        auto text = readText();
        if (!text) return std::nullopt;
        try {
            return json::decode<T>(json::parse(*text));
        } catch (const std::exception&) {
            throwPreserved();
        }
    }

    // Throws StoredFileError::tooLarge (nothing written), json::EncodingError,
    // or SystemError from creating the folder or writing.
    template <class T>
    void save(const T& record) const {
        saveText(json::encode(json::encodeValue(record)));
    }

    // Moves the file aside, as <stem>-corrupt-<UUID>.json in its folder, and
    // returns the new path; SystemError when the move fails. The stem is the
    // file's own name without its extension unless one is given. Only loading
    // uses it.
    std::string preserveUnreadableFile(std::optional<std::string_view> stem = std::nullopt) const;

    // The bytes of the file, for loaders that decode by hand. None when the
    // file does not exist; an oversized file, or one that cannot be opened or
    // read, is set aside as load() does.
    std::optional<std::string> readText() const;
    // The same, but the file never moves: throws StoredFileError::tooLarge for
    // an oversized file (left unread) and SystemError when the file cannot be
    // examined, opened or read. For owners that set files aside themselves.
    std::optional<std::string> readTextInPlace() const;
    void saveText(const std::string& text) const;
    [[noreturn]] void throwPreserved() const;

    // The state folder: the user's data folder ($XDG_DATA_HOME) and one folder
    // named after the application identifier.
    static std::string stateFolder();
    // The running application's identifier, else "tr.tovel.Norvale.development".
    static std::string applicationIdentifier();
    static constexpr const char* fallbackIdentifier = "tr.tovel.Norvale.development";

private:
    enum class UnreadableFile { setAside, leftInPlace };
    std::optional<std::string> readText(UnreadableFile policy) const;

    std::string filePath_;
    std::int64_t maximumBytes_;
};

}  // namespace norvale
