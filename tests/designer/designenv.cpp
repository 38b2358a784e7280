// The design tests' process: the text engine they start (once, InitDesignTestEnvironment) is shut
// down after the last test, with the font configuration it read.
#include <gtest/gtest.h>

#include "core/textengine.h"

namespace designenv {

class DesignTestEnvironment : public ::testing::Environment {
public:
    void TearDown() override { marvane::ShutdownTextEngine(); }
};

const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new DesignTestEnvironment);

}  // namespace designenv
