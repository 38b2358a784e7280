// The window system's painting through device contexts:
//   - BM_FullRepaint: a 1920 x 1080 top-level window with 40 children painted again whole, all of
//     its children with it: 400 labels (DrawText in the default GUI font, a fifth of them with
//     Chinese), 1,000 lines and rectangles, 50 icons of an image list; one iteration is one
//     repaint (a frame's work: 16 ms wanted on one core);
//   - BM_XorRectangle: a NOT-XOR rectangle outline drawn and drawn again (erased) on a child's
//     device context, as a drag's feedback is (0.2 ms wanted).
// Build in a Release tree: cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release
//   -DVEXIL_BENCH=ON && cmake --build build-bench --target bench_ui_paint
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/backend/headless/headless.h"
#include "ui/core/metrics.h"
#include "ui/core/paint.h"
#include "ui/core/queue.h"
#include "ui/core/window.h"
#include "ui/gdi/dc.h"
#include "ui/gdi/imagelist.h"
#include "ui/gdi/raster.h"
#include "ui/gdi/text.h"

namespace {

using namespace vexil::ui;

constexpr int kColumns = 8;
constexpr int kRows = 5;  // 40 children
constexpr int kLabelsPerChild = 10;
constexpr int kShapesPerChild = 25;
constexpr int kIconCount = 50;

HImageList gIcons;

// A child that paints labels, lines, rectangles and (the first ones) icons.
class Child : public Window {
public:
    explicit Child(int index) : index_(index) {
        for (int i = 0; i < kLabelsPerChild; ++i) {
            std::u16string t =
                u"Label " + std::u16string(1, static_cast<char16_t>(u'A' + i)) + u" of panel";
            if (i % 5 == 4) t += u" 报表";
            labels_.push_back(t);
        }
    }

protected:
    LResult OnMessage(const MessageArgs& args, bool& handled) override {
        if (args.message == WM_ERASEBKGND) return 1;
        if (args.message != WM_PAINT) {
            handled = false;
            return 0;
        }
        PaintDc ps;
        HDc dc = BeginPaint(args.hwnd, &ps);
        if (!dc) return 0;
        Rect client;
        GetClientRect(args.hwnd, &client);
        FillRect(dc, client, SysColorBrushValue(COLOR_WINDOW));
        SelectObject(dc, HFont{GetStockObject(DEFAULT_GUI_FONT)});
        SetBkMode(dc, TRANSPARENT);
        for (int i = 0; i < kLabelsPerChild; ++i) {
            Rect r{6, 4 + i * 15, client.right - 6, 18 + i * 15};
            DrawText(dc, labels_[static_cast<size_t>(i)], &r,
                     DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
        }
        SelectObject(dc, HPen{GetStockObject(BLACK_PEN)});
        SelectObject(dc, HBrush{GetStockObject(NULL_BRUSH)});
        for (int i = 0; i < kShapesPerChild; ++i) {
            const int32_t y = 160 + (i % 12) * 4;
            if (i % 2) {
                MoveToEx(dc, 4 + i, y, nullptr);
                LineTo(dc, client.right - 4, y + (i % 3) * 6);
            } else {
                Rectangle(dc, 4 + i * 8, 160, 4 + i * 8 + 20, client.bottom - 4);
            }
        }
        const int first = index_ * 2;
        for (int i = first; i < first + 2 && i < kIconCount; ++i)
            ImageListDraw(gIcons, i % 5, dc, client.right - 40 + (i - first) * 18, 4,
                          ILD_TRANSPARENT);
        EndPaint(args.hwnd, &ps);
        return 0;
    }

private:
    int index_;
    std::vector<std::u16string> labels_;
};

struct Screen {
    HWnd top;
    std::vector<std::unique_ptr<Child>> children;
};

Screen& TheScreen() {
    static Screen* screen = [] {
        SetBackend(std::make_unique<HeadlessBackend>());
        auto* s = new Screen;
        WindowClass c;
        c.name = u"VxBenchPaint";
        RegisterClass(c);
        gIcons = CreateImageList(16, 16, ILC_COLOR32 | ILC_MASK, 5, 1);
        for (int32_t id : {32512, 32513, 32514, 32515, 32516}) {
            HIcon icon = LoadIconResource("ui", id, true);
            ImageListAddIcon(gIcons, icon);
            DestroyIcon(icon);
        }
        CreateParams p;
        p.className = u"VxBenchPaint";
        p.style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
        p.Place(Rect::FromSize(0, 0, 1920, 1080));
        s->top = CreateWindowEx(p);
        for (int i = 0; i < kColumns * kRows; ++i) {
            auto child = std::make_unique<Child>(i);
            CreateParams cp;
            cp.className = u"VxBenchPaint";
            cp.style = WS_CHILD | WS_VISIBLE;
            cp.parent = s->top;
            cp.Place(Rect::FromSize((i % kColumns) * 240, (i / kColumns) * 216, 236, 212));
            child->Create(cp);
            s->children.push_back(std::move(child));
        }
        Msg m;
        while (PeekMessage(&m, HWnd{}, 0, 0, PM_REMOVE)) DispatchMessage(m);
        return s;
    }();
    return *screen;
}

void BM_FullRepaint(benchmark::State& state) {
    Screen& s = TheScreen();
    for (auto _ : state)
        RedrawWindow(s.top, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_XorRectangle(benchmark::State& state) {
    Screen& s = TheScreen();
    HWnd child = s.children[9]->hwnd();
    for (auto _ : state) {
        HDc dc = GetDC(child);
        SetROP2(dc, R2_NOTXORPEN);
        SelectObject(dc, HBrush{GetStockObject(NULL_BRUSH)});
        Rectangle(dc, 10, 10, 210, 160);
        Rectangle(dc, 10, 10, 210, 160);
        ReleaseDC(child, dc);
    }
}
BENCHMARK(BM_XorRectangle)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
