#pragma once

// The web view's session history as the engine serializes it: a GVariant of
// one known type, the back-forward items with their frames. What a person
// sent or typed into a page (form bodies, the saved state of form fields)
// lives in those frames; the saved form of a tab keeps the history without
// it.

#include "foundation/JsonFwd.hpp"

#include <optional>

namespace norvale::sessionhistory {

// The layout the engine writes: a version number, the items (title, main
// frame, a policy number) and the index of the current item. A frame is its
// addresses, target, form-field state, script state, sequence numbers,
// scroll position, scale, HTTP body and child frames (each a variant of the
// frame type).
inline constexpr const char* frameType = "(ssssasmayxx(ii)dm(sa(uaysxmxmds))av)";
inline constexpr const char* stateType = "(qa(s(ssssasmayxx(ii)dm(sa(uaysxmxmds))av)u)mu)";
inline constexpr unsigned stateVersion = 2;

// The history rebuilt with every frame's HTTP body and form-field state
// emptied, child frames included; a restored entry then loads with GET. None
// when the bytes are not of the known type and version, or not in the form
// the engine writes.
std::optional<Bytes> withoutTypedData(const Bytes& state);

}  // namespace norvale::sessionhistory
