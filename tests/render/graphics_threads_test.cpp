// Image surfaces on several threads: four surfaces exist at the same time (no surface waits
// for another thread's surface to go) and each draws the same page as one thread alone.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "render/graphics/cairographics.h"
#include "support/referencepage.h"

using namespace vexil;

TEST(CairoSurfacesThreads, FourSurfacesAtOnceDrawTheSamePage) {
    vxtest::EnsureDrawingEnvironment();
    vxtest::GetReferenceFonts();
    std::vector<uint32_t> single;
    {
        CvxCairoImageGraphics g(nullptr, vxtest::kReferencePageWidth, vxtest::kReferencePageHeight);
        vxtest::DrawReferencePage(g);
        int w, h;
        single = vxtest::ReadPixels(g.surface(), w, h);
    }

    constexpr int kThreads = 4;
    std::mutex mutex;
    std::condition_variable arrived;
    int present = 0;
    std::vector<std::vector<uint32_t>> results(kThreads);
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            try {
                CvxCairoImageGraphics g(nullptr, vxtest::kReferencePageWidth,
                                        vxtest::kReferencePageHeight);
                {
                    // Every surface exists before any draws; a surface that waited for another
                    // thread's would never let the others arrive.
                    std::unique_lock<std::mutex> lock(mutex);
                    ++present;
                    arrived.notify_all();
                    if (!arrived.wait_for(lock, std::chrono::seconds(20),
                                          [&] { return present == kThreads; })) {
                        failures[t] = "the four surfaces never existed together";
                        return;
                    }
                }
                vxtest::DrawReferencePage(g);
                int w, h;
                results[t] = vxtest::ReadPixels(g.surface(), w, h);
            } catch (const std::exception& e) {
                failures[t] = e.what();
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(failures[t], "") << "thread " << t;
        EXPECT_EQ(vxtest::CountDifferentPixels(single, results[t], 0), 0) << "thread " << t;
    }
}
