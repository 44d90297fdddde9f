#include "FuzzSupport.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <vector>

namespace norvale::fuzz {

namespace {

double secondsFor(const std::string& input) {
    const auto start = std::chrono::steady_clock::now();
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds for one run of the input, as the median of three measurements;
// each measurement repeats a quick input until it has taken 20 ms, so that a
// short run is not lost in the clock's and the scheduler's noise.
double medianOfThree(const std::string& input) {
    const double first = secondsFor(input);
    const int repeats = first >= 0.02 ? 1 : static_cast<int>(std::min(1000.0, 0.02 / std::max(first, 1e-6))) + 1;
    auto measure = [&] {
        double total = 0;
        for (int i = 0; i < repeats; ++i) total += secondsFor(input);
        return total / repeats;
    };
    std::array<double, 3> runs{measure(), measure(), measure()};
    std::sort(runs.begin(), runs.end());
    return runs[1];
}

}  // namespace

int runDepthCheck(const char* targetName) {
    constexpr double allowedRatio = 30;
    // Below this the clock says nothing about growth.
    constexpr double smallestMeasurable = 0.0005;
    int failures = 0;
    for (int shape = 0;; ++shape) {
        if (nested(10, true, shape).empty()) {
            if (shape == 0) std::printf("%s: no nesting in this format\n", targetName);
            break;
        }
        for (const bool closed : {true, false}) {
            const std::string small = nested(10'000, closed, shape);
            const std::string large = nested(100'000, closed, shape);
            const double a = medianOfThree(small);
            const double b = medianOfThree(large);
            const double ratio = b / std::max(a, smallestMeasurable);
            const bool ok = ratio <= allowedRatio;
            std::printf("%s: shape %d %s, 10k levels %.3f ms, 100k levels %.3f ms, ratio %.1f%s\n", targetName, shape,
                        closed ? "closed" : "unclosed", a * 1e3, b * 1e3, ratio, ok ? "" : "  TOO SLOW");
            std::fflush(stdout);
            if (!ok) ++failures;
        }
    }
    std::fflush(stdout);
    return failures ? 1 : 0;
}

ScratchFolder& ScratchFolder::shared() {
    static ScratchFolder folder;
    return folder;
}

ScratchFolder::ScratchFolder() {
    GError* error = nullptr;
    char* made = g_dir_make_tmp("norvale-fuzz-XXXXXX", &error);
    if (!made) {
        std::fprintf(stderr, "no scratch folder: %s\n", error ? error->message : "?");
        std::abort();
    }
    path_ = made;
    g_free(made);
}

ScratchFolder::~ScratchFolder() {
    clear();
    g_rmdir(path_.c_str());
}

std::string ScratchFolder::write(const std::string& name, std::string_view bytes) const {
    const std::string file = path_ + "/" + name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

void ScratchFolder::clear() const {
    GDir* dir = g_dir_open(path_.c_str(), 0, nullptr);
    if (!dir) return;
    std::vector<std::string> names;
    while (const char* name = g_dir_read_name(dir)) names.emplace_back(name);
    g_dir_close(dir);
    for (const auto& name : names) g_remove((path_ + "/" + name).c_str());
}

}  // namespace norvale::fuzz

// A target of a format that does not nest has nothing to say here.
__attribute__((weak)) std::string norvale::fuzz::nested(std::size_t, bool, int) { return {}; }

#ifdef NORVALE_LIBFUZZER
// Under libFuzzer, NORVALE_FUZZ_DEPTH=<name> turns the program into the depth
// check, so that the sanitizers watch the stack at depth too.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* name = std::getenv("NORVALE_FUZZ_DEPTH")) std::exit(norvale::fuzz::runDepthCheck(name));
    return 0;
}
#endif
