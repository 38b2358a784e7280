// The designer's clipboard: copy, cut and paste of the selected design objects as one block of
// the designer's own format "CF_VEXIL7".
//
// A block (integers little-endian): the selection kind of the copy (int32), the state length B
// (int32), the text length T in bytes (int32), B bytes of state (a copy of controls writes one
// int32 control type per control, in selection order; every other kind none), then T bytes of
// UTF-16LE plain-JSON template text without a terminating zero: 12 + B + T bytes. The text holds
// the copied objects one after the other as the scratch engine report encoded them.
//
// The clipboard itself is a narrow service (IDesignClipboard) the designer hands in: the window
// system's clipboard in a designer window, an in-memory one elsewhere. A block from outside is
// not trusted: lengths that do not fit, a state that is not whole control types, types the
// designer does not know or that do not match the text's objects are refused with one log
// record, and nothing is pasted or changed. A copy replaces the clipboard only with a whole
// block; a failed copy leaves the clipboard as it was and the scratch report empty, and is
// reported under "Copy". Designer window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexil {

class CCopyCutPasteStateBase;
class CDSObject;
class IDesignerHost;

// The clipboard as the designer uses it: blocks of bytes under a format registered by name.
class IDesignClipboard {
public:
    virtual ~IDesignClipboard() = default;
    // Whether a block of the format is on the clipboard (false when it cannot be opened).
    virtual bool HasFormat(const std::string& format) = 0;
    // The block of the format; false when there is none or the clipboard cannot be opened.
    virtual bool Read(const std::string& format, std::vector<uint8_t>& block) = 0;
    // Replaces the clipboard's content by the block; false when it cannot be written (the
    // clipboard is then as it was).
    virtual bool Write(const std::string& format, const std::vector<uint8_t>& block) = 0;
};

// The designer's format name.
inline constexpr const char* kDesignClipFormat = "CF_VEXIL7";

// A block's content.
struct DSClipBlock {
    int32_t kind = 0;                   // VXSelectionObjectType of the copy
    std::vector<int32_t> controlTypes;  // the state: the control types of a copy of controls
    std::u16string text;                // plain-JSON template text
};

// The block's bytes.
std::vector<uint8_t> EncodeClipBlock(const DSClipBlock& block);
// Reads a block; false with the reason in `error` for bytes that do not make a block: shorter
// than its header, negative or odd lengths, lengths beyond the bytes, a state that is not whole
// int32 values, a state beside another kind than controls.
bool DecodeClipBlock(const uint8_t* data, size_t size, DSClipBlock& block, std::u16string& error);

// Selection kinds (VXSelectionObjectType) the states copy.
enum DSSelectionKind : int32_t {
    kSelReport = 1,
    kSelPageHeader = 2,
    kSelPageFooter = 3,
    kSelReportHeader = 4,
    kSelReportFooter = 5,
    kSelControl = 6,
    kSelDetailGrid = 8,
    kSelColumn = 9,
    kSelColumnContentCell = 10,
    kSelColumnTitleCell = 11,
    kSelColumnContent = 12,
    kSelColumnTitle = 13,
    kSelGroup = 14,
    kSelGroupHeader = 15,
    kSelGroupFooter = 16,
    kSelRecordset = 17,
    kSelField = 18,
    kSelParameter = 19,
    kSelCrossTab = 20,
    kSelChartAxis = 30,
    kSelChartSeries = 31,
    kSelFreeGridColumn = 50,
    kSelFreeGridRow = 51,
    kSelFreeGridCell = 52,
};

// Copy, cut and paste of one designer, over its host (selection, design root, scratch report,
// undo history) and a clipboard, which two designers may share.
class CCopyCutPasteContext {
public:
    CCopyCutPasteContext(IDesignerHost& host, IDesignClipboard& clipboard);
    ~CCopyCutPasteContext();
    CCopyCutPasteContext(const CCopyCutPasteContext&) = delete;
    CCopyCutPasteContext& operator=(const CCopyCutPasteContext&) = delete;

    // Every selection but a free-grid cell range that is not a whole rectangle.
    bool CanCopy();
    // The selection as a block on the clipboard (nothing for a selection kind no state copies).
    void Copy();
    // CanCopy, the designer allows deleting (option 0x1000), not OnlyLayout, and every selected
    // object deletable.
    bool CanCut();
    // Copy, then the designer's delete action (106).
    void Cut();
    // Not OnlyLayout, a block of the format that reads as one, a state for its kind whose target
    // exists, is unlocked and takes the kind.
    bool CanPaste();
    // The block pasted at its state's target in one undo macro (its state's own step before it);
    // a failure is reported under "Paste", what was pasted so far stays.
    void Paste();
    // The state of a selection kind; null for kinds no state copies.
    CCopyCutPasteStateBase* GetState(int32_t kind);

    IDesignerHost& GetHost() const { return host_; }
    // The selection kind of the first selected object (0 when nothing is selected).
    int32_t GetSelectionKind() const;

private:
    // The block on the clipboard read and checked; false (a refused block logged once) when
    // there is none that can be pasted.
    bool ReadBlock(DSClipBlock& block, CCopyCutPasteStateBase*& state, bool log);

    IDesignerHost& host_;
    IDesignClipboard& clipboard_;
    std::vector<std::unique_ptr<CCopyCutPasteStateBase>> states_;
};

}  // namespace vexil
