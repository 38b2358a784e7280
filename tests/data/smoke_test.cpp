/*
 * Passes once the test program links and starts; nothing more is checked.
 */
#include <gtest/gtest.h>
TEST(DataBuild, Links) { SUCCEED(); }
