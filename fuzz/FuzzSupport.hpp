#pragma once

// What every fuzz target shares. A target defines LLVMFuzzerTestOneInput and,
// for formats that nest, norvaleFuzzNested; the same target source builds
// with clang as a libFuzzer program and with the project's compiler against
// ReplayMain.cpp, which feeds it the committed corpus.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace norvale::fuzz {

// An input `levels` deep in the target's format: closed properly, or cut
// off before anything closes. A format that nests in several ways has a
// shape for each, numbered from 0; the empty text past the last shape (and
// for a format that does not nest). Used only by the depth check.
std::string nested(std::size_t levels, bool closed, int shape);

// Times the target on nested inputs of 10 000 and 100 000 levels, closed and
// unclosed (median of three runs each), prints the figures and returns 1 when
// the larger input takes more than 30 times as long as the smaller one.
int runDepthCheck(const char* targetName);

inline std::string_view textOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A broken property: prints what broke and stops the program, so that the
// fuzzer keeps the input that showed it.
[[noreturn]] inline void fail(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "property broken: %s\n", what);
    if (!detail.empty())
        std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size() > 2000 ? 2000 : detail.size()), detail.data());
    std::abort();
}

inline void check(bool holds, const char* what, std::string_view detail = {}) {
    if (!holds) fail(what, detail);
}

// Bytes read from the front of an input, for targets that pick what to do
// from the input itself.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() {
        if (size_ == 0) return 0;
        --size_;
        return *data_++;
    }
    std::string_view rest() const { return textOf(data_, size_); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// A folder of its own under the temporary folder for targets that go
// through real files; emptied by clear().
class ScratchFolder {
public:
    static ScratchFolder& shared();
    const std::string& path() const { return path_; }
    // Writes the bytes as a file of the folder and returns its path.
    std::string write(const std::string& name, std::string_view bytes) const;
    // Removes every file of the folder.
    void clear() const;

private:
    ScratchFolder();
    ~ScratchFolder();
    std::string path_;
};

}  // namespace norvale::fuzz
