#pragma once

// Pieces shared by the HTTP clients that read an answer by hand: where a
// redirect leads, and reading a body one piece at a time.

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _SoupMessage SoupMessage;

namespace norvale {

// The address the answer's Location header leads to, resolved against the
// request's address; none without one, or when it is not a web address.
std::optional<std::string> redirectLocation(SoupMessage* message);

// Reads the next piece of a body. `deliver` runs once with the piece (empty
// at the end) or, when reading failed, with none and the error; the piece
// is freed after `deliver` returns.
void readNextPiece(GInputStream* stream, gsize size, int priority, GCancellable* cancellable,
                   std::function<void(GBytes* piece, const GError* error)> deliver);

// What appending a piece to a body of at most `limit` bytes came to.
enum class BodyPiece { appended, ended, tooLarge };

// Appends `piece` to `body` unless the body would then pass `limit` (counted
// before appending, so the body never holds more than the limit). An empty
// piece is the end of the body.
BodyPiece appendBodyPiece(std::vector<std::uint8_t>& body, GBytes* piece, std::size_t limit);

}  // namespace norvale
