/*
 * Covers three steps of handling an HTTP answer: resolving a redirect, starting one asynchronous
 * read and adding the piece to a body under a size limit. One call reads one piece, so a longer
 * body takes repeated reads until appending reports ended or tooLarge.
 */
#include "services/HTTPResponseReading.hpp"

#include "foundation/AddressRules.hpp"
#include "foundation/GObjectHolder.hpp"
#include "services/AsyncReply.hpp"

#include <libsoup/soup.h>

namespace norvale {

std::optional<std::string> redirectLocation(SoupMessage* message) {
    const char* location = soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
    if (!location) return std::nullopt;
    GUri* next = g_uri_parse_relative(soup_message_get_uri(message), location,
                                      static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
    if (!next) return std::nullopt;
    GMallocHolder<char> text(g_uri_to_string(next));
    g_uri_unref(next);
    if (!text.get() || !parseWebURL(text.get())) return std::nullopt;
    return std::string(text.get());
}

void readNextPiece(GInputStream* stream, gsize size, int priority, GCancellable* cancellable,
                   std::function<void(GBytes* piece, const GError* error)> deliver) {
    auto [callback, data] = asyncReply([deliver = std::move(deliver)](GObject* source, GAsyncResult* result) {
        GErrorHolder error;
        GBytes* piece = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, error.out());
        deliver(piece, error.get());
        if (piece) g_bytes_unref(piece);
    });
    g_input_stream_read_bytes_async(stream, size, priority, cancellable, callback, data);
}

BodyPiece appendBodyPiece(std::vector<std::uint8_t>& body, GBytes* piece, std::size_t limit) {
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(piece, &size));
    // The sum is never formed, so it cannot wrap, and the first test keeps limit - size from going
    // below zero. With a limit of 10 and 8 bytes held, a piece of 2 fits (8 > 8 is false) and a
    // piece of 3 is refused (8 > 7).
    if (size > limit || body.size() > limit - size) return BodyPiece::tooLarge;
    if (size == 0) return BodyPiece::ended;
    body.insert(body.end(), data, data + size);
    return BodyPiece::appended;
}

}  // namespace norvale
