#pragma once

// Pieces shared by the HTTP clients that read an answer by hand: where a
// redirect leads, and reading a body one piece at a time.

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>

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

}  // namespace norvale
