// Database access on ODBC (unixODBC, wide calls): connection strings and their items, opening a
// connection without a prompt, running a realised query as a prepared statement with bound
// values, and reading its first result that has columns into a recordset or into the report's
// named values. Also the helpers the designer's data tools share: listing the fields of a query,
// telling whether a connection writes date literals between '#', checking that a connection and
// a query are given.
//
// Column types map onto field types as follows: small, 32-bit and 8-bit integers give Integer;
// 64-bit integers, real and double numbers give Float; DECIMAL and NUMERIC give Integer at scale
// 0 and precision up to 9, else Float; dates, times and timestamps give DateTime (a time of day
// stands on day 0, 1899-12-30); character columns and GUIDs (braced, upper case) give String;
// BIT gives Boolean; binary columns give Binary; other types give no field.
//
// What a connection string may ask for, whatever template it comes from: a DRIVER item must name
// a driver registered with the driver manager (a path or any other name would make it load that
// library file), and the items that name files the driver manager or a driver reads, writes or
// loads (FILEDSN, SAVEFILE, LoadExt, TraceFile, DMEnvAttr, DMConnAttr, DMStmtAttr) are refused,
// as is a string that cannot be split into items; nothing is loaded or connected then. SQLite's
// extension loading, which the SQLite driver switches on, is switched off again on every
// connection before its first statement. A query is one statement (IsSingleStatement). A fetch
// into a recordset reads at most the rows and bytes of its budget (Database.MaxRows and
// Database.MaxBytes): past either it stops, keeps the rows read and says so once.
//
// Failures: connection failures are shown once with language text 26501 and the connection
// string without its credentials; query failures with text 26533 (and the driver's diagnostics,
// secrets removed). Fetch functions return false after such a report; they never throw for a
// database failure, but let the setters' exceptions through.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/querytext.h"

namespace vexil {

class CVXRecordset;
class CVXReport;

// Process-wide database settings ("Database" in the server's configuration file).
struct VXDatabaseSettings {
    int32_t loginTimeoutSeconds = 15;
    int32_t queryTimeoutSeconds = 0;  // 0: no limit
    int64_t maxRows = 1'000'000;             // rows one fetch reads
    int64_t maxBytes = int64_t{256} << 20;  // bytes of values one fetch reads
};
void SetDatabaseSettings(const VXDatabaseSettings& settings);
VXDatabaseSettings GetDatabaseSettings();

// One "key=value" item of a connection string. A value in braces may hold ';' and '=' and
// writes '}' as "}}"; `value` is the value without braces and with "}}" undone.
struct VXConnectionItem {
    std::u16string key;
    std::u16string value;
    size_t valueStart = 0;  // the raw value in the text, braces included
    size_t valueEnd = 0;
};
// The items of a connection string in order. False when the text cannot be split (an opening
// brace without its closing one); the items before that point are given.
bool ParseConnectionItems(std::u16string_view text, std::vector<VXConnectionItem>& items);
// Whether an item of this key holds a user name or a secret (UID, USER, USER ID, USERNAME, PWD,
// PASSWORD and the like, any case).
bool IsCredentialKey(std::u16string_view key);

// Why the connection string may not be used (see above), empty when it may. `registered`: the
// driver manager's driver names (a DRIVER value must be one of them, ASCII letter case ignored).
std::u16string RefusedConnectionItems(std::u16string_view text,
                                      const std::vector<std::u16string>& registered);

// The budget of one fetch (Database.MaxRows, Database.MaxBytes, read when it is made): the
// fetch asks before each row and counts the bytes of the values it reads.
class CvxFetchBudget {
public:
    explicit CvxFetchBudget(std::u16string query);
    void CountBytes(int64_t bytes) { bytes_ += bytes > 0 ? bytes : 0; }
    // False once the rows or the bytes read reach the budget; the first false writes one
    // message naming the query and the setting (the rows read so far stay).
    bool RoomForRow();
    int64_t rows() const { return rows_; }

private:
    std::u16string query_;
    int64_t maxRows_, maxBytes_;
    int64_t rows_ = 0, bytes_ = 0;
    bool spent_ = false;
};

// The text of the connection kind 4 without the "OLEDB;" prefix of the older form.
std::u16string OdbcConnectionText(const char16_t* connection);

// A connection and a query are both given; otherwise language text 26061 is shown (unless
// normal messages are silenced) and the answer is false.
bool CheckConnectionAndQuery(const char16_t* connection, const char16_t* query);
// The engine asks no one for a connection string (no connection dialog exists here): none.
std::optional<std::u16string> PromptOleDbConnectionString();
// Whether the database of the connection writes date literals between '#' (its type
// information names "#" as the literal prefix of a date type). False when it cannot connect.
bool ReadOleDbProviderTypes(const char16_t* connection);

// The callback of EnumQueryFieldsOleDb: (context, field type, column name).
using EnumQueryFieldCallback = void (*)(void* context, int32_t fieldType,
                                        const std::u16string& name);
// Runs the query (with its bound values) and calls the callback for every column of its first
// result with columns that gets a field type, in column order. Test only: only whether the
// query runs. False after a reported failure.
bool EnumQueryFieldsOleDb(EnumQueryFieldCallback callback, void* context,
                          const char16_t* connection, const VXRealizedQuery& query,
                          bool testOnly);

// The field type (1 to 7) of an ODBC column type with its precision and scale; 0 for none.
int32_t FieldTypeOfSqlType(int32_t sqlType, int64_t precision, int32_t scale);

// What a database fetch reads into: the report (first row only) or a recordset.
struct VXDatabaseTarget {
    CVXReport* report = nullptr;        // the report being run; its Abort cancels the statement
    CVXRecordset* recordset = nullptr;  // null: the report's named values are the target
    const char16_t* caption = nullptr;  // the target's name in messages
};

// The identifier quote of a connection and the query realised with it; see OdbcFetch.
using RealizeWithQuote = VXRealizedQuery (*)(void* context, char16_t identifierQuote);

// Connects, realises the query through `realize` with the driver's identifier quote, runs it
// and reads its first result with columns into the target. False after a reported failure.
bool OdbcFetch(const char16_t* connection, RealizeWithQuote realize, void* realizeContext,
               const VXDatabaseTarget& target);

}  // namespace vexil
