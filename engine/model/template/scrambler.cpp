/*
 * Turns compact JSON template text into its scrambled form and back, and looks up short codes for
 * property names in both directions. Writing folds frequent runs into single code characters,
 * substitutes the units, exchanges pairs of positions and puts the marker and the encoded exchange
 * list in front. Reading checks the marker, undoes the substitution behind it, parses the list,
 * takes the exchanges back last to first and only then expands the code characters. Neither text
 * direction consults the key dictionary, so coding and expanding keys is left to the caller. The
 * tables are compile-time constants, so calls share no changing state.
 */
#include "engine/model/template/scrambler.h"

#include <algorithm>
#include <array>

#include "core/exceptions.h"
#include "engine/model/report/modeltexts.h"

namespace vexil {

using marvane::CvxException;

namespace {

// ---- Frozen constants ------------------------------------------------------------------------

// Substitution of the printable ASCII characters 32..126 (writing direction): the character c
// is written as kSubstitution[c - 32].
constexpr std::u16string_view kSubstitution =
    u"7X+|fOFrH{_q<#=iR.ygQ@NSZ[E>(evjP2*/h$zl84w\\)'t9ad51D &LcGVKA}noYU]~b06W^pJ-:k!C\"?TM`,%"
    u"uImsx3;B";
// 126 - 32 + 1 = 95, so the index c - 32 of a printable character stays inside the table.
static_assert(kSubstitution.size() == 95);

// Exclusive-or mask for the units outside 0..127 (version 7 only). The mask stays below 0x400,
// so surrogates stay surrogates of the same kind and no unit is turned into ASCII: a unit is
// combined with the mask only when neither it nor the result is an ASCII unit, which keeps the
// change its own inverse and the scrambled text valid UTF-16 without NUL or line breaks.
constexpr char16_t kXorMask = 0x03A7;

// The escape mark: the next character is literal.
constexpr char16_t kEscapeMark = u'~';

// One token of the compression step. Reordering the entries changes what is written, and with it
// the body positions that swaps refer to: if the two-character run of quote and colon were tried
// first, the longer run with a second quote would never be chosen. The reader looks up by code, so
// order does not matter there.
struct Fragment {
    char16_t code;
    std::u16string_view text;
};
// Tried in this order when writing; the first that matches wins.
constexpr std::array<Fragment, 8> kFragments = {{
    {u'!', u"\":\""},
    {u'$', u"\",\""},
    {u'*', u"\":"},
    {u'?', u"\"}"},
    {u'@', u",\""},
    {u'^', u"{\""},
    {u'`', u"true"},
    {u'&', u"false"},
}};

// Builds the reading table from the writing table, so the two cannot drift apart. An entry c at
// index i stores 32 + i in slot c - 32, which leads from the written character straight back to
// the original one.
constexpr std::array<char16_t, 95> MakeInverse() {
    std::array<char16_t, 95> inverse{};
    for (size_t i = 0; i < kSubstitution.size(); ++i)
        inverse[static_cast<size_t>(kSubstitution[i] - 32)] = static_cast<char16_t>(32 + i);
    return inverse;
}
constexpr std::array<char16_t, 95> kUnsubstitution = MakeInverse();

// With 95 entries, all in range and none repeated, every printable character occurs exactly once.
// That is what lets the inverse table fill every slot and makes the substitution reversible.
constexpr bool IsPermutation() {
    std::array<bool, 95> seen{};
    for (char16_t c : kSubstitution) {
        // The range tests come first, so the subtraction and the index into seen are only
        // evaluated for 32..126.
        if (c < 32 || c > 126 || seen[static_cast<size_t>(c - 32)]) return false;
        seen[static_cast<size_t>(c - 32)] = true;
    }
    return true;
}
static_assert(IsPermutation(), "the substitution table must be a permutation");

// ---- Key dictionary (sorted by code) ---------------------------------------------------------

// The property keys of the template classes with their short codes. Codes start with a digit,
// so no property name can be mistaken for a code.
constexpr VXTemplateKeyCode kKeyCodes[] = {
    {u"0", u"Name"},
    {u"00", u"AbortOnError"},
    {u"01", u"AdjustRowHeight"},
    {u"02", u"AlignColumn"},
    {u"03", u"AlignColumnEx"},
    {u"04", u"AlignColumnSide"},
    {u"05", u"AlignToGrid"},
    {u"06", u"Alignment"},
    {u"07", u"AlternateFonts"},
    {u"08", u"AlternatingBackColor"},
    {u"09", u"AlwaysShowHScrollBar"},
    {u"0A", u"AlwaysShowVScrollBar"},
    {u"0B", u"Anchor"},
    {u"0C", u"AppendBlankCol"},
    {u"0D", u"AppendBlankColWidth"},
    {u"0E", u"AppendBlankRow"},
    {u"0F", u"AppendBlankRowAtLast"},
    {u"0G", u"AppendBlankRowExclude"},
    {u"0H", u"Author"},
    {u"0I", u"BackImage"},
    {u"0J", u"BackImageFile"},
    {u"0K", u"BackImagePreview"},
    {u"0L", u"BackImagePrint"},
    {u"0M", u"BackStyle"},
    {u"0N", u"BackgroundColor"},
    {u"0O", u"Bar3DAxisDepth"},
    {u"0P", u"BarDPI"},
    {u"0Q", u"BarRatio"},
    {u"0R", u"BarSingleSeriesColor"},
    {u"0S", u"BarWidth"},
    {u"0T", u"BarWidthPercent"},
    {u"0U", u"BarcodeType"},
    {u"0V", u"BeforeHeaders"},
    {u"0W", u"BeforePostRecordScript"},
    {u"0X", u"BeforeSortScript"},
    {u"0Y", u"BeginDateParameter"},
    {u"0Z", u"Bold"},
    {u"0a", u"BookmarkLevel"},
    {u"0b", u"BookmarkText"},
    {u"0c", u"BorderColor"},
    {u"0d", u"BorderCustom"},
    {u"0e", u"BorderPrintType"},
    {u"0f", u"BorderStyles"},
    {u"0g", u"BorderWidth"},
    {u"0h", u"BottomMargin"},
    {u"0i", u"BubbleScalePerCm"},
    {u"0j", u"ByFields"},
    {u"0k", u"ByY2Axis"},
    {u"0l", u"CanGrow"},
    {u"0m", u"CanShrink"},
    {u"0n", u"CaptionAlignment"},
    {u"0o", u"CaptionPosition"},
    {u"0p", u"Center"},
    {u"0q", u"CenterView"},
    {u"0r", u"CenterWithDetailGrid"},
    {u"0s", u"CharSpacing"},
    {u"0t", u"Charset"},
    {u"0u", u"Chart3D"},
    {u"0v", u"Chart3DViewAngle"},
    {u"0w", u"ChartType"},
    {u"0x", u"CheckSum"},
    {u"0y", u"ClassPos"},
    {u"0z", u"CodePage"},
    {u"1", u"Left"},
    {u"10", u"ColLineColor"},
    {u"11", u"ColLineWidth"},
    {u"12", u"ColSpan"},
    {u"13", u"Color"},
    {u"14", u"Column"},
    {u"15", u"ColumnCount"},
    {u"16", u"ColumnMove"},
    {u"17", u"ColumnResize"},
    {u"18", u"ConditionScript"},
    {u"19", u"ConnectionString"},
    {u"1A", u"ContinuePrint"},
    {u"1B", u"CoordLineColor"},
    {u"1C", u"CoordLineVisible"},
    {u"1D", u"CornerDx"},
    {u"1E", u"CornerDy"},
    {u"1F", u"Cursor"},
    {u"1G", u"CustomDraw"},
    {u"1H", u"CustomDrawScript"},
    {u"1I", u"DBFieldName"},
    {u"1J", u"DataName"},
    {u"1K", u"DataType"},
    {u"1L", u"DateTimeAxis"},
    {u"1M", u"Description"},
    {u"1N", u"DetailToLastPage"},
    {u"1O", u"Direction"},
    {u"1P", u"DisabledSumFields"},
    {u"1Q", u"DisplayField"},
    {u"1R", u"Dock"},
    {u"1S", u"DtmxEncoding"},
    {u"1T", u"DtmxMatrixSize"},
    {u"1U", u"DtmxModuleSize"},
    {u"1V", u"Editable"},
    {u"1W", u"EndDateParameter"},
    {u"1X", u"EndEllipsis"},
    {u"1Y", u"ExportBeginScript"},
    {u"1Z", u"ExportEndScript"},
    {u"1a", u"FalseText"},
    {u"1b", u"FetchRecordScript"},
    {u"1c", u"FillColor"},
    {u"1d", u"FillColorAuto"},
    {u"1e", u"FillStyle"},
    {u"1f", u"FirstCharIndent"},
    {u"1g", u"FixCols"},
    {u"1h", u"FixedWidth"},
    {u"1i", u"FlowTo"},
    {u"1j", u"FontWidthRatio"},
    {u"1k", u"ForeColor"},
    {u"1l", u"Format"},
    {u"1m", u"FormatScript"},
    {u"1n", u"FreeCell"},
    {u"1o", u"GeneratePagesBeginScript"},
    {u"1p", u"GeneratePagesEndScript"},
    {u"1q", u"GetDisplayTextScript"},
    {u"1r", u"GlobalScript"},
    {u"1s", u"GridColsPerUnit"},
    {u"1t", u"GridCount"},
    {u"1u", u"GridLinePrintType"},
    {u"1v", u"GridRowsPerUnit"},
    {u"1w", u"GridSpacing"},
    {u"1x", u"GridWidth"},
    {u"1y", u"GroupAuto"},
    {u"1z", u"GroupAutoSum"},
    {u"2", u"Top"},
    {u"20", u"GroupBeginScript"},
    {u"21", u"GroupCount"},
    {u"22", u"GroupEndScript"},
    {u"23", u"GroupField"},
    {u"24", u"GroupIndex"},
    {u"25", u"GroupKeepTogether"},
    {u"26", u"GroupLabel"},
    {u"27", u"GroupTitle"},
    {u"28", u"GrowToBottom"},
    {u"29", u"GrowToNextRow"},
    {u"2A", u"HCrossFields"},
    {u"2B", u"HCrossPeriodType"},
    {u"2C", u"HNewPageFixed"},
    {u"2D", u"HPercentColumns"},
    {u"2E", u"HResort"},
    {u"2F", u"HSortAsc"},
    {u"2G", u"HTotalAtFirst"},
    {u"2H", u"HeightScale"},
    {u"2I", u"HideOnRecordsetEmpty"},
    {u"2J", u"HtmlTags"},
    {u"2K", u"Image"},
    {u"2L", u"ImageFile"},
    {u"2M", u"ImageIndex"},
    {u"2N", u"IncludeFooter"},
    {u"2O", u"InitializeScript"},
    {u"2P", u"InnerIndent"},
    {u"2Q", u"InnerStyles"},
    {u"2R", u"IsCrossTab"},
    {u"2S", u"Italic"},
    {u"2T", u"KeepTogether"},
    {u"2U", u"L2R"},
    {u"2V", u"Label"},
    {u"2W", u"LabelAsGroup"},
    {u"2X", u"LabelInBar"},
    {u"2Y", u"LabelText"},
    {u"2Z", u"LabelTextAngle"},
    {u"2a", u"LeftMargin"},
    {u"2b", u"LegendAtBottom"},
    {u"2c", u"LegendColumnCount"},
    {u"2d", u"LegendCursor"},
    {u"2e", u"LegendShowSum"},
    {u"2f", u"LegendSumLabel"},
    {u"2g", u"LegendValueVisible"},
    {u"2h", u"LegendVisible"},
    {u"2i", u"Length"},
    {u"2j", u"LimitsPerPage"},
    {u"2k", u"LineColor"},
    {u"2l", u"LineType"},
    {u"2m", u"LineVisible"},
    {u"2n", u"LineWeight"},
    {u"2o", u"ListCols"},
    {u"2p", u"LnSpacing"},
    {u"2q", u"Lock"},
    {u"2r", u"Locked"},
    {u"2s", u"MarginBeginWeight"},
    {u"2t", u"MarginEndWeight"},
    {u"2u", u"MarginGap"},
    {u"2v", u"MarkerColor"},
    {u"2w", u"MarkerColorAuto"},
    {u"2x", u"MarkerLegendShow"},
    {u"2y", u"MarkerSize"},
    {u"2z", u"MarkerStyle"},
    {u"3", u"Width"},
    {u"30", u"Max"},
    {u"31", u"MaxAtScale"},
    {u"32", u"Min"},
    {u"33", u"MirrorMargins"},
    {u"34", u"MonoPrint"},
    {u"35", u"NegativeAsZero"},
    {u"36", u"NegativeValueAbs"},
    {u"37", u"NegativeValueColor"},
    {u"38", u"NewPage"},
    {u"39", u"NewPageColumn"},
    {u"3A", u"OccupiedColumns"},
    {u"3B", u"OccupyColumn"},
    {u"3C", u"Oriention"},
    {u"3D", u"PDF417Columns"},
    {u"3E", u"PDF417ErrorLevel"},
    {u"3F", u"PDF417Rows"},
    {u"3G", u"PDF417Simple"},
    {u"3H", u"PaddingBottom"},
    {u"3I", u"PaddingLeft"},
    {u"3J", u"PaddingRight"},
    {u"3K", u"PaddingTop"},
    {u"3L", u"PageColumnCount"},
    {u"3M", u"PageColumnDirection"},
    {u"3N", u"PageColumnGroupNA"},
    {u"3O", u"PageColumnSpacing"},
    {u"3P", u"PageDivideCount"},
    {u"3Q", u"PageDivideLine"},
    {u"3R", u"PageDivideSpacing"},
    {u"3S", u"PageEndScript"},
    {u"3T", u"PageGroup"},
    {u"3U", u"PageProcessRecordScript"},
    {u"3V", u"PageStartScript"},
    {u"3W", u"ParagraphSpacing"},
    {u"3X", u"Parameter"},
    {u"3Y", u"ParentPageSettings"},
    {u"3Z", u"PenColor"},
    {u"3a", u"PenStyle"},
    {u"3b", u"PenWidth"},
    {u"3c", u"PercentFormat"},
    {u"3d", u"Picture"},
    {u"3e", u"Pie3DHeightDepth"},
    {u"3f", u"Point"},
    {u"3g", u"PointWeight"},
    {u"3h", u"PrintAdaptFitText"},
    {u"3i", u"PrintAdaptMethod"},
    {u"3j", u"PrintAdaptRFCStep"},
    {u"3k", u"PrintAdaptRepeat"},
    {u"3l", u"PrintAdaptTryToOnePage"},
    {u"3m", u"PrintAsDesignPaper"},
    {u"3n", u"PrintAtBottom"},
    {u"3o", u"PrintBeginScript"},
    {u"3p", u"PrintEndScript"},
    {u"3q", u"PrintGridBorder"},
    {u"3r", u"PrintOffsetSaveToLocal"},
    {u"3s", u"PrintOffsetX"},
    {u"3t", u"PrintOffsetY"},
    {u"3u", u"PrintPageScript"},
    {u"3v", u"PrintRotation"},
    {u"3w", u"PrintToStretch"},
    {u"3x", u"PrintType"},
    {u"3y", u"PrinterName"},
    {u"3z", u"ProcessBeginScript"},
    {u"4", u"Height"},
    {u"40", u"ProcessEndScript"},
    {u"41", u"ProcessRecordScript"},
    {u"42", u"QRCodeErrorLevel"},
    {u"43", u"QRCodeMask"},
    {u"44", u"QRCodeVersion"},
    {u"45", u"QuerySQL"},
    {u"46", u"RTrimBlankChars"},
    {u"47", u"RankNo"},
    {u"48", u"RelationFields"},
    {u"49", u"RepeatOnPage"},
    {u"4A", u"RepeatStyle"},
    {u"4B", u"ReportFile"},
    {u"4C", u"ResetPageNumber"},
    {u"4D", u"RightMargin"},
    {u"4E", u"RotateDegree"},
    {u"4F", u"RotateMode"},
    {u"4G", u"RowCount"},
    {u"4H", u"RowLineColor"},
    {u"4I", u"RowLineWidth"},
    {u"4J", u"RowSelection"},
    {u"4K", u"RowSpan"},
    {u"4L", u"RowsIncludeGroup"},
    {u"4M", u"RowsPerPage"},
    {u"4N", u"SameAsColumn"},
    {u"4O", u"SelectionBackColor"},
    {u"4P", u"SelectionForeColor"},
    {u"4Q", u"SeriesAuto"},
    {u"4R", u"SeriesCount"},
    {u"4S", u"SeriesCursor"},
    {u"4T", u"SeriesField"},
    {u"4U", u"SeriesLabel"},
    {u"4V", u"SeriesName"},
    {u"4W", u"Shadow"},
    {u"4X", u"ShadowColor"},
    {u"4Y", u"ShadowWidth"},
    {u"4Z", u"ShapeType"},
    {u"4a", u"SharePrintSetupOptions"},
    {u"4b", u"ShiftMode"},
    {u"4c", u"ShiftModeOnHide"},
    {u"4d", u"ShowColLine"},
    {u"4e", u"ShowGrid"},
    {u"4f", u"ShowMoneyDigit"},
    {u"4g", u"ShowMoneyLabel"},
    {u"4h", u"ShowMoneyLine"},
    {u"4i", u"ShowMoneyLineColor"},
    {u"4j", u"ShowMoneySepLineColor"},
    {u"4k", u"ShowMoneyWidth"},
    {u"4l", u"ShowPreviewWndScript"},
    {u"4m", u"ShowRowLine"},
    {u"4n", u"ShrinkFontToFit"},
    {u"4o", u"SingleSeriesColored"},
    {u"4p", u"Size"},
    {u"4q", u"SizeMode"},
    {u"4r", u"SkipQuery"},
    {u"4s", u"SmartRowHeight"},
    {u"4t", u"SortAsc"},
    {u"4u", u"SortCaseSensitive"},
    {u"4v", u"SortFields"},
    {u"4w", u"SortSummaryBox"},
    {u"4x", u"Space"},
    {u"4y", u"SpanToNewPage"},
    {u"4z", u"SpanpageOptimize"},
    {u"5", u"Type"},
    {u"50", u"Strikethrough"},
    {u"51", u"Style"},
    {u"52", u"Styles"},
    {u"53", u"SubtotalCols"},
    {u"54", u"SummaryFun"},
    {u"55", u"SystemVar"},
    {u"56", u"TOCColumnCount"},
    {u"57", u"TOCReportHeader"},
    {u"58", u"Tag"},
    {u"59", u"TextAlign"},
    {u"5A", u"TextAngle"},
    {u"5B", u"TextFormat"},
    {u"5C", u"TextOrientation"},
    {u"5D", u"TextVisible"},
    {u"5E", u"Title"},
    {u"5F", u"TitleRepeat"},
    {u"5G", u"TitleRows"},
    {u"5H", u"ToNewExcelSheet"},
    {u"5I", u"TooltipText"},
    {u"5J", u"TopMargin"},
    {u"5K", u"TotalCols"},
    {u"5L", u"TotalExcludeColumns"},
    {u"5M", u"TotalHPercentColumns"},
    {u"5N", u"TotalVPercentColumns"},
    {u"5O", u"Transparent"},
    {u"5P", u"TransparentMode"},
    {u"5Q", u"TrueText"},
    {u"5R", u"U2D"},
    {u"5S", u"Underline"},
    {u"5T", u"Unit"},
    {u"5U", u"VAlign"},
    {u"5V", u"VCrossFields"},
    {u"5W", u"VPercentColumns"},
    {u"5X", u"VResort"},
    {u"5Y", u"VSortAsc"},
    {u"5Z", u"Value"},
    {u"5a", u"ValueAsPercent"},
    {u"5b", u"ValueFormat"},
    {u"5c", u"ValueVisible"},
    {u"5d", u"Version"},
    {u"5e", u"Watermark"},
    {u"5f", u"WatermarkAlignment"},
    {u"5g", u"WatermarkSizeMode"},
    {u"5h", u"Weight"},
    {u"5i", u"WordWrap"},
    {u"5j", u"XAxisLabel"},
    {u"5k", u"XAxisMaximum"},
    {u"5l", u"XAxisMinimum"},
    {u"5m", u"XAxisSpace"},
    {u"5n", u"XAxisTextAngle"},
    {u"5o", u"XAxisTextFormat"},
    {u"5p", u"XAxisTextVisible"},
    {u"5q", u"XAxisVisible"},
    {u"5r", u"XValueField"},
    {u"5s", u"XmlTableName"},
    {u"5t", u"YAxisLabel"},
    {u"5u", u"YAxisMaximum"},
    {u"5v", u"YAxisMinimum"},
    {u"5w", u"YAxisSpace"},
    {u"5x", u"YAxisTextFormat"},
    {u"5y", u"YAxisTextVisible"},
    {u"5z", u"YAxisVisible"},
    {u"6", u"Text"},
    {u"60", u"YValueField"},
    {u"61", u"ZValueField"},
    {u"62", u"ZValueFormat"},
    {u"7", u"BackColor"},
    {u"8", u"Visible"},
    {u"9", u"DataField"},
};
constexpr size_t kKeyCodeCount = sizeof(kKeyCodes) / sizeof(kKeyCodes[0]);

// Demands strictly ascending codes, so a duplicate code fails as well. Order is by code unit:
// digits, then capitals, then small letters, and a prefix comes before its extensions, as in "0",
// "00", "0A", "0a", "1". The binary search by code depends on exactly this order.
constexpr bool SortedByCode() {
    for (size_t i = 1; i < kKeyCodeCount; ++i)
        if (!(kKeyCodes[i - 1].code < kKeyCodes[i].code)) return false;
    return true;
}
static_assert(SortedByCode(), "the key dictionary must be sorted by code");

// Indexes of kKeyCodes sorted by property name, for the writing direction.
constexpr std::array<uint16_t, kKeyCodeCount> MakeNameIndex() {
    std::array<uint16_t, kKeyCodeCount> index{};
    for (size_t i = 0; i < kKeyCodeCount; ++i) index[i] = static_cast<uint16_t>(i);
    // Runs during compilation, so the index is ready before any run-time initialisation, and a
    // changed dictionary is re-sorted without manual work. The comparison is the same code unit
    // order that the lookup by name uses; the two must stay alike.
    std::sort(index.begin(), index.end(),
              [](uint16_t a, uint16_t b) { return kKeyCodes[a].name < kKeyCodes[b].name; });
    return index;
}
// Holds positions in kKeyCodes rather than copies of the entries, so one dictionary serves both
// directions.
constexpr std::array<uint16_t, kKeyCodeCount> kByName = MakeNameIndex();

// ---- Transformations ------------------------------------------------------------------------

inline bool IsPrintable(char16_t c) {
    // Exactly the range covered by both substitution tables; callers rely on it before they index
    // with c - 32.
    return c >= 32 && c <= 126;
}

inline char16_t XorUnit(char16_t c) {
    // ASCII units that reach this point are control characters and 127, which pass through
    // unchanged.
    if (c < 128) return c;
    char16_t x = static_cast<char16_t>(c ^ kXorMask);
    // 0x4E2D becomes 0x4D8A, and a second pass restores it. 0x0380 would become 0x27, an ASCII
    // unit, so it is left alone, and the reader leaves it alone for the same reason.
    return x < 128 ? c : x;
}

// Maps one unit to one unit, so encoding never shifts a position that a swap refers to.
inline char16_t EncodeUnit(char16_t c) {
    return IsPrintable(c) ? kSubstitution[static_cast<size_t>(c - 32)] : XorUnit(c);
}

// Inverse of EncodeUnit for version 7. Below 7 the units outside the printable range are taken as
// they stand, because the mask belongs to version 7 only; masking them here would corrupt older
// texts.
inline char16_t DecodeUnit(char16_t c, int formatVersion) {
    if (IsPrintable(c)) return kUnsubstitution[static_cast<size_t>(c - 32)];
    return formatVersion >= 7 ? XorUnit(c) : c;
}

// Null means the character has no token meaning. The writer uses this to decide what needs an
// escape mark and the reader to decide what to expand, so both must go through the same table.
const Fragment* FindFragmentByCode(char16_t c) {
    for (const Fragment& f : kFragments)
        if (f.code == c) return &f;
    return nullptr;
}

// Every malformed input ends here with the same message text. Being noreturn, it lets the checks
// below carry on without a return value of their own.
[[noreturn]] void ThrowBadFormat() {
    throw CvxException(kTextBadDataFormat);
}

// Reads a decimal number at `pos`; at least one digit, at most nine.
int32_t ReadSwapNumber(const std::u16string& text, size_t& pos) {
    size_t start = pos;
    int32_t value = 0;
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
        // Nine digits give at most 999999999, which fits in int32_t, so the multiplication below
        // cannot overflow. A tenth digit throws, and leading zeros count as digits too.
        if (pos - start >= 9) ThrowBadFormat();
        // "12" gives 0 * 10 + 1 = 1, then 1 * 10 + 2 = 12.
        value = value * 10 + (text[pos] - u'0');
        ++pos;
    }
    // Reached with no digit read, for example at the end of the text or on a minus sign, so a
    // parsed position is never negative.
    if (pos == start) ThrowBadFormat();
    return value;
}

// Consumes exactly one required character and moves pos past it. The end of the text counts as a
// mismatch.
void Expect(const std::u16string& text, size_t& pos, char16_t c) {
    if (pos >= text.size() || text[pos] != c) ThrowBadFormat();
    ++pos;
}

// Used in both directions, so writer and reader accept the same positions: 0 up to body.size() -
// 1. An empty body therefore rejects every pair, while x equal to y is allowed and changes
// nothing.
void ApplySwap(std::u16string& body, const VXScrambleSwap& s) {
    if (s.x < 0 || s.y < 0 || static_cast<size_t>(s.x) >= body.size() ||
        static_cast<size_t>(s.y) >= body.size())
        ThrowBadFormat();
    std::swap(body[static_cast<size_t>(s.x)], body[static_cast<size_t>(s.y)]);
}

// Folds and substitutes in one pass from left to right. The 9 characters {"a":"b"} become the 5
// units ^a!b? before substitution: the opening pair, a, the three-character separator, b and the
// closing pair.
std::u16string CompressBody(std::u16string_view plain) {
    std::u16string body;
    // Only a first guess: tokens make the body shorter, but each escape mark adds a unit, so it
    // can grow up to twice the input length.
    body.reserve(plain.size());
    size_t i = 0;
    while (i < plain.size()) {
        char16_t c = plain[i];
        const Fragment* match = nullptr;
        for (const Fragment& f : kFragments) {
            // Near the end substr yields a shorter view, which simply fails to match. The match
            // ignores JSON structure, so true inside a string value is folded too and comes back
            // unchanged on reading.
            if (plain.substr(i, f.text.size()) == f.text) {
                match = &f;
                break;
            }
        }
        if (match) {
            // A token is written without an escape mark; that absence is what tells the reader to
            // expand it.
            body.push_back(EncodeUnit(match->code));
            i += match->text.size();
            continue;
        }
        // A literal ! is written as ~! and a literal ~ as ~~. Without the mark the reader would
        // expand the first and take the second for an escape.
        if (c == kEscapeMark || FindFragmentByCode(c)) body.push_back(EncodeUnit(kEscapeMark));
        body.push_back(EncodeUnit(c));
        ++i;
    }
    return body;
}

}  // namespace

// Undoes the writer's steps in reverse, except that the substitution comes off first. It works
// unit by unit and does not depend on positions, so it can be removed before the exchanges, and it
// has to be, because the exchange list is encoded as well.
std::u16string UnscrambleTemplateText(std::u16string_view text, int formatVersion) {
    // Any version below 7 is read with the older marker.
    std::u16string_view marker = formatVersion >= 7 ? kScrambleMarker7 : kScrambleMarker6;
    // A text shorter than the marker gives a shorter view here and fails the comparison, so empty
    // input throws too.
    if (text.substr(0, marker.size()) != marker) ThrowBadFormat();

    // Character substitution, in place over the rest.
    std::u16string rest(text.substr(marker.size()));
    for (char16_t& c : rest) c = DecodeUnit(c, formatVersion);

    // Swap list.
    std::vector<VXScrambleSwap> swaps;
    size_t pos = 0;
    while (pos < rest.size() && rest[pos] == u'[') {
        ++pos;
        VXScrambleSwap s;
        // "[3,10]" gives x = 3 and y = 10. Spaces, signs and missing parts are rejected.
        s.x = ReadSwapNumber(rest, pos);
        Expect(rest, pos, u',');
        s.y = ReadSwapNumber(rest, pos);
        Expect(rest, pos, u']');
        swaps.push_back(s);
    }
    // Swap positions count from the first unit after the list, not from the start of the text.
    std::u16string body = rest.substr(pos);
    // Gives up the decoded copy before the output is allocated, which lowers peak memory for large
    // templates.
    rest.clear();
    rest.shrink_to_fit();
    // Order matters when pairs share a position. The pairs [0,1] and [1,2] turn abc into bac and
    // then bca; undoing [1,2] first gives bac and then abc, whereas the forward order would end in
    // cab.
    for (auto it = swaps.rbegin(); it != swaps.rend(); ++it) ApplySwap(body, *it);

    // Token expansion.
    std::u16string out;
    // An estimate for the growth by expansion; the string still grows by itself if the tokens need
    // more room.
    out.reserve(body.size() + body.size() / 2);
    for (size_t i = 0; i < body.size(); ++i) {
        char16_t c = body[i];
        // Has to be tested before the token lookup, and only after the exchanges are undone, since
        // a mark applies to its original neighbour.
        if (c == kEscapeMark) {
            // Steps onto the escaped unit. A mark with nothing behind it is malformed.
            if (++i >= body.size()) ThrowBadFormat();
            // Copied without a lookup, so ~! yields ! and ~~ yields a single ~.
            out.push_back(body[i]);
        } else if (const Fragment* f = FindFragmentByCode(c)) {
            out.append(f->text);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// The result is already substituted, and a valid swap position is any index into it. Positions
// chosen from the plain text would be wrong, because folding and escape marks shift them.
std::u16string ScrambledBody(std::u16string_view plain) {
    return CompressBody(plain);
}

// Builds the whole body just to measure it, so a caller that needs both the body and its length
// should call ScrambledBody once.
size_t ScrambledBodyLength(std::u16string_view plain) {
    return CompressBody(plain).size();
}

// Applies the pairs in the given order and lists them in that same order, which the reader relies
// on when it walks the list backwards. With no pairs the body follows the marker directly.
std::u16string ScrambleTemplateText(std::u16string_view plain,
                                    const std::vector<VXScrambleSwap>& swaps) {
    std::u16string body = CompressBody(plain);
    // Done before any output is assembled, so a position outside the body throws without a partial
    // result.
    for (const VXScrambleSwap& s : swaps) ApplySwap(body, s);

    // The marker stays unencoded because the reader compares it before it decodes anything.
    std::u16string out(kScrambleMarker7);
    for (const VXScrambleSwap& s : swaps) {
        // For x = 3 and y = 10 this builds "[3,10]". No escape marks are needed, since the reader
        // parses the list before it expands tokens.
        std::u16string pair = u"[";
        for (char c : std::to_string(s.x)) pair.push_back(static_cast<char16_t>(c));
        pair.push_back(u',');
        for (char c : std::to_string(s.y)) pair.push_back(static_cast<char16_t>(c));
        pair.push_back(u']');
        // The list gets the same substitution as the body, because the reader decodes everything
        // behind the marker in one pass.
        for (char16_t c : pair) out.push_back(EncodeUnit(c));
    }
    // CompressBody has already encoded these units; encoding them again would make the text
    // unreadable.
    out += body;
    return out;
}

const char16_t* ExpandTemplateKeyCode(std::u16string_view code) {
    // Codes have one or two characters, so an empty or longer key is turned away without a search.
    if (code.empty() || code.size() > 2) return nullptr;
    const VXTemplateKeyCode* end = kKeyCodes + kKeyCodeCount;
    const VXTemplateKeyCode* it = std::lower_bound(
        kKeyCodes, end, code,
        [](const VXTemplateKeyCode& e, std::u16string_view c) { return e.code < c; });
    // lower_bound finds the first code that is not smaller, which need not be equal: "63" lands on
    // "7" and "A" on the end, and both give null.
    if (it == end || it->code != code) return nullptr;
    // The views cover whole string literals, so the pointer is null-terminated and stays valid for
    // the life of the program; callers must not free it.
    return it->name.data();
}

const char16_t* FindTemplateKeyCode(std::u16string_view name) {
    auto it =
        std::lower_bound(kByName.begin(), kByName.end(), name,
                         [](uint16_t i, std::u16string_view n) { return kKeyCodes[i].name < n; });
    // The search runs over the name index, so the hit has to be turned into a dictionary position
    // before it is compared. An unlisted name gives null; "Name" gives "0".
    if (it == kByName.end() || kKeyCodes[*it].name != name) return nullptr;
    return kKeyCodes[*it].code.data();
}

size_t TemplateKeyDictionarySize() {
    return kKeyCodeCount;
}

// There is no range check: index must be below TemplateKeyDictionarySize(). The reference points
// into constant data and stays valid.
const VXTemplateKeyCode& TemplateKeyDictionaryEntry(size_t index) {
    return kKeyCodes[index];
}

}  // namespace vexil
