// Data sources: a connection string and a query text turned into an object that fills one target
// once (a recordset with rows, or the report with the first row's values) and is then thrown
// away. The kind follows from the connection string: "XML" or "TXT" (any letter case) make the
// query text the location of a data text; "MYSQL" and "ORACLE" go to a data-provider library
// with the whole connection string; anything else is a database connection string.
//
// Database queries go as prepared statements: the query text is realised into a statement with
// markers and its bound values (engine/data/querytext.h); the spliced display text only appears
// in messages.
//
// Data-provider libraries (include/vexil/vxdataprovider.h) are loaded once per kind, by absolute
// path from the module's folder, under the data-provider lock; a library that cannot be loaded
// is announced with language text 26087 (path and reason) at each attempt. Database connection
// strings go to ODBC (engine/data/odbc.h).
//
// A template from an untrusted source (CVXReport::IsUntrustedSource) gets no database and no
// data-provider source: their Fetch refuses before anything is loaded or connected, with one
// message. Every query is one statement (IsSingleStatement) and a fetch into a recordset reads
// at most the rows and bytes of its budget (CvxFetchBudget).
//
// Failures: Fetch reports its own failures (connection, query, provider) through the engine UI
// and gives false; PullDataSource turns false into an exception under the report's AbortOnError.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/data/querytext.h"
#include "vexil/vxdataprovider.h"

namespace vexil {

class CVXObject;
class CVXRecordset;
class CVXReport;

// ---- Connection kinds and shared texts

enum VXDataSourceKind : int32_t {
    kDataSourceNone = 0,      // missing or empty connection string
    kDataSourceText = 1,      // "XML..." or "TXT...": the query text is a file path or URL
    kDataSourceMySql = 2,     // "MYSQL...": the MySQL data-provider library
    kDataSourceOracle = 3,    // "ORACLE...": the Oracle data-provider library
    kDataSourceDatabase = 4,  // anything else: a database connection string
};
int32_t GetDataSourceKind(const char16_t* connection);

// Language text 26533 with the query; with a dataset name, "关联数据集：", the name and two line
// feeds first.
std::u16string BuildQueryFailedText(const std::u16string& query, const char16_t* datasetName);
// The name, or "Expn" and the column number in two digits ("Expn01") for a null or empty name.
std::u16string ColumnNameOrDefault(const char16_t* name, int32_t columnNumber);
// The connection string without secrets, the values of its user and password items shown as
// "******".
std::u16string MaskCredentials(const char16_t* connection);
// Shows language text 26501 with the connection string, user names and passwords replaced by
// "******" (and every other secret removed), followed by " More message: " and `more` when
// given.
void ReportConnectionFailure(const char16_t* connection, const char16_t* datasetName,
                             const std::u16string& more = std::u16string());

// ---- Data-provider libraries

// The entry points of a data-provider library (see vexil/vxdataprovider.h); a missing one is
// null and its operation does nothing and gives 0, null or false.
struct VXDataPluginLibrary {
    VXDP_Connect Connect;
    VXDP_Disconnect Disconnect;
    VXDP_Open Open;
    VXDP_OpenPrepared OpenPrepared;
    VXDP_Close Close;
    VXDP_FetchRow FetchRow;
    VXDP_FieldCount FieldCount;
    VXDP_FieldName FieldName;
    VXDP_FieldType FieldType;
    VXDP_IsNull IsNull;
    VXDP_FieldAsBSTR FieldAsBSTR;
    VXDP_FieldAsBlob FieldAsBlob;
    VXDP_FieldAsBoolean FieldAsBoolean;
    VXDP_FieldAsDateTime FieldAsDateTime;
    VXDP_FieldAsDouble FieldAsDouble;
    VXDP_FieldAsInt64 FieldAsInt64;
    VXDP_FieldAsVariant FieldAsVariant;
};

// Installs a table in place of the library of a kind (2 or 3; owned by the caller, alive until
// replaced); null removes it, so that the library file is looked for again. Guarded by the
// data-provider lock.
void SetDataPluginLibrary(int32_t kind, const VXDataPluginLibrary* library);
// The library of the kind: the installed table, else the library file loaded once from the
// module's folder ("libvxmysql6.so", "libvxoracle6.so"). Null after showing 26087 with the
// path and the loader's reason.
const VXDataPluginLibrary* LoadDataPlugin(int32_t kind);
// The path of a kind's library file.
std::u16string DataPluginPath(int32_t kind);

class DataPluginConnection {
public:
    // Connects with the whole connection text; a failed "Connect" is reported
    // (ReportConnectionFailure) and leaves the handle 0.
    DataPluginConnection(const char16_t* connection, int32_t kind);
    // "Disconnect" (also with the handle 0); 0 without a library.
    int32_t Disconnect();
    intptr_t handle() const { return handle_; }
    const VXDataPluginLibrary* library() const { return library_; }

private:
    const VXDataPluginLibrary* library_ = nullptr;
    intptr_t handle_ = 0;
};

class DataPluginCursor {
public:
    // Opens the statement: "OpenPrepared" with the values, or "Open" when there are none and the
    // library has no "OpenPrepared". Throws CvxException when values are to be bound and the
    // library cannot take them. Handle 0: the query did not open.
    DataPluginCursor(DataPluginConnection& connection, const VXRealizedQuery& query);
    int32_t Close();
    bool FetchRow();
    int32_t FieldCount();
    const char16_t* FieldName(int32_t column);
    int32_t FieldType(int32_t column);
    bool IsNull(int32_t column);
    const char16_t* FieldAsBSTR(int32_t column);
    void* FieldAsBlob(int32_t column, int32_t& length);
    int16_t FieldAsBoolean(int32_t column);
    double FieldAsDateTime(int32_t column);
    double FieldAsDouble(int32_t column);
    int64_t FieldAsInt64(int32_t column);
    int32_t FieldAsVariant(int32_t column, CvxVariant& value);
    intptr_t handle() const { return handle_; }

private:
    DataPluginConnection& connection_;
    std::vector<VXDataValue> values_;  // the bound values as the library receives them
    intptr_t handle_ = 0;
};

// ---- Data sources

class CvxDataSourceBase {
public:
    virtual ~CvxDataSourceBase() = default;
    // Fills the target once; false after a reported failure.
    virtual bool Fetch() = 0;

    // "报表主对象" for the report, "明细记录集" for a detail grid's recordset, "图表记录集" for any
    // other recordset.
    const char16_t* GetTargetCaption() const;

    bool targetIsReport = false;
    const char16_t* connection = nullptr;  // borrowed; outlives the source
    // Text data: the location as given. Databases: the realised query (see Realize).
    VXRealizedQuery query;
    // Databases: the query as written and the resolver of its parameters; Realize turns them
    // into `query` once the connection's identifier quote is known (0: plain names only).
    std::u16string queryText;
    ResolveQueryParameter resolver = nullptr;
    void* resolverContext = nullptr;
    void Realize(char16_t identifierQuote);
    CVXReport* report = nullptr;        // the target report, or the recordset's owner report
    CVXRecordset* recordset = nullptr;  // the target recordset; null for the report

protected:
    // A template from an untrusted source reads no database and loads no data-provider library:
    // true (after one message naming the masked connection string) when the report is such.
    bool RefusedForUntrustedSource() const;
};

// Text data ("XML" recognises XML, JSON or CSV by content, "TXT" reads CSV) at the location of
// the query text.
class CvxDataSourceXmlJson : public CvxDataSourceBase {
public:
    bool Fetch() override;
    // 0 recognise by content ("XML"), 2 CSV ("TXT").
    int32_t GetLoadKind() const;
};

class CvxDataSourceOleDBD : public CvxDataSourceBase {
public:
    bool Fetch() override;
};

class CvxDataSourceByDriver : public CvxDataSourceBase {
public:
    explicit CvxDataSourceByDriver(int32_t kind) : kind_(kind) {}
    bool Fetch() override;
    int32_t GetKind() const { return kind_; }

private:
    int32_t kind_;
};

// The data source of the connection string for the target (the report when `targetIsReport`,
// else a CVXRecordset); null for an empty connection string. Database query texts are realised
// by the source's Fetch with the target's resolver (parameters that are not defined are
// announced then).
std::unique_ptr<CvxDataSourceBase> CreateDataSource(CVXObject* target, bool targetIsReport,
                                                    const char16_t* connection,
                                                    const char16_t* query);
// The text data source; the one place where text data sources are made.
std::unique_ptr<CvxDataSourceBase> CreateTextDataSource();

// Runs Fetch (a null source gives false). A false result throws CvxException "Failed to pull
// data from the data source settings in the report" when the report's AbortOnError is set.
bool PullDataSource(CvxDataSourceBase* source, CVXReport* report);

// The resolvers of a report's query (context: the CVXReport) and of a recordset's (context: the
// CVXRecordset). An undefined parameter outside quotes is announced with language text 26535:
// the report's as an information box, the recordset's as an error box.
bool ResolveReportQueryParameter(void* report, const std::u16string& name, bool doubleColon,
                                 bool insideQuotes, VXQueryParameterValue& out);
bool ResolveRecordsetQueryParameter(void* recordset, const std::u16string& name, bool doubleColon,
                                    bool insideQuotes, VXQueryParameterValue& out);

}  // namespace vexil
