/*
 * Keeps the report's parameters and image list as design-time copies, exchanges them with engine
 * objects, and feeds parameter values into the queries the designer runs. RealizeDesignQuery hands
 * the query realiser a DSQueryResolution and a callback; for a known name, the callback settles
 * the date delimiter and has the parameter fill in its SQL text, plain text and typed value. The
 * resolution is shared by the callbacks of one realisation, so the data source's answer about
 * dates is remembered there. PrepareGeneration runs the steps before fields or parameters are
 * generated and gives back a data scheme with its fields read, or null. The last part describes a
 * parameter's properties to the property list.
 */
#include "designer/model/parameters.h"

#include "core/datetime.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/report.h"
#include "core/strings.h"
#include "designer/model/properties.h"
#include "designer/model/recordset.h"
#include "designer/model/report.h"
#include "engine/data/odbc.h"
#include "engine/model/controls/picture.h"
#include "engine/model/report/parameter.h"
#include "engine/model/report/report.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/valuetexts.h"

namespace vexil {

namespace parameters_detail {

constexpr int kTextParameterUndefined = 26535;
// The number a numeric parameter without a value stands for in a query the designer runs.
constexpr int32_t kSampleNumber = 987456;

// The parameter data types (VXParameterDataType).
enum : int32_t { kString = 1, kInteger = 2, kFloat = 3, kBoolean = 5, kDateTime = 6, kBinary = 7 };

// The typed value of a value text: none for an empty text; a boolean for DataType 5; else the
// text converted to the kind of the data type (date-time for every type without its own kind).
CvxVariant TypedValue(const std::u16string& text, int32_t dataType) {
    CvxVariant value;
    if (text.empty()) return value;
    // Booleans leave before the text is stored because ParseBooleanText decides their value, not a
    // variant conversion.
    if (dataType == kBoolean) {
        value.SetBoolean(ParseBooleanText(text.c_str()));
        return value;
    }
    value.SetText(text);
    switch (dataType) {
        case kString:
            break;
        case kInteger:
            value.ChangeType(CvxVariant::kInteger);
            break;
        case kFloat:
            value.ChangeType(CvxVariant::kFloat);
            break;
        case kBinary:
            value.ChangeType(CvxVariant::kBinary);
            break;
        default:
            // Also reached by codes the enum does not list, such as 4. GetSqlLiteral and
            // GetQueryValue have the same default branch, so a new data type has to be added to
            // all three switches.
            value.ChangeType(CvxVariant::kDateTime);
            break;
    }
    return value;
}

// Doubles each single quote inside the text, so O'Brien becomes 'O''Brien'; an empty text becomes
// ''.
std::u16string QuoteText(const std::u16string& text) {
    std::u16string quoted = u"'";
    for (char16_t c : text) {
        if (c == u'\'') quoted += u'\'';
        quoted += c;
    }
    return quoted + u'\'';
}

std::u16string DateTimeText(int64_t value, const std::u16string& format) {
    marvane::CmvDateTime dt;
    dt.SetValue(value);
    return marvane::FormatDateTimeText(dt, format.c_str());
}

}  // namespace parameters_detail

// ---- CDSParameter -------------------------------------------------------------------------------

CDSParameter::CDSParameter(CDSReport& report)
    : CDSBindTargetObject(&report, &report, 30), report_(report) {}

std::u16string CDSParameter::GetTypeText() const {
    return LocalizedTypeText(*this);
}

std::u16string CDSParameter::GetTypeDisplayName() const {
    return marvane::GetLangText(23018);
}

// The report holds the order of its parameters, so the move is its work; the parameter stores no
// position of its own.
void CDSParameter::MoveToPosition(int32_t position) {
    report_.SetParameterOrder(*this, position);
}

// The name and the string type are only placeholders: CopyToEngine overwrites both. Null outside a
// designer, which SaveStateText reports as an exception.
CVXObject* CDSParameter::CreateEngineObject() {
    IDesignerHost* host = GetHost();
    return host ? host->GetScratchReport().AddParameter(u"", parameters_detail::kString) : nullptr;
}

// Only the parameter's own step is written: the report's path is empty and the grouping node
// between them adds no step. The position is the index at this moment, so a path recorded before a
// reorder can address another parameter afterwards.
void CDSParameter::AppendObjectPath(ObjectPath& path) const {
    path.push_back({2, 0, report_.IndexOfParameter(*this)});
}

// The wrapping runs from the inside out: brackets for a name that is not plain, then braces, then
// the embedded expression marks.
std::u16string CDSParameter::GetNameReference() const {
    std::u16string name = GetName();
    marvane::BracketIfNotName(name);
    return WrapAsEmbeddedExpression(WrapInBraces(name));
}

// The constructor passes the report as parent, but callers that ask get the grouping node the
// parameters are shown under. OnLayoutChanged names the same node as its sender.
CDSObject* CDSParameter::GetParentObject() const {
    return &report_.GetParameterRoot();
}

// Replaces the base's test over the whole tree with the report's own test of parameter names.
bool CDSParameter::IsNameUnique(const std::u16string& name) const {
    return report_.IsParameterNameUnused(name);
}

void CDSParameter::OnLayoutChanged() {
    NotifyHost(kChangeLayout, &report_.GetParameterRoot());
}

// The removal deletes this object, so nothing may touch a member after the call.
void CDSParameter::RemoveFromParent() {
    report_.RemoveParameter(*this);
}

void CDSParameter::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSObject::CopyFromEngine(engine, copyScope);
    // The cast is unchecked: the caller must pass a CVXParameter, such as the one
    // CreateEngineObject adds to the scratch report.
    auto& p = static_cast<CVXParameter&>(engine);
    // SetName rather than Rename, so that loading neither notifies the host nor records an undo
    // step.
    SetName(p.Name);
    Format = p.Format;
    DataType = p.DataType;
    // The engine writes its value text from a value set since the text was read.
    Value = p.GetValueText();
}

void CDSParameter::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSObject::CopyToEngine(engine, copyScope);
    auto& p = static_cast<CVXParameter&>(engine);
    p.Name = GetName();
    p.Format = Format;
    p.DataType = DataType;
    // Stored as the text of a template: the engine converts it to its type on first use.
    p.SetValueProp(Value);
}

std::u16string CDSParameter::GetSqlLiteral(bool hashDates, bool raw) const {
    using namespace parameters_detail;
    const CvxVariant value = TypedValue(Value, DataType);
    // A value text that does not convert gives what the conversion gives; only an empty text
    // takes the sample.
    const bool has = !Value.empty();
    // Used by the date-time branch alone; strings are quoted with ' whatever hashDates says.
    const char16_t* delimiter = hashDates ? u"#" : u"'";
    switch (DataType) {
        case kString:
            // The name stands in for a missing value and is quoted even when raw is set: an empty
            // parameter City gives 'City'. With the value O'Brien, raw gives O'Brien and otherwise
            // 'O''Brien'.
            if (!has) return QuoteText(GetName());
            return raw ? value.AsString() : QuoteText(value.AsString());
        case kInteger:
        case kFloat:
            // The sample number bypasses Format; a real value is written through it.
            if (!has) return marvane::IntToString(kSampleNumber);
            return marvane::FormatNumberText(value.AsFloat(), Format.c_str());
        case kBoolean:
            // The condition groups as (!has || AsBoolean()), so an empty value counts as True, as
            // in GetQueryValue.
            return !has || value.AsBoolean() ? u"True" : u"False";
        case kBinary:
            // Binary data has no literal form here: the SQL text stays empty, with or without a
            // value.
            return {};
        default:
            // Format shapes the date inside the delimiters, and the current time fills in for an
            // empty value.
            return delimiter +
                   DateTimeText(has ? value.AsDateTime() : marvane::CurrentDateTimeValue(),
                                Format) +
                   delimiter;
    }
}

CvxVariant CDSParameter::GetQueryValue() const {
    using namespace parameters_detail;
    CvxVariant value = TypedValue(Value, DataType);
    if (!Value.empty()) return value;
    switch (DataType) {
        case kString:
            value.SetText(GetName());
            break;
        case kInteger:
            value.SetInteger(kSampleNumber);
            break;
        case kFloat:
            value.SetFloat(kSampleNumber);
            break;
        case kBoolean:
            value.SetBoolean(true);
            break;
        case kBinary:
            // The variant stays empty, just as the SQL text does for this type.
            break;
        default:
            value.SetDateTime(marvane::CurrentDateTimeValue());
            break;
    }
    return value;
}

void CDSParameter::FillQueryValue(bool hashDates, bool raw, VXQueryParameterValue& out) const {
    out.sqlText = GetSqlLiteral(hashDates, raw);
    out.value = GetQueryValue();
    if (DataType == parameters_detail::kString) {
        out.plainText = out.value.AsString();
    } else {
        // Asks for the literal again with hashDates off, so a date comes in single quotes and
        // never in #, whatever sqlText uses. The quotes are then cut off: '2024-05-01' becomes
        // 2024-05-01, while 12 or True passes unchanged. The size test keeps front and back from
        // being called on the empty text of a binary parameter.
        out.plainText = GetSqlLiteral(false, true);
        if (out.plainText.size() >= 2 && out.plainText.front() == u'\'' &&
            out.plainText.back() == u'\'')
            out.plainText = out.plainText.substr(1, out.plainText.size() - 2);
    }
}

// ---- CDSImageList -------------------------------------------------------------------------------

CDSImageList::CDSImageList(CDSReport& report) : CDSObject(&report, &report, 0) {}

// Destroying the owned pictures needs CVXPicture as a complete type, which picture.h provides
// here.
CDSImageList::~CDSImageList() = default;

// The counterpart is the scratch report itself, not a new object, because the engine's image list
// is reached through its report. That is why both copy methods cast to CVXReport.
CVXObject* CDSImageList::CreateEngineObject() {
    IDesignerHost* host = GetHost();
    return host ? &host->GetScratchReport() : nullptr;
}

// Kind 3 is enough to address the list; the type and position stay 0.
void CDSImageList::AppendObjectPath(ObjectPath& path) const {
    path.push_back({3, 0, 0});
}

// Selecting the list selects the report instead, and always alone: the extend flag is dropped.
void CDSImageList::Select(bool) {
    if (CDSObject* parent = GetParentObject()) parent->Select(false);
}

// The base copy is not called, so Lock and Tag are not transferred. An engine object of another
// kind returns before the clear and leaves the pictures as they are.
void CDSImageList::CopyFromEngine(CVXObject& engine, int32_t) {
    auto* report = dynamic_cast<CVXReport*>(&engine);
    if (!report) return;
    // A restored state replaces the list.
    pictures_.clear();
    LoadFrom(report->GetImageList());
}

void CDSImageList::CopyToEngine(CVXObject& engine, int32_t) {
    if (auto* report = dynamic_cast<CVXReport*>(&engine)) SaveTo(report->GetImageList());
}

// Appends to the pictures already held, so a caller that wants a replacement clears first. The
// engine counts from 1: with three pictures, Items 1 to 3 land at indexes 0 to 2 of an empty
// vector.
void CDSImageList::LoadFrom(const CVXImageList& engine) {
    for (int32_t i = 1; i <= engine.Count(); ++i) {
        auto copy = std::make_unique<CVXPicture>(nullptr);
        copy->CopyFrom(*engine.Item(i));
        pictures_.push_back(std::move(copy));
    }
}

// Adds the pictures in list order without emptying the engine list beforehand.
void CDSImageList::SaveTo(CVXImageList& engine) const {
    for (const auto& picture : pictures_)
        engine.AddFromMemory(picture->GetBytes(), picture->GetByteCount());
}

// Indexes count from 1 as in the engine: of three pictures, 1 gives the first, 3 the last, and 0
// or 4 null. The list keeps ownership, so the pointer ends with the next Clear, reload or
// CopyPicturesFrom.
CVXPicture* CDSImageList::GetAt(int32_t index) const {
    if (index < 1 || index > GetCount()) return nullptr;
    return pictures_[static_cast<size_t>(index - 1)].get();
}

void CDSImageList::CopyPicturesFrom(const CDSImageList& other) {
    // Without this test, copying a list onto itself would clear the source before reading it.
    if (&other == this) return;
    pictures_.clear();
    for (const auto& picture : other.pictures_) {
        auto copy = std::make_unique<CVXPicture>(nullptr);
        copy->CopyFrom(*picture);
        pictures_.push_back(std::move(copy));
    }
}

void CDSImageList::Clear() {
    pictures_.clear();
}

// ---- Query parameters ---------------------------------------------------------------------------

bool ProbeHashDateLiterals(CDSObject& owner, const std::u16string& connection) {
    IDesignerHost* host = owner.GetHost();
    IDataDriverSchemes* schemes = host ? host->GetDataSchemes() : nullptr;
    // Without a host or its data schemes the answer is false, which makes date literals use single
    // quotes.
    return schemes && schemes->UsesHashDateLiterals(connection);
}

bool ResolveDesignQueryParameter(CDSReport& report, const std::u16string& name, bool hashDates,
                                 bool raw, bool quiet, VXQueryParameterValue& out) {
    if (CDSParameter* p = report.FindParameterByName(name)) {
        p->FillQueryValue(hashDates, raw, out);
        return true;
    }
    // For an unknown name, out is left untouched and false is returned, with or without the
    // message.
    if (!quiet)
        marvane::ShowMessageBoxIfAllowed(
            marvane::StringFormat(marvane::GetLangText(parameters_detail::kTextParameterUndefined),
                                  name),
            marvane::kMbIconInformation);
    return false;
}

bool DSQueryResolution::ResolveReportQueryParameter(void* context, const std::u16string& name,
                                                    bool doubleColon, bool insideQuotes,
                                                    VXQueryParameterValue& out) {
    // The context must be the DSQueryResolution that RealizeDesignQuery passes, with its report
    // set; it is used without a test.
    auto& resolution = *static_cast<DSQueryResolution*>(context);
    CDSReport& report = *resolution.report;
    CDSParameter* p = report.FindParameterByName(name);
    // The data source is asked once per realisation, and only for a date-time value.
    if (p && p->DataType == parameters_detail::kDateTime && resolution.hashDates < 0)
        resolution.hashDates =
            ProbeHashDateLiterals(report, report.GetReportQueryConnectionString()) ? 1 : 0;
    // The double colon becomes raw and being inside quotes becomes quiet. For a string parameter
    // holding Rome, the double colon yields Rome and the plain form 'Rome'; an unknown name inside
    // quotes shows no message.
    return ResolveDesignQueryParameter(report, name, resolution.hashDates == 1, doubleColon,
                                       insideQuotes, out);
}

bool DSQueryResolution::ResolveRecordsetQueryParameter(void* context, const std::u16string& name,
                                                       bool doubleColon, bool insideQuotes,
                                                       VXQueryParameterValue& out) {
    auto& resolution = *static_cast<DSQueryResolution*>(context);
    CDSParameter* p = resolution.report->FindParameterByName(name);
    // Here the recordset answers for its own connection, where the report's callback probes the
    // report's query connection. A negative hashDates means not asked yet.
    if (p && p->DataType == parameters_detail::kDateTime && resolution.hashDates < 0)
        resolution.hashDates = resolution.recordset->UsesHashDateLiterals() ? 1 : 0;
    return ResolveDesignQueryParameter(*resolution.report, name, resolution.hashDates == 1,
                                       doubleColon, insideQuotes, out);
}

VXRealizedQuery RealizeDesignQuery(CDSObject& owner, bool reportOwner, const std::u16string& query,
                                   char16_t identifierQuote) {
    // Lives on the stack for this one call, so a remembered date answer is not carried over to the
    // next query, whose connection may differ.
    DSQueryResolution resolution;
    IDSRoot* root = owner.GetRoot();
    resolution.report = root ? dynamic_cast<CDSReport*>(&root->GetRootObject()) : nullptr;
    if (!reportOwner) resolution.recordset = dynamic_cast<CDSRecordset*>(&owner);
    // The callbacks dereference the report, and the second one the recordset, unchecked. When a
    // needed one is missing, the query is realised without a resolver instead.
    if (!resolution.report || (!reportOwner && !resolution.recordset))
        return OLEDB_RealizeQuerySQL(query.c_str(), nullptr, nullptr, true, identifierQuote);
    return OLEDB_RealizeQuerySQL(query.c_str(),
                                 reportOwner ? DSQueryResolution::ResolveReportQueryParameter
                                             : DSQueryResolution::ResolveRecordsetQueryParameter,
                                 &resolution, true, identifierQuote);
}

std::unique_ptr<CvxDataDriverScheme> CreateDataDriverScheme(CDSObject& owner, bool reportOwner,
                                                            const std::u16string& connection,
                                                            const std::u16string& query) {
    IDesignerHost* host = owner.GetHost();
    IDataDriverSchemes* schemes = host ? host->GetDataSchemes() : nullptr;
    std::unique_ptr<CvxDataDriverScheme> scheme =
        schemes ? schemes->CreateScheme(owner, reportOwner, connection, query) : nullptr;
    // Reached both without a host and when the host creates no scheme. A connection string can
    // hold a password, so it is redacted before it enters the log.
    if (!scheme)
        marvane::GetLogWriter().WriteMessage(
            u"The designer has no data source for the connection '" +
            marvane::RedactSecrets(connection) + u"'.");
    return scheme;
}

namespace parameters_detail {

int32_t AskAutoGenMode(CDSObject& object, int32_t objectWordTextId) {
    IDesignerHost* host = object.GetHost();
    IDesignDialogs* dialogs = host ? host->GetDialogs() : nullptr;
    // With nobody to ask, the answer is cancelled, so children that already exist are not
    // regenerated without a choice.
    if (!dialogs) {
        marvane::GetLogWriter().WriteMessage(
            u"The regeneration options dialog is not available: nothing is generated.");
        return kAutoGenCancelled;
    }
    const int32_t mode = dialogs->ShowAutoGenOptionDialog(objectWordTextId);
    // The range test relies on the modes from kAutoGenUpdate to kAutoGenSupplement being
    // consecutive values; any other result counts as cancelled.
    return mode >= kAutoGenUpdate && mode <= kAutoGenSupplement ? mode : kAutoGenCancelled;
}

}  // namespace parameters_detail

std::unique_ptr<CvxDataDriverScheme> PrepareGeneration(CDSObject& owner, bool reportOwner,
                                                       const std::u16string& connection,
                                                       const std::u16string& query,
                                                       bool hasChildren, int32_t objectWordTextId,
                                                       int32_t& mode) {
    // Set first so that each early return leaves the mode cancelled. Another mode is stored only
    // together with a returned scheme.
    mode = kAutoGenCancelled;
    if (!CheckConnectionAndQuery(connection.c_str(), query.c_str())) return nullptr;
    std::unique_ptr<CvxDataDriverScheme> scheme =
        CreateDataDriverScheme(owner, reportOwner, connection, query);
    if (!scheme || !scheme->Open()) return nullptr;
    // The user is asked only once the data source has opened, and only when there are children the
    // generation could affect; an owner without children gets the complete mode directly.
    const int32_t chosen =
        hasChildren ? parameters_detail::AskAutoGenMode(owner, objectWordTextId) : kAutoGenComplete;
    // The cancel test comes first, so the fields are not read for a generation the user gave up.
    if (chosen == kAutoGenCancelled || !scheme->ReadFields()) return nullptr;
    mode = chosen;
    return scheme;
}

// The two numberings agree for 1, 2, 3, 5 and 6, but field type 4 has no parameter type of its own
// and becomes kFloat (3). Unlisted codes become kBinary.
int32_t ParameterTypeOfFieldType(int32_t fieldType) {
    switch (fieldType) {
        case 1:
            return parameters_detail::kString;
        case 2:
            return parameters_detail::kInteger;
        case 3:
        case 4:
            return parameters_detail::kFloat;
        case 5:
            return parameters_detail::kBoolean;
        case 6:
            return parameters_detail::kDateTime;
        default:
            return parameters_detail::kBinary;
    }
}

// ---- The parameter property list ----------------------------------------------------------------

namespace parameters_detail {

// Unchecked: the accessors and dialogs using it must belong to a property list built for
// parameters.
CDSParameter& AsParameter(CDSObject& object) {
    return static_cast<CDSParameter&>(object);
}

// The format dialog of the data type: numbers, booleans and date-times have one.
DSDialogResult ShowParameterFormatDialog(const CPropertyBase& property,
                                         const DSObjectList& objects) {
    // The first object alone supplies the data type and the format the dialog starts from, also
    // when several are selected.
    if (objects.empty() || !objects.front()) return {};
    CDSParameter& p = AsParameter(*objects.front());
    if (p.DataType != kInteger && p.DataType != kFloat && p.DataType != kBoolean &&
        p.DataType != kDateTime)
        return {};
    IDesignDialogs* dialogs = GetPropertyDialogs(property, objects);
    return dialogs ? dialogs->ShowFormatDialog(p.DataType, p.Format) : DSDialogResult{};
}

}  // namespace parameters_detail

void CDSParameter::BuildProperties(DSPropertyBuilder& builder) {
    using namespace parameters_detail;
    const DSClassId id = dsclass::kParameter;
    auto name =
        builder.Make<CStringProperty>(u"Name", 22003, 24006, id, kCategoryDesign, kRefreshName);
    name->SetAccessors(GetNameValue, SetNameValue);
    // The name is edited for one object at a time, since one text given to several parameters
    // would make their names collide.
    name->AddOptions(kOptionSingleObject);
    builder.Add(std::move(name));

    // A changed type leaves Value untouched, because the value is kept as text and converted on
    // use: "12" is the number 12 under kInteger and the quoted text '12' under kString.
    AddEnumProperty(builder, u"DataType", 22055, 24037, id, kCategoryData, kRefreshNotify,
                    &kVXParameterDataTypeNames, GetMemberValue<&CDSParameter::DataType>,
                    SetEnumMemberValue<&CDSParameter::DataType, &kVXParameterDataTypeNames>,
                    IsMemberValue<&CDSParameter::DataType, kString>);

    auto value = builder.Make<CCommandStringProperty>(u"Value", 22056, 24002, id, kCategoryData,
                                                      kRefreshRedraw);
    value->SetAccessors(GetMemberValue<&CDSParameter::Value>, SetMemberValue<&CDSParameter::Value>);
    value->SetDialog(ShowTextLoadDialog);
    builder.Add(std::move(value));

    auto format = builder.Make<CCommandStringProperty>(u"Format", 22009, 24046, id, kCategoryData,
                                                       kRefreshRedraw);
    format->SetAccessors(GetMemberValue<&CDSParameter::Format>,
                         SetMemberValue<&CDSParameter::Format>);
    // The dialog function returns an empty result for string and binary parameters, though Format
    // remains a plain text property for them too.
    format->SetDialog(ShowParameterFormatDialog);
    builder.Add(std::move(format));
}

}  // namespace vexil
