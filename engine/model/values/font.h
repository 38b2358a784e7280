// The font object of report objects: a font either has its own (pooled) font or inherits the
// effective font of its parent; changes collect in pending font data that is resolved through
// the owner report's font pool on the next read. Also the template's font sub-object ("Font",
// "LabelFont" ...): the record its keys are read into and its property table.
//
// Failure rules: the property accessors pass on what the font pool throws while it resolves
// pending data (a face name that is empty); a font that resolves to nothing reads as empty
// (no name, size 0, no flags). Clone reports its failure under "Font::Clone" and returns null.
// Free frees only the fonts Clone made for a caller and reports false for every other font,
// which stays as it was.
//
// The text measuring methods lay text out through the measuring interface that the drawing
// layer installs at start-up (SetFontMeasuring); each reports a failure under its own task name
// ("Font::CalcTextWidth" ...) and returns 0, also when no measuring interface is installed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace marvane {
class CmvFont;
class CmvFontData;
}  // namespace marvane

namespace vexil {

class CVXReport;
class CVXTextFormat;
struct VXPropertyTable;

// Text measuring of the drawing layer, in 1/256 pixel. A null format means the default text
// format (CVXTextFormat in its reset state).
struct VXFontMeasuring {
    // Width and height of the text laid out as one block at unlimited width.
    void (*measureTextExtent)(const char16_t* text, int length, marvane::CmvFont* font,
                              const CVXTextFormat* format, int32_t& width, int32_t& height);
    // Width and height of the text laid out at `wrapWidth`.
    void (*measureWrappedTextExtent)(const char16_t* text, int length, int32_t wrapWidth,
                                     marvane::CmvFont* font, const CVXTextFormat* format,
                                     int32_t& width, int32_t& height);
    // How many UTF-16 units fit the box.
    int (*calcFitTextLength)(const char16_t* text, int length, int32_t width, int32_t height,
                             marvane::CmvFont* font, const CVXTextFormat* format);
};
// Installs the measuring interface (the drawing environment does at start-up); null removes it.
void SetFontMeasuring(const VXFontMeasuring* measuring);
// The installed measuring interface; throws CvxException "Text measuring is not available."
// without one.
const VXFontMeasuring& GetFontMeasuring();

// The font sub-object of a template while it is read.
struct VXFontRecord {
    std::u16string name;
    double point = 9.75;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    int32_t charset = 0;

    // Retired keys: "Size" is the point size times 10000, "Weight" above 500 means bold.
    void SetSizeProp(int32_t size) { point = size / 10000.0; }
    void SetWeightProp(int32_t weight) { bold = weight > 500; }

    // Font data of the record; a leading "@" (vertical face) is dropped from the name.
    std::unique_ptr<marvane::CmvFontData> ToFontData() const;
};

class CVXFont {
public:
    // `owner` resolves font data through its font pool; `parent` is the font inherited until
    // this one has its own (null for a root font).
    CVXFont(CVXReport* owner, CVXFont* parent);
    ~CVXFont();
    CVXFont(const CVXFont&) = delete;
    CVXFont& operator=(const CVXFont&) = delete;

    // The pending data (the default font's description once a pending default is taken up).
    const marvane::CmvFontData* GetPendingData();
    // Replaces the pending data (null drops it).
    void SetPendingData(std::unique_ptr<marvane::CmvFontData> data);
    // Makes the process's default font the pending data, taken up when the font is first read
    // or changed (none when there is no default font then): a report made without reading a
    // font does not wait for the system's fonts to be read.
    void SetPendingDefault();
    // The own pooled font; null when the font inherits.
    marvane::CmvFont* GetOwnFont() const { return own_; }

    // Resolves pending data through the owner's font pool into the own font (dropped again when
    // it equals the parent's effective font) and frees the pending data.
    void ApplyPendingData();
    // The own font after applying pending data, else the parent's effective font. The answer is
    // kept until any font changes (see FontChanges): a font read for every cell of a report
    // walks its parents once.
    marvane::CmvFont* GetEffectiveFont() {
        const uint64_t changes = FontChanges().load(std::memory_order_relaxed);
        return effectiveAt_ == changes ? effective_ : ResolveEffectiveFont();
    }
    // Drops pending data and the own font: the font inherits again.
    void ToDefault();
    // Turns the own pooled font back into pending data, so the font keeps its settings while its
    // owner's font pool is replaced.
    void DetachFromPool();
    // Takes the other font's settings: its pending data applied, a copy of its own font becomes
    // this font's pending data (none when it inherits).
    void Assign(CVXFont& other);

    // Makes pending data, when there is none, as a copy of the effective font's description.
    // Every property setter calls it and then writes its one field, without range checks.
    void BeginModify();

    // Properties of the public font interface. The getters read the own font, or the parent's
    // effective font when the font inherits; Bold and Italic also read true when the face is a
    // bold or italic face by itself.
    std::u16string GetName();
    void SetName(const char16_t* name);  // null sets an empty name
    double GetPoint();
    void SetPoint(double point);
    bool GetBold();
    void SetBold(bool on);
    bool GetItalic();
    void SetItalic(bool on);
    bool GetUnderline();
    void SetUnderline(bool on);
    bool GetStrikethrough();
    void SetStrikethrough(bool on);
    int32_t GetCharset();
    void SetCharset(int32_t charset);
    // Whether the font inherits (has no own font once pending data is applied).
    bool GetParentFont();

    // A new font of the same owner, without a parent, whose pending data is a copy of this font's
    // effective font (so it never reads a font that its holder may take away), on the report's
    // created-object list. Null after a reported failure ("Font::Clone"), also without a report.
    CVXFont* Clone();
    // A copy with the same parent and own font, owned by the caller and not reported (pages).
    std::unique_ptr<CVXFont> MakeResolvedCopy();
    // Frees a font that Clone made; false, and nothing changes, for any other font (the font of
    // a report, section, control or cell, or a copy owned by its maker).
    bool Free();

    CVXReport* GetOwner() const { return owner_; }
    CVXFont* GetParent() const { return parent_; }

    // The count of changes to any font of the process (see FontChanges): an effective font and
    // its description taken at one count are the same while the count is.
    static uint64_t GetFontChanges() { return FontChanges().load(std::memory_order_relaxed); }

    // Text measuring with the effective font, lengths in pixels. The format-less methods use the
    // default text format (CalcTextOutLen with its word wrap set to `wordWrap`).
    double CalcTextWidth(const std::u16string& text);
    double CalcTextHeight(const std::u16string& text);
    double CalcFormatTextWidth(const std::u16string& text, const CVXTextFormat* format);
    double CalcFormatTextHeight(const std::u16string& text, double width,
                                const CVXTextFormat* format);
    int CalcTextOutLen(const std::u16string& text, double width, double height, bool wordWrap);
    int CalcFormatTextOutLen(const std::u16string& text, double width, double height,
                             const CVXTextFormat* format);

    // The property table of the font sub-object (its objects are VXFontRecord).
    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

private:
    // Turns a pending default into pending data.
    void TakeUpPendingDefault();
    // Counts the changes to any font of the process (pending data set, applied or dropped, an
    // own font taken or let go, a font gone): an effective font kept at an earlier count may be
    // stale, at the current count it is not. Starts at 1: a new font keeps nothing.
    static std::atomic<uint64_t>& FontChanges();
    static void NoteFontChange() { FontChanges().fetch_add(1, std::memory_order_relaxed); }
    marvane::CmvFont* ResolveEffectiveFont();

    std::unique_ptr<marvane::CmvFontData> pending_;
    bool pendingDefault_ = false;  // the default font, not read yet, is the pending data
    marvane::CmvFont* own_ = nullptr;
    CVXReport* owner_;
    CVXFont* parent_;
    // The effective font as it was at the change count effectiveAt_ (0: none kept).
    marvane::CmvFont* effective_ = nullptr;
    uint64_t effectiveAt_ = 0;
};

}  // namespace vexil
