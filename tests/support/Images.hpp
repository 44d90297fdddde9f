#pragma once

#include <string>

namespace norvale::test {

// Writes a PNG of one flat colour, `width` × `height` pixels, making the
// folders on the way.
void writePNG(const std::string& path, int width, int height);

}  // namespace norvale::test
