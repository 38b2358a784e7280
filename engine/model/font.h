// The font object of report objects: a font either has its own (pooled) font or inherits the
// effective font of its parent; changes collect in pending font data that is resolved through
// the owner report's font pool on the next read. Also the template's font sub-object ("Font",
// "LabelFont" ...): the record its keys are read into and its property table.
//
// Interim: the measuring operations and the property accessors of the public font interface come
// with the drawing layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace marvane {
class CmvFont;
class CmvFontData;
}  // namespace marvane

namespace vexil {

class CVXReport;
struct VXPropertyTable;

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

    const marvane::CmvFontData* GetPendingData() const { return pending_.get(); }
    // Replaces the pending data (null drops it).
    void SetPendingData(std::unique_ptr<marvane::CmvFontData> data);
    // The own pooled font; null when the font inherits.
    marvane::CmvFont* GetOwnFont() const { return own_; }

    // Resolves pending data through the owner's font pool into the own font (dropped again when
    // it equals the parent's effective font) and frees the pending data.
    void ApplyPendingData();
    // The own font after applying pending data, else the parent's effective font.
    marvane::CmvFont* GetEffectiveFont();
    // Drops pending data and the own font: the font inherits again.
    void ToDefault();
    // Takes the other font's settings: its pending data applied, a copy of its own font becomes
    // this font's pending data (none when it inherits).
    void Assign(CVXFont& other);

    CVXReport* GetOwner() const { return owner_; }
    CVXFont* GetParent() const { return parent_; }

    // The property table of the font sub-object (its objects are VXFontRecord).
    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

private:
    std::unique_ptr<marvane::CmvFontData> pending_;
    marvane::CmvFont* own_ = nullptr;
    CVXReport* owner_;
    CVXFont* parent_;
};

}  // namespace vexil
