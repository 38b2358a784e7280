// The public header as C++ sees it (compiled with -pedantic -Werror): handler classes can be
// derived from and deleted through their base.
#include "vexil/vxsrvlib.h"

#include <gtest/gtest.h>

namespace {

class PageHandler : public CvxIntArgEventInfo {
public:
    explicit PageHandler(int* last) : last_(last) {}
    void Invoke(int32_t pageNo) override { *last_ = pageNo; }

private:
    int* last_;
};

TEST(ServerHeader, HandlerClassesAreUsableFromCxx) {
    int last = 0;
    CvxEventInfo* handler = new PageHandler(&last);
    static_cast<CvxIntArgEventInfo*>(handler)->Invoke(7);
    EXPECT_EQ(last, 7);
    delete handler;  // through the common base's virtual destructor
    static_assert(sizeof(VXChar) == 2);
    static_assert(sizeof(VXReportHandle) == sizeof(void*));
}

}  // namespace
