#pragma once

#include <glibmm/bytes.h>

#include <functional>
#include <string>
#include <string_view>

namespace norvale {

// The program's own files (stylesheets, motif images, the logo) live in a
// GResource bundle compiled into the foundation library, under this path.
inline constexpr std::string_view resourceRoot = "/tr/tovel/Norvale";

// Finds a file by its path below the bundle's root ("Motifs/tovel.svg");
// null when there is none. Loaders take one, so tests can hand in bundles of
// their own.
using ResourceLookup = std::function<Glib::RefPtr<const Glib::Bytes>(std::string_view path)>;

// The compiled-in bundle, registered with GIO on first use.
ResourceLookup bundledResources();

// Registers the compiled-in bundle with GIO (resource:// addresses, the icon
// theme's resource path). Safe to call many times.
void registerBundledResources();

}  // namespace norvale
