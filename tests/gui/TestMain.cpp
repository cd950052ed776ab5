#include <gtest/gtest.h>

#include <QApplication>
#include <cstring>

// The windows need an application object; listing the tests (at build time) must not, since
// no display may be there then.
int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) listing = true;
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (listing) return RUN_ALL_TESTS();
    QApplication application(argc, argv);
    // Tests close windows without an event loop to end.
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
