// The main of every test binary. GTK is initialised only by tests that need a
// display (ensureDisplay), so listing and logic tests run without one.

#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
