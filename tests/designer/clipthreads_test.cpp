// Two designers, each with its own clipboard, copy, paste, undo and redo on two threads at once:
// each ends with the texts a run on one thread gives. Nothing of a designer is shared but the
// process-wide descriptor list and language texts, which are only read.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/report.h"
#include "core/strings.h"
#include "designclip.h"
#include "designer/model/parameters.h"
#include "designer/model/properties.h"
#include "engine/model/values/enums.h"

using namespace designtest;

namespace clipthreads_test {

// The report's text after each step of a fixed sequence of edits; `variant` changes the names
// and sizes, so that the two designers do different work.
std::vector<std::u16string> RunDesigner(int variant) {
    MemoryClipboard clipboard;
    ClipDesigner d(clipboard);
    std::vector<std::u16string> texts;
    const std::u16string prefix = variant == 0 ? u"A" : u"B";
    std::vector<CDSObject*> boxes;
    for (int i = 0; i < 4; ++i)
        boxes.push_back(&d.AddControl(vxctStaticBox, prefix + marvane::IntToString(i), i * 3000,
                                      variant * 1000, 2500 + variant * 500, 2000));
    d.host.SelectObject(*boxes[0], false);
    for (size_t i = 1; i < boxes.size(); ++i) d.host.SelectObject(*boxes[i], true);
    d.context.Copy();
    for (int round = 0; round < 3; ++round) {
        d.host.SelectObject(*d.header, false);
        d.context.Paste();
        texts.push_back(d.Text());
    }
    d.host.history.Undo();
    texts.push_back(d.Text());
    d.host.history.Redo();
    texts.push_back(d.Text());
    CDSParameter& p = d.report.AddNewParameter();
    p.SetName(prefix + u"Year");
    d.host.SelectObject(p, false);
    d.context.Copy();
    d.context.Paste();
    texts.push_back(d.Text());
    d.host.history.Undo();
    d.host.history.Undo();
    texts.push_back(d.Text());
    return texts;
}

TEST(DesignClipboardThreads, TwoDesignersPasteAndUndoAsOnOneThread) {
    InitDesignTestEnvironment();
    BuildDesignPropertyTables();
    RegisterDesignControls();
    marvane::SetNormalMessagesDisabled(true);
    marvane::SetExceptionMessagesDisabled(true);
    const std::vector<std::u16string> alone0 = RunDesigner(0);
    const std::vector<std::u16string> alone1 = RunDesigner(1);
    ASSERT_EQ(alone0.size(), 7u);
    EXPECT_NE(alone0.front(), alone0.back());
    EXPECT_NE(alone0, alone1);
    for (int run = 0; run < 3; ++run) {
        std::vector<std::u16string> threaded0, threaded1;
        std::thread first([&] { threaded0 = RunDesigner(0); });
        std::thread second([&] { threaded1 = RunDesigner(1); });
        first.join();
        second.join();
        EXPECT_EQ(threaded0, alone0) << run;
        EXPECT_EQ(threaded1, alone1) << run;
    }
    marvane::SetNormalMessagesDisabled(false);
    marvane::SetExceptionMessagesDisabled(false);
}

}  // namespace clipthreads_test
