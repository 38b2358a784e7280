/*
 * Runs a database query through the ODBC driver manager and delivers its columns to recordset
 * fields or to the report's named values. OdbcFetch drives the path: a Connection checks the
 * connection string and connects, the caller's callback then writes the query for the driver's
 * quote character, and a Statement runs it, describes the columns and reads the rows. Column
 * setters must be in place before BindRows, and BindRows must come before the first fetch.
 * Process-wide limits are copied as connections, statements and fetch budgets are made, so a
 * change does not alter a budget already counting.
 */
#include "engine/data/odbc.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/datetime.h"
#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/lang.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/data/datasource.h"
#include "engine/data/field.h"
#include "engine/data/namedvalues.h"
#include "engine/data/odbclibrary.h"
#include "engine/data/odbcsoname.h"
#include "engine/data/recordset.h"
#include "engine/data/textdata.h"
#include "engine/model/report/report.h"

// Texts go to and from ODBC by reinterpreting char16_t buffers as SQLWCHAR. With a 4-byte SQLWCHAR
// those casts would still compile, but names, queries and values would be misread.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC must be built with 2-byte SQLWCHAR");

namespace vexil {

using marvane::CvxException;

namespace {

constexpr int kTextNoConnectionOrQuery = 26061;

const platform::LibraryEntry kOdbcEntries[] = {VX_ODBC_ENTRIES(VX_LIBRARY_ENTRY)};

// Atomics let settings change while another thread loads data. Each value is stored and read by
// itself, so a reader can see a new row limit beside an old byte limit.
std::atomic<int32_t> g_loginTimeout{VXDatabaseSettings{}.loginTimeoutSeconds};
std::atomic<int32_t> g_queryTimeout{VXDatabaseSettings{}.queryTimeoutSeconds};
// Statement::Allocate asks the driver for one row more than this. With a limit of 1000 the driver
// may give 1001, and it is the 1001st row that makes RoomForRow report the cut.
std::atomic<int64_t> g_maxRows{VXDatabaseSettings{}.maxRows};
std::atomic<int64_t> g_maxBytes{VXDatabaseSettings{}.maxBytes};

// ODBC declares its input texts as non-const pointers, hence the const_cast. The pointer is good
// only while the string lives unchanged, which matters for bound parameters, because they are read
// later, at SQLExecute.
SQLWCHAR* W(const std::u16string& text) {
    return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text.c_str()));
}

// Changes the letters a to z and nothing else, which is enough for comparing connection keys and
// writing GUID digits and does not depend on a locale.
std::u16string UpperAscii(std::u16string_view text) {
    std::u16string upper(text);
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return upper;
}

std::u16string Trimmed(std::u16string_view t) {
    while (!t.empty() && (t.front() == u' ' || t.front() == u'\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == u' ' || t.back() == u'\t')) t.remove_suffix(1);
    return std::u16string(t);
}

// ---- Handles and diagnostics

class OdbcHandle {
public:
    OdbcHandle() = default;
    OdbcHandle(const OdbcHandle&) = delete;
    OdbcHandle& operator=(const OdbcHandle&) = delete;
    ~OdbcHandle() { Free(); }
    // A handle held from before is released first. The type is kept because both SQLFreeHandle and
    // the diagnostics call need it along with the handle.
    bool Allocate(SQLSMALLINT type, SQLHANDLE parent) {
        Free();
        type_ = type;
        return SQL_SUCCEEDED(SQLAllocHandle(type, parent, &handle_));
    }
    void Free() {
        if (handle_) SQLFreeHandle(type_, handle_);
        handle_ = SQL_NULL_HANDLE;
    }
    SQLHANDLE get() const { return handle_; }
    SQLSMALLINT type() const { return type_; }

private:
    SQLSMALLINT type_ = 0;
    SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// The driver's diagnostics of a handle, one "[state] text" a line, with every secret of the
// connection string removed.
std::u16string Diagnostics(const OdbcHandle& h, const std::vector<std::u16string>& secrets) {
    std::u16string all;
    // Reads at most eight records and stops at the first one missing. ODBC clears a handle's
    // records at the next call on it, so this must run directly after the call that failed.
    for (SQLSMALLINT i = 1; i <= 8; ++i) {
        SQLWCHAR state[8] = {};
        SQLINTEGER native = 0;
        // A longer message is cut to this buffer with its terminator and still counts as success,
        // so its beginning is shown.
        SQLWCHAR text[1024] = {};
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRecW(h.type(), h.get(), i, state, &native, text,
                                          static_cast<SQLSMALLINT>(std::size(text)), &length)))
            break;
        if (!all.empty()) all += u'\n';
        all += u'[';
        all += reinterpret_cast<const char16_t*>(state);
        all += u"] ";
        all += reinterpret_cast<const char16_t*>(text);
    }
    for (const std::u16string& secret : secrets) {
        // An empty secret would be found at every position and the loop below would keep inserting
        // asterisks.
        if (secret.empty()) continue;
        for (size_t at = 0; (at = all.find(secret, at)) != std::u16string::npos;) {
            all.replace(at, secret.size(), u"******");
            // Steps over the six asterisks just written; otherwise a secret that is itself made of
            // asterisks would be found in its own replacement and the loop would not end.
            at += 6;
        }
    }
    return marvane::RedactSecrets(all);
}

// ---- SQLite's extension loading

// The SQLite ODBC driver switches SQLite's extension loading on for every database it opens,
// which lets a query load any library by path (SELECT load_extension(...)). SQLite runs its
// automatic extensions inside every open: one registered here notes, on the thread that is
// connecting for a report, the databases opened while it connects, so that extension loading can
// be switched off on them before their first statement. Databases other code of the process
// opens are not touched. libsqlite3 is opened (when installed) before the first connection.
struct Sqlite3;
using SqliteAutoExtension = int (*)(void (*)());
using SqliteEnableLoadExtension = int (*)(Sqlite3*, int);

// Null means that this thread is not connecting for a report, and opened databases are then not
// noted. Being per thread, it keeps simultaneous connects from mixing their lists.
thread_local std::vector<Sqlite3*>* t_openedDatabases = nullptr;

// SQLite calls this inside the open of a database, on the thread doing the open. Any result but 0
// would make that open fail, so databases that are not being watched also get 0.
int NoteOpenedDatabase(Sqlite3* db, char**, const void*) {
    if (t_openedDatabases) t_openedDatabases->push_back(db);
    return 0;  // SQLITE_OK
}

SqliteEnableLoadExtension SqliteSwitch() {
    // The static is initialised once, so the entry is registered once for the process and the
    // outcome is kept. The library stays loaded, since the returned function pointer is used by
    // later connections. A missing library or function gives null, and the watch then does
    // nothing.
    static SqliteEnableLoadExtension enable = [] {
        void* library = ::dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library) return SqliteEnableLoadExtension{};
        auto add = reinterpret_cast<SqliteAutoExtension>(::dlsym(library, "sqlite3_auto_extension"));
        auto on = reinterpret_cast<SqliteEnableLoadExtension>(
            ::dlsym(library, "sqlite3_enable_load_extension"));
        if (!add || !on) return SqliteEnableLoadExtension{};
        using Entry = int (*)(Sqlite3*, char**, const void*);
        const Entry entry = NoteOpenedDatabase;
        // Without a registered entry no database would be noted, so a failed registration is
        // treated like a missing library.
        if (add(reinterpret_cast<void (*)()>(entry)) != 0) return SqliteEnableLoadExtension{};
        return on;
    }();
    return enable;
}

// Notes the SQLite databases opened on this thread while it lives; Close switches their
// extension loading off.
class SqliteOpenWatch {
public:
    // When the switch is null the thread's pointer is not set, so opened_ stays empty and
    // SwitchExtensionsOff has no element on which to call the null function.
    SqliteOpenWatch() : enable_(SqliteSwitch()) {
        if (enable_) t_openedDatabases = &opened_;
    }
    // Clears the pointer on early exits too, as it would otherwise lead into a destroyed vector.
    // The earlier pointer is not saved, so two watches must not be nested on one thread.
    ~SqliteOpenWatch() { t_openedDatabases = nullptr; }
    SqliteOpenWatch(const SqliteOpenWatch&) = delete;
    SqliteOpenWatch& operator=(const SqliteOpenWatch&) = delete;
    void SwitchExtensionsOff() {
        // Noting ends before the loop, so the list cannot grow while it is being walked.
        t_openedDatabases = nullptr;
        for (Sqlite3* db : opened_) enable_(db, 0);
        opened_.clear();
    }

private:
    SqliteEnableLoadExtension enable_;
    std::vector<Sqlite3*> opened_;
};

// The names of the drivers registered with the driver manager.
std::vector<std::u16string> RegisteredDrivers(SQLHENV env) {
    std::vector<std::u16string> names;
    SQLWCHAR name[512];
    // The attribute texts are not used. Cutting them to this small buffer still counts as success,
    // so the loop goes on to the next driver.
    SQLWCHAR attributes[8];
    SQLSMALLINT nameLength = 0, attributesLength = 0;
    // The first call starts the list and later ones continue it; the driver manager keeps the
    // position in the environment handle. The loop ends at the first result that is not a success,
    // normally the end of the list.
    for (SQLUSMALLINT direction = SQL_FETCH_FIRST;; direction = SQL_FETCH_NEXT) {
        const SQLRETURN rc = SQLDriversW(env, direction, name, SQLSMALLINT(std::size(name)),
                                         &nameLength, attributes,
                                         SQLSMALLINT(std::size(attributes)), &attributesLength);
        if (!SQL_SUCCEEDED(rc)) break;
        names.emplace_back(reinterpret_cast<const char16_t*>(name));
    }
    return names;
}

// ---- Connections

// The statement a report runs, cancelled by the report's Abort from another thread.
void CancelStatement(void* statement) {
    // ODBC allows SQLCancel on a statement that another thread is executing. The pointer is the
    // statement handle that Statement::Allocate gave to the report.
    SQLCancel(static_cast<SQLHSTMT>(statement));
}

// Holds one environment and one connection for a single Open. Statements made on it must be gone
// before it is destroyed, which the callers get by declaring the Connection first.
class Connection {
public:
    // Connects without a prompt; a failure is reported (26501, masked) and gives false.
    bool Open(const char16_t* connection, const char16_t* caption) {
        text_ = OdbcConnectionText(connection);
        std::vector<VXConnectionItem> items;
        // A broken string is not refused at once: the items read up to the open brace still serve
        // to collect secrets and to recognise a provider string. The refusal follows once the
        // driver manager is ready.
        const bool whole = ParseConnectionItems(text_, items);
        for (const VXConnectionItem& item : items) {
            // Secrets are gathered before the first driver call, so that a diagnostic text quoting
            // the connection string can be masked.
            if (IsCredentialKey(item.key)) secrets_.push_back(item.value);
            if (UpperAscii(Trimmed(item.key)) == u"PROVIDER") {
                ReportConnectionFailure(
                    connection, caption,
                    u"An OLE DB provider string cannot be used here: give an ODBC connection "
                    u"string (\"DRIVER={...};...\" or \"DSN=...;...\").");
                return false;
            }
        }
        // The order is fixed by ODBC: the library must be loaded before its functions are called,
        // and the environment must have its version set before a connection handle can be made
        // from it.
        if (!LoadOdbcLibrary() || !env_.Allocate(SQL_HANDLE_ENV, SQL_NULL_HANDLE) ||
            !SQL_SUCCEEDED(SQLSetEnvAttr(env_.get(), SQL_ATTR_ODBC_VERSION,
                                         reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)) ||
            !dbc_.Allocate(SQL_HANDLE_DBC, env_.get())) {
            ReportConnectionFailure(connection, caption, u"The ODBC driver manager is not available.");
            return false;
        }
        // Nothing the string names is loaded or opened before it has passed.
        std::u16string refused =
            whole ? RefusedConnectionItems(text_, RegisteredDrivers(env_.get()))
                  : u"The connection string has an opening brace without its closing one.";
        if (!refused.empty()) {
            ReportConnectionFailure(connection, caption, refused);
            return false;
        }
        // The login timeout has to be set before connecting to have an effect. With 0 or less the
        // attribute is left alone and the driver's own default holds.
        const int32_t timeout = g_loginTimeout.load();
        if (timeout > 0)
            SQLSetConnectAttrW(dbc_.get(), SQL_ATTR_LOGIN_TIMEOUT,
                               reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(timeout)), 0);
        SQLWCHAR out[1024];
        SQLSMALLINT outLength = 0;
        // Created just before the connect call, so that it notes the databases opened by that call
        // on this thread.
        SqliteOpenWatch sqlite;
        const SQLRETURN rc = SQLDriverConnectW(dbc_.get(), nullptr, W(text_), SQL_NTS, out,
                                               static_cast<SQLSMALLINT>(std::size(out)), &outLength,
                                               SQL_DRIVER_NOPROMPT);
        // Must come before a caller can run a statement on the connection, because a query could
        // otherwise use extension loading.
        sqlite.SwitchExtensionsOff();
        std::memset(out, 0, sizeof out);  // the completed string may hold the password
        if (!SQL_SUCCEEDED(rc)) {
            ReportConnectionFailure(connection, caption, Diagnostics(dbc_, secrets_));
            return false;
        }
        // Set only after success, so the destructor does not disconnect a handle that was not
        // connected.
        connected_ = true;
        return true;
    }

    ~Connection() {
        // ODBC does not free a connection handle that is still connected. This body runs before
        // the members are destroyed, so the disconnect comes ahead of the release in dbc_.
        if (connected_) SQLDisconnect(dbc_.get());
    }

    SQLHDBC dbc() const { return dbc_.get(); }
    const std::vector<std::u16string>& secrets() const { return secrets_; }

    // The driver's identifier quote; 0 when it has none.
    char16_t IdentifierQuote() {
        SQLWCHAR quote[8] = {};
        SQLSMALLINT length = 0;
        // The buffer size is given in bytes, as SQLGetInfoW expects, while other wide calls here
        // count characters.
        if (!SQL_SUCCEEDED(SQLGetInfoW(dbc_.get(), SQL_IDENTIFIER_QUOTE_CHAR, quote,
                                       sizeof quote, &length)))
            return 0;
        const char16_t q = static_cast<char16_t>(quote[0]);
        // ODBC drivers answer with a blank when they do not support quoted identifiers; that
        // becomes 0 for the caller.
        return q == u' ' ? 0 : q;
    }

    // Whether a date type's literal prefix is "#".
    bool HashDateLiterals() {
        OdbcHandle stmt;
        if (!stmt.Allocate(SQL_HANDLE_STMT, dbc_.get())) return false;
        // Asks the driver for its table of data types, where column 2 is the type code and column
        // 4 the literal prefix. They are read in rising order, since not every driver lets
        // SQLGetData go back to an earlier column.
        if (!SQL_SUCCEEDED(SQLGetTypeInfoW(stmt.get(), SQL_ALL_TYPES))) return false;
        while (SQL_SUCCEEDED(SQLFetch(stmt.get()))) {
            SQLSMALLINT type = 0;
            SQLLEN ind = 0;
            if (!SQL_SUCCEEDED(SQLGetData(stmt.get(), 2, SQL_C_SSHORT, &type, 0, &ind))) break;
            // Both the ODBC 3 and the older ODBC 2 date codes are accepted, as a driver may list
            // either.
            if (type != SQL_TYPE_DATE && type != SQL_TYPE_TIMESTAMP && type != SQL_DATE &&
                type != SQL_TIMESTAMP)
                continue;
            SQLWCHAR prefix[16] = {};
            if (!SQL_SUCCEEDED(SQLGetData(stmt.get(), 4, SQL_C_WCHAR, prefix, sizeof prefix, &ind)))
                break;
            // The prefix has to be exactly one "#"; a prefix such as a single quote leaves the
            // search running through the remaining date types.
            if (ind != SQL_NULL_DATA && prefix[0] == u'#' && prefix[1] == 0) return true;
        }
        return false;
    }

private:
    std::u16string text_;
    std::vector<std::u16string> secrets_;
    // Declared before dbc_ so that it is destroyed after it: an environment cannot be freed while
    // a connection made from it exists.
    OdbcHandle env_;
    OdbcHandle dbc_;
    bool connected_ = false;
};

// ---- Statements

// A bound parameter's storage, alive until the statement has run.
struct BoundValue {
    // Holds the byte length of texts and binaries or SQL_NULL_DATA for a null. Fixed-size values
    // leave it at 0, which the driver takes as "not null".
    SQLLEN indicator = 0;
    std::u16string text;
    std::string bytes;
    SQLINTEGER integer = 0;
    double number = 0;
    unsigned char bit = 0;
    SQL_TIMESTAMP_STRUCT timestamp{};
};

// Copies the value into `b` and gives ODBC the addresses there. Nothing is read until SQLExecute,
// so `b` must neither move nor change before then. `index` counts from 1.
SQLRETURN BindValue(SQLHSTMT stmt, SQLUSMALLINT index, const CvxVariant& v, BoundValue& b) {
    switch (v.GetKind()) {
        case CvxVariant::kText:
            b.text = v.GetText();
            b.indicator = static_cast<SQLLEN>(b.text.size() * sizeof(char16_t));
            // The declared size is in characters and is at least 1, so that an empty text is not
            // declared with size 0. The indicator is in bytes: "ab" gives size 2 and length 4.
            return SQLBindParameter(stmt, index, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                    std::max<SQLULEN>(b.text.size(), 1), 0, W(b.text),
                                    b.indicator, &b.indicator);
        case CvxVariant::kInteger:
            b.integer = v.AsInteger();
            return SQLBindParameter(stmt, index, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                    &b.integer, 0, &b.indicator);
        case CvxVariant::kFloat:
            b.number = v.AsFloat();
            return SQLBindParameter(stmt, index, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0,
                                    &b.number, 0, &b.indicator);
        case CvxVariant::kCurrency: {
            // The exact amount as a decimal text with four places.
            const int64_t amount = v.AsCurrency();
            // Negating in unsigned arithmetic also works for the smallest 64-bit amount, whose
            // magnitude does not fit in int64_t.
            const uint64_t magnitude = amount < 0 ? 0 - static_cast<uint64_t>(amount)
                                                  : static_cast<uint64_t>(amount);
            // Adding 10000 and dropping the first digit keeps the leading zeros of the fraction:
            // an amount of 50 gives 10050, then "0050", so "0.0050"; an amount of -12345 gives
            // "-1.2345".
            b.bytes = (amount < 0 ? "-" : "") + std::to_string(magnitude / 10000) + "." +
                      std::to_string(10000 + magnitude % 10000).substr(1);
            b.indicator = static_cast<SQLLEN>(b.bytes.size());
            // Precision 19 with scale 4 covers the whole 64-bit range, whose largest amount is
            // 922337203685477.5807.
            return SQLBindParameter(stmt, index, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 19, 4,
                                    b.bytes.data(), b.indicator, &b.indicator);
        }
        case CvxVariant::kDateTime: {
            const marvane::DateTimeFields f = marvane::DecodeDateTimeValue(v.AsDateTime());
            b.timestamp.year = static_cast<SQLSMALLINT>(f.year);
            // The decoded month counts from 0 and the ODBC month from 1.
            b.timestamp.month = static_cast<SQLUSMALLINT>(f.month + 1);
            b.timestamp.day = static_cast<SQLUSMALLINT>(f.day);
            b.timestamp.hour = static_cast<SQLUSMALLINT>(f.hour);
            b.timestamp.minute = static_cast<SQLUSMALLINT>(f.minute);
            b.timestamp.second = static_cast<SQLUSMALLINT>(f.second);
            // The size of 19 is the length of "yyyy-mm-dd hh:mm:ss"; the fraction stays 0 from the
            // initialiser.
            return SQLBindParameter(stmt, index, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP,
                                    SQL_TYPE_TIMESTAMP, 19, 0, &b.timestamp, 0, &b.indicator);
        }
        case CvxVariant::kBoolean:
            b.bit = v.AsBoolean() ? 1 : 0;
            return SQLBindParameter(stmt, index, SQL_PARAM_INPUT, SQL_C_BIT, SQL_BIT, 1, 0, &b.bit,
                                    0, &b.indicator);
        case CvxVariant::kBinary: {
            const marvane::CmvMemory* m = v.GetBinary();
            // A binary value without memory is bound as zero bytes, not as a null.
            if (m) b.bytes.assign(reinterpret_cast<const char*>(m->data()), m->size);
            b.indicator = static_cast<SQLLEN>(b.bytes.size());
            return SQLBindParameter(stmt, index, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY,
                                    std::max<SQLULEN>(b.bytes.size(), 1), 0, b.bytes.data(),
                                    b.indicator, &b.indicator);
        }
        default:
            // An empty value, or one of a kind not listed above, goes as a null. ODBC wants a
            // declared type even then, so a short text type is named.
            b.indicator = SQL_NULL_DATA;
            return SQLBindParameter(stmt, index, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 1, 0,
                                    nullptr, 0, &b.indicator);
    }
}

// How a column is read.
enum class ReadAs { None, Integer, Unsigned32, BigInt, Double, Decimal, Bit, Date, Time, Text,
                    Guid, Binary };

// Describe fills in the name, type and reading method, OdbcFetch adds the setter, and BindRows
// decides the width and the arrays. A column without a setter is neither bound nor read.
struct Column {
    std::u16string name;
    SQLSMALLINT sqlType = 0;
    SQLULEN size = 0;
    SQLSMALLINT scale = 0;
    bool isUnsigned = false;
    ReadAs read = ReadAs::None;
    std::unique_ptr<CvxOledbColumnValueSetter> setter;
    // A column bound to row arrays: `width` bytes a row in `data`, the value's length (or
    // SQL_NULL_DATA) a row in `lengths`. Width 0: the value is read by SQLGetData.
    SQLLEN width = 0;
    // After SQLBindCol the driver writes into this vector and into `lengths` at every fetch, so
    // neither may be resized or freed while rows are still fetched.
    std::vector<unsigned char> data;
    std::vector<SQLLEN> lengths;
};

// The C type a column's value is read as.
SQLSMALLINT CTypeOf(const Column& c) {
    switch (c.read) {
        case ReadAs::Unsigned32:
            // Read with 64 bits so that the top half of the unsigned 32-bit range, up to
            // 4294967295, arrives as a positive number.
            return SQL_C_UBIGINT;
        case ReadAs::Integer:
        case ReadAs::BigInt:
            // Small integers are widened to 64 bits too, which lets Deliver copy one size for
            // every integer column.
            return SQL_C_SBIGINT;
        case ReadAs::Double:
            return SQL_C_DOUBLE;
        case ReadAs::Decimal:
            // Read as narrow text, since Deliver parses it with std::from_chars, which works on
            // char.
            return SQL_C_CHAR;
        case ReadAs::Bit:
            return SQL_C_BIT;
        case ReadAs::Date:
            // A pure date is asked for as a timestamp as well; the driver fills its time with
            // zeros, and one path in Deliver serves both.
            return SQL_C_TYPE_TIMESTAMP;
        case ReadAs::Time:
            return SQL_C_TYPE_TIME;
        case ReadAs::Text:
        case ReadAs::Guid:
            return SQL_C_WCHAR;
        case ReadAs::Binary:
            return SQL_C_BINARY;
        case ReadAs::None:
            break;
    }
    return 0;
}

// Also the size of the buffer in GetValue, so it must stay at least as large as the biggest
// fixed-size value read there.
constexpr SQLLEN kDecimalTextBytes = 128;  // a DECIMAL or NUMERIC value read as text
constexpr SQLULEN kLongestBoundText = 4000;  // characters; longer columns go by SQLGetData
constexpr SQLULEN kLongestBoundBinary = 8000;  // bytes

// The bytes a row of the column takes in a row array; 0 when its values may be long (no size,
// or a size above the limits) and are read by SQLGetData.
SQLLEN BoundWidthOf(const Column& c) {
    switch (c.read) {
        case ReadAs::Integer:
        case ReadAs::Unsigned32:
        case ReadAs::BigInt:
            // Must agree with the 64-bit C types chosen in CTypeOf, because the driver steps from
            // row to row by this width.
            return sizeof(SQLBIGINT);
        case ReadAs::Double:
            return sizeof(double);
        case ReadAs::Decimal:
            return kDecimalTextBytes;
        case ReadAs::Bit:
            return 1;
        case ReadAs::Date:
            return sizeof(SQL_TIMESTAMP_STRUCT);
        case ReadAs::Time:
            return sizeof(SQL_TIME_STRUCT);
        case ReadAs::Text:
        case ReadAs::Guid:
            // A character may take two UTF-16 units; one more for the terminator.
            if (c.size == 0 || c.size > kLongestBoundText) return 0;
            // For a declared size of 10 this is 21 units, or 42 bytes a row.
            return static_cast<SQLLEN>((2 * c.size + 1) * sizeof(SQLWCHAR));
        case ReadAs::Binary:
            if (c.size == 0 || c.size > kLongestBoundBinary) return 0;
            // Binary values have no terminator, so the declared size is the whole width.
            return static_cast<SQLLEN>(c.size);
        case ReadAs::None:
            break;
    }
    return 0;
}

// Whether a column's bound value can come back cut short (its declared size is not a promise:
// SQLite keeps longer texts in a VARCHAR(n) column).
bool MayBeCut(const Column& c) {
    // A DECIMAL or NUMERIC value's text may be longer than its bound room too.
    return c.read == ReadAs::Text || c.read == ReadAs::Guid || c.read == ReadAs::Binary ||
           c.read == ReadAs::Decimal;
}

ReadAs ReadOf(SQLSMALLINT type, bool isUnsigned) {
    switch (type) {
        case SQL_TINYINT:
        case SQL_SMALLINT:
            return ReadAs::Integer;
        case SQL_INTEGER:
            // Only the full 32-bit type needs the distinction; unsigned tiny and small integers
            // fit in a signed 32-bit value anyway.
            return isUnsigned ? ReadAs::Unsigned32 : ReadAs::Integer;
        case SQL_BIGINT:
            return ReadAs::BigInt;
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return ReadAs::Double;
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            return ReadAs::Decimal;
        case SQL_BIT:
            return ReadAs::Bit;
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIMESTAMP:
        case SQL_DATE:
        case SQL_TIMESTAMP:
            return ReadAs::Date;
        case SQL_TYPE_TIME:
        case SQL_TIME:
            return ReadAs::Time;
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_LONGVARCHAR:
        case SQL_WCHAR:
        case SQL_WVARCHAR:
        case SQL_WLONGVARCHAR:
            return ReadAs::Text;
        case SQL_GUID:
            return ReadAs::Guid;
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            return ReadAs::Binary;
        default:
            // A type not listed is left out of the work: OdbcFetch gives such a column no setter,
            // and FieldTypeOfSqlType answers 0 for it.
            return ReadAs::None;
    }
}

// A statement running for a report: its Abort cancels it.
class Statement {
public:
    Statement(Connection& connection, CVXReport* report) : connection_(connection), report_(report) {}
    ~Statement() {
        // Takes the handle back from the report before stmt_ is freed, which happens after this
        // body. Without it a later Abort would be given a handle that no longer exists.
        if (report_) report_->SetStatementCancel(nullptr, nullptr);
    }

    bool Allocate() {
        if (!stmt_.Allocate(SQL_HANDLE_STMT, connection_.dbc())) return false;
        const int32_t timeout = g_queryTimeout.load();
        if (timeout > 0)
            SQLSetStmtAttrW(stmt_.get(), SQL_ATTR_QUERY_TIMEOUT,
                            reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(timeout)), 0);
        // Drivers that read a whole result when it runs (the SQLite and PostgreSQL drivers do)
        // stop one row past the fetch budget, so that the budget can say it was passed.
        SQLSetStmtAttrW(stmt_.get(), SQL_ATTR_MAX_ROWS,
                        reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(
                            std::min<int64_t>(g_maxRows.load(), INT32_MAX - 1) + 1)),
                        0);
        // Registered before Run, so that an abort during a long query has a statement to cancel.
        // Listing fields passes no report and so has no such cancel.
        if (report_) report_->SetStatementCancel(CancelStatement, stmt_.get());
        return true;
    }

    // Prepares, binds and runs the query, then moves to its first result with columns. False
    // with `error` set when it fails or no result has columns.
    bool Run(const VXRealizedQuery& query, std::u16string& error) {
        // Checked before the text reaches the driver, as some drivers run several statements given
        // in one text.
        if (!IsSingleStatement(query.text)) {
            error = u"The query holds more than one statement; a query is one statement.";
            return false;
        }
        SQLHSTMT s = stmt_.get();
        if (!Check(SQLPrepareW(s, W(query.text), SQL_NTS), error)) return false;
        // Sized once and not changed afterwards, because the driver holds addresses inside its
        // elements. It ends with this method, so executing the handle again would need new
        // bindings.
        std::vector<BoundValue> bound(query.values.size());
        for (size_t i = 0; i < query.values.size(); ++i)
            if (!Check(BindValue(s, static_cast<SQLUSMALLINT>(i + 1), query.values[i], bound[i]),
                       error))
                return false;
        SQLRETURN rc = SQLExecute(s);
        // SQL_NO_DATA here means a statement that changed no rows, not a failure; the search for a
        // result with columns goes on.
        if (rc != SQL_NO_DATA && !Check(rc, error)) return false;
        while (true) {
            SQLSMALLINT count = 0;
            if (!Check(SQLNumResultCols(s, &count), error)) return false;
            // Results without columns, such as the row count of an update inside a procedure, are
            // passed over until one with columns comes.
            if (count > 0) return Describe(count, error);
            rc = SQLMoreResults(s);
            if (rc == SQL_NO_DATA) {
                error = u"The query gave no result with columns.";
                return false;
            }
            if (!Check(rc, error)) return false;
        }
    }

    std::vector<Column>& columns() { return columns_; }
    SQLHSTMT get() const { return stmt_.get(); }
    // The budget the bytes of the values read are counted against (none: not counted).
    void SetBudget(CvxFetchBudget* budget) { budget_ = budget; }

    bool Check(SQLRETURN rc, std::u16string& error) {
        if (SQL_SUCCEEDED(rc)) return true;
        error = Diagnostics(stmt_, connection_.secrets());
        // The text must not stay empty on failure: OdbcFetch takes false with an empty error as
        // the normal end of the rows.
        if (error.empty()) error = u"The database call failed.";
        return false;
    }

    // Binds the columns that have a setter to row arrays where the driver allows it and sets
    // how many rows a fetch brings (one when `oneRow`). The rest are read by SQLGetData.
    bool BindRows(bool oneRow, std::u16string& error);
    // Fetches the next rows; false at the end. `rows` is how many came.
    bool FetchRows(size_t& rows, std::u16string& error);
    // Hands every set column's value of row `row` of the last fetch to its setter; a null leaves
    // the target untouched.
    void ReadRow(size_t row);

private:
    bool Describe(SQLSMALLINT count, std::u16string& error) {
        columns_.resize(static_cast<size_t>(count));
        for (SQLSMALLINT i = 0; i < count; ++i) {
            Column& c = columns_[static_cast<size_t>(i)];
            SQLWCHAR name[512] = {};
            SQLSMALLINT nameLength = 0, nullable = 0;
            if (!Check(SQLDescribeColW(stmt_.get(), static_cast<SQLUSMALLINT>(i + 1), name,
                                       static_cast<SQLSMALLINT>(std::size(name)), &nameLength,
                                       &c.sqlType, &c.size, &c.scale, &nullable),
                       error))
                return false;
            // The result of the attribute call is not checked. A driver that does not know the
            // attribute leaves this at SQL_FALSE, and the column counts as signed.
            SQLLEN isUnsigned = SQL_FALSE;
            SQLColAttributeW(stmt_.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_DESC_UNSIGNED,
                             nullptr, 0, nullptr, &isUnsigned);
            c.isUnsigned = isUnsigned == SQL_TRUE;
            c.name = ColumnNameOrDefault(reinterpret_cast<const char16_t*>(name), i + 1);
            c.read = ReadOf(c.sqlType, c.isUnsigned);
        }
        return true;
    }

    // The whole value of a long column in pieces; false for null.
    template <class Out>
    bool ReadPieces(SQLUSMALLINT number, SQLSMALLINT cType, const Column& c, Out& out);

    // Hands one value, as the driver wrote it for the column's C type, to the column's setter.
    void Deliver(Column& c, const unsigned char* value, SQLLEN length);
    // Reads column `number` of row `row` by SQLGetData.
    void GetValue(SQLUSMALLINT number, size_t row, Column& c);
    // Makes row `row` of the fetched rows the one SQLGetData reads.
    void Position(size_t row, const Column& c);

    // A reference, so the Connection must outlive the Statement; its secrets are needed for every
    // failure text.
    Connection& connection_;
    CVXReport* report_;
    OdbcHandle stmt_;
    std::vector<Column> columns_;
    SQLULEN rowArraySize_ = 1;
    // The driver keeps the address of this member after BindRows, so the Statement must stay where
    // it is while rows are fetched.
    SQLULEN rowsFetched_ = 0;
    std::vector<SQLUSMALLINT> rowStatus_;
    // Counts from 0 within the fetched block. FetchRows resets it, since the cursor stands on the
    // first row after a fetch.
    size_t positioned_ = 0;  // the row SQLGetData reads
    CvxFetchBudget* budget_ = nullptr;
};

[[noreturn]] void ThrowTooLarge(const Column& c, int64_t limit) {
    throw CvxException(u"The value of column '" + c.name + u"' is larger than " +
                       marvane::AsciiToUtf16(std::to_string(limit).c_str()) +
                       u" bytes, the largest data size allowed.");
}

template <class Out>
bool Statement::ReadPieces(SQLUSMALLINT number, SQLSMALLINT cType, const Column& c, Out& out) {
    using Unit = typename Out::value_type;
    constexpr size_t kPiece = 32768;  // bytes asked for per call
    // A limit of 0 or less switches the size check off.
    const int64_t limit = GetMaxDataFileSize();
    out.clear();
    std::vector<Unit> buffer(kPiece / sizeof(Unit));
    // Each piece of a character type ends with a terminator that the driver counts in the buffer
    // but not in the length, so it takes one unit of the room.
    const size_t terminator = cType == SQL_C_WCHAR || cType == SQL_C_CHAR ? 1 : 0;
    while (true) {
        SQLLEN ind = 0;
        const SQLRETURN rc = SQLGetData(stmt_.get(), number, cType, buffer.data(),
                                        static_cast<SQLLEN>(buffer.size() * sizeof(Unit)), &ind);
        // The previous piece was the last; what has been collected is the whole value.
        if (rc == SQL_NO_DATA) break;
        std::u16string error;
        if (!Check(rc, error)) throw CvxException(u"Column '" + c.name + u"': " + error);
        if (ind == SQL_NULL_DATA) return false;
        const size_t room = buffer.size() - terminator;
        // The driver reports what was left before this call, not what it copied. For 20000 UTF-16
        // units the buffer takes 16383: the first call reports 20000 and gives 16383, the second
        // reports 3617 and gives them. Without a known total the buffer is taken as full.
        const size_t got = (ind == SQL_NO_TOTAL || static_cast<size_t>(ind) / sizeof(Unit) > room)
                               ? room
                               : static_cast<size_t>(ind) / sizeof(Unit);
        out.append(buffer.data(), got);
        // Checked after every piece, so an oversized value stops the reading at most one piece
        // past the limit and is not collected whole.
        if (limit > 0 && static_cast<int64_t>(out.size() * sizeof(Unit)) > limit)
            ThrowTooLarge(c, limit);
        // Plain success marks the final piece. A cut piece comes back as success with information
        // and asks for another round.
        if (rc == SQL_SUCCESS) break;
    }
    return true;
}

void Statement::Deliver(Column& c, const unsigned char* value, SQLLEN length) {
    // A null is dropped before the budget and the setter see it, so it costs no bytes and an
    // appended record keeps what it started with in that field.
    if (length == SQL_NULL_DATA) return;
    // Texts, GUIDs and binaries count their real bytes, so "abc" counts 6; other values count a
    // flat 8. The limit itself is tested later, in RoomForRow.
    if (budget_)
        budget_->CountBytes(c.read == ReadAs::Text || c.read == ReadAs::Guid ||
                                    c.read == ReadAs::Binary
                                ? static_cast<int64_t>(length)
                                : int64_t{8});
    CvxOledbColumnValueSetter& set = *c.setter;
    switch (c.read) {
        case ReadAs::Integer:
        case ReadAs::Unsigned32:
        case ReadAs::BigInt: {
            SQLBIGINT v = 0;
            // Copied instead of cast, because the value is a place in a byte array. An unsigned
            // 3000000000 is above 2147483647 and goes on as a float; a BIGINT goes as a float even
            // when small, matching its field type.
            std::memcpy(&v, value, sizeof v);
            // Above the signed 32-bit range (unsigned columns, 64-bit ones) the value goes as a
            // float so that it keeps its sign and size.
            if (c.read != ReadAs::BigInt && v >= INT32_MIN && v <= INT32_MAX)
                set.SetInteger(static_cast<int32_t>(v));
            else if (c.read == ReadAs::Unsigned32)
                set.SetFloat(static_cast<double>(static_cast<uint64_t>(v)));
            else
                set.SetFloat(static_cast<double>(v));
            return;
        }
        case ReadAs::Double: {
            double v = 0;
            std::memcpy(&v, value, sizeof v);
            set.SetFloat(v);
            return;
        }
        case ReadAs::Decimal: {
            // The text up to its terminator, within the length the driver gave.
            const char* text = reinterpret_cast<const char*>(value);
            const size_t room = length >= 0 ? static_cast<size_t>(length) : 0;
            // Looks for the terminator no further than the given length, as the text read in
            // pieces is handed over by length.
            const char* stop = static_cast<const char*>(std::memchr(text, 0, room));
            if (!stop) stop = text + room;
            const char* begin = text;
            while (begin < stop && *begin == ' ') ++begin;
            // std::from_chars accepts neither leading blanks nor a plus sign, so both are skipped
            // by hand. It reads a point as the decimal sign whatever the locale is.
            if (begin < stop && *begin == '+') ++begin;
            double v = 0;
            const auto [end, ec] = std::from_chars(begin, stop, v);
            // Only the start has to be a number: blanks that a driver puts after the digits do not
            // cause an error.
            if (ec != std::errc())
                throw CvxException(u"Column '" + c.name + u"': '" +
                                   marvane::AsciiToUtf16(std::string(text, stop).c_str()) +
                                   u"' is not a number.");
            set.SetFloat(v);
            return;
        }
        case ReadAs::Bit:
            set.SetBoolean(value[0]);
            return;
        case ReadAs::Date: {
            SQL_TIMESTAMP_STRUCT t{};
            std::memcpy(&t, value, sizeof t);
            // The month is passed as ODBC counts it, from 1, unlike the decoded month in
            // BindValue. The fraction is dropped, since date-time values are whole seconds.
            set.SetDateTime(marvane::ValueFromFields(t.year, t.month, t.day, t.hour, t.minute,
                                                     t.second));
            return;
        }
        case ReadAs::Time: {
            // A time of day stands on day 0 of the OLE calendar.
            SQL_TIME_STRUCT t{};
            std::memcpy(&t, value, sizeof t);
            // Only the offset within the day comes from the column: 01:30:05 adds 3600 + 1800 + 5
            // = 5405 seconds to the start of that day.
            set.SetDateTime(marvane::kOleDateDayZero * marvane::kSecondsPerDay + t.hour * 3600 +
                            t.minute * 60 + t.second);
            return;
        }
        case ReadAs::Text:
        case ReadAs::Guid: {
            // The length is in bytes and is halved to get UTF-16 units; the value is copied by
            // length and not up to a terminator.
            std::u16string text(reinterpret_cast<const char16_t*>(value),
                                static_cast<size_t>(length) / sizeof(char16_t));
            if (c.read == ReadAs::Guid && !text.empty()) {
                // Existing braces are taken off before new ones are put on, so drivers that send
                // them and drivers that do not give the same upper-case "{...}" form.
                if (text.front() == u'{' && text.back() == u'}') text = text.substr(1, text.size() - 2);
                text = u"{" + UpperAscii(text) + u"}";
            }
            set.SetString(text.c_str());
            return;
        }
        case ReadAs::Binary:
            // The cast cannot lose size: bound binaries are at most 8000 bytes, and GetValue
            // refuses longer ones above INT32_MAX.
            set.SetBinary(value, static_cast<int32_t>(length));
            return;
        case ReadAs::None:
            return;
    }
}

void Statement::Position(size_t row, const Column& c) {
    // With one row a fetch the cursor already stands on it, and within a block the move is needed
    // just once for all columns of a row.
    if (rowArraySize_ == 1 || positioned_ == row) return;
    std::u16string error;
    // SQLSetPos counts the rows of a block from 1.
    if (!Check(SQLSetPos(stmt_.get(), static_cast<SQLSETPOSIROW>(row + 1), SQL_POSITION,
                         SQL_LOCK_NO_CHANGE),
               error))
        throw CvxException(u"Column '" + c.name + u"': " + error);
    positioned_ = row;
}

void Statement::GetValue(SQLUSMALLINT number, size_t row, Column& c) {
    // Must come first, because SQLGetData reads from the row the cursor stands on.
    Position(row, c);
    const SQLSMALLINT cType = CTypeOf(c);
    if (c.read == ReadAs::Text || c.read == ReadAs::Guid) {
        std::u16string text;
        // ReadPieces gives false for a null, and the setter is then not called; an empty text
        // still is delivered.
        if (ReadPieces(number, cType, c, text))
            Deliver(c, reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<SQLLEN>(text.size() * sizeof(char16_t)));
        return;
    }
    if (c.read == ReadAs::Binary) {
        std::basic_string<uint8_t> bytes;
        if (!ReadPieces(number, cType, c, bytes)) return;
        // The setter takes a 32-bit count, so this holds even where the configured limit is higher
        // or switched off.
        if (bytes.size() > INT32_MAX) ThrowTooLarge(c, INT32_MAX);
        Deliver(c, bytes.data(), static_cast<SQLLEN>(bytes.size()));
        return;
    }
    if (c.read == ReadAs::Decimal) {
        // The whole text, however long: its first digits alone would be another number.
        std::string text;
        if (ReadPieces(number, cType, c, text))
            Deliver(c, reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<SQLLEN>(text.size()));
        return;
    }
    // Only fixed-size values get this far, and they fit in the buffer. A null shows in `length`
    // and is dropped by Deliver.
    alignas(SQLBIGINT) unsigned char value[kDecimalTextBytes] = {};
    SQLLEN length = 0;
    std::u16string error;
    if (!Check(SQLGetData(stmt_.get(), number, cType, value, sizeof value, &length), error))
        throw CvxException(u"Column '" + c.name + u"': " + error);
    Deliver(c, value, length);
}

bool Statement::BindRows(bool oneRow, std::u16string& error) {
    // What the driver allows SQLGetData to do beside bound columns.
    SQLUINTEGER extensions = 0, forwardOnly = 0;
    // The results of both calls are ignored on purpose of the zeros above: a driver that does not
    // answer is treated as allowing none of the extras.
    SQLGetInfoW(connection_.dbc(), SQL_GETDATA_EXTENSIONS, &extensions, sizeof extensions, nullptr);
    SQLGetInfoW(connection_.dbc(), SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, &forwardOnly,
                sizeof forwardOnly, nullptr);
    const bool anyColumn = (extensions & SQL_GD_ANY_COLUMN) != 0;
    const bool boundAgain = (extensions & SQL_GD_BOUND) != 0;  // a cut value can be read again
    // Reading inside a block needs both abilities: SQLGetData on a block cursor, and SQLSetPos to
    // choose the row.
    const bool inBlock = (extensions & SQL_GD_BLOCK) && (forwardOnly & SQL_CA1_POS_POSITION);

    // Which columns are bound: without SQLGetData on bound columns a value that may come back
    // cut is read whole by SQLGetData; without "any column" every column read by SQLGetData must
    // follow the bound ones.
    bool gotData = false, mayBeCut = false;
    for (Column& c : columns_) {
        c.width = 0;
        if (!c.setter) continue;
        // For columns id, note and qty with a long note and a driver without "any column", id is
        // bound, note goes by SQLGetData, and qty has to follow it although its type could be
        // bound.
        if (!gotData || anyColumn) {
            c.width = BoundWidthOf(c);
            if (MayBeCut(c) && !boundAgain) c.width = 0;
        }
        if (c.width == 0) gotData = true;
        // A bound column that may need a second reading counts like one read by SQLGetData when
        // the block size is chosen.
        if (c.width > 0 && MayBeCut(c)) mayBeCut = true;
    }
    // Many rows a fetch only when SQLGetData can reach any row of the block.
    size_t rowBytes = 0;
    for (const Column& c : columns_)
        if (c.width > 0) rowBytes += static_cast<size_t>(c.width) + sizeof(SQLLEN);
    constexpr size_t kBlockBytes = 1 << 20, kMostRows = 1024;
    rowArraySize_ = 1;
    // Fills about one MiB, within 1 to 1024 rows: a row of 10000 bytes gives 104 rows, one of 100
    // bytes is held at 1024. The inner maximum avoids a division by zero when no column is bound.
    if (!oneRow && ((!gotData && !mayBeCut) || inBlock))
        rowArraySize_ = std::clamp<size_t>(kBlockBytes / std::max<size_t>(rowBytes, 1), 1, kMostRows);

    SQLHSTMT s = stmt_.get();
    if (rowArraySize_ > 1 &&
        !SQL_SUCCEEDED(SQLSetStmtAttrW(s, SQL_ATTR_ROW_ARRAY_SIZE,
                                       reinterpret_cast<SQLPOINTER>(rowArraySize_), 0)))
        rowArraySize_ = 1;  // the driver fetches one row at a time
    // Preset to success, so a driver that does not write row states is not taken to report errors.
    rowStatus_.assign(rowArraySize_, SQL_ROW_SUCCESS);
    if (!Check(SQLSetStmtAttrW(s, SQL_ATTR_ROWS_FETCHED_PTR, &rowsFetched_, 0), error) ||
        !Check(SQLSetStmtAttrW(s, SQL_ATTR_ROW_STATUS_PTR, rowStatus_.data(), 0), error))
        return false;
    for (size_t i = 0; i < columns_.size(); ++i) {
        Column& c = columns_[i];
        if (c.width == 0) continue;
        // The arrays are sized only now that the row count is final; binding smaller ones would
        // let a fetch write past their end.
        c.data.assign(static_cast<size_t>(c.width) * rowArraySize_, 0);
        // Starting as null, a row whose length the driver does not write is skipped by Deliver.
        c.lengths.assign(rowArraySize_, SQL_NULL_DATA);
        if (!Check(SQLBindCol(s, static_cast<SQLUSMALLINT>(i + 1), CTypeOf(c), c.data.data(),
                              c.width, c.lengths.data()),
                   error))
            return false;
    }
    return true;
}

bool Statement::FetchRows(size_t& rows, std::u16string& error) {
    rows = 0;
    // Cleared so that false with an empty error means the end of the rows and false with a text
    // means a failure.
    error.clear();
    rowsFetched_ = 0;
    const SQLRETURN rc = SQLFetch(stmt_.get());
    if (rc == SQL_NO_DATA) return false;
    if (!Check(rc, error)) return false;
    // A driver that leaves the count alone fetched one row.
    rows = rowArraySize_ == 1 ? 1 : static_cast<size_t>(rowsFetched_);
    positioned_ = 0;
    for (size_t r = 0; r < rows; ++r)
        if (rowStatus_[r] == SQL_ROW_ERROR) {
            // The fetch as a whole succeeded, so the error code is supplied here to make Check
            // collect the diagnostics. One bad row refuses the whole block, including the rows
            // before it.
            Check(SQL_ERROR, error);
            return false;
        }
    return true;
}

void Statement::ReadRow(size_t row) {
    const int64_t limit = GetMaxDataFileSize();
    // Columns are read in rising order, which drivers without free column order require of
    // SQLGetData.
    for (size_t i = 0; i < columns_.size(); ++i) {
        Column& c = columns_[i];
        if (!c.setter) continue;
        const SQLUSMALLINT number = static_cast<SQLUSMALLINT>(i + 1);
        if (c.width == 0) {
            GetValue(number, row, c);
            continue;
        }
        const SQLLEN length = c.lengths[row];
        if (MayBeCut(c) && length != SQL_NULL_DATA) {
            // Cut short (no room for the terminator of a text): read it whole.
            const SQLLEN room = c.read == ReadAs::Binary    ? c.width
                                : c.read == ReadAs::Decimal ? c.width - 1
                                                            : c.width - static_cast<SQLLEN>(sizeof(SQLWCHAR));
            // The driver reports the full length even when it cut the value. A VARCHAR(10) column
            // has 42 bytes with room for 40, so a text of 25 characters reports 50 and is read
            // again whole.
            if (length == SQL_NO_TOTAL || length > room) {
                GetValue(number, row, c);
                continue;
            }
            // Values that fit their bound room have not passed through ReadPieces, so the size
            // limit is applied to them here.
            if (limit > 0 && length > limit) ThrowTooLarge(c, limit);
        }
        // Rows lie one after another in the array, each taking the full width whatever its value's
        // length.
        Deliver(c, c.data.data() + static_cast<size_t>(c.width) * row, length);
    }
}

bool Aborted(CVXReport* report) {
    // Without a report there is nobody to abort, and the answer is false.
    return report && report->AbortRequested.load();
}

void ShowQueryFailure(const VXRealizedQuery& query, const char16_t* caption,
                      const std::u16string& more) {
    std::u16string text = BuildQueryFailedText(query.displayText, caption);
    if (!more.empty()) text += u" More message: " + more;
    marvane::ShowErrorMessageBox(text);
}

}  // namespace

// ---- Settings and connection strings

bool LoadOdbcLibrary() {
    // Never destroyed: a connection may still be closed while the process exits.
    static auto* library = new platform::OnDemandLibrary(VEXIL_ODBC_LIBRARY, "unixODBC",
                                                         kOdbcEntries, std::size(kOdbcEntries));
    // The static is made once, even when several threads arrive together, and later calls ask the
    // same object.
    return library->Load();
}

void SetDatabaseSettings(const VXDatabaseSettings& settings) {
    g_loginTimeout.store(settings.loginTimeoutSeconds);
    g_queryTimeout.store(settings.queryTimeoutSeconds);
    // At least 1, because a budget of 0 would refuse the very first row. Timeouts are stored as
    // given, since 0 or less means leaving the driver's default.
    g_maxRows.store(std::max<int64_t>(settings.maxRows, 1));
    g_maxBytes.store(std::max<int64_t>(settings.maxBytes, 1));
}

VXDatabaseSettings GetDatabaseSettings() {
    return {g_loginTimeout.load(), g_queryTimeout.load(), g_maxRows.load(), g_maxBytes.load()};
}

CvxFetchBudget::CvxFetchBudget(std::u16string query)
    : query_(std::move(query)), maxRows_(g_maxRows.load()), maxBytes_(g_maxBytes.load()) {}

bool CvxFetchBudget::RoomForRow() {
    // Once spent, the budget stays spent, and its warning appears a single time however often it
    // is asked.
    if (spent_) return false;
    const bool rowsSpent = rows_ >= maxRows_;
    // Bytes are tested before a row and counted while it is read, so the row that passes the limit
    // is kept. With 100 bytes and rows of 60, two rows pass (0 and 60 counted) and the third is
    // refused at 120.
    if (!rowsSpent && bytes_ < maxBytes_) {
        ++rows_;
        return true;
    }
    spent_ = true;
    const auto number = [](int64_t n) { return marvane::AsciiToUtf16(std::to_string(n).c_str()); };
    marvane::ShowMessageBoxIfAllowed(
        u"The query '" + marvane::RedactSecrets(query_) + u"' gave more " +
            (rowsSpent ? u"than " + number(maxRows_) + u" rows (the budget Database.MaxRows)"
                       : u"than " + number(maxBytes_) +
                             u" bytes of values (the budget Database.MaxBytes)") +
            u": the data stops after its first " + number(rows_) + u" rows.",
        marvane::kMbIconWarning);
    return false;
}

std::u16string RefusedConnectionItems(std::u16string_view text,
                                      const std::vector<std::u16string>& registered) {
    std::vector<VXConnectionItem> items;
    if (!ParseConnectionItems(text, items))
        return u"The connection string has an opening brace without its closing one.";
    for (const VXConnectionItem& item : items) {
        // Keys are trimmed and upper-cased first, so " Driver " and "DRIVER" are held to the same
        // rule.
        const std::u16string key = UpperAscii(Trimmed(item.key));
        if (key == u"DRIVER") {
            bool known = false;
            // The parser has already taken the braces off, so "{Name}" is compared as "Name",
            // ignoring ASCII case. An empty value matches no driver.
            for (const std::u16string& name : registered)
                if (!item.value.empty() && marvane::EqualAsciiNoCase(name, item.value)) known = true;
            if (!known)
                return u"The driver '" + item.value +
                       u"' is not a driver registered with the ODBC driver manager; a connection "
                       u"string names its driver by its registered name, never by a file.";
        }
        for (const char16_t* refused : {u"FILEDSN", u"SAVEFILE", u"LOADEXT", u"TRACEFILE",
                                        u"DMENVATTR", u"DMCONNATTR", u"DMSTMTATTR"})
            if (key == refused)
                return u"The item '" + Trimmed(item.key) +
                       u"' cannot be used in a connection string: it names a file or a library "
                       u"for the driver to read, write or load.";
    }
    return {};
}

// Splits "key=value;..." into items and notes where each value stands in the text, braces
// included. In "DSN=a;PWD={x}}y}" the second value is "x}y" and its place runs from 10 up to, not
// including, 16.
bool ParseConnectionItems(std::u16string_view text, std::vector<VXConnectionItem>& items) {
    items.clear();
    size_t i = 0;
    while (i < text.size()) {
        // Blanks and semicolons between items are skipped, so ";;" gives no empty item.
        if (text[i] == u';' || text[i] == u' ' || text[i] == u'\t') {
            ++i;
            continue;
        }
        const size_t eq = text.find(u'=', i);
        const size_t semi = text.find(u';', i);
        // An equals sign behind the next semicolon belongs to a later item.
        if (eq == std::u16string_view::npos || (semi != std::u16string_view::npos && semi < eq)) {
            // A word without '=': kept as a key without value.
            const size_t end = semi == std::u16string_view::npos ? text.size() : semi;
            items.push_back({Trimmed(text.substr(i, end - i)), {}, end, end});
            i = end;
            continue;
        }
        VXConnectionItem item;
        item.key = Trimmed(text.substr(i, eq - i));
        size_t v = eq + 1;
        while (v < text.size() && (text[v] == u' ' || text[v] == u'\t')) ++v;
        item.valueStart = v;
        if (v < text.size() && text[v] == u'{') {
            size_t j = v + 1;
            bool closed = false;
            while (j < text.size()) {
                if (text[j] == u'}') {
                    // Inside braces a doubled closing brace stands for one and does not end the
                    // value; a semicolon is ordinary text there.
                    if (j + 1 < text.size() && text[j + 1] == u'}') {
                        item.value += u'}';
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                item.value += text[j++];
            }
            if (!closed) {
                item.valueEnd = text.size();
                // The unfinished item is still handed out, which lets Open treat its value as a
                // secret when the key is a credential.
                items.push_back(std::move(item));
                return false;
            }
            item.valueEnd = j + 1;
            // Goes on directly behind the brace, so text between it and the next semicolon is read
            // as an item of its own.
            i = j + 1;
        } else {
            size_t end = text.find(u';', v);
            if (end == std::u16string_view::npos) end = text.size();
            item.value = Trimmed(text.substr(v, end - v));
            // The end stays at the semicolon, while the value itself has lost its trailing blanks.
            item.valueEnd = end;
            i = end;
        }
        items.push_back(std::move(item));
    }
    return true;
}

bool IsCredentialKey(std::u16string_view key) {
    // The whole key has to match after trimming and upper-casing. User names count as credentials
    // beside passwords, so both are masked in messages.
    const std::u16string k = UpperAscii(Trimmed(key));
    for (const char16_t* name : {u"UID", u"USER", u"USER ID", u"USERID", u"USERNAME", u"USER NAME",
                                 u"PWD", u"PASSWORD", u"PASS", u"PASSWD", u"SECRET", u"TOKEN",
                                 u"APIKEY", u"API KEY", u"ACCESS TOKEN"})
        if (k == name) return true;
    return false;
}

std::u16string OdbcConnectionText(const char16_t* connection) {
    std::u16string text = connection ? connection : u"";
    // Removes the six characters of a leading "OLEDB;" in any letter case: "oledb;DSN=Sales"
    // becomes "DSN=Sales". A null connection gives an empty text.
    if (marvane::StrCompareAsciiNoCaseN(text.c_str(), "OLEDB;", 6) == 0) text.erase(0, 6);
    return text;
}

bool CheckConnectionAndQuery(const char16_t* connection, const char16_t* query) {
    if (connection && *connection && query && *query) return true;
    marvane::ShowLangMessageBoxIfAllowed(kTextNoConnectionOrQuery, marvane::kMbIconInformation);
    return false;
}

std::optional<std::u16string> PromptOleDbConnectionString() {
    // No prompt exists here, so callers always get the empty answer.
    return std::nullopt;
}

bool ReadOleDbProviderTypes(const char16_t* connection) {
    Connection c;
    // True means that dates are written with "#". False also covers a failed connection, which
    // Open has reported by then.
    return c.Open(connection, nullptr) && c.HashDateLiterals();
}

int32_t FieldTypeOfSqlType(int32_t sqlType, int64_t precision, int32_t scale) {
    switch (ReadOf(static_cast<SQLSMALLINT>(sqlType), false)) {
        case ReadAs::Integer:
        case ReadAs::Unsigned32:
            return kFieldInteger;
        // A 64-bit integer becomes a float field, because integer values are 32-bit and Deliver
        // sends such columns as floats.
        case ReadAs::BigInt:
        case ReadAs::Double:
            return kFieldFloat;
        case ReadAs::Decimal:
            // Nine digits are the most that surely fit: 999999999 is below 2147483647, while ten
            // digits may not be. A precision of 0 counts as unknown and gives a float.
            return scale == 0 && precision > 0 && precision <= 9 ? kFieldInteger : kFieldFloat;
        case ReadAs::Bit:
            return kFieldBoolean;
        case ReadAs::Date:
        case ReadAs::Time:
            return kFieldDateTime;
        case ReadAs::Text:
        case ReadAs::Guid:
            return kFieldString;
        case ReadAs::Binary:
            return kFieldBinary;
        case ReadAs::None:
            break;
    }
    // Zero stands for a type without a field type; EnumQueryFieldsOleDb leaves such columns out.
    return 0;
}

bool EnumQueryFieldsOleDb(EnumQueryFieldCallback callback, void* context,
                          const char16_t* connection, const VXRealizedQuery& query,
                          bool testOnly) {
    Connection c;
    if (!c.Open(connection, nullptr)) return false;
    if (!query.refusedParameter.empty()) {
        ShowQueryFailure(query, nullptr, u"the value of parameter '" + query.refusedParameter +
                                             u"' cannot stand in the query text.");
        return false;
    }
    Statement stmt(c, nullptr);
    std::u16string error;
    // The query is really executed, as the columns are described from its result. A test thus also
    // proves that it runs and gives columns.
    if (!stmt.Allocate() || !stmt.Run(query, error)) {
        ShowQueryFailure(query, nullptr, error);
        return false;
    }
    if (testOnly) return true;
    for (const Column& col : stmt.columns()) {
        const int32_t type = FieldTypeOfSqlType(col.sqlType, static_cast<int64_t>(col.size),
                                                col.scale);
        if (type && callback) callback(context, type, col.name);
    }
    return true;
}

bool OdbcFetch(const char16_t* connection, RealizeWithQuote realize, void* realizeContext,
               const VXDatabaseTarget& target) {
    // Declared before the Statement so that it is destroyed after it, when the statement handle is
    // already freed.
    Connection c;
    if (!c.Open(connection, target.caption)) return false;
    // How dates are written is asked once per recordset and connection string; the answer
    // shapes the query's display text (the values themselves are bound).
    if (CVXRecordset* rs = target.recordset) {
        const std::u16string text = connection ? connection : u"";
        // The driver's type table is read only when the recordset does not know the answer for
        // this connection string.
        if (!rs->KnowsHashDateLiterals(text)) rs->SetHashDateLiterals(text, c.HashDateLiterals());
    }
    // The query can be written only now, since its identifier quote comes from the connected
    // driver.
    const VXRealizedQuery query = realize(realizeContext, c.IdentifierQuote());
    if (!query.refusedParameter.empty()) {
        ShowQueryFailure(query, target.caption,
                         u"the value of parameter '" + query.refusedParameter +
                             u"' is neither a number nor a name, nor a list of them; it cannot "
                             u"stand in the query text, and the query is not run.");
        return false;
    }
    Statement stmt(c, target.report);
    std::u16string error;
    if (!stmt.Allocate()) {
        ShowQueryFailure(query, target.caption, u"No statement could be made.");
        return false;
    }
    // An abort requested while connecting had no statement to cancel, so it is looked for before
    // the query starts.
    if (Aborted(target.report)) return false;
    if (!stmt.Run(query, error)) {
        // A cancelled query fails like any other, but the user asked for that, so no message is
        // shown.
        if (!Aborted(target.report)) ShowQueryFailure(query, target.caption, error);
        return false;
    }

    std::vector<Column>& columns = stmt.columns();
    CVXRecordset* rs = target.recordset;
    if (rs && !rs->GetStore()) throw CvxException("The recordset is not open.");
    for (Column& col : columns) {
        if (col.read == ReadAs::None) continue;
        if (rs) {
            // A column without a field of its name keeps a null setter and costs no reading.
            if (CVXField* field = rs->FieldByDBName(col.name.c_str()))
                col.setter = std::make_unique<CvxOledbColumnValueSetterForRecordset>(field);
        } else {
            // Each readable column gets a setter here; a name that matches nothing in the report
            // is ignored later, by SetNamedValue.
            col.setter = std::make_unique<CvxOledbColumnValueSetterForMain>(col.name, target.report);
        }
    }
    // Setters must be known by now, because BindRows passes over columns without one. The report
    // needs a single row, so no block is asked for.
    if (!stmt.BindRows(rs == nullptr, error)) {
        ShowQueryFailure(query, target.caption, error);
        return false;
    }
    CvxFetchBudget budget(query.displayText);
    stmt.SetBudget(&budget);
    int64_t rows = 0;
    while (true) {
        size_t fetched = 0;
        if (!stmt.FetchRows(fetched, error)) {
            if (error.empty()) break;  // no more rows
            if (!Aborted(target.report)) ShowQueryFailure(query, target.caption, error);
            return false;
        }
        if (!rs) {  // the report takes the first row only
            // A result without rows leaves the report's values as they were.
            if (fetched > 0) stmt.ReadRow(0);
            break;
        }
        for (size_t r = 0; r < fetched; ++r) {
            // The abort flag is read at every 1024th row, which keeps the check cheap. Records
            // already posted stay in the recordset.
            if ((++rows & 1023) == 0 && Aborted(target.report)) return false;
            // Asked before the record is appended, so no empty record is left behind. The cut
            // counts as success, with the warning already given by the budget.
            if (!budget.RoomForRow()) {
                SQLCancel(stmt.get());
                return true;
            }
            rs->AppendRecord();
            try {
                stmt.ReadRow(r);
            } catch (...) {
                // A value that cannot be read or stored would leave a half-filled record; it is
                // cancelled and the exception goes on to the caller.
                rs->CancelRecord();
                throw;
            }
            rs->DoPost();
        }
    }
    return true;
}

}  // namespace vexil
