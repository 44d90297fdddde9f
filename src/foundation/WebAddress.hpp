#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace norvale {

// An absolute address (URL), parsed once and kept as plain parts. Parsing
// follows RFC 3986 through GLib's GUri: components keep their percent-encoded
// form, characters that may not stand in a path, query or fragment are
// percent-encoded, a non-ASCII host becomes its ASCII (punycode) form, and the
// scheme is lower-cased.
//
// Beyond GUri, parsing refuses:
// - a text with a control or format character anywhere (an invisible
//   character must not hide inside an address that is opened or handed on);
// - a host that, percent-decoded, holds white space, a control or format
//   character, or one of the characters that can never be part of a host
//   (GUri would keep "ex ample.com", and would silently drop a zero-width
//   joiner so that "exa\u200Dmple.com" became example.com).
class WebAddress {
public:
    static std::optional<WebAddress> parse(std::string_view text);
    // The text is an address by its syntax, but one that cannot be written
    // back (a path without a host that starts with "//" once its dot
    // segments are gone): parse() gives none for it.
    static bool hasNoWrittenForm(std::string_view text);
    // The file address of an absolute local path; none for a relative path.
    static std::optional<WebAddress> fileAddress(std::string_view absolutePath);

    // The absolute form.
    const std::string& text() const { return text_; }
    // Lower case.
    const std::string& scheme() const { return scheme_; }
    // None when the address has no authority ("mailto:a@b.c"); an IPv6 host
    // comes without its brackets.
    const std::optional<std::string>& host() const { return host_; }
    const std::optional<std::string>& user() const { return user_; }
    const std::optional<std::string>& password() const { return password_; }
    std::optional<int> port() const { return port_; }
    const std::string& path() const { return path_; }
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    friend bool operator==(const WebAddress& a, const WebAddress& b) { return a.text_ == b.text_; }

private:
    WebAddress() = default;
    std::string text_;
    std::string scheme_;
    std::optional<std::string> host_;
    std::optional<std::string> user_;
    std::optional<std::string> password_;
    std::optional<int> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

}  // namespace norvale
