/*
 * Builds, resets, copies, reads, writes and searches a report and the parts it owns. DecodeReport
 * sends single values through the property table and nested objects and arrays to the part
 * concerned; EncodeReport goes the other way and leaves out values that equal their defaults.
 * ResetToEmpty is shared by the destructor, Clear, Assign (through Clear) and TakeEncodedText. The
 * Ensure methods make parts on demand, so a pointer handed out lasts only as long as its part.
 * Event hosts and background pictures are looked for in the report first and then up its chain of
 * parent reports.
 */
#include "engine/model/report/report.h"

#include <string_view>
#include <utility>

#include "core/exceptions.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "core/memory.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/report/modeltexts.h"
#include "engine/model/grid/rowlayout.h"
#include "engine/model/report/runbudget.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/encoder.h"
#include "engine/model/template/proptable.h"
#include "engine/model/report/utility.h"

namespace vexil {

using marvane::CmvMemory;

namespace {

// Reads the elements of a named array into new items made by `make`; each element must be an
// unnamed object that the item reads itself.
template <class Make>
bool DecodeObjectArray(CvxPropertyDecoderDocBase& decoder, Make make) {
    while (decoder.Next()) {
        if (decoder.IsItemBegin()) {
            // The item is made before its content is read, so an element that fails half-way has
            // already been added by `make`; the false result tells the caller to give up the whole
            // document.
            auto* item = make();
            if (!item || !item->DecodeProperties()) return false;
            continue;
        }
        // Whatever is not an unnamed object must be the end of the array; a plain value or a named
        // part in this place makes the array invalid.
        return decoder.IsEnd();
    }
    // The input ran out before the array was closed, which counts as a failure even when the
    // elements read so far were good.
    return false;
}

// What the created-object list frees at the end of a data run is told as any deletion: a
// recordset as an object of the tree, the others as storage.
void TellFreedObject(void* context, void* object, int32_t kind, size_t size) {
    // The context is the report that the constructor registered together with this function.
    auto* report = static_cast<CVXReport*>(context);
    if (kind == kCreatedRecordset)
        report->NotifyObjectDestroyed(static_cast<CVXRecordset*>(object));
    else
        report->NotifyStorageDestroyed(object, size);
}

}  // namespace

// ---- Construction and destruction -------------------------------------------------------------

CVXReport::CVXReport()
    : CVXObject(this),
      Font(this, nullptr),
      reportHeaders_(this),
      reportFooters_(this),
      parameters_(this),
      printer_(this),
      imageList_(this),
      pageEngine_(CreatePageEngine(this)),
      fontPool_(std::make_unique<marvane::FontCache>()) {
    Lock = kLockNone;
    // Registered at the start of the constructor's body, so that objects freed later by
    // createdObjects_ are told through this report's own notices.
    createdObjects_.SetFreeNotice(&TellFreedObject, this);
    printer_.ResetRunSettings();
    ApplyDefaultFont();
    UpdatePixelsPerUnit();
}

CVXReport::~CVXReport() {
    // The parts go without deletion notices: the report's receiver (and a parent report's) is
    // not told (a sub-report's own report is told by its box as it deletes it).
    destroying_ = true;
    // A program's report attached to a sub-report box leaves the box first; the box's report
    // is told, which may have handed the report's objects out.
    if (holdingBox_) {
        if (CVXReport* parent = holdingBox_->GetOwnerReport()) parent->NotifyObjectDestroyed(this);
        holdingBox_->DropReport();
    }
    try {
        ResetToEmpty();
        // ResetToEmpty has spared what a client still holds; this second call, without the
        // argument, no longer makes that exception, because the report itself is going.
        createdObjects_.FreeReleasable();
        // The engine's pages borrow the report's fonts: they go before the font pool.
        pageEngine_->Reset();
    } catch (...) {
        // Destruction goes on; the members free themselves, and the created-object list goes
        // before the parts that could still hand it a picture.
        createdListClosed_ = true;
    }
    // Repeated for the case where the block above threw before it reached the pictures. After a
    // normal reset both slots are empty and Release changes nothing.
    watermark_.Release();
    backImage_.Release();
}

// Marks the default font as pending, in the same way that a font read from a template is first
// stored as pending data.
void CVXReport::ApplyDefaultFont() {
    Font.SetPendingDefault();
}

// Derives the scale from Unit: 96 pixels for an inch, and 96 / 2.54, about 37.8, for a centimetre,
// so 10 cm give about 378 pixels. Every unit other than vxmuInch counts as centimetres. Unit is a
// plain field that is also written directly by the property table, so this has to be called after
// it changes.
void CVXReport::UpdatePixelsPerUnit() {
    PixelsPerUnitX = PixelsPerUnitY = Unit == vxmuInch ? 96.0 : 96.0 / 2.54;
}

// Takes ownership of the decoder and deletes the one held before. The kind is reset along with it,
// so that it no longer describes the replaced decoder.
void CVXReport::SetOwnDecoder(std::unique_ptr<CvxPropertyDecoderDocBase> decoder) {
    decoder_ = std::move(decoder);
    decoderKind_ = 0;
}

// ---- Resetting and copying --------------------------------------------------------------------

void CVXReport::ResetPropertiesToDefaults() {
    // EncodeReport skips a value that equals the one set here, and a reader gets it back only
    // because it starts from these defaults. Change a default in both places: with 5 here and 4
    // there, a saved grid of 4 columns would come back as 5.
    AlignToGrid = true;
    GridColsPerUnit = GridRowsPerUnit = 5;
    ShowGrid = true;
    Unit = vxmuCm;
    CodePage = 65001;
    BackColor = 0xFFFFFF;
    PageDivideCount = 1;
    PageDivideSpacing = 0;
    PageDivideLine = false;
    PrintAsDesignPaper = true;
    MonoPrint = MirrorMargins = AbortOnError = ContinuePrint = false;
    BackImagePreview = BackImagePrint = false;
    WatermarkAlignment = vxpaCenter;
    WatermarkSizeMode = vxpsmClip;
    SkipQuery = false;
    TOCColumnCount = 1;
    Lock = kLockNone;
}

// Empties the report without asking whether it is running; that check belongs to Clear. The order
// matters: whatever points into the parts (script host, row layout, load targets) goes before the
// parts themselves.
void CVXReport::ResetToEmpty() {
    // The host's handlers belong to the objects that are about to go.
    DestroyScriptHost();
    ResetPropertiesToDefaults();
    printer_.ResetRunSettings();
    ReleaseRunRowLayout();
    runningGrid_.reset();
    ReleaseRunPictures();
    deferredReleases_.clear();
    // The load targets point at the parts that go now.
    DestroyLoadTargets();
    // A new pool drops the pooled fonts and keeps the alternate-font list; the fonts a client
    // holds keep their settings as pending data.
    for (void* font : createdObjects_.GetObjects(kCreatedFont))
        static_cast<CVXFont*>(font)->DetachFromPool();
    Font.ToDefault();
    // Taken as a copy, since the pool that holds the list is destroyed by the next assignment.
    std::u16string alternateFonts = fontPool_->GetFaceNames();
    fontPool_ = std::make_unique<marvane::FontCache>();
    fontPool_->SetFaceNames(alternateFonts);
    ApplyDefaultFont();
    // The parts go as DeleteDetailGrid and its kin delete them (the controls of the float
    // collection are told one by one as it empties).
    NotifyObjectDestroyed(detailGrid_.get());
    // The three notices go out while the parts still exist; the resets below delete them.
    NotifyObjectDestroyed(pageHeader_.get());
    NotifyObjectDestroyed(pageFooter_.get());
    detailGrid_.reset();
    pageHeader_.reset();
    pageFooter_.reset();
    floatControls_.reset();
    // The walk holds plain pointers to controls that have just been deleted. Emptying it makes a
    // later FindNextControl return null instead of one of them.
    controlWalk_.clear();
    controlWalkNext_ = 0;
    reportHeaders_.Clear();
    reportFooters_.Clear();
    parameters_.Clear();
    imageList_.RemoveAll();
    printer_.ResetToDefaults();
    BackImageFile.clear();
    // Drops the picture loaded from the old path and allows a new attempt, since clearing the text
    // alone would leave the loaded picture in use.
    OnBackImageFileChanged();
    backImage_.Release();
    watermark_.Release();
    for (std::u16string* text : {&Tag,
                                 &Title,
                                 &Author,
                                 &Description,
                                 &GlobalScript,
                                 &InitializeScript,
                                 &ProcessBeginScript,
                                 &ProcessEndScript,
                                 &PageStartScript,
                                 &PageEndScript,
                                 &BeforeSortScript,
                                 &ExportBeginScript,
                                 &ExportEndScript,
                                 &PrintBeginScript,
                                 &PrintEndScript,
                                 &PrintPageScript,
                                 &GeneratePagesBeginScript,
                                 &GeneratePagesEndScript,
                                 &ShowPreviewWndScript,
                                 &ConnectionString,
                                 &QuerySQL,
                                 &XmlTableName,
                                 &ReportVersion})
        text->clear();
    // Unit went back to centimetres above, so the scale has to follow it.
    UpdatePixelsPerUnit();
    pageEngine_->Clear();
    // What a client holds stays until its Free or the report's release; objects still in use (a
    // picture a report part shows) stay listed until they are released.
    createdObjects_.FreeReleasable(true);
}

// Returns true when the deletion is refused, after showing the reason under the name of the
// calling task. The caller must then return without touching the part, because the run is still
// using it.
bool CVXReport::RefusePartDeletion(const char* task) const {
    if (RunCounter <= 0) return false;
    marvane::ShowTaskPreconditionError(task, "The report is running: its parts cannot be deleted.");
    return true;
}

void CVXReport::DeleteDetailGrid() {
    if (RefusePartDeletion("Report::DeleteDetailGrid")) return;
    DestroyLoadTargets();  // a target may point at the grid's recordset
    ReleaseRunRowLayout();  // the layout walks the grid
    // Told before the reset, while the pointer still refers to a living grid.
    NotifyObjectDestroyed(detailGrid_.get());
    detailGrid_.reset();
}

void CVXReport::DeletePageHeader() {
    if (RefusePartDeletion("Report::DeletePageHeader")) return;
    NotifyObjectDestroyed(pageHeader_.get());
    pageHeader_.reset();
}

void CVXReport::DeletePageFooter() {
    if (RefusePartDeletion("Report::DeletePageFooter")) return;
    NotifyObjectDestroyed(pageFooter_.get());
    pageFooter_.reset();
}

// Empties the report on request. During a run this is allowed only with ReloadAllowed set;
// otherwise a message is shown and nothing changes. There is no result to tell the caller so,
// which is why Assign tests the same condition again after the call.
void CVXReport::Clear() {
    if (RunCounter > 0 && !ReloadAllowed) {
        marvane::ShowLangErrorMessageBox(kTextReportRunning);
        return;
    }
    ResetToEmpty();
}

// Judges by the parts and the parameters alone. Titles, scripts, pictures and floating controls
// are not looked at, so a report with nothing but a title still counts as blank.
bool CVXReport::GetIsBlank() const {
    return !detailGrid_ && !pageHeader_ && !pageFooter_ && reportHeaders_.GetCount() == 0 &&
           reportFooters_.GetCount() == 0 && parameters_.GetCount() == 0;
}

// Replaces the whole content by a copy of another report. An object of another type, or the report
// itself, is ignored; the self check matters because Clear would otherwise destroy the source
// before it is copied.
void CVXReport::Assign(const CVXObject& otherObject) {
    auto* otherPtr = dynamic_cast<const CVXReport*>(&otherObject);
    if (!otherPtr || otherPtr == this) return;
    // Copying applies the source font's pending data first, so the source is not const here.
    CVXReport& other = const_cast<CVXReport&>(*otherPtr);

    Clear();
    if (RunCounter > 0 && !ReloadAllowed) return;  // refused while running
    CVXObject::Assign(other);
    AlignToGrid = other.AlignToGrid;
    Title = other.Title;
    Author = other.Author;
    Description = other.Description;
    Unit = other.Unit;
    CodePage = other.CodePage;
    GridColsPerUnit = other.GridColsPerUnit;
    GridRowsPerUnit = other.GridRowsPerUnit;
    fontPool_->SetFaceNames(other.fontPool_->GetFaceNames());
    BackColor = other.BackColor;
    // The picture is built again from the bytes of the source, so the two reports never share one
    // and either can be deleted first.
    backImage_.CopyFrom(this, other.backImage_);
    BackImageFile = other.BackImageFile;
    OnBackImageFileChanged();
    BackImagePreview = other.BackImagePreview;
    BackImagePrint = other.BackImagePrint;
    ShowGrid = other.ShowGrid;
    PageDivideCount = other.PageDivideCount;
    PageDivideSpacing = other.PageDivideSpacing;
    PageDivideLine = other.PageDivideLine;
    PrintAsDesignPaper = other.PrintAsDesignPaper;
    MonoPrint = other.MonoPrint;
    MirrorMargins = other.MirrorMargins;
    AbortOnError = other.AbortOnError;
    ContinuePrint = other.ContinuePrint;
    watermark_.CopyFrom(this, other.watermark_);
    WatermarkAlignment = other.WatermarkAlignment;
    WatermarkSizeMode = other.WatermarkSizeMode;
    GlobalScript = other.GlobalScript;
    InitializeScript = other.InitializeScript;
    ProcessBeginScript = other.ProcessBeginScript;
    ProcessEndScript = other.ProcessEndScript;
    PageStartScript = other.PageStartScript;
    PageEndScript = other.PageEndScript;
    BeforeSortScript = other.BeforeSortScript;
    ExportBeginScript = other.ExportBeginScript;
    ExportEndScript = other.ExportEndScript;
    PrintBeginScript = other.PrintBeginScript;
    PrintEndScript = other.PrintEndScript;
    PrintPageScript = other.PrintPageScript;
    GeneratePagesBeginScript = other.GeneratePagesBeginScript;
    GeneratePagesEndScript = other.GeneratePagesEndScript;
    ShowPreviewWndScript = other.ShowPreviewWndScript;
    ConnectionString = other.ConnectionString;
    QuerySQL = other.QuerySQL;
    XmlTableName = other.XmlTableName;
    SkipQuery = other.SkipQuery;
    TOCReportHeader = other.TOCReportHeader;
    TOCColumnCount = other.TOCColumnCount;
    Font.Assign(other.Font);
    printer_.Assign(other.printer_);
    imageList_.Assign(other.imageList_);
    // Clear has removed this report's own parts, so a part the source lacks stays absent here.
    // Ensure then makes a fresh one for each part that is copied.
    if (other.detailGrid_) EnsureDetailGrid()->Assign(*other.detailGrid_);
    if (other.pageHeader_) EnsurePageHeader()->Assign(*other.pageHeader_);
    if (other.pageFooter_) EnsurePageFooter()->Assign(*other.pageFooter_);
    reportHeaders_.AssignFrom(other.reportHeaders_);
    reportFooters_.AssignFrom(other.reportFooters_);
    parameters_.Clear();
    // Append lets a failure through to the caller, whereas Add would return null, so its result
    // can be used here without a check.
    for (int32_t i = 0; i < other.parameters_.GetCount(); ++i)
        parameters_.Append()->Assign(*other.parameters_.GetAt(i));
    if (other.GetHasFloatControl()) EnsureFloatControls()->AppendCopies(*other.floatControls_);
    // Unit was copied as a plain field, which leaves the scale as the reset set it until this
    // call.
    UpdatePixelsPerUnit();
    LatestLoadedFile = other.LatestLoadedFile;
    untrustedSource_ = other.untrustedSource_;
}

// ---- Property table and setters ---------------------------------------------------------------

const VXPropertyTable& CVXReport::GetPropertyTable() {
    // Gives the same table that InitPropertyTable fills, so that function must have run before a
    // template is read.
    return PropertyTableOf<CVXReport>();
}

// Lists the keys whose value is a single item. Objects and arrays are not listed here;
// DecodeChildObject and DecodeChildArray match their names instead. The spelling must agree with
// the keys in EncodeReport, or a saved value is not found again. Entries with a setter are for
// values that need converting first, such as picture bytes, or that are kept outside the report's
// own fields, such as the alternate fonts.
void CVXReport::InitPropertyTable() {
    VXPropertyTableBuilder<CVXReport> b(PropertyTableOf<CVXReport>());
    b.Parent<CVXObject>(CVXObject::GetPropertyTable())
        // A report embedded in a sub-report carries its version like a document does.
        .Text<&CVXReport::ReportVersion>(u"Version")
        .Boolean<&CVXReport::AlignToGrid>(u"AlignToGrid")
        .Text<&CVXReport::Title>(u"Title")
        .Text<&CVXReport::Author>(u"Author")
        .Script<&CVXReport::Description>(u"Description")
        .Enum<&CVXReport::Unit>(u"Unit", kVXUnitNames)
        .Integer<&CVXReport::CodePage>(u"CodePage", ListedIn(0, 65535))
        .Integer<&CVXReport::GridColsPerUnit>(u"GridColsPerUnit", kTemplateCount)
        .Integer<&CVXReport::GridRowsPerUnit>(u"GridRowsPerUnit", kTemplateCount)
        .TextSetter<&CVXReport::SetAlternateFontsProp>(u"AlternateFonts")
        .Color<&CVXReport::BackColor>(u"BackColor")
        .Boolean<&CVXReport::ShowGrid>(u"ShowGrid")
        .Integer<&CVXReport::PageDivideCount>(u"PageDivideCount", kTemplateCount)
        .Number<&CVXReport::PageDivideSpacing>(u"PageDivideSpacing", kTemplateSize)
        .Boolean<&CVXReport::PageDivideLine>(u"PageDivideLine")
        .Boolean<&CVXReport::PrintAsDesignPaper>(u"PrintAsDesignPaper")
        .Ignored(u"PrintToStretch")
        .Boolean<&CVXReport::MonoPrint>(u"MonoPrint")
        .Boolean<&CVXReport::MirrorMargins>(u"MirrorMargins")
        .Boolean<&CVXReport::AbortOnError>(u"AbortOnError")
        .Ignored(u"SharePrintSetupOptions")
        .Boolean<&CVXReport::ContinuePrint>(u"ContinuePrint")
        .BinarySetter<&CVXReport::SetBackImageProp>(u"BackImage")
        .Text<&CVXReport::BackImageFile>(u"BackImageFile")
        .Boolean<&CVXReport::BackImagePreview>(u"BackImagePreview")
        .Boolean<&CVXReport::BackImagePrint>(u"BackImagePrint")
        .BinarySetter<&CVXReport::SetWatermarkProp>(u"Watermark")
        .Enum<&CVXReport::WatermarkAlignment>(u"WatermarkAlignment", kVXPictureAlignmentNames)
        .Enum<&CVXReport::WatermarkSizeMode>(u"WatermarkSizeMode", kVXPictureSizeModeNames)
        .IntegerSetter<&CVXReport::SetShowMoneyDigitProp>(u"ShowMoneyDigit",
                                                          ClampedTo(0, kMaxTemplateCount))
        .NumberSetter<&CVXReport::SetShowMoneyWidthProp>(u"ShowMoneyWidth", kTemplateSize)
        .ColorSetter<&CVXReport::SetShowMoneyLineColorProp>(u"ShowMoneyLineColor")
        .ColorSetter<&CVXReport::SetShowMoneySepLineColorProp>(u"ShowMoneySepLineColor")
        .Script<&CVXReport::GlobalScript>(u"GlobalScript")
        .Script<&CVXReport::InitializeScript>(u"InitializeScript")
        .Script<&CVXReport::ProcessBeginScript>(u"ProcessBeginScript")
        .Script<&CVXReport::ProcessEndScript>(u"ProcessEndScript")
        .Script<&CVXReport::PageStartScript>(u"PageStartScript")
        .Script<&CVXReport::PageEndScript>(u"PageEndScript")
        .Script<&CVXReport::BeforeSortScript>(u"BeforeSortScript")
        .Script<&CVXReport::ExportBeginScript>(u"ExportBeginScript")
        .Script<&CVXReport::ExportEndScript>(u"ExportEndScript")
        .Script<&CVXReport::PrintBeginScript>(u"PrintBeginScript")
        .Script<&CVXReport::PrintEndScript>(u"PrintEndScript")
        .Script<&CVXReport::PrintPageScript>(u"PrintPageScript")
        .Script<&CVXReport::GeneratePagesBeginScript>(u"GeneratePagesBeginScript")
        .Script<&CVXReport::GeneratePagesEndScript>(u"GeneratePagesEndScript")
        .Script<&CVXReport::ShowPreviewWndScript>(u"ShowPreviewWndScript")
        .Script<&CVXReport::ConnectionString>(u"ConnectionString")
        .Script<&CVXReport::QuerySQL>(u"QuerySQL")
        .Text<&CVXReport::XmlTableName>(u"XmlTableName")
        .Boolean<&CVXReport::SkipQuery>(u"SkipQuery")
        .Text<&CVXReport::TOCReportHeader>(u"TOCReportHeader")
        .Integer<&CVXReport::TOCColumnCount>(u"TOCColumnCount", kTemplateCount);
}

// The list lives in the font pool and not in a field of the report. EncodeReport reads it back
// from there, and ResetToEmpty carries it over to the new pool.
void CVXReport::SetAlternateFontsProp(const std::u16string& text) {
    fontPool_->SetFaceNames(text);
}

// Turns the bytes into a picture that the slot owns. When no picture comes of them, Adopt ignores
// the null and the slot keeps what it had.
void CVXReport::SetBackImageProp(CmvMemory& bytes) {
    backImage_.Adopt(CreatePictureFromMemory(this, bytes.data(), bytes.size, true));
}

void CVXReport::SetWatermarkProp(CmvMemory& bytes) {
    watermark_.Adopt(CreatePictureFromMemory(this, bytes.data(), bytes.size, true));
}

// The money line values are not stored in the report: this setter and the next three put them into
// settings kept by the decoder, so they need a decoder at hand. EncodeReport writes none of these
// keys.
void CVXReport::SetShowMoneyDigitProp(int32_t digits) {
    GetPropertyDecoder()->EnsureMoneyLineSettings().digitCount = digits;
}

void CVXReport::SetShowMoneyWidthProp(double width) {
    GetPropertyDecoder()->EnsureMoneyLineSettings().moneyWidth = width;
}

void CVXReport::SetShowMoneyLineColorProp(uint32_t colour) {
    GetPropertyDecoder()->EnsureMoneyLineSettings().lineColor = colour;
}

void CVXReport::SetShowMoneySepLineColorProp(uint32_t colour) {
    GetPropertyDecoder()->EnsureMoneyLineSettings().sepLineColor = colour;
}

// ---- Decoding ---------------------------------------------------------------------------------

bool CVXReport::DecodeProperties() {
    // Reads the opening of the report's object, which may be an unnamed element or a named
    // property, and leaves the rest to DecodeReport. DecodeReport expects that opening to have
    // been consumed already.
    CvxPropertyDecoderDocBase* decoder = GetPropertyDecoder();
    if (!decoder->Next() || !(decoder->IsItemBegin() || decoder->IsObjectProp())) return false;
    return DecodeReport();
}

bool CVXReport::DecodeReport() {
    CvxPropertyDecoderDocBase& decoder = *GetPropertyDecoder();
    // Templates of a format before 6 start with false instead of the usual true. It is set before
    // the loop, so a value stated in the template still wins. On saving, the false is written out,
    // as it differs from the default.
    if (decoder.GetFormatVersion() < 6) PrintAsDesignPaper = false;
    bool ok = false;
    {
        // Makes this report and its table the target of the single values that follow. The
        // enclosing block ends the scope before the closing steps below, on success and on failure
        // alike.
        VXScopedObjectPush push(decoder, this, GetPropertyTable());
        while (decoder.Next()) {
            if (decoder.IsAtomProp()) {
                decoder.DecodeAtomProp();
                continue;
            }
            // Copy the name: reading the child replaces it.
            std::u16string name = decoder.GetName();
            if (decoder.IsObjectProp()) {
                // Leaving the loop here keeps `ok` false: a part that cannot be read, or whose
                // name is unknown, fails the whole report.
                if (!DecodeChildObject(decoder, name)) break;
                continue;
            }
            if (decoder.IsArrayProp()) {
                if (!DecodeChildArray(decoder, name)) break;
                continue;
            }
            // Reached by an item that is neither a value nor a named object or array. The closing
            // of the report's object is the one good case; an unnamed object here is an error.
            ok = decoder.IsEnd();
            break;
        }
    }
    // Done after a failed read as well, so that the scale fits whatever Unit was read before the
    // failure.
    UpdatePixelsPerUnit();
    printer_.ApplyDesignMargins();
    return ok;
}

// Reads a named object into the part it belongs to. The parts come from the Ensure methods, so a
// part that is already there is read into again and not replaced. False means a failed read or an
// unknown name, and both end the decoding.
bool CVXReport::DecodeChildObject(CvxPropertyDecoderDocBase& decoder, const std::u16string& name) {
    if (name == u"Font") {
        std::unique_ptr<marvane::CmvFontData> data = decoder.DecodeFont();
        if (!data) return false;
        // The data is only stored here. It is applied when the font is needed, for instance by
        // EncodeReport before it looks for an own font.
        Font.SetPendingData(std::move(data));
        return true;
    }
    if (name == u"Printer") return printer_.DecodeProperties(decoder);
    if (name == u"DetailGrid") return EnsureDetailGrid()->DecodeProperties();
    if (name == u"PageHeader") return EnsurePageHeader()->DecodeProperties();
    if (name == u"PageFooter") return EnsurePageFooter()->DecodeProperties();
    // The image list has two accepted layouts: an object, read here by the list itself, and an
    // array of pictures, which DecodeChildArray passes to DecodeImageListArray. EncodeReport
    // writes the array.
    if (name == u"ImageList") return imageList_.DecodeProperties(decoder);
    return false;
}

// Reads a named array. Report headers and footers may come in arrays of their own or mixed with
// the page sections in one "Section" array; either way they end up in the same collections.
bool CVXReport::DecodeChildArray(CvxPropertyDecoderDocBase& decoder, const std::u16string& name) {
    if (name == u"ReportHeader")
        return DecodeObjectArray(decoder, [this] { return reportHeaders_.Add(); });
    if (name == u"ReportFooter")
        return DecodeObjectArray(decoder, [this] { return reportFooters_.Add(); });
    if (name == u"Parameter") return parameters_.DecodeProperties(decoder);
    if (name == u"ImageList") return DecodeImageListArray(decoder);
    if (name == u"Section") return DecodeSectionArray(decoder);
    if (name == u"Control") return EnsureFloatControls()->DecodeProperties();
    return false;
}

bool CVXReport::DecodeImageListArray(CvxPropertyDecoderDocBase& decoder) {
    // Each element must have exactly three steps: its opening, one value and its closing. Anything
    // else fails the array.
    while (decoder.Next()) {
        if (decoder.IsEnd()) return true;
        if (!decoder.IsItemBegin()) return false;
        // The element's first item is the picture's bytes (its name is not checked).
        if (!decoder.Next() || !decoder.IsAtomProp()) return false;
        CmvMemory bytes;
        // A value that cannot be read as bytes, or gives no picture, is passed over without
        // failing the template; the closing of the element is still checked below.
        if (decoder.ValueAsBinary(bytes)) {
            auto picture = CreatePictureFromMemory(this, bytes.data(), bytes.size, true);
            if (picture) imageList_.Append(std::move(picture));
        }
        if (!decoder.Next() || !decoder.IsEnd()) return false;
    }
    // The input ended before the array was closed.
    return false;
}

bool CVXReport::DecodeSectionArray(CvxPropertyDecoderDocBase& decoder) {
    while (decoder.Next()) {
        if (decoder.IsEnd()) return true;
        if (!decoder.IsItemBegin()) return false;
        // The element's first item is the section type by name.
        if (!decoder.Next() || !decoder.IsAtomProp()) return false;
        bool listed = false;
        int32_t type = LookupEnumValueText(kVXSectionTypeNames, decoder.GetValue(), listed);
        CVXSection* section;
        // A report has one page header and one page footer, so those elements are read into the
        // existing section, while each report header or footer element adds a new one. The last
        // branch takes every remaining value, not just that of the page footer; `listed` is not
        // consulted.
        if (type == vxstPageHeader)
            section = EnsurePageHeader();
        else if (type == vxstReportHeader)
            section = reportHeaders_.Add();
        else if (type == vxstReportFooter)
            section = reportFooters_.Add();
        else
            section = EnsurePageFooter();
        // The rest of the element is the section's own object.
        if (!section || !section->DecodeProperties()) return false;
    }
    return false;
}

// ---- Encoding ---------------------------------------------------------------------------------

void CVXReport::EncodeProperties() {
    // Writes the report as an unnamed object without its version; a complete template, which
    // carries the version, is written by WriteTemplateText.
    EncodeReport(false, false);
}

// Writes the report through its encoder, leaving out most values that equal their defaults so that
// the reader fills them in from ResetPropertiesToDefaults. A condition here and the default there
// have to be changed together.
void CVXReport::EncodeReport(bool withVersion, bool withName) {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    // Numbers closer than this to their default are not written.
    constexpr double kTolerance = 0.00001;

    // A null name opens an unnamed object, which is the form DecodeProperties accepts as an item.
    e.BeginObjectProp(withName ? u"Report" : nullptr);
    if (withVersion) e.EncodeString(u"Version", kVersionText);
    if (Lock != kLockNone) e.EncodeEnum(u"Lock", kVXLockTypeNames, Lock);
    e.EncodeStringIfNotEmpty(u"Tag", Tag);

    e.EncodeStringIfNotEmpty(u"Title", Title);
    e.EncodeStringIfNotEmpty(u"Author", Author);
    e.EncodeStringIfNotEmpty(u"Description", Description);
    if (Unit != vxmuCm) e.EncodeEnum(u"Unit", kVXUnitNames, Unit);
    if (CodePage != 65001) e.EncodeInteger(u"CodePage", CodePage);
    if (!AlignToGrid) e.EncodeBool(u"AlignToGrid", false);
    if (GridColsPerUnit != 5) e.EncodeInteger(u"GridColsPerUnit", GridColsPerUnit);
    if (GridRowsPerUnit != 5) e.EncodeInteger(u"GridRowsPerUnit", GridRowsPerUnit);
    if (!ShowGrid) e.EncodeBool(u"ShowGrid", false);
    e.EncodeStringIfNotEmpty(u"AlternateFonts", fontPool_->GetFaceNames());
    if (BackColor != 0xFFFFFF) e.EncodeColor(u"BackColor", BackColor);
    if (PageDivideCount != 1) e.EncodeInteger(u"PageDivideCount", PageDivideCount);
    // Tested on both sides of zero because the value is a floating-point number: 0.000004 counts
    // as zero and is left out, while 0.5 and -0.5 are written.
    if (PageDivideSpacing > kTolerance || PageDivideSpacing < -kTolerance)
        e.EncodeFloat(u"PageDivideSpacing", PageDivideSpacing);
    if (PageDivideLine) e.EncodeBool(u"PageDivideLine", true);
    if (!PrintAsDesignPaper) e.EncodeBool(u"PrintAsDesignPaper", false);
    if (MonoPrint) e.EncodeBool(u"MonoPrint", true);
    if (MirrorMargins) e.EncodeBool(u"MirrorMargins", true);
    if (AbortOnError) e.EncodeBool(u"AbortOnError", true);
    if (ContinuePrint) e.EncodeBool(u"ContinuePrint", true);

    // A font read from a template may still be waiting as pending data. It is applied first, so
    // that the test for an own font sees it; a report without an own font gets no "Font" key.
    Font.ApplyPendingData();
    if (Font.GetOwnFont()) e.EncodeFont(Font, u"Font");

    // Pairs each key with a reference to its script, so nothing is copied. A new script needs an
    // entry here and one in the property table under the same key.
    const struct {
        const char16_t* key;
        const std::u16string& text;
    } scripts[] = {
        {u"GlobalScript", GlobalScript},
        {u"InitializeScript", InitializeScript},
        {u"ProcessBeginScript", ProcessBeginScript},
        {u"ProcessEndScript", ProcessEndScript},
        {u"PageStartScript", PageStartScript},
        {u"PageEndScript", PageEndScript},
        {u"BeforeSortScript", BeforeSortScript},
        {u"ExportBeginScript", ExportBeginScript},
        {u"ExportEndScript", ExportEndScript},
        {u"PrintBeginScript", PrintBeginScript},
        {u"PrintEndScript", PrintEndScript},
        {u"PrintPageScript", PrintPageScript},
        {u"GeneratePagesBeginScript", GeneratePagesBeginScript},
        {u"GeneratePagesEndScript", GeneratePagesEndScript},
        {u"ShowPreviewWndScript", ShowPreviewWndScript},
    };
    for (const auto& script : scripts) e.EncodeStringIfNotEmpty(script.key, script.text);

    e.EncodeStringIfNotEmpty(u"BackImageFile", BackImageFile);
    // The bytes are written whether the slot owns the picture or shares it. On reading,
    // SetBackImageProp makes a picture owned by the slot, so a shared picture comes back as a
    // separate copy.
    if (backImage_.picture && backImage_.picture->GetByteCount() > 0)
        e.EncodeBinary(u"BackImage", backImage_.picture->GetBytes(),
                       backImage_.picture->GetByteCount());
    if (BackImagePreview) e.EncodeBool(u"BackImagePreview", true);
    if (BackImagePrint) e.EncodeBool(u"BackImagePrint", true);
    if (WatermarkAlignment != vxpaCenter)
        e.EncodeEnum(u"WatermarkAlignment", kVXPictureAlignmentNames, WatermarkAlignment);
    if (WatermarkSizeMode != vxpsmClip)
        e.EncodeEnum(u"WatermarkSizeMode", kVXPictureSizeModeNames, WatermarkSizeMode);
    if (watermark_.picture && watermark_.picture->GetByteCount() > 0)
        e.EncodeBinary(u"Watermark", watermark_.picture->GetBytes(),
                       watermark_.picture->GetByteCount());

    e.EncodeStringIfNotEmpty(u"ConnectionString", ConnectionString);
    e.EncodeStringIfNotEmpty(u"QuerySQL", QuerySQL);
    e.EncodeStringIfNotEmpty(u"XmlTableName", XmlTableName);
    if (SkipQuery) e.EncodeBool(u"SkipQuery", true);
    // The table of contents names a report header; a name without its header is dropped.
    if (reportHeaders_.FindByName(TOCReportHeader.c_str()))
        e.EncodeString(u"TOCReportHeader", TOCReportHeader);
    if (TOCColumnCount != 1) e.EncodeInteger(u"TOCColumnCount", TOCColumnCount);

    printer_.EncodeProperties(e);
    // The opening and closing of the array are written here, around what the list writes; an empty
    // list leaves no key at all.
    if (imageList_.GetCount() > 0) {
        e.BeginArrayProp(u"ImageList");
        imageList_.EncodeProperties();
        e.EndArray();
    }
    // Parts that were never made are left out, and a reader therefore does not make them either.
    if (detailGrid_) detailGrid_->EncodeProperties();
    if (pageHeader_) pageHeader_->EncodeProperties();
    if (pageFooter_) pageFooter_->EncodeProperties();
    parameters_.EncodeProperties();
    reportHeaders_.EncodeProperties();
    reportFooters_.EncodeProperties();
    if (GetHasFloatControl()) floatControls_->EncodeProperties();
    e.EndObject();
}

// Keeps the present encoder when it is already of the wanted kind and replaces it otherwise. Every
// save kind other than kSaveKindPlainJson leads to the second form.
void CVXReport::PrepareEncoder(int32_t saveKind) {
    if (saveKind == kSaveKindPlainJson) {
        if (!encoder_ || encoder_->GetEncoderKind() != CvxPropertyEncoderBase::kPlainJson)
            encoder_ = std::make_unique<CvxPropertyEncoderJsonPure>();
    } else if (!encoder_ || encoder_->GetEncoderKind() != CvxPropertyEncoderBase::kScrambledJson) {
        encoder_ = std::make_unique<CvxPropertyEncoderJsonWR>();
    }
}

// Hands over the text that has been encoded and then empties the report. The text must be fetched
// first, and the content is gone afterwards, so this suits a report that is no longer needed.
void CVXReport::TakeEncodedText(std::u16string& out) {
    GetPropertyEncoder()->GetResultText(out);
    ResetToEmpty();
}

void CVXReport::WriteTemplateText(std::u16string& out) {
    PrepareEncoder(SaveKind);
    try {
        // A whole document is an unnamed root object that carries the version.
        EncodeReport(true, false);
        encoder_->GetResultText(out);
    } catch (...) {
        // A document written half-way must not start the next one.
        encoder_.reset();
        throw;
    }
    // A sub-report gives up its encoder after each save, while a report without a parent keeps it
    // for PrepareEncoder to use again.
    if (parentReport_) encoder_.reset();
}

// ---- Parts ------------------------------------------------------------------------------------

CVXDetailGrid* CVXReport::EnsureDetailGrid() {
    if (!detailGrid_) detailGrid_ = std::make_unique<CVXDetailGrid>(this);
    return detailGrid_.get();
}

CVXPageHeader* CVXReport::EnsurePageHeader() {
    // The defaults are set once, when the section is made. A later call returns the section
    // unchanged, so it never undoes settings made in the meantime.
    if (!pageHeader_) {
        pageHeader_ = std::make_unique<CVXPageHeader>(this);
        pageHeader_->ResetToDefaults();
    }
    return pageHeader_.get();
}

CVXPageFooter* CVXReport::EnsurePageFooter() {
    if (!pageFooter_) {
        pageFooter_ = std::make_unique<CVXPageFooter>(this);
        pageFooter_->ResetToDefaults();
    }
    return pageFooter_.get();
}

// Returns the existing grid if there is one, so calling it twice neither adds a second grid nor
// clears the first. The null is the result when making the grid fails; InsertPageHeader and
// InsertPageFooter work alike.
CVXDetailGrid* CVXReport::InsertDetailGrid() {
    return marvane::RunGuarded("Report::InsertDetailGrid", static_cast<CVXDetailGrid*>(nullptr),
                               [this] { return EnsureDetailGrid(); });
}

CVXPageHeader* CVXReport::InsertPageHeader() {
    return marvane::RunGuarded("Report::InsertPageHeader", static_cast<CVXPageHeader*>(nullptr),
                               [this] { return EnsurePageHeader(); });
}

CVXPageFooter* CVXReport::InsertPageFooter() {
    return marvane::RunGuarded("Report::InsertPageFooter", static_cast<CVXPageFooter*>(nullptr),
                               [this] { return EnsurePageFooter(); });
}

CVXControls* CVXReport::EnsureFloatControls() {
    if (!floatControls_)
        floatControls_ = std::make_unique<CVXControls>(this, kContainerFloating, &Font);
    return floatControls_.get();
}

CVXControls* CVXReport::GetFloatControls() {
    return marvane::RunGuarded("Report::FloatControls Read", static_cast<CVXControls*>(nullptr),
                               [this] { return EnsureFloatControls(); });
}

// Tests the count as well as the pointer, because merely reading GetFloatControls creates an empty
// collection.
bool CVXReport::GetHasFloatControl() const {
    return floatControls_ && floatControls_->GetCount() > 0;
}

// Appends a parameter without looking for one of the same name. A null name becomes an empty one,
// and the data type is stored as given, with no value set yet.
CVXParameter* CVXReport::AddParameter(const char16_t* name, int32_t dataType) {
    return marvane::RunGuarded("Report::AddParameter", static_cast<CVXParameter*>(nullptr), [&] {
        CVXParameter* p = parameters_.Append();
        p->Name = name ? name : u"";
        p->DataType = dataType;
        return p;
    });
}

// Made on first use and kept, so repeated reads give the same object. The report owns it.
CVXUtility* CVXReport::GetUtility() {
    return marvane::RunGuarded("RReport::Utility Read", static_cast<CVXUtility*>(nullptr), [this] {
        if (!utility_) utility_ = std::make_unique<CVXUtility>(this);
        return utility_.get();
    });
}

// Makes the object on first use and lets a failure through to the caller; GetGraphics wraps this
// in the guard that turns a failure into null.
CVXGraphics* CVXReport::GetGraphicsObject() {
    if (!graphics_) graphics_ = std::make_unique<CVXGraphics>(this);
    return graphics_.get();
}

CVXGraphics* CVXReport::GetGraphics() {
    return marvane::RunGuarded("Report::Graphics Read", static_cast<CVXGraphics*>(nullptr),
                               [this] { return GetGraphicsObject(); });
}

// Appends to `out` without emptying it. The order counts: CollectControls follows it, and so it
// decides which of two controls with the same name a search finds.
void CVXReport::CollectSections(std::vector<CVXSection*>& out) {
    for (int32_t i = 0; i < reportHeaders_.GetCount(); ++i) out.push_back(reportHeaders_.GetAt(i));
    for (int32_t i = 0; i < reportFooters_.GetCount(); ++i) out.push_back(reportFooters_.GetAt(i));
    if (pageHeader_) out.push_back(pageHeader_.get());
    if (pageFooter_) out.push_back(pageFooter_.get());
}

// ---- Lookups ----------------------------------------------------------------------------------

namespace {

// Appends the controls of a collection; each free grid is followed by the controls of its
// stored cells, row by row (nested grids likewise).
void AppendControls(const CVXControls& controls, std::vector<CVXControl*>& out) {
    for (int32_t i = 0; i < controls.GetCount(); ++i) {
        CVXControl* c = controls.GetAt(i);
        // The grid itself comes before the controls in its cells. With a control A, a grid G
        // holding B and C, and then D, the result is A, G, B, C, D.
        out.push_back(c);
        if (CVXFreeGrid* grid = c->AsFreeGrid())
            for (const auto& [position, cell] : grid->GetCells()) AppendControls(cell->Controls, out);
    }
}

// Appends the controls of the free title cells of a level of the title tree and below.
void AppendTitleCellControls(const CVXColumnTitleCells& level, std::vector<CVXControl*>& out) {
    for (int32_t i = 0; i < level.GetCount(); ++i) {
        const CVXColumnTitleCell* cell = level.GetAt(i);
        // The two tests are independent: the cell's own controls are added when it is a free cell,
        // and its sub-titles are visited in either case. A parent's controls thus come before
        // those of the titles below it.
        if (cell->GetFreeCell()) AppendControls(cell->Controls, out);
        if (cell->GetSubTitles()) AppendTitleCellControls(*cell->GetSubTitles(), out);
    }
}

// The grid's controls: group headers and footers in group order, the free content cells, then
// the free title cells in tree order.
void AppendGridControls(const CVXDetailGrid& grid, std::vector<CVXControl*>& out) {
    // Header and footer are taken group by group, so two groups give header 1, footer 1, header 2,
    // footer 2.
    for (int32_t i = 0; i < grid.Groups.GetCount(); ++i) {
        const CVXGroup* group = grid.Groups.GetAt(i);
        AppendControls(group->Header.Controls, out);
        AppendControls(group->Footer.Controls, out);
    }
    const CVXColumnContentCells& cells = grid.ColumnContent.ContentCells;
    for (int32_t i = 0; i < cells.GetCount(); ++i)
        if (cells.GetAt(i)->GetFreeCell()) AppendControls(cells.GetAt(i)->Controls, out);
    AppendTitleCellControls(grid.ColumnTitle.TitleCells, out);
}

}  // namespace

// Lists the report's controls by plain pointer, which stay valid only until a control is deleted.
// Free grids are entered, but the report inside a sub-report box is not.
void CVXReport::CollectControls(std::vector<CVXControl*>& out) {
    // Sections first, in the order of CollectSections, then the own detail grid, then the
    // floating controls.
    std::vector<CVXSection*> sections;
    CollectSections(sections);
    for (CVXSection* s : sections)
        if (const CVXControls* controls = s->GetControls()) AppendControls(*controls, out);
    if (detailGrid_) AppendGridControls(*detailGrid_, out);
    if (floatControls_) AppendControls(*floatControls_, out);
}

CVXColumn* CVXReport::ColumnByName(const char16_t* name) {
    return marvane::RunGuarded("Report::ColumnByName", static_cast<CVXColumn*>(nullptr),
                               [&]() -> CVXColumn* {
                                   return detailGrid_ ? detailGrid_->ColumnByName(name) : nullptr;
                               });
}

// Compares names without regard to case and returns the first match in the order of
// CollectControls. The list is built anew on each call, so added, removed or renamed controls need
// no upkeep, at the price of a full walk every time.
CVXControl* CVXReport::FindControlByName(const char16_t* name) {
    if (!name) return nullptr;
    std::vector<CVXControl*> controls;
    CollectControls(controls);
    std::u16string wanted(name);
    for (CVXControl* c : controls)
        if (marvane::StringEqualNoCase(c->Name, wanted)) return c;
    return nullptr;
}

CVXControl* CVXReport::ControlByName(const char16_t* name) {
    return marvane::RunGuarded("Report::ControlByName", static_cast<CVXControl*>(nullptr),
                               [&] { return FindControlByName(name); });
}

// Gives null when no parameter has the name, as the collection returns null for an index outside
// its range.
CVXParameter* CVXReport::FindParameterByName(const char16_t* name) {
    return parameters_.FindByName(name);
}

CVXParameter* CVXReport::ParameterByName(const char16_t* name) {
    return marvane::RunGuarded("Report::ParameterByName", static_cast<CVXParameter*>(nullptr),
                               [&] { return FindParameterByName(name); });
}

// Takes a snapshot of the controls and returns the first, or null when there are none. Controls
// added later do not appear in the walk. The report holds a single walk, so starting another
// abandons the one in progress.
CVXControl* CVXReport::EnumFirstControl() {
    controlWalk_.clear();
    CollectControls(controlWalk_);
    controlWalkNext_ = 0;
    return FindNextControl();
}

CVXControl* CVXReport::FindFirstControl() {
    return marvane::RunGuarded("Report::FindFirstControl", static_cast<CVXControl*>(nullptr),
                               [this] { return EnumFirstControl(); });
}

// Returns the next control of the snapshot. With three controls, EnumFirstControl gives the first,
// two calls here give the others, and the third gives null and drops the list; further calls go on
// giving null.
CVXControl* CVXReport::FindNextControl() {
    if (controlWalkNext_ >= controlWalk_.size()) {
        // The walk is over until a new one starts.
        controlWalk_.clear();
        controlWalkNext_ = 0;
        return nullptr;
    }
    return controlWalk_[controlWalkNext_++];
}

// ---- Pictures ---------------------------------------------------------------------------------

void CVXReport::PictureSlot::Release() {
    // An owned picture is disposed of, while a shared one merely gets back the use that HoldShared
    // counted. Mixing the two up would delete a picture that others show, or leave one behind.
    if (picture) {
        if (owned)
            DisposeOwnedPicture(std::unique_ptr<CVXPicture>(picture));
        else
            picture->RemoveUse();
    }
    // Leaves the slot empty, so a second Release has nothing to free.
    picture = nullptr;
    owned = false;
}

// Takes ownership of the new picture. A null is ignored and the old picture stays, so a load that
// yields nothing does not blank the image.
void CVXReport::PictureSlot::Adopt(std::unique_ptr<CVXPicture> newPicture) {
    if (!newPicture) return;
    Release();
    picture = newPicture.release();
    owned = true;
}

// Shares a picture by counting a use on it; a null empties the slot. The same picture is left
// alone, because Release could otherwise give back its last use, or dispose of it if owned, before
// the new use is counted.
void CVXReport::PictureSlot::HoldShared(CVXPicture* shared) {
    if (shared == picture) return;
    Release();
    if (!shared) return;
    shared->AddUse();
    picture = shared;
}

// Releases first, unlike Adopt, so copying from an empty slot empties this one. The new picture is
// made from the source's bytes, belongs to `owner` and is owned by the slot even if the source
// only shares its own.
void CVXReport::PictureSlot::CopyFrom(CVXReport* owner, const PictureSlot& other) {
    Release();
    if (other.picture)
        Adopt(CreatePictureFromMemory(owner, other.picture->GetBytes(),
                                      other.picture->GetByteCount(), true));
}

void CVXReport::LoadBackImageFromFile(const char16_t* path) {
    marvane::RunGuardedVoid("Report::LoadBackImageFromFile", [&] {
        // A null path leaves the present image unchanged, and so does a file from which no picture
        // is made.
        if (!path) return;
        backImage_.Adopt(CreatePictureFromFile(this, path, false));
    });
}

void CVXReport::LoadWatermarkFromFile(const char16_t* path) {
    marvane::RunGuardedVoid("Report::LoadWatermarkFromFile", [&] {
        if (!path) return;
        watermark_.Adopt(CreatePictureFromFile(this, path, false));
    });
}

void CVXReport::LoadBackImageFromMemory(const void* bytes, int32_t count) {
    marvane::RunGuardedVoid("Report::LoadBackImageFromMemory", [&] {
        // A null pointer or a count of zero or less is ignored; this call cannot be used to remove
        // the image. SetBackImage with null does that.
        if (!bytes || count <= 0) return;
        backImage_.Adopt(CreatePictureFromMemory(this, bytes, count, false));
    });
}

void CVXReport::LoadWatermarkFromMemory(const void* bytes, int32_t count) {
    marvane::RunGuardedVoid("Report::LoadWatermarkFromMemory", [&] {
        if (!bytes || count <= 0) return;
        watermark_.Adopt(CreatePictureFromMemory(this, bytes, count, false));
    });
}

void CVXReport::SetBackImage(CVXPicture* picture) {
    backImage_.HoldShared(picture);
}

void CVXReport::SetWatermark(CVXPicture* picture) {
    watermark_.HoldShared(picture);
}

// A picture set directly goes before the one named by BackImageFile. The file is loaded on first
// need and then kept.
CVXPicture* CVXReport::GetOwnBackgroundImage() {
    if (backImage_.picture) return backImage_.picture;
    if (!fileBackImage_ && !fileBackImageTried_ && !BackImageFile.empty()) {
        // Set before the load, so a failed attempt, even one that throws, is not repeated on every
        // page. OnBackImageFileChanged clears it.
        fileBackImageTried_ = true;
        // Reported under the picture maker's context unless the report aborts on errors.
        fileBackImage_ =
            CreatePictureFromTemplateLocation(this, BackImageFile.c_str(), !AbortOnError);
    }
    return fileBackImage_.get();
}

// To be called after BackImageFile changes: it drops the picture of the old path and lets
// GetOwnBackgroundImage try the new one.
void CVXReport::OnBackImageFileChanged() {
    DisposeOwnedPicture(std::move(fileBackImage_));
    fileBackImageTried_ = false;
}

// Finds the image for the preview by going from this report up through its parents. A report
// counts only if its BackImagePreview is set and it has a picture; a sub-report with the flag but
// no picture therefore falls back to its parent.
CVXPicture* CVXReport::ResolveBackImage() {
    for (CVXReport* r = this; r; r = r->parentReport_)
        if (r->BackImagePreview)
            if (CVXPicture* p = r->GetOwnBackgroundImage()) return p;
    return nullptr;
}

// The same search for printing, decided by BackImagePrint, so preview and print can show different
// images.
CVXPicture* CVXReport::GetBackgroundImage() {
    for (CVXReport* r = this; r; r = r->parentReport_)
        if (r->BackImagePrint)
            if (CVXPicture* p = r->GetOwnBackgroundImage()) return p;
    return nullptr;
}

// ---- Other ------------------------------------------------------------------------------------

void CVXReport::SetLanguage(int32_t languageId) {
    // Only the low 16 bits of the identifier are used: 66569, which is 65536 + 1033, selects the
    // same language as 1033.
    marvane::RunGuardedVoid("Report::Language Write",
                            [&] { marvane::SetUiLanguage(static_cast<uint16_t>(languageId)); });
}

void CVXReport::About() {
    marvane::GetEngineUI().ShowAboutBox(this);
}

// An empty version is filled with the engine's own and stays filled, so this getter changes the
// report. Saving does not use the field; EncodeReport writes kVersionText.
std::u16string CVXReport::GetReportVersion() {
    if (ReportVersion.empty()) ReportVersion = kVersionText;
    return ReportVersion;
}

int32_t CVXReport::GetBlankCharsAction() {
    return BlankCharsActionOf(FindOptionValue(u"HtmlBlankCharsAction"));
}

namespace {
// One barrier per thread, so setting it on one thread has no effect on events raised on another.
thread_local IvxEventBarrier* t_eventBarrier = nullptr;
}  // namespace

IvxEventBarrier::~IvxEventBarrier() = default;

// Returns the barrier that was set before, so a caller can put it back when it is done and such
// uses can be nested.
IvxEventBarrier* SetThreadEventBarrier(IvxEventBarrier* barrier) {
    return std::exchange(t_eventBarrier, barrier);
}

// Gives the thread's barrier its turn before event code runs; without a barrier it does nothing.
void PassThreadEventBarrier() {
    if (t_eventBarrier) t_eventBarrier->BeforeEventCode();
}

// Use this when an event is about to be raised, since it passes the barrier as a side effect. A
// host that reports passing the barrier itself is left out, so that it is not passed twice;
// without a host nothing is passed and the result is null.
IvxReportHost* CVXReport::GetHostLinkForEvent() const {
    if (hostLink_ && !hostLink_->PassesEventBarrier()) PassThreadEventBarrier();
    return hostLink_;
}

// The events of a sub-report without its own host go to the nearest parent that has one. Null
// means that nobody listens.
IvxReportHost* CVXReport::FindEventSink() const {
    const CVXReport* holder = FindEventSinkHolder();
    return holder ? holder->GetHostLinkForEvent() : nullptr;
}

// The bare search behind FindEventSink: it does not pass the barrier, so it also suits a caller
// that merely asks whether a host exists.
const CVXReport* CVXReport::FindEventSinkHolder() const {
    for (const CVXReport* r = this; r; r = r->parentReport_)
        if (r->hostLink_) return r;
    return nullptr;
}

}  // namespace vexil
