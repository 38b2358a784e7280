// Design parameters and the image list of the design report, and the parameters of the
// designer's data tools: when the designer opens a data source to list its fields, every
// parameter reference of the query is resolved with the design parameter's value (or a sample
// value while it has none).
//
// Query parameters are never spliced into the SQL the designer runs: the query is realised by the
// engine's query builder (engine/data/querytext.h) into a statement with "?" markers and bound
// values. A parameter's SQL literal (GetSqlLiteral) is only the display text of messages; the
// value bound is the typed value (or the sample); a "::" reference places its value in the
// statement only under the engine's placeable rule and refuses the query otherwise.
//
// Failures: the parameter setters refuse a data type outside the table with 24214 and a name with
// 26570 and 26560 before anything changes; a value text that does not convert to the data type
// becomes what the conversion gives, without a message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "designer/model/bindings.h"
#include "designer/model/object.h"
#include "engine/data/querytext.h"

namespace vexil {

class CDSRecordset;
class CDSReport;
class CVXImageList;
class CVXPicture;
class DSPropertyBuilder;

class CDSParameter : public CDSBindTargetObject {
public:
    explicit CDSParameter(CDSReport& report);

    // ---- CDSObject ----
    std::u16string GetTypeText() const override;
    int32_t GetObjectType() const override { return 19; }
    std::u16string GetTypeName() const override { return u"Parameter"; }
    std::u16string GetTypeDisplayName() const override;
    DSClassId GetClassId() const override { return dsclass::kParameter; }
    // Back at a position of the report's list (an undone deletion).
    void MoveToPosition(int32_t position) override;
    // A parameter of the scratch report (empty name, data type 1).
    CVXObject* CreateEngineObject() override;
    int32_t GetDragKind() const override { return 2; }
    // {2, 0, position in the report's list}.
    void AppendObjectPath(ObjectPath& path) const override;
    int32_t GetImageIndex() const override { return DataType + 29; }
    // "[#{" name "}#]", the name bracketed unless it is a plain name.
    std::u16string GetNameReference() const override;
    // The report's Parameters node.
    CDSObject* GetParentObject() const override;
    // No other parameter bears the name (ignoring case).
    bool IsNameUnique(const std::u16string& name) const override;
    void OnLayoutChanged() override;
    void RemoveFromParent() override;
    // The object part; Name, Format, DataType and the value text (the engine's text rebuilt
    // from its value when the value is newer).
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    // The object part; Name, Format, DataType and the value text, which the engine parameter
    // converts to its data type when its value is next read.
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;

    // ---- The value as a query sees it ----
    // The value's SQL text (the display text of a realised query): see the table in
    // parameters.cpp. `hashDates` writes date-times between '#' (else '\''); `raw` leaves a
    // text unquoted.
    std::u16string GetSqlLiteral(bool hashDates, bool raw) const;
    // The typed value of the value text; the sample value while the text is empty (the Name as
    // a text, 987456, true, the current date-time; nothing for Binary).
    CvxVariant GetQueryValue() const;
    // What the query builder takes for a reference: the SQL text, the value bound and the text
    // that stands for it inside a quoted text.
    void FillQueryValue(bool hashDates, bool raw, VXQueryParameterValue& out) const;

    std::u16string Format;
    int32_t DataType = 1;  // VXParameterDataType: 1 String, 2 Integer, 3 Float, 5 Boolean, ...
    std::u16string Value;  // empty: no value

    // The parameter property list.
    static void BuildProperties(DSPropertyBuilder& builder);

private:
    CDSReport& report_;
};

// Copies of the report's pictures while the report is designed.
class CDSImageList : public CDSObject {
public:
    explicit CDSImageList(CDSReport& report);
    ~CDSImageList() override;

    std::u16string GetTypeText() const override { return {}; }
    DSClassId GetClassId() const override { return dsclass::kImageList; }
    // The scratch report (its image list carries the pictures).
    CVXObject* CreateEngineObject() override;
    // {3, 0, 0}.
    void AppendObjectPath(ObjectPath& path) const override;
    void Select(bool extend) override;
    // The engine object is the report: the list becomes independent copies of its image list's
    // pictures.
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    // Each picture's bytes go to the engine report's image list (decoded there again).
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;

    // Appends copies of the engine list's pictures.
    void LoadFrom(const CVXImageList& engine);
    void SaveTo(CVXImageList& engine) const;
    int32_t GetCount() const { return static_cast<int32_t>(pictures_.size()); }
    // 1-based; null outside 1..count.
    CVXPicture* GetAt(int32_t index) const;
    // Replaces every picture by copies of the other list's (the image list dialog's result).
    void CopyPicturesFrom(const CDSImageList& other);
    void Clear();

private:
    std::vector<std::unique_ptr<CVXPicture>> pictures_;
};

// ---- Query parameters ----

// What a realisation of a query by the designer resolves its parameters with (the context of
// its resolvers): the design report, the recordset whose query it is (null for the report's own
// query), and the date-literal choice, asked of the data source at most once per realisation.
struct DSQueryResolution {
    CDSReport* report = nullptr;
    CDSRecordset* recordset = nullptr;
    int8_t hashDates = -1;  // -1 not asked yet, else 0 or 1

    // The resolvers of the query builder (engine/data/querytext.h; the engine's own resolvers of
    // a run bear the same names outside this struct), bound to a DSQueryResolution. A parameter
    // of the name (ignoring case) fills `out` and gives true; an undefined one is announced with
    // 26535 (information) unless it stands inside quotes, and gives false. The report's own
    // query asks the data source for its date literals once per realisation, and only when a
    // date-time parameter is met; a recordset's query uses the recordset's cached answer.
    static bool ResolveReportQueryParameter(void* context, const std::u16string& name,
                                            bool doubleColon, bool insideQuotes,
                                            VXQueryParameterValue& out);
    static bool ResolveRecordsetQueryParameter(void* context, const std::u16string& name,
                                               bool doubleColon, bool insideQuotes,
                                               VXQueryParameterValue& out);
};

// The common step (the engine's query builder names its resolver type ResolveQueryParameter):
// FindParameter; when found, out gets the parameter's query value.
bool ResolveDesignQueryParameter(CDSReport& report, const std::u16string& name, bool hashDates,
                                 bool raw, bool quiet, VXQueryParameterValue& out);

// The query of a design owner (the design report's own query, or a design recordset's) realised
// for the data source: the statement with markers, the bound values and the display text;
// `refusedParameter` names a "::" value that cannot be placed (the query must not run).
VXRealizedQuery RealizeDesignQuery(CDSObject& owner, bool reportOwner, const std::u16string& query,
                                   char16_t identifierQuote = u'"');

// Whether the data source of the connection writes date literals between '#', asked through the
// host's data sources; false without them.
bool ProbeHashDateLiterals(CDSObject& owner, const std::u16string& connection);

// The host's scheme for the owner's connection and query (CvxDataDriverScheme); null without a
// host that offers data sources, or for a connection they do not know.
std::unique_ptr<CvxDataDriverScheme> CreateDataDriverScheme(CDSObject& owner, bool reportOwner,
                                                            const std::u16string& connection,
                                                            const std::u16string& query);

// Generating children from a query's fields: the kind of generation the user chose (AutoGenerate
// of parameters, AutoGenerateFields of fields).
enum DSAutoGenMode : int32_t {
    kAutoGenUpdate = 0,      // keep those whose names are among the fields, drop the others
    kAutoGenComplete = 1,    // drop all and generate again
    kAutoGenSupplement = 2,  // keep all, add the missing ones
    kAutoGenCancelled = 3,
};
// The steps a generation takes before it changes anything: the connection and the query (26061
// without either), the host's scheme for them opened, the regeneration mode asked of the host's
// option dialog (the object word a language text; cancelled without a dialog) when the owner has
// children already, else complete, and the query's fields read. The scheme with its fields, or
// null when nothing is to be generated.
std::unique_ptr<CvxDataDriverScheme> PrepareGeneration(CDSObject& owner, bool reportOwner,
                                                       const std::u16string& connection,
                                                       const std::u16string& query,
                                                       bool hasChildren, int32_t objectWordTextId,
                                                       int32_t& mode);

// The value type of the parameter made for a field type: String 1, Integer 2, Float 3,
// Currency 3, Boolean 5, DateTime 6, any other Binary 7.
int32_t ParameterTypeOfFieldType(int32_t fieldType);

}  // namespace vexil
