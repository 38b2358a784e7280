#include "engine/data/datasource.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "core/datetime.h"
#include "core/engineui.h"
#include "core/exceptions.h"
#include "core/files.h"
#include "core/lang.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/data/field.h"
#include "engine/data/loadtargets.h"
#include "engine/data/recordset.h"
#include "engine/model/binaryio.h"
#include "engine/model/enums.h"
#include "engine/model/interimservices.h"
#include "engine/model/parameter.h"
#include "engine/model/report.h"
#include "engine/model/templatefile.h"

namespace vexil {

using marvane::CvxException;

namespace {

// Language texts.
constexpr int kTextProviderMissing = 26087;
constexpr int kTextConnectionFailed = 26501;
constexpr int kTextQueryFailed = 26533;
constexpr int kTextParameterUndefined = 26535;

constexpr char16_t kDatasetPrefix[] = u"关联数据集：";

bool StartsNoCase(const char16_t* text, const char* prefix) {
    return marvane::StrCompareAsciiNoCaseN(text, prefix, std::strlen(prefix)) == 0;
}

std::u16string WithDataset(std::u16string text, const char16_t* datasetName) {
    if (datasetName && *datasetName)
        text = kDatasetPrefix + std::u16string(datasetName) + u"\n\n" + text;
    return text;
}

// The connection string without secrets, the values of its user and password items shown as
// "******".
std::u16string MaskCredentials(const char16_t* connection) {
    std::u16string text = marvane::RedactSecrets(connection ? connection : u"");
    for (const char16_t* key : {u"USER", u"PASSWORD"}) {
        std::u16string upper = text;
        for (char16_t& c : upper)
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        const size_t at = upper.find(key);
        if (at == std::u16string::npos) continue;
        const size_t eq = upper.find(u'=', at);
        if (eq == std::u16string::npos) continue;
        size_t end = upper.find(u';', eq + 1);
        if (end == std::u16string::npos) end = upper.size();
        text.replace(eq + 1, end - eq - 1, u"******");
    }
    return text;
}

// ---- Data-provider libraries

std::recursive_mutex& DataPluginLock() {
    static std::recursive_mutex lock;
    return lock;
}

const VXDataPluginLibrary* g_libraries[2] = {nullptr, nullptr};  // MySQL, Oracle

const char* LibraryFileOf(int32_t kind) {
    return kind == kDataSourceMySql ? "libvxmysql6.so" : "libvxoracle6.so";
}

// ---- Parameter values of query texts

void FillParameterValue(CVXParameter& p, bool hash, bool doubleColon, VXQueryParameterValue& out) {
    out.sqlText = p.BuildSqlValueText(hash, doubleColon);
    const bool isNull = p.IsNull();
    out.value = isNull ? CvxVariant() : p.GetValue();
    if (isNull) {
        out.plainText.clear();
    } else if (p.DataType == vxptString) {
        out.plainText = p.GetAsString();
    } else {
        out.plainText = p.BuildSqlValueText(false, true);
        if (out.plainText.size() >= 2 && out.plainText.front() == u'\'' &&
            out.plainText.back() == u'\'')
            out.plainText = out.plainText.substr(1, out.plainText.size() - 2);
    }
}

std::u16string UndefinedParameterText(const std::u16string& name) {
    return marvane::StringFormat(marvane::GetLangText(kTextParameterUndefined), name);
}

// ---- Rows of a data-provider library

void FetchIntoReport(DataPluginCursor& cursor, CVXReport& report) {
    if (!cursor.FetchRow()) return;
    const int32_t count = cursor.FieldCount();
    for (int32_t c = 0; c < count; ++c) {
        const char16_t* name = cursor.FieldName(c);
        if (!name || !*name) continue;
        const std::u16string copied(name);
        CvxVariant value;
        cursor.FieldAsVariant(c, value);
        report.SetNamedValue(copied.c_str(), value);
        value.Clear();
    }
}

void StoreColumn(DataPluginCursor& cursor, int32_t c, CVXField& field) {
    CvxBaseFieldHelper& helper = *field.GetHelper();
    field.CheckEditable();
    switch (field.GetFieldType()) {
        case kFieldString: {
            const char16_t* text = cursor.FieldAsBSTR(c);
            if (!text || !*text)
                field.Clear();
            else
                helper.SetAsString(text);
            break;
        }
        case kFieldInteger:
            helper.SetAsInteger(
                static_cast<int32_t>(static_cast<uint32_t>(cursor.FieldAsInt64(c))));
            break;
        case kFieldFloat:
        case kFieldCurrency:
            helper.SetAsFloat(cursor.FieldAsDouble(c));
            break;
        case kFieldBoolean:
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
            if (owned) length = -length;
            struct Free {
                void* p;
                bool owned;
                ~Free() {
                    if (owned) std::free(p);
                }
            } release{bytes, owned};
            field.LoadFromMemory(bytes, length);
            break;
        }
    }
}

void FetchIntoRecordset(DataPluginCursor& cursor, CVXRecordset& rs) {
    if (!rs.GetStore()) throw CvxException("The recordset is not open.");
    const int32_t count = cursor.FieldCount();
    std::vector<CVXField*> fields(count > 0 ? static_cast<size_t>(count) : 0, nullptr);
    for (int32_t c = 0; c < count; ++c) {
        const char16_t* name = cursor.FieldName(c);
        if (!name) continue;
        fields[static_cast<size_t>(c)] = rs.FieldByDBName(ColumnNameOrDefault(name, c + 1).c_str());
    }
    while (cursor.FetchRow()) {
        rs.AppendRecord();
        for (int32_t c = 0; c < count; ++c) {
            CVXField* field = fields[static_cast<size_t>(c)];
            if (field && !cursor.IsNull(c)) StoreColumn(cursor, c, *field);
        }
        rs.DoPost();
    }
}

}  // namespace

// ---- Connection kinds and shared texts

int32_t GetDataSourceKind(const char16_t* connection) {
    if (!connection || !*connection) return kDataSourceNone;
    if (StartsNoCase(connection, "XML") || StartsNoCase(connection, "TXT")) return kDataSourceText;
    if (StartsNoCase(connection, "MYSQL")) return kDataSourceMySql;
    if (StartsNoCase(connection, "ORACLE")) return kDataSourceOracle;
    return kDataSourceDatabase;
}

std::u16string BuildQueryFailedText(const std::u16string& query, const char16_t* datasetName) {
    return WithDataset(marvane::StringFormat(marvane::GetLangText(kTextQueryFailed), query),
                       datasetName);
}

std::u16string ColumnNameOrDefault(const char16_t* name, int32_t columnNumber) {
    if (name && *name) return name;
    return marvane::StringFormat(u"Expn%.2d", columnNumber);
}

void ReportConnectionFailure(const char16_t* connection, const char16_t* datasetName) {
    const std::u16string text =
        WithDataset(marvane::StringFormat(marvane::GetLangText(kTextConnectionFailed),
                                          MaskCredentials(connection)),
                    datasetName);
    marvane::ShowMessageBoxIfAllowed(text, marvane::kMbIconInformation);
}

// ---- Data-provider libraries

void SetDataPluginLibrary(int32_t kind, const VXDataPluginLibrary* library) {
    if (kind != kDataSourceMySql && kind != kDataSourceOracle) return;
    std::lock_guard<std::recursive_mutex> guard(DataPluginLock());
    g_libraries[kind - kDataSourceMySql] = library;
}

const VXDataPluginLibrary* LoadDataPlugin(int32_t kind) {
    if (kind != kDataSourceMySql && kind != kDataSourceOracle) return nullptr;
    const VXDataPluginLibrary* library;
    {
        std::lock_guard<std::recursive_mutex> guard(DataPluginLock());
        library = g_libraries[kind - kDataSourceMySql];
    }
    if (!library) {
        std::u16string path;
        try {
            path = marvane::GetModuleFolder();
        } catch (...) {
        }
        if (!path.empty() && path.back() != u'/') path += u'/';
        path += marvane::AsciiToUtf16(LibraryFileOf(kind));
        marvane::ShowErrorMessageBox(
            marvane::StringFormat(marvane::GetLangText(kTextProviderMissing), path));
    }
    return library;
}

DataPluginConnection::DataPluginConnection(const char16_t* connection, int32_t kind)
    : library_(LoadDataPlugin(kind)) {
    if (!library_) return;
    if (library_->Connect) handle_ = library_->Connect(connection);
    if (!handle_) ReportConnectionFailure(connection, nullptr);
}

int32_t DataPluginConnection::Disconnect() {
    return library_ && library_->Disconnect ? library_->Disconnect(handle_) : 0;
}

DataPluginCursor::DataPluginCursor(DataPluginConnection& connection, const VXRealizedQuery& query)
    : connection_(connection) {
    const VXDataPluginLibrary* lib = connection.library();
    if (!lib) return;
    if (lib->OpenPrepared) {
        handle_ = lib->OpenPrepared(connection.handle(), query.text.c_str(),
                                    static_cast<int32_t>(query.values.size()),
                                    query.values.empty() ? nullptr : query.values.data());
    } else if (!query.values.empty()) {
        throw CvxException(
            "The data provider cannot bind query parameters (it has no OpenPrepared).");
    } else if (lib->Open) {
        handle_ = lib->Open(connection.handle(), query.text.c_str());
    }
}

#define VX_PLUGIN_CALL(entry, neutral, ...)                 \
    const VXDataPluginLibrary* lib = connection_.library(); \
    return lib && lib->entry ? lib->entry(__VA_ARGS__) : neutral

int32_t DataPluginCursor::Close() {
    VX_PLUGIN_CALL(Close, 0, handle_);
}
bool DataPluginCursor::FetchRow() {
    const VXDataPluginLibrary* lib = connection_.library();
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
    return lib && lib->IsNull && (lib->IsNull(handle_, column) & 0xFF) != 0;
}
const char16_t* DataPluginCursor::FieldAsBSTR(int32_t column) {
    VX_PLUGIN_CALL(FieldAsBSTR, nullptr, handle_, column);
}
void* DataPluginCursor::FieldAsBlob(int32_t column, int32_t& length) {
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
    VX_PLUGIN_CALL(FieldAsVariant, 0, handle_, column, &value);
}

#undef VX_PLUGIN_CALL

// ---- Data sources

const char16_t* CvxDataSourceBase::GetTargetCaption() const {
    if (targetIsReport) return u"报表主对象";
    if (recordset && recordset->GetOwnerKind() == CVXRecordset::kOwnerDetailGrid)
        return u"明细记录集";
    return u"图表记录集";
}

int32_t CvxDataSourceXmlJson::GetLoadKind() const {
    return connection && StartsNoCase(connection, "XML") ? 0 : 2;
}

bool CvxDataSourceXmlJson::Fetch() {
    // A template from an untrusted source reads its data from web addresses only (a relative
    // one is taken from the template's own address): its locations must not reach the files of
    // the machine that runs it.
    std::u16string location = query.text;
    if (report && report->IsUntrustedSource() &&
        !ResolveUntrustedLocation(query.text, report->GetTemplateLocation(), location)) {
        marvane::ShowErrorMessageBox(
            u"The data location '" + marvane::RedactSecrets(query.text) +
            u"' is refused: a template from an untrusted source may read data from web "
            u"addresses only, not from local files.");
        return false;
    }
    return LoadTextDataFromLocation(report, targetIsReport ? nullptr : recordset, 0,
                                    location.c_str(), 0, GetLoadKind(), false);
}

bool CvxDataSourceOleDBD::Fetch() {
    marvane::ShowErrorMessageBox(u"No database driver is available for the connection string '" +
                                 MaskCredentials(connection) + u"'.");
    return false;
}

bool CvxDataSourceByDriver::Fetch() {
    DataPluginConnection connection(this->connection, kind_);
    struct Disconnect {
        DataPluginConnection& c;
        ~Disconnect() { c.Disconnect(); }
    } disconnect{connection};
    if (!connection.handle()) return false;

    std::unique_ptr<DataPluginCursor> cursor;
    std::u16string more;
    try {
        cursor = std::make_unique<DataPluginCursor>(connection, query);
        if (!cursor->handle()) throw CvxException("query open failed");
        if (targetIsReport)
            FetchIntoReport(*cursor, *report);
        else
            FetchIntoRecordset(*cursor, *recordset);
        cursor->Close();
        return true;
    } catch (const std::exception& e) {
        more = u" More message: " + marvane::BuildExceptionMessage(e);
    } catch (...) {
    }
    if (cursor && cursor->handle()) cursor->Close();
    marvane::ShowErrorMessageBox(BuildQueryFailedText(query.displayText, GetTargetCaption()) +
                                 more);
    return false;
}

std::unique_ptr<CvxDataSourceBase> CreateTextDataSource() {
    return std::make_unique<CvxDataSourceXmlJson>();
}

std::unique_ptr<CvxDataSourceBase> CreateDataSource(CVXObject* target, bool targetIsReport,
                                                    const char16_t* connection,
                                                    const char16_t* query) {
    const int32_t kind = GetDataSourceKind(connection);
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
        source->query.text = source->query.displayText = query ? query : u"";
    } else {
        if (kind == kDataSourceDatabase)
            source = std::make_unique<CvxDataSourceOleDBD>();
        else
            source = std::make_unique<CvxDataSourceByDriver>(kind);
        source->query = OLEDB_RealizeQuerySQL(
            query, targetIsReport ? ResolveReportQueryParameter : ResolveRecordsetQueryParameter,
            target, true);
    }
    source->targetIsReport = targetIsReport;
    source->connection = connection;
    source->report = report;
    source->recordset = recordset;
    return source;
}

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
        // No database driver tells yet how it writes date literals: the display text writes
        // them between quotes (the bound value is a date-time either way).
        FillParameterValue(*p, false, doubleColon, out);
        return true;
    }
    if (!insideQuotes)
        marvane::ShowMessageBoxIfAllowed(UndefinedParameterText(name), marvane::kMbIconInformation);
    return false;
}

bool ResolveRecordsetQueryParameter(void* context, const std::u16string& name, bool doubleColon,
                                    bool insideQuotes, VXQueryParameterValue& out) {
    auto* rs = static_cast<CVXRecordset*>(context);
    CVXReport* report = rs->GetOwnerReport();
    if (CVXParameter* p = report ? report->FindParameterByName(name.c_str()) : nullptr) {
        FillParameterValue(*p, p->DataType == vxptDateTime && rs->UsesHashDateLiterals(),
                           doubleColon, out);
        return true;
    }
    if (!insideQuotes) marvane::ShowErrorMessageBox(UndefinedParameterText(name));
    return false;
}

// ---- The report's connection string in effect

const char16_t* CVXReport::FindConnectionString() const {
    for (const CVXReport* r = this; r; r = r->GetParentReport()) {
        if (!r->ConnectionString.empty()) return r->ConnectionString.c_str();
        const CVXDetailGrid* grid = r->GetDetailGrid();
        const CVXRecordset* rs = grid ? grid->GetRecordset() : nullptr;
        if (rs && !rs->ConnectionString.empty()) return rs->ConnectionString.c_str();
    }
    return nullptr;
}

}  // namespace vexil
