// The data suite's main: starts the data layer (libcurl and the web transport of templates and
// byte blocks) the way module start-up does, then runs the tests.
#include <gtest/gtest.h>

#include "engine/data/http.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    vexil::InitDataLayer();
    return RUN_ALL_TESTS();
}
