/*
 * Rebuilds a serialized session history with the form state and HTTP body of its frames emptied.
 * withoutTypedData checks the bytes, then hands each item's main frame to cleanFrame, which calls
 * itself for the child frames. A single frame that cannot be rebuilt fails the whole history, so
 * the caller gets a fully stripped copy or none. The result keeps the type, the version and the
 * order of the items.
 */
#include "page/tab/SessionHistoryBytes.hpp"

#include <glib.h>

#include <cstdint>
#include <memory>

namespace norvale::sessionhistory {

namespace {

struct VariantDeleter {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantDeleter>;

// Frame fields that hold what was typed or sent.
constexpr gsize formStateField = 4;
// Positions count from zero in frameType, with a bracketed group as one field: the four strings
// are 0 to 3, "as" is 4, "(ii)" is 8, "m(sa(...))" is 10 and the closing "av" is 11.
constexpr gsize bodyField = 10;
constexpr gsize childrenField = 11;
// Bounds the recursion. The main frame has depth 0, so depth 64 still passes and a frame at 65
// makes the whole history fail.
constexpr int deepestFrame = 64;

// The frame rebuilt without its typed data; none for a frame of another type.
GVariant* cleanFrame(GVariant* frame, int depth) {
    // The type must be checked for child frames because an "av" element can box a value of any
    // type.
    if (depth > deepestFrame || !g_variant_is_of_type(frame, G_VARIANT_TYPE(frameType))) return nullptr;
    GVariantBuilder fields;
    g_variant_builder_init(&fields, G_VARIANT_TYPE(frameType));
    const gsize count = g_variant_n_children(frame);
    for (gsize i = 0; i < count; ++i) {
        Variant field(g_variant_get_child_value(frame, i));
        if (i == formStateField) {
            g_variant_builder_add_value(&fields, g_variant_new_array(G_VARIANT_TYPE_STRING, nullptr, 0));
        } else if (i == bodyField) {
            // An empty maybe has no child to take its type from, so the element type is read off
            // the old field.
            g_variant_builder_add_value(&fields,
                                        g_variant_new_maybe(g_variant_type_element(g_variant_get_type(field.get())),
                                                            nullptr));
        } else if (i == childrenField) {
            GVariantBuilder children;
            g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
            const gsize n = g_variant_n_children(field.get());
            for (gsize c = 0; c < n; ++c) {
                Variant boxed(g_variant_get_child_value(field.get(), c));
                Variant child(g_variant_get_variant(boxed.get()));
                GVariant* clean = cleanFrame(child.get(), depth + 1);
                if (!clean) {
                    // Unfinished builders hold references to the values added so far; clearing
                    // them releases those.
                    g_variant_builder_clear(&children);
                    g_variant_builder_clear(&fields);
                    return nullptr;
                }
                // cleanFrame returns a floating reference, which the new variant takes over, so
                // clean is not released here.
                g_variant_builder_add_value(&children, g_variant_new_variant(clean));
            }
            g_variant_builder_add_value(&fields, g_variant_builder_end(&children));
        } else {
            g_variant_builder_add_value(&fields, field.get());
        }
    }
    return g_variant_builder_end(&fields);
}

}  // namespace

std::optional<Bytes> withoutTypedData(const Bytes& state) {
    if (state.empty()) return std::nullopt;
    GBytes* bytes = g_bytes_new(state.data(), state.size());
    // FALSE keeps GLib from presuming the bytes well formed; with TRUE the normal-form check below
    // would pass without looking.
    Variant parsed(g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE(stateType), bytes, FALSE)));
    g_bytes_unref(bytes);
    // Bytes in any other form would read as defaults here and mean something
    // else to the engine.
    if (!g_variant_is_normal_form(parsed.get())) return std::nullopt;
    Variant version(g_variant_get_child_value(parsed.get(), 0));
    if (g_variant_get_uint16(version.get()) != stateVersion) return std::nullopt;

    Variant items(g_variant_get_child_value(parsed.get(), 1));
    GVariantBuilder cleanItems;
    g_variant_builder_init(&cleanItems, g_variant_get_type(items.get()));
    const gsize count = g_variant_n_children(items.get());
    for (gsize i = 0; i < count; ++i) {
        Variant item(g_variant_get_child_value(items.get(), i));
        Variant title(g_variant_get_child_value(item.get(), 0));
        Variant frame(g_variant_get_child_value(item.get(), 1));
        Variant policy(g_variant_get_child_value(item.get(), 2));
        GVariant* clean = cleanFrame(frame.get(), 0);
        if (!clean) {
            g_variant_builder_clear(&cleanItems);
            return std::nullopt;
        }
        GVariant* parts[] = {title.get(), clean, policy.get()};
        g_variant_builder_add_value(&cleanItems, g_variant_new_tuple(parts, 3));
    }
    // The index of the current item can be copied as it is, because no item was dropped or moved.
    Variant current(g_variant_get_child_value(parsed.get(), 2));
    GVariant* top[] = {version.get(), g_variant_builder_end(&cleanItems), current.get()};
    Variant rebuilt(g_variant_ref_sink(g_variant_new_tuple(top, 3)));
    const auto* data = static_cast<const std::uint8_t*>(g_variant_get_data(rebuilt.get()));
    const gsize size = g_variant_get_size(rebuilt.get());
    if (!data || size == 0) return std::nullopt;
    return Bytes(data, data + size);
}

}  // namespace norvale::sessionhistory
