// The layout controller: its change broadcast (queued words while locked, object words one by
// one, object-less ones merged, masks, the dispatch of a word to an observer's operations, an
// observer locking during a delivery) and its press and drag bookkeeping.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "designclip.h"
#include "designer/controller.h"
#include "designreport.h"
#include "designview.h"

using namespace designtest;

namespace controller_test {

// The calls an observer got, each as "<operation>@<sender>" with the sender's name ("-": none).
class RecordingObserver : public CdsObserverBase {
public:
    explicit RecordingObserver(CLayoutController& c) : c_(c) {}
    void OnSelectionChanged() override { Log("selection"); }
    void OnPropertyChanged() override { Log("property"); }
    void OnDataBindingChanged() override { Log("binding"); }
    void OnMetricsChanged() override { Log("metrics"); }
    void OnSectionsChanged() override { Log("sections"); }
    void OnChildrenChanged() override { Log("children"); }
    void OnObjectRenamed() override { Log("renamed"); }

    std::string Take() {
        std::string out;
        out.swap(log);
        return out;
    }
    std::string log;
    std::function<void()> onCall;

private:
    void Log(const char* what) {
        log += std::string(what) + "@" +
               (c_.CurrentSender ? U8(c_.CurrentSender->GetName()) : std::string("-")) + " ";
        if (onCall) onCall();
    }
    CLayoutController& c_;
};

class LayoutController : public DesignPartsTest {
protected:
    LayoutController() {
        d.header->SetName(u"Header");
        d.report.SetName(u"Report");
    }
    MemoryClipboard clipboard;
    ClipDesigner d{clipboard};
    RecordingView view;
    CLayoutController c{view};
    RecordingObserver all{c}, property{c};
};

TEST_F(LayoutController, LockedWordsOfObjectsComeOneByOneThenTheOthersMerged) {
    c.AddObserver(all, 0x7F);
    c.AddObserver(property, 0x20);
    c.LockNotifications();
    c.LockNotifications();
    c.NotifyObject(0x04, d.header);
    c.Notify(0x10);
    c.NotifyObject(0x08, d.header);
    c.Notify(0x20);
    c.NotifyObject(0x02, &d.report);
    c.Notify(0x10);
    c.UnlockNotifications();
    EXPECT_EQ(all.Take(), "");  // still locked once
    c.UnlockNotifications();
    EXPECT_EQ(all.Take(), "binding@Header renamed@Header children@Report selection@- ");
    EXPECT_EQ(property.Take(), "property@- ");  // the merged 0x30 masked to 0x20
    EXPECT_EQ(c.CurrentSender, nullptr);
    // An unlock without a lock changes nothing.
    c.UnlockNotifications();
    EXPECT_EQ(c.GetLockCount(), 0);
    c.Notify(0x40);
    EXPECT_EQ(all.Take(), "metrics@- ");
}

TEST_F(LayoutController, AWordReachesTheOperationsOfItsBits) {
    c.AddObserver(all, 0x7F);
    const struct {
        uint32_t word;
        const char* calls;
    } cases[] = {
        {0x03, "sections@- "},
        {0x02, "children@- "},
        {0x30, "selection@- "},
        {0x20, "property@- "},
        {0x7F, "sections@- binding@- renamed@- selection@- metrics@- "},
        {0x80, ""},
    };
    for (const auto& k : cases) {
        c.Notify(k.word);
        EXPECT_EQ(all.Take(), k.calls) << k.word;
    }
}

TEST_F(LayoutController, ObserversAreListedAndRemoved) {
    c.AddObserver(all, 0x10);
    c.AddObserverOnce(all, 0x10);
    c.AddObserver(all, 0x01);
    c.Notify(0x11);
    EXPECT_EQ(all.Take(), "selection@- sections@- ");
    c.RemoveObserver(all);  // the first pair only
    c.Notify(0x11);
    EXPECT_EQ(all.Take(), "sections@- ");
    c.RemoveObserver(all);
    c.RemoveObserver(all);  // not listed: nothing
    c.Notify(0x7F);
    EXPECT_EQ(all.Take(), "");
    // An observer that leaves while it is called: the others still get the word.
    c.AddObserver(property, 0x20);
    c.AddObserver(all, 0x20);
    property.onCall = [&] { c.RemoveObserver(property); };
    c.Notify(0x20);
    EXPECT_EQ(property.Take(), "property@- ");
    EXPECT_EQ(all.Take(), "property@- ");
}

TEST_F(LayoutController, AnObserverLockingDuringADeliveryGetsTheRestAtItsUnlock) {
    c.AddObserver(all, 0x7F);
    bool lockOnce = true;
    all.onCall = [&] {
        if (lockOnce) {
            lockOnce = false;
            c.LockNotifications();
        }
    };
    c.LockNotifications();
    c.NotifyObject(0x04, d.header);
    c.NotifyObject(0x08, d.header);
    c.NotifyObject(0x02, &d.report);
    c.Notify(0x10);
    c.UnlockNotifications();
    EXPECT_EQ(all.Take(), "binding@Header ");
    EXPECT_EQ(c.GetLockCount(), 1);
    c.UnlockNotifications();
    EXPECT_EQ(all.Take(), "renamed@Header children@Report selection@- ");
    // A broadcast during a delivery reaches everybody at once.
    all.onCall = [&] {
        if (c.CurrentSender && all.log == "renamed@Header ") c.Notify(0x40);
    };
    c.NotifyObject(0x08, d.header);
    EXPECT_EQ(all.Take(), "renamed@Header metrics@Header ");
}

TEST_F(LayoutController, PressAndDrag) {
    view.cx = 4;
    view.cy = 5;
    c.RecordButtonDown(*d.header, {10, 10});
    // The rectangle around the press: x 8 to 11, y 8 to 12.
    const struct {
        int32_t x, y;
        bool beyond;
    } points[] = {{10, 10, false}, {8, 8, false}, {11, 12, false}, {7, 10, true},
                  {12, 10, true},  {10, 7, true}, {10, 13, true}};
    for (const auto& p : points)
        EXPECT_EQ(c.IsBeyondDragThreshold(*d.header, {p.x, p.y}), p.beyond) << p.x << "," << p.y;
    EXPECT_FALSE(c.IsBeyondDragThreshold(d.report, {100, 100}));  // not the pressed object

    c.BeginDrag();
    EXPECT_TRUE(c.IsDragging());
    EXPECT_EQ(view.captured, d.header);
    c.SetZoom(2.0);
    c.DragMove({11, 10});
    int32_t dx = 0, dy = 0;
    c.GetDragOffset(dx, dy);
    EXPECT_EQ(dx, 128);  // one pixel at 200 %
    EXPECT_EQ(dy, 0);
    c.SetZoom(1.0);
    c.DragMove({13, 5});
    c.GetDragOffset(dx, dy);
    EXPECT_EQ(dx, 768);
    EXPECT_EQ(dy, -1279);  // -1280 + 0.5 truncated
    c.CancelDrag();
    EXPECT_FALSE(c.IsDragging());
    EXPECT_EQ(c.GetPressedObject(), nullptr);
    EXPECT_EQ(view.captured, nullptr);
    c.CancelDrag();  // no press: nothing released twice
    EXPECT_EQ(view.releases, 1);
    c.BeginDrag();  // no press: no drag
    EXPECT_FALSE(c.IsDragging());
}

}  // namespace controller_test
