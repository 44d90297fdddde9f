#pragma once

// An address read as it was written: the parts GLib's GUri finds in it,
// without the refusals WebAddress::parse adds. For text that was stored or
// handed over before those refusals existed (a history entry, a download's
// resume data, the address a page reports), which must go on being read as
// it was; everything else parses with WebAddress.

#include <optional>
#include <string>
#include <string_view>

namespace norvale {

struct WrittenAddress {
    // Percent escapes left as written (an unreserved character's escape is
    // still undone), or decoded, which refuses escapes that do not decode.
    enum class Escapes { kept, decoded };

    // None for text GUri does not read as an absolute address, or that holds
    // a NUL (the text checked would not be the text used).
    static std::optional<WrittenAddress> read(std::string_view text, Escapes escapes = Escapes::kept);

    std::string scheme;  // lower case
    std::optional<std::string> userInfo;
    std::optional<std::string> host;  // an international name in its ASCII form
    int port = -1;                    // -1: none given
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // The address written again from its parts (escapes kept); none when
    // they do not make one.
    std::optional<std::string> text() const;
};

}  // namespace norvale
