/*
 * Turns a connection string and a query text into rows of a recordset or named values of a report.
 * CreateDataSource picks the source by the string's prefix, and PullDataSource runs its Fetch,
 * which loads text data from a location, goes through ODBC or calls a data-provider library. For
 * the two database routes the query text is first realized, its parameters being looked up in the
 * report through a resolver callback. Library tables are shared by the whole process under one
 * lock. Fetch reports failure by returning false, which PullDataSource turns into an exception if
 * the report has AbortOnError set.
 */
#include "engine/data/datasource.h"

#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "core/datetime.h"
#include "core/encodings.h"
#include "core/engineui.h"
#include "core/exceptions.h"
#include "core/files.h"
#include "core/lang.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/data/field.h"
#include "engine/data/loadtargets.h"
#include "engine/data/odbc.h"
#include "engine/data/recordset.h"
#include "engine/model/report/binaryio.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/interimservices.h"
#include "engine/model/report/parameter.h"
#include "engine/model/report/report.h"
#include "engine/model/report/templatefile.h"

namespace vexil {

using marvane::CvxException;

namespace {

// Language texts.
constexpr int kTextProviderMissing = 26087;
constexpr int kTextConnectionFailed = 26501;
constexpr int kTextQueryFailed = 26533;
constexpr int kTextParameterUndefined = 26535;

constexpr char16_t kDatasetPrefix[] = u"关联数据集：";

// Compares the leading characters only, so whatever follows the prefix does not matter.
bool StartsNoCase(const char16_t* text, const char* prefix) {
    return marvane::StrCompareAsciiNoCaseN(text, prefix, std::strlen(prefix)) == 0;
}

// Puts the dataset's name and a blank line above the message; a null or empty name leaves the
// message as it is.
std::u16string WithDataset(std::u16string text, const char16_t* datasetName) {
    if (datasetName && *datasetName)
        text = kDatasetPrefix + std::u16string(datasetName) + u"\n\n" + text;
    return text;
}

}  // namespace

// Makes a copy for display. If a credential's value spans offsets 6 to 9, the result is the text
// up to 6, six asterisks, then the text from 9 on; the fixed count keeps the value's length hidden
// too. Null gives an empty text.
std::u16string MaskCredentials(const char16_t* connection) {
    // The items are parsed, not searched for: values may hold any character, braces and ';'.
    const std::u16string text = connection ? connection : u"";
    std::vector<VXConnectionItem> items;
    const bool whole = ParseConnectionItems(text, items);
    std::vector<std::pair<size_t, size_t>> hidden;
    if (!whole && !items.empty()) {
        // An open brace: what follows cannot be told apart, so none of it is shown.
        hidden.push_back({items.back().valueStart, text.size()});
        // Already hidden to the end of the text; left in the list, it could add a second range
        // overlapping that one.
        items.pop_back();
    }
    for (const VXConnectionItem& item : items)
        if (IsCredentialKey(item.key) && item.valueEnd > item.valueStart)
            hidden.push_back({item.valueStart, item.valueEnd});
    // The loop below moves forward only: with ranges out of order or overlapping, `start - at`
    // would wrap around to a huge length.
    std::sort(hidden.begin(), hidden.end());
    // The text between hidden values still loses whatever else looks secret (URL credentials).
    std::u16string out;
    size_t at = 0;
    for (const auto& [start, end] : hidden) {
        out += marvane::RedactSecrets(std::u16string_view(text).substr(at, start - at));
        out += u"******";
        at = end;
    }
    return out + marvane::RedactSecrets(std::u16string_view(text).substr(at));
}

namespace {

// ---- Data-provider libraries

std::recursive_mutex& DataPluginLock() {
    // Created on first use, which the language makes thread-safe. Being recursive, it can be taken
    // again by a thread that already holds it.
    static std::recursive_mutex lock;
    return lock;
}

// Installed tables, and the tables of loaded library files (kept for the life of the process).
const VXDataPluginLibrary* g_installed[2] = {nullptr, nullptr};  // MySQL, Oracle
// Storage for tables filled from files. The matching g_loaded pointer stays null until its table
// is complete. Slots are numbered kind minus kDataSourceMySql, so the two library kinds must stay
// adjacent, MySQL first.
VXDataPluginLibrary g_loadedTables[2];
const VXDataPluginLibrary* g_loaded[2] = {nullptr, nullptr};

// Whatever is not MySQL gets the Oracle name; LoadDataPlugin turns other kinds away beforehand.
const char* LibraryFileOf(int32_t kind) {
    return kind == kDataSourceMySql ? "libvxmysql6.so" : "libvxoracle6.so";
}

// A symbol the library lacks leaves the entry null. The cast is unchecked, so the declared
// function type has to match the library's.
template <class F>
void Resolve(void* module, const char* name, F& entry) {
    entry = reinterpret_cast<F>(::dlsym(module, name));
}

// No entry is mandatory at this point: the callers test each pointer before use and fall back to a
// neutral result.
void ResolveEntries(void* m, VXDataPluginLibrary& t) {
    Resolve(m, "Connect", t.Connect);
    Resolve(m, "Disconnect", t.Disconnect);
    Resolve(m, "Open", t.Open);
    Resolve(m, "OpenPrepared", t.OpenPrepared);
    Resolve(m, "Close", t.Close);
    Resolve(m, "FetchRow", t.FetchRow);
    Resolve(m, "FieldCount", t.FieldCount);
    Resolve(m, "FieldName", t.FieldName);
    Resolve(m, "FieldType", t.FieldType);
    Resolve(m, "IsNull", t.IsNull);
    Resolve(m, "FieldAsBSTR", t.FieldAsBSTR);
    Resolve(m, "FieldAsBlob", t.FieldAsBlob);
    Resolve(m, "FieldAsBoolean", t.FieldAsBoolean);
    Resolve(m, "FieldAsDateTime", t.FieldAsDateTime);
    Resolve(m, "FieldAsDouble", t.FieldAsDouble);
    Resolve(m, "FieldAsInt64", t.FieldAsInt64);
    Resolve(m, "FieldAsVariant", t.FieldAsVariant);
}

// The engine's value of a library's value record (its payload copied).
CvxVariant VariantOfDataValue(const VXDataValue& d) {
    // Starts empty and stays so for unknown kinds, for text without a pointer and for binary data
    // without a pointer or with a negative length.
    CvxVariant v;
    switch (d.kind) {
        case VXDV_TEXT:
            // A negative length marks text that ends at its first null character; otherwise the
            // length decides, and the text may contain nulls.
            if (d.text)
                v.SetText(d.length >= 0 ? std::u16string(d.text, static_cast<size_t>(d.length))
                                        : std::u16string(d.text));
            break;
        case VXDV_INTEGER:
            v.SetInteger(d.integer);
            break;
        case VXDV_FLOAT:
            v.SetFloat(d.number);
            break;
        case VXDV_CURRENCY:
            v.SetCurrency(d.currency);
            break;
        case VXDV_DATETIME:
            // Dates travel as OLE day counts, with the time of day as the fraction: 2.5 is noon on
            // 1 January 1900.
            v.SetDateTime(marvane::OleDateToDateTimeValue(d.number));
            break;
        case VXDV_BOOLEAN:
            v.SetBoolean(d.integer != 0);
            break;
        case VXDV_BINARY:
            if (d.bytes && d.length >= 0) v.SetBinary(d.bytes, d.length);
            break;
        default:
            break;
    }
    return v;
}

// The value record of an engine value; its payload points into `v`.
VXDataValue DataValueOf(const CvxVariant& v) {
    // Zeroed, so members that the kind does not use reach the library as zero or null.
    VXDataValue d{};
    // The variant's kind is passed on as a number, so its values have to agree with the VXDV_
    // codes that VariantOfDataValue reads.
    d.kind = v.GetKind();
    switch (v.GetKind()) {
        case CvxVariant::kText:
            d.text = v.GetText().c_str();
            d.length = static_cast<int32_t>(v.GetText().size());
            break;
        case CvxVariant::kInteger:
            d.integer = v.AsInteger();
            break;
        case CvxVariant::kFloat:
            d.number = v.AsFloat();
            break;
        case CvxVariant::kCurrency:
            d.currency = v.AsCurrency();
            break;
        case CvxVariant::kDateTime:
            d.number = marvane::DateTimeValueToOleDate(v.AsDateTime());
            break;
        case CvxVariant::kBoolean:
            d.integer = v.AsBoolean() ? 1 : 0;
            break;
        case CvxVariant::kBinary:
            // Binary without a block keeps its kind, with null bytes and length zero.
            if (const marvane::CmvMemory* m = v.GetBinary()) {
                d.bytes = m->data();
                d.length = static_cast<int32_t>(m->size);
            }
            break;
        default:
            // A kind with no case above goes out as empty and not under a code without a payload.
            d.kind = VXDV_EMPTY;
            break;
    }
    return d;
}

// ---- Parameter values of query texts

void FillParameterValue(CVXParameter& p, bool hash, bool doubleColon, VXQueryParameterValue& out) {
    // Gives the value in three forms: as SQL text, as a typed value and as plain text without
    // enclosing quotes. A null parameter has an empty value and empty plain text, while its SQL
    // text is still what the parameter builds.
    out.sqlText = p.BuildSqlValueText(hash, doubleColon);
    const bool isNull = p.IsNull();
    out.value = isNull ? CvxVariant() : p.GetValue();
    if (isNull) {
        out.plainText.clear();
    } else if (p.DataType == vxptString) {
        // A string is taken as it stands, so quotes that belong to the value are kept.
        out.plainText = p.GetAsString();
    } else {
        out.plainText = p.BuildSqlValueText(false, true);
        // One enclosing pair is removed: '12:30' is 7 units long, and substr(1, 5) leaves 12:30.
        // The size test keeps a lone quote from counting as both ends.
        if (out.plainText.size() >= 2 && out.plainText.front() == u'\'' &&
            out.plainText.back() == u'\'')
            out.plainText = out.plainText.substr(1, out.plainText.size() - 2);
    }
}

std::u16string UndefinedParameterText(const std::u16string& name) {
    return marvane::StringFormat(
        marvane::GetLangTextOr(kTextParameterUndefined,
                               u"The parameter '%s' is not defined; opening the SQL query failed."),
        name);
}

// ---- Rows of a data-provider library

void FetchIntoReport(DataPluginCursor& cursor, CVXReport& report) {
    // One row at most is read, since a report holds single named values and not records. With no
    // row, the values it already has are untouched.
    if (!cursor.FetchRow()) return;
    const int32_t count = cursor.FieldCount();
    for (int32_t c = 0; c < count; ++c) {
        const char16_t* name = cursor.FieldName(c);
        if (!name || !*name) continue;
        // The name belongs to the library, so it is copied before the next library call.
        const std::u16string copied(name);
        CvxVariant value;
        cursor.FieldAsVariant(c, value);
        report.SetNamedValue(copied.c_str(), value);
        value.Clear();
    }
}

// The field's type, not the library's column type, selects the accessor, so the library does any
// conversion. Nulls are filtered out by the caller. Each value counts 8 bytes against the budget
// and its payload comes on top: a string of 10 units counts 28.
void StoreColumn(DataPluginCursor& cursor, int32_t c, CVXField& field, CvxFetchBudget& budget) {
    CvxBaseFieldHelper& helper = *field.GetHelper();
    field.CheckEditable();
    budget.CountBytes(8);
    switch (field.GetFieldType()) {
        case kFieldString: {
            const char16_t* text = cursor.FieldAsBSTR(c);
            // An empty string is stored the same way as a missing one, as a cleared field.
            if (!text || !*text) {
                field.Clear();
            } else {
                const size_t units = std::char_traits<char16_t>::length(text);
                budget.CountBytes(static_cast<int64_t>(units) * 2);
                helper.SetAsString(text);
            }
            break;
        }
        case kFieldInteger: {
            // Beyond the signed 32-bit range the float setter keeps the value's sign and size.
            const int64_t v = cursor.FieldAsInt64(c);
            // For example, 3000000000 is above 2147483647 and takes the float path; cast to
            // int32_t it would become -1294967296.
            if (v >= INT32_MIN && v <= INT32_MAX)
                helper.SetAsInteger(static_cast<int32_t>(v));
            else
                helper.SetAsFloat(static_cast<double>(v));
            break;
        }
        case kFieldFloat:
        case kFieldCurrency:
            helper.SetAsFloat(cursor.FieldAsDouble(c));
            break;
        case kFieldBoolean:
            // The library's number is passed on unchanged, so -1 for true goes to the setter as
            // -1.0.
            helper.SetAsFloat(static_cast<double>(cursor.FieldAsBoolean(c)));
            break;
        case kFieldDateTime:
            helper.SetAsDateTime(marvane::OleDateToDateTimeValue(cursor.FieldAsDateTime(c)));
            break;
        default: {
            int32_t length = 0;
            void* bytes = cursor.FieldAsBlob(c, length);
            // A negative count hands the block to us.
            const bool owned = length < 0;
            // A length of -100 thus means 100 bytes that must be released here.
            if (owned) length = -length;
            // Releases an owned block on the way out, even if the budget or the field throws. It
            // uses std::free, so the library has to allocate such blocks with malloc.
            struct Free {
                void* p;
                bool owned;
                ~Free() {
                    if (owned) std::free(p);
                }
            } release{bytes, owned};
            budget.CountBytes(length);
            field.LoadFromMemory(bytes, length);
            break;
        }
    }
}

// Columns are matched to fields once, before the rows, and a column without a field stays null in
// the list and is skipped. Rows are then appended and posted one at a time, so those posted before
// a failure remain.
void FetchIntoRecordset(DataPluginCursor& cursor, CVXRecordset& rs, CvxFetchBudget& budget) {
    if (!rs.GetStore()) throw CvxException("The recordset is not open.");
    const int32_t count = cursor.FieldCount();
    std::vector<CVXField*> fields(count > 0 ? static_cast<size_t>(count) : 0, nullptr);
    for (int32_t c = 0; c < count; ++c) {
        const char16_t* name = cursor.FieldName(c);
        if (!name) continue;
        // A null name skips the column, but an empty one is looked up under its generated name,
        // numbered from 1.
        fields[static_cast<size_t>(c)] = rs.FieldByDBName(ColumnNameOrDefault(name, c + 1).c_str());
    }
    // The budget is asked first, so no row is taken from the cursor and then dropped.
    while (budget.RoomForRow() && cursor.FetchRow()) {
        rs.AppendRecord();
        for (int32_t c = 0; c < count; ++c) {
            CVXField* field = fields[static_cast<size_t>(c)];
            // A null column is not stored; its field keeps what AppendRecord gave it.
            if (field && !cursor.IsNull(c)) StoreColumn(cursor, c, *field, budget);
        }
        rs.DoPost();
    }
}

}  // namespace

// ---- Connection kinds and shared texts

int32_t GetDataSourceKind(const char16_t* connection) {
    // Only the start of the string is examined. Whatever has none of the four prefixes is taken as
    // a database connection, so a misspelled prefix ends up at ODBC.
    if (!connection || !*connection) return kDataSourceNone;
    if (StartsNoCase(connection, "XML") || StartsNoCase(connection, "TXT")) return kDataSourceText;
    if (StartsNoCase(connection, "MYSQL")) return kDataSourceMySql;
    if (StartsNoCase(connection, "ORACLE")) return kDataSourceOracle;
    return kDataSourceDatabase;
}

std::u16string BuildQueryFailedText(const std::u16string& query, const char16_t* datasetName) {
    return WithDataset(
        marvane::StringFormat(marvane::GetLangTextOr(
                                  kTextQueryFailed, u"Could not open data with the SQL query '%s'."),
                              query),
        datasetName);
}

// The number has at least two digits: column 3 becomes Expn03 and column 120 becomes Expn120.
std::u16string ColumnNameOrDefault(const char16_t* name, int32_t columnNumber) {
    if (name && *name) return name;
    return marvane::StringFormat(u"Expn%.2d", columnNumber);
}

// The connection string is masked before it is shown, while `more` is appended as given, so a
// caller must keep credentials out of it.
void ReportConnectionFailure(const char16_t* connection, const char16_t* datasetName,
                             const std::u16string& more) {
    std::u16string text =
        WithDataset(marvane::StringFormat(
                        marvane::GetLangTextOr(kTextConnectionFailed,
                                               u"Could not connect to the data source with the "
                                               u"connection string '%s' (user name and password "
                                               u"in it are hidden)."),
                        MaskCredentials(connection)),
                    datasetName);
    if (!more.empty()) text += u" More message: " + more;
    marvane::ShowMessageBoxIfAllowed(text, marvane::kMbIconInformation);
}

// ---- Data-provider libraries

void SetDataPluginLibrary(int32_t kind, const VXDataPluginLibrary* library) {
    // Kinds without a library are ignored, which also keeps the slot index within the array. The
    // table is not copied and must outlive its use; passing null uninstalls it, so LoadDataPlugin
    // goes back to the library file.
    if (kind != kDataSourceMySql && kind != kDataSourceOracle) return;
    std::lock_guard<std::recursive_mutex> guard(DataPluginLock());
    g_installed[kind - kDataSourceMySql] = library;
}

// If the module's folder cannot be found, the exception is swallowed and the bare file name comes
// back, which LoadDataPlugin refuses because it is not absolute.
std::u16string DataPluginPath(int32_t kind) {
    std::u16string path;
    try {
        path = marvane::GetModuleFolder();
    } catch (...) {
    }
    if (!path.empty() && path.back() != u'/') path += u'/';
    return path + marvane::AsciiToUtf16(LibraryFileOf(kind));
}

// An installed table comes before a loaded one, and a loaded one before opening the file. Failures
// are not remembered, so each later call tries again and shows the message again.
const VXDataPluginLibrary* LoadDataPlugin(int32_t kind) {
    if (kind != kDataSourceMySql && kind != kDataSourceOracle) return nullptr;
    const size_t slot = static_cast<size_t>(kind - kDataSourceMySql);
    std::u16string path;
    std::string reason;
    {
        // The lock covers lookup and loading but ends before the message box, so other threads are
        // not held up while the message is open.
        std::lock_guard<std::recursive_mutex> guard(DataPluginLock());
        if (g_installed[slot]) return g_installed[slot];
        if (g_loaded[slot]) return g_loaded[slot];
        path = DataPluginPath(kind);
        // An absolute path: the library never comes from the search path or the working folder.
        if (!path.empty() && path.front() == u'/') {
            // RTLD_NOW makes unresolved symbols fail here and not at a later call; RTLD_LOCAL
            // keeps the library's symbols from serving other libraries.
            if (void* module = ::dlopen(marvane::Utf16ToUtf8(path).c_str(), RTLD_NOW | RTLD_LOCAL)) {
                ResolveEntries(module, g_loadedTables[slot]);
                // Set after the table is filled, because a non-null pointer means ready to use.
                g_loaded[slot] = &g_loadedTables[slot];
                return g_loaded[slot];
            }
            // Read at once, since a later dl call can replace the error text.
            const char* error = ::dlerror();
            reason = error ? error : "the library could not be loaded";
        } else {
            reason = "the module's folder is not known";
        }
    }
    marvane::ShowErrorMessageBox(
        marvane::StringFormat(marvane::GetLangTextOr(kTextProviderMissing,
                                                     u"The file '%s' was not found."),
                              path) +
        u" (" +
        marvane::Utf8ToUtf16(reason) + u")");
    return nullptr;
}

// Failure shows as a null handle, which the caller has to test. A missing library has already been
// reported by LoadDataPlugin, so only a failed Connect adds a message.
DataPluginConnection::DataPluginConnection(const char16_t* connection, int32_t kind)
    : library_(LoadDataPlugin(kind)) {
    if (!library_) return;
    if (library_->Connect) handle_ = library_->Connect(connection);
    if (!handle_) ReportConnectionFailure(connection, nullptr);
}

// The handle is passed on as it is, even null: the guard in CvxDataSourceByDriver::Fetch also runs
// after a failed connect.
int32_t DataPluginConnection::Disconnect() {
    return library_ && library_->Disconnect ? library_->Disconnect(handle_) : 0;
}

// OpenPrepared is preferred even when there are no values to bind. The records in values_ point
// into query.values, so the query must stay alive and unchanged while the library may read them. A
// null handle is left for the caller to notice.
DataPluginCursor::DataPluginCursor(DataPluginConnection& connection, const VXRealizedQuery& query)
    : connection_(connection) {
    const VXDataPluginLibrary* lib = connection.library();
    if (!lib) return;
    if (lib->OpenPrepared) {
        values_.reserve(query.values.size());
        for (const CvxVariant& v : query.values) values_.push_back(DataValueOf(v));
        handle_ = lib->OpenPrepared(connection.handle(), query.text.c_str(),
                                    static_cast<int32_t>(values_.size()),
                                    values_.empty() ? nullptr : values_.data());
    } else if (!query.values.empty()) {
        // Plain Open has no way to pass values, so a query that needs them is stopped here and not
        // run without them.
        throw CvxException(
            "The data provider cannot bind query parameters (it has no OpenPrepared).");
    } else if (lib->Open) {
        handle_ = lib->Open(connection.handle(), query.text.c_str());
    }
}

// Expands to a declaration and a return, so it must be the last thing in a method body. A missing
// library or entry gives the neutral value and no error.
#define VX_PLUGIN_CALL(entry, neutral, ...)                 \
    const VXDataPluginLibrary* lib = connection_.library(); \
    return lib && lib->entry ? lib->entry(__VA_ARGS__) : neutral

int32_t DataPluginCursor::Close() {
    VX_PLUGIN_CALL(Close, 0, handle_);
}
bool DataPluginCursor::FetchRow() {
    const VXDataPluginLibrary* lib = connection_.library();
    // Only the low byte of the answer counts: 0x0100 reads as no row. A library without this entry
    // looks like an empty result.
    return lib && lib->FetchRow && (lib->FetchRow(handle_) & 0xFF) != 0;
}
int32_t DataPluginCursor::FieldCount() {
    VX_PLUGIN_CALL(FieldCount, 0, handle_);
}
const char16_t* DataPluginCursor::FieldName(int32_t column) {
    VX_PLUGIN_CALL(FieldName, nullptr, handle_, column);
}
int32_t DataPluginCursor::FieldType(int32_t column) {
    VX_PLUGIN_CALL(FieldType, 0, handle_, column);
}
bool DataPluginCursor::IsNull(int32_t column) {
    const VXDataPluginLibrary* lib = connection_.library();
    // Again only the low byte decides. Without this entry no column counts as null, and the values
    // are read as they come.
    return lib && lib->IsNull && (lib->IsNull(handle_, column) & 0xFF) != 0;
}
const char16_t* DataPluginCursor::FieldAsBSTR(int32_t column) {
    VX_PLUGIN_CALL(FieldAsBSTR, nullptr, handle_, column);
}
void* DataPluginCursor::FieldAsBlob(int32_t column, int32_t& length) {
    // Set first, so that a library without this entry leaves a null block of length zero.
    length = 0;
    VX_PLUGIN_CALL(FieldAsBlob, nullptr, handle_, column, &length);
}
int16_t DataPluginCursor::FieldAsBoolean(int32_t column) {
    VX_PLUGIN_CALL(FieldAsBoolean, 0, handle_, column);
}
double DataPluginCursor::FieldAsDateTime(int32_t column) {
    VX_PLUGIN_CALL(FieldAsDateTime, 0.0, handle_, column);
}
double DataPluginCursor::FieldAsDouble(int32_t column) {
    VX_PLUGIN_CALL(FieldAsDouble, 0.0, handle_, column);
}
int64_t DataPluginCursor::FieldAsInt64(int32_t column) {
    VX_PLUGIN_CALL(FieldAsInt64, 0, handle_, column);
}
int32_t DataPluginCursor::FieldAsVariant(int32_t column, CvxVariant& value) {
    const VXDataPluginLibrary* lib = connection_.library();
    // Cleared before the checks, so the caller never keeps an earlier column's value.
    value.Clear();
    if (!lib || !lib->FieldAsVariant) return 0;
    VXDataValue d{};
    const int32_t result = lib->FieldAsVariant(handle_, column, &d);
    // The payload is copied right away, while the library's memory is still valid. This happens
    // whatever the result code, which is handed back for the caller to judge.
    value = VariantOfDataValue(d);
    return result;
}

#undef VX_PLUGIN_CALL

// ---- Data sources

const char16_t* CvxDataSourceBase::GetTargetCaption() const {
    // Names the target in messages. A recordset that a detail grid does not own is called a chart
    // recordset.
    if (targetIsReport) return u"报表主对象";
    if (recordset && recordset->GetOwnerKind() == CVXRecordset::kOwnerDetailGrid)
        return u"明细记录集";
    return u"图表记录集";
}

// XML gives 0; TXT, like a missing connection, gives 2.
int32_t CvxDataSourceXmlJson::GetLoadKind() const {
    return connection && StartsNoCase(connection, "XML") ? 0 : 2;
}

bool CvxDataSourceXmlJson::Fetch() {
    // A template from an untrusted source reads its data from web addresses only (a relative
    // one is taken from the template's own address): its locations must not reach the files of
    // the machine that runs it.
    std::u16string location = query.text;
    // The check comes before the search beside the template, so that search works on the resolved
    // location and not on the raw query text.
    if (report && report->IsUntrustedSource() &&
        !ResolveUntrustedLocation(query.text, report->GetTemplateLocation(), location)) {
        marvane::ShowErrorMessageBox(
            u"The data location '" + marvane::RedactSecrets(query.text) +
            u"' is refused: a template from an untrusted source may read data from web "
            u"addresses only, not from local files.");
        return false;
    }
    // A relative file path that does not exist from the working folder is looked for beside the
    // template file (a saved report's test data names its rows so).
    if (report && !location.empty() && location.front() != u'/' &&
        location.find(u"://") == std::u16string::npos && !marvane::PathExists(location)) {
        const std::u16string& from = report->GetTemplateLocation();
        // Only an absolute template path is used. With a template at /r/a and the location
        // data.txt, /r/data.txt is tried; if it does not exist, the location stays as given and
        // the loader deals with it.
        if (!from.empty() && from.front() == u'/') {
            const std::u16string beside = marvane::JoinPath(marvane::GetPathFolder(from), location);
            if (marvane::PathExists(beside)) location = beside;
        }
    }
    return LoadTextDataFromLocation(report, targetIsReport ? nullptr : recordset, 0,
                                    location.c_str(), 0, GetLoadKind(), false);
}

// Without a resolver the query keeps the raw text that CreateDataSource stored.
void CvxDataSourceBase::Realize(char16_t identifierQuote) {
    if (resolver)
        query = OLEDB_RealizeQuerySQL(queryText.c_str(), resolver, resolverContext, true,
                                      identifierQuote);
}

namespace {

// Lets the ODBC code realize the query with the identifier quote it passes in. The source's own
// query is updated as well, and the caller gets a copy.
VXRealizedQuery RealizeSource(void* context, char16_t identifierQuote) {
    auto* source = static_cast<CvxDataSourceBase*>(context);
    source->Realize(identifierQuote);
    return source->query;
}

}  // namespace

// Shows the message itself, so a caller just returns false. A source without a report is not
// refused.
bool CvxDataSourceBase::RefusedForUntrustedSource() const {
    if (!report || !report->IsUntrustedSource()) return false;
    marvane::ShowErrorMessageBox(
        u"The data source '" + MaskCredentials(connection) +
        u"' is refused: a template from an untrusted source may not read databases or use "
        u"data-provider libraries.");
    return true;
}

// The refusal is tested before the connection string is used. Parameters are resolved inside
// OdbcFetch, through the callback.
bool CvxDataSourceOleDBD::Fetch() {
    if (RefusedForUntrustedSource()) return false;
    VXDatabaseTarget target;
    target.report = report;
    target.recordset = targetIsReport ? nullptr : recordset;
    target.caption = GetTargetCaption();
    return OdbcFetch(connection, RealizeSource, this, target);
}

// The checks on the realized query come before the connection, so a query that fails them loads no
// library. From the opening of the cursor on, errors are gathered into one message at the end.
bool CvxDataSourceByDriver::Fetch() {
    if (RefusedForUntrustedSource()) return false;
    // Data-provider libraries take plain names only where a "::" value stands in the text.
    Realize(0);
    // The realized text is tested, not the original, so parameter values written into the text are
    // covered too.
    if (!IsSingleStatement(query.text)) {
        marvane::ShowErrorMessageBox(BuildQueryFailedText(query.displayText, GetTargetCaption()) +
                                     u" More message: the query holds more than one statement; a "
                                     u"query is one statement.");
        return false;
    }
    if (!query.refusedParameter.empty()) {
        marvane::ShowErrorMessageBox(BuildQueryFailedText(query.displayText, GetTargetCaption()) +
                                     u" More message: the value of parameter '" +
                                     query.refusedParameter +
                                     u"' cannot stand in the query text; the query is not run.");
        return false;
    }
    DataPluginConnection connection(this->connection, kind_);
    // Disconnects on each way out. It is declared after the connection and before the cursor, so
    // it runs once the cursor object is gone and while the connection still exists.
    struct Disconnect {
        DataPluginConnection& c;
        ~Disconnect() { c.Disconnect(); }
    } disconnect{connection};
    // The reason has already been shown, either by LoadDataPlugin or by the connection's
    // constructor.
    if (!connection.handle()) return false;

    // Lives outside the try block so that the failure path can still close it.
    std::unique_ptr<DataPluginCursor> cursor;
    std::u16string more;
    try {
        cursor = std::make_unique<DataPluginCursor>(connection, query);
        // Thrown so that a failed open shares the message below with errors raised while reading
        // rows.
        if (!cursor->handle()) throw CvxException("query open failed");
        CvxFetchBudget budget(query.displayText);
        if (targetIsReport)
            FetchIntoReport(*cursor, *report);
        else
            FetchIntoRecordset(*cursor, *recordset, budget);
        cursor->Close();
        return true;
    } catch (const std::exception& e) {
        more = u" More message: " + marvane::BuildExceptionMessage(e);
    } catch (...) {
    }
    // Reached only after an exception. The cursor is null if its constructor threw, and its handle
    // is null if the open failed; in both cases there is nothing to close.
    if (cursor && cursor->handle()) cursor->Close();
    marvane::ShowErrorMessageBox(BuildQueryFailedText(query.displayText, GetTargetCaption()) +
                                 more);
    return false;
}

std::unique_ptr<CvxDataSourceBase> CreateTextDataSource() {
    return std::make_unique<CvxDataSourceXmlJson>();
}

// Returns null for an empty connection or a target of the wrong type, which PullDataSource then
// counts as a failed pull.
std::unique_ptr<CvxDataSourceBase> CreateDataSource(CVXObject* target, bool targetIsReport,
                                                    const char16_t* connection,
                                                    const char16_t* query) {
    const int32_t kind = GetDataSourceKind(connection);
    // Works as a range test, so the usable kinds must stay consecutive from kDataSourceText to
    // kDataSourceDatabase.
    if (kind < kDataSourceText || kind > kDataSourceDatabase) return nullptr;
    CVXReport* report = nullptr;
    CVXRecordset* recordset = nullptr;
    if (targetIsReport) {
        report = dynamic_cast<CVXReport*>(target);
        if (!report) return nullptr;
    } else {
        recordset = dynamic_cast<CVXRecordset*>(target);
        if (!recordset) return nullptr;
        report = recordset->GetOwnerReport();
    }

    std::unique_ptr<CvxDataSourceBase> source;
    if (kind == kDataSourceText) {
        source = CreateTextDataSource();
        // For text data the query is the location. No resolver is set, so parameter names in it
        // are not replaced.
        source->query.text = source->query.displayText = query ? query : u"";
    } else {
        if (kind == kDataSourceDatabase)
            source = std::make_unique<CvxDataSourceOleDBD>();
        else
            source = std::make_unique<CvxDataSourceByDriver>(kind);
        source->queryText = query ? query : u"";
        // Filled with the raw text so that the query is usable before Realize runs.
        source->query.text = source->query.displayText = source->queryText;
        // The resolver casts resolverContext back to its own target type, so the two have to be
        // chosen together.
        source->resolver =
            targetIsReport ? ResolveReportQueryParameter : ResolveRecordsetQueryParameter;
        source->resolverContext = target;
    }
    source->targetIsReport = targetIsReport;
    // A borrowed pointer, unlike the query text, which is copied: the caller's string must outlive
    // the source.
    source->connection = connection;
    source->report = report;
    source->recordset = recordset;
    return source;
}

// A null source counts as a failure. Without AbortOnError, or without a report, the caller learns
// of it from the return value alone.
bool PullDataSource(CvxDataSourceBase* source, CVXReport* report) {
    const bool pulled = source && source->Fetch();
    if (!pulled && report && report->AbortOnError)
        throw CvxException("Failed to pull data from the data source settings in the report");
    return pulled;
}

bool ResolveReportQueryParameter(void* context, const std::u16string& name, bool doubleColon,
                                 bool insideQuotes, VXQueryParameterValue& out) {
    auto* report = static_cast<CVXReport*>(context);
    if (CVXParameter* p = report->FindParameterByName(name.c_str())) {
        // The report's own query writes dates between quotes in its display text (the bound
        // value is a date-time either way).
        FillParameterValue(*p, false, doubleColon, out);
        return true;
    }
    // A name inside quotes may be ordinary literal text, so a miss there is silent. `out` is left
    // untouched on a miss.
    if (!insideQuotes)
        marvane::ShowMessageBoxIfAllowed(UndefinedParameterText(name), marvane::kMbIconInformation);
    return false;
}

bool ResolveRecordsetQueryParameter(void* context, const std::u16string& name, bool doubleColon,
                                    bool insideQuotes, VXQueryParameterValue& out) {
    auto* rs = static_cast<CVXRecordset*>(context);
    CVXReport* report = rs->GetOwnerReport();
    // A recordset without a report has no parameters to search, so the name counts as undefined.
    if (CVXParameter* p = report ? report->FindParameterByName(name.c_str()) : nullptr) {
        // Hash marks are asked for only when the parameter is a date-time and the recordset uses
        // them.
        FillParameterValue(*p, p->DataType == vxptDateTime && rs->UsesHashDateLiterals(),
                           doubleColon, out);
        return true;
    }
    if (!insideQuotes) marvane::ShowErrorMessageBox(UndefinedParameterText(name));
    return false;
}

// ---- The report's connection string in effect

const char16_t* CVXReport::FindConnectionString() const {
    // The nearest setting wins: at each level the report's own string, then that of its detail
    // grid's recordset, then the parent report. A subreport with neither thus uses its parent's.
    // The pointer refers to the setting itself and is null when no level has one.
    for (const CVXReport* r = this; r; r = r->GetParentReport()) {
        if (!r->ConnectionString.empty()) return r->ConnectionString.c_str();
        const CVXDetailGrid* grid = r->GetDetailGrid();
        const CVXRecordset* rs = grid ? grid->GetRecordset() : nullptr;
        if (rs && !rs->ConnectionString.empty()) return rs->ConnectionString.c_str();
    }
    return nullptr;
}

}  // namespace vexil
