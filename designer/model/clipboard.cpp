/*
 * Copies the selection as one byte block and pastes such a block back, leaving whatever depends on
 * the kind of object to state objects looked up by selection kind. A copy runs from a state's text
 * and control types through the encoder to the clipboard. A paste reads and checks the block once,
 * decodes it into a report of its own and only then changes the design. The states keep results
 * between calls, so the order is fixed: EncodeSelection before GetStateBlob, and DecodeScratch
 * before ConfirmPaste, RecordUndoBeforePaste, InsertPasted and AfterPaste.
 */
#include "designer/model/clipboard.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/exceptions.h"
#include "core/log.h"
#include "core/report.h"
#include "core/strings.h"
#include "designer/model/clipstates.h"
#include "designer/model/freegrid.h"
#include "designer/model/host.h"
#include "designer/model/object.h"
#include "designer/model/undo.h"
#include "engine/model/report/report.h"
#include "engine/model/values/enums.h"

namespace vexil {

namespace clipboard_detail {

constexpr size_t kHeaderSize = 12;
constexpr uint32_t kOptionCanDeleteObject = vxdoCanDeleteObject;
constexpr int32_t kActionEditDelete = 106;

// Shifting an unsigned copy puts the low byte first whatever the machine's own byte order: 258
// goes out as 02 01 00 00, and -1 as four FF bytes.
void PutInt32(std::vector<uint8_t>& out, int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(u >> shift));
}

// Needs four readable bytes at `p`; callers check lengths first. Each byte is widened to uint32_t
// before its shift, so a top byte of 0x80 or more never reaches the sign bit of an int.
int32_t GetInt32(const uint8_t* p) {
    const uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                       static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    return static_cast<int32_t>(u);
}

void LogRefusal(const std::u16string& reason) {
    marvane::GetLogWriter().WriteMessage(u"The designer's clipboard block was not pasted: " +
                                         reason);
}

// Whether every selected cell lies in one rectangle of the grid that they fill exactly, the
// top-left one not covered by a merged area.
bool IsFreeGridSelectionRectangular(const std::vector<CDSObject*>& selection) {
    std::vector<CDSFreeGridCell*> cells;
    for (CDSObject* o : selection) {
        auto* cell = dynamic_cast<CDSFreeGridCell*>(o);
        if (!cell) return false;
        // Cells of two grids could complete a rectangle by their row and column numbers alone, so
        // the grids are compared by address.
        if (!cells.empty() && &cell->GetGrid() != &cells.front()->GetGrid()) return false;
        cells.push_back(cell);
    }
    if (cells.empty()) return false;
    const DSCellRange range = GetFreeGridCellRange(cells);
    const int32_t top = range.top, left = range.left, bottom = range.bottom, right = range.right;
    const int64_t area = static_cast<int64_t>(bottom - top + 1) * (right - left + 1);
    std::vector<std::pair<int32_t, int32_t>> seen;
    for (CDSFreeGridCell* c : cells) seen.emplace_back(c->GetRowIndex(), c->GetColumnIndex());
    // std::unique drops only neighbouring duplicates, hence the sort. The distinct places are then
    // counted against the area: rows 2 to 3 by columns 1 to 2 need four, so three selected cells,
    // or four with one repeated, are refused.
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    if (static_cast<int64_t>(seen.size()) != area) return false;
    CDSFreeGridCell* covering = cells.front()->GetGrid().CoveringCellAt(top, left);
    return !covering || (covering->GetRowIndex() == top && covering->GetColumnIndex() == left);
}

}  // namespace clipboard_detail


// ---- The block --------------------------------------------------------------------------------

std::vector<uint8_t> EncodeClipBlock(const DSClipBlock& block) {
    std::vector<uint8_t> out;
    const size_t stateBytes = block.controlTypes.size() * 4;
    const size_t textBytes = block.text.size() * 2;
    // Both lengths end up in int32 fields, so they are measured as size_t and held against the
    // int32 maximum before the casts below.
    if (stateBytes > static_cast<size_t>(std::numeric_limits<int32_t>::max()) ||
        textBytes > static_cast<size_t>(std::numeric_limits<int32_t>::max()) - clipboard_detail::kHeaderSize -
                        stateBytes)
        throw marvane::CvxException(u"The copied objects are too large for the clipboard.");
    out.reserve(clipboard_detail::kHeaderSize + stateBytes + textBytes);
    clipboard_detail::PutInt32(out, block.kind);
    clipboard_detail::PutInt32(out, static_cast<int32_t>(stateBytes));
    clipboard_detail::PutInt32(out, static_cast<int32_t>(textBytes));
    for (int32_t type : block.controlTypes) clipboard_detail::PutInt32(out, type);
    for (char16_t c : block.text) {
        // Low byte first: U+20AC is stored as AC 20.
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

// Every check comes before the first write to `block`, so a refused block leaves it as it was. The
// kind is not judged here beyond the state rule; ReadBlock does that by looking for a state.
bool DecodeClipBlock(const uint8_t* data, size_t size, DSClipBlock& block, std::u16string& error) {
    if (!data || size < clipboard_detail::kHeaderSize) {
        error = u"the block is shorter than its header.";
        return false;
    }
    const int32_t kind = clipboard_detail::GetInt32(data);
    const int32_t stateBytes = clipboard_detail::GetInt32(data + 4);
    const int32_t textBytes = clipboard_detail::GetInt32(data + 8);
    if (stateBytes < 0 || textBytes < 0) {
        error = u"the block gives a negative length.";
        return false;
    }
    if (textBytes % 2 != 0) {
        error = u"the block's text length is odd.";
        return false;
    }
    // The sum is taken in 64 bits, so two large lengths cannot wrap. With state 8 and text 10, at
    // least 18 bytes must follow the header; surplus bytes at the end are accepted and ignored.
    if (static_cast<uint64_t>(stateBytes) + static_cast<uint64_t>(textBytes) >
        static_cast<uint64_t>(size - clipboard_detail::kHeaderSize)) {
        error = u"the block's lengths go beyond its bytes.";
        return false;
    }
    if (stateBytes % 4 != 0) {
        error = u"the block's state is not whole control types.";
        return false;
    }
    if (stateBytes != 0 && kind != kSelControl) {
        error = u"the block holds a state beside objects that take none.";
        return false;
    }
    block.kind = kind;
    block.controlTypes.clear();
    const uint8_t* state = data + clipboard_detail::kHeaderSize;
    for (int32_t i = 0; i < stateBytes; i += 4) block.controlTypes.push_back(clipboard_detail::GetInt32(state + i));
    const uint8_t* text = state + stateBytes;
    block.text.resize(static_cast<size_t>(textBytes) / 2);
    for (size_t i = 0; i < block.text.size(); ++i)
        block.text[i] = static_cast<char16_t>(text[2 * i] | text[2 * i + 1] << 8);
    return true;
}

// ---- The context ------------------------------------------------------------------------------

CCopyCutPasteContext::CCopyCutPasteContext(IDesignerHost& host, IDesignClipboard& clipboard)
    : host_(host), clipboard_(clipboard), states_(MakeCopyPasteStates(*this)) {}

// Defined here because the header only forward-declares the state class, and the unique_ptrs in
// states_ need its full type to destroy it.
CCopyCutPasteContext::~CCopyCutPasteContext() = default;

// The context keeps ownership of the returned state. An index of -1, for a kind outside the table,
// gives null.
CCopyCutPasteStateBase* CCopyCutPasteContext::GetState(int32_t kind) {
    const int32_t index = CopyPasteStateIndex(kind);
    return index < 0 || index >= static_cast<int32_t>(states_.size())
               ? nullptr
               : states_[static_cast<size_t>(index)].get();
}

// Only the first object decides. In a mixed selection the states that copy several objects filter
// the others by class themselves.
int32_t CCopyCutPasteContext::GetSelectionKind() const {
    std::vector<CDSObject*> selection = host_.GetSelectedObjects();
    return selection.empty() ? 0 : selection.front()->GetObjectType();
}

bool CCopyCutPasteContext::CanCopy() {
    const int32_t kind = GetSelectionKind();
    if (!GetState(kind)) return false;
    return kind != kSelFreeGridCell || clipboard_detail::IsFreeGridSelectionRectangular(host_.GetSelectedObjects());
}

void CCopyCutPasteContext::Copy() {
    if (!CanCopy()) return;
    const int32_t kind = GetSelectionKind();
    CCopyCutPasteStateBase* state = GetState(kind);
    CVXReport& scratch = host_.GetScratchReport();
    RunReportedTask("Copy", [&] {
        DSClipBlock block;
        block.kind = kind;
        try {
            block.text = state->EncodeSelection();
        } catch (...) {
            // A text written half-way must not begin the next one, nor its objects stay.
            scratch.PrepareEncoder(CVXReport::kSaveKindScrambled);
            scratch.ResetToEmpty();
            throw;
        }
        scratch.ResetToEmpty();
        // Must follow EncodeSelection: the control state returns the types it noted there. The
        // scratch report can already be empty, since the text was taken out of it.
        block.controlTypes = state->GetStateBlob();
        // Only a whole block replaces what the clipboard holds.
        if (!clipboard_.Write(kDesignClipFormat, EncodeClipBlock(block)))
            throw marvane::CvxException(u"The clipboard cannot be written.");
    });
}

bool CCopyCutPasteContext::CanCut() {
    if (!CanCopy() || !(host_.GetOptions() & clipboard_detail::kOptionCanDeleteObject) || host_.IsOnlyLayout())
        return false;
    // One locked object, or one without a delete target, refuses the cut of the whole selection.
    for (CDSObject* o : host_.GetSelectedObjects())
        if (!o->IsUnlocked() || !o->GetDeleteTarget()) return false;
    return true;
}

void CCopyCutPasteContext::Cut() {
    if (!CanCut()) return;
    Copy();
    host_.DoAction(clipboard_detail::kActionEditDelete);
}

// Only a block with bad content or an unknown kind is logged, and only if `log` is set; a missing
// format, an unreadable clipboard and an unsuitable target return false silently. `state` can be
// non-null on a false return, so callers go by the result.
bool CCopyCutPasteContext::ReadBlock(DSClipBlock& block, CCopyCutPasteStateBase*& state,
                                     bool log) {
    state = nullptr;
    if (host_.IsOnlyLayout() || !clipboard_.HasFormat(kDesignClipFormat)) return false;
    std::vector<uint8_t> bytes;
    if (!clipboard_.Read(kDesignClipFormat, bytes)) return false;
    std::u16string error;
    if (!DecodeClipBlock(bytes.data(), bytes.size(), block, error)) {
        if (log) clipboard_detail::LogRefusal(error);
        return false;
    }
    state = GetState(block.kind);
    if (!state) {
        if (log) clipboard_detail::LogRefusal(u"no objects of the kind " + marvane::IntToString(block.kind) +
                            u" can be pasted.");
        return false;
    }
    CDSObject* target = state->GetPasteTarget();
    return target && target->IsUnlocked() && state->AcceptsPaste(block.kind);
}

bool CCopyCutPasteContext::CanPaste() {
    DSClipBlock block;
    CCopyCutPasteStateBase* state = nullptr;
    // Nothing is logged, so asking whether a paste is possible leaves no record.
    return ReadBlock(block, state, false);
}

void CCopyCutPasteContext::Paste() {
    // The block is read once: what is tested is what is pasted.
    DSClipBlock block;
    CCopyCutPasteStateBase* state = nullptr;
    if (!ReadBlock(block, state, true)) return;
    // The objects are read into a report of the paste's own, before anything changes.
    CVXReport paste;
    paste.PrepareJsonDecoder(block.text.data(), block.text.size());
    std::u16string error;
    bool read = false;
    // The state keeps pointers to objects inside `paste`, which must therefore live until
    // InsertPasted is done. `read` stays false unless DecodeScratch returned true.
    RunReportedTask("Paste", [&] { read = state->DecodeScratch(paste, block.controlTypes, error); });
    if (!read) {
        if (!error.empty()) clipboard_detail::LogRefusal(error);
        return;
    }
    // Asked after decoding, so no question is put for a block that cannot be read, and before the
    // undo step, because some states delete the object being replaced there.
    if (!state->ConfirmPaste()) return;
    RunReportedTask("Paste", [&] { state->RecordUndoBeforePaste(); });
    {
        // The scope closes before AfterPaste, so the macro holds just the steps InsertPasted adds.
        DSUndoMacroScope macro(&host_.GetUndoManager(), true);
        RunReportedTask("Paste", [&] { state->InsertPasted(); });
    }
    RunReportedTask("Paste", [&] { state->AfterPaste(); });
}

}  // namespace vexil
