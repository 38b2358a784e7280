// Real databases for the data tests, reached through unixODBC: a SQLite file in a temporary
// folder, and a PostgreSQL server the program starts once (initdb with a password role and
// scram authentication, pg_ctl on a free port of 127.0.0.1 with its socket in the folder) and
// stops at exit. As root both server programs run as the postgres user on a folder handed to it.
// A server that cannot start makes its tests skip with the reason; under CI=true they fail.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/encodings.h"
#include "core/tempfolder.h"

namespace dbtest {

// A connection held open for the life of the object (for locks taken on it).
class HeldConnection {
public:
    explicit HeldConnection(const std::string& connection) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
        connected_ = SQL_SUCCEEDED(SQLDriverConnectA(dbc_, nullptr, (SQLCHAR*)connection.c_str(),
                                                     SQL_NTS, nullptr, 0, nullptr,
                                                     SQL_DRIVER_NOPROMPT));
        if (!connected_) error_ = Diagnostic(SQL_HANDLE_DBC, dbc_);
    }
    ~HeldConnection() {
        if (connected_) SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
    HeldConnection(const HeldConnection&) = delete;
    HeldConnection& operator=(const HeldConnection&) = delete;

    // Runs one statement; true when it ran (the failure in error()).
    bool Run(const std::string& statement) { return Query(statement, nullptr); }
    // The first column of the first row as text ("<null>" for null, "<error>" on failure).
    std::string Scalar(const std::string& query) {
        std::string out;
        return Query(query, &out) ? out : "<error>";
    }
    const std::string& error() const { return error_; }

private:
    static std::string Diagnostic(SQLSMALLINT type, SQLHANDLE h) {
        SQLCHAR state[8] = {}, text[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLGetDiagRecA(type, h, 1, state, &native, text, sizeof text, &length);
        return "[" + std::string(reinterpret_cast<char*>(state)) + "] " +
               reinterpret_cast<char*>(text);
    }
    bool Query(const std::string& statement, std::string* first) {
        if (!connected_) return false;
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
        const SQLRETURN rc = SQLExecDirectA(stmt, (SQLCHAR*)statement.c_str(), SQL_NTS);
        bool ran = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
        if (!ran) error_ = Diagnostic(SQL_HANDLE_STMT, stmt);
        if (ran && first) {
            ran = SQL_SUCCEEDED(SQLFetch(stmt));
            char text[256] = {};
            SQLLEN ind = 0;
            if (ran) SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &ind);
            *first = ind == SQL_NULL_DATA ? "<null>" : text;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return ran;
    }

    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
    std::string error_;
};

// Runs statements (separated by ";\n") on a new connection; the first failure as
// "[state] text", empty when all ran.
inline std::string Exec(const std::string& connection, const std::string& statements) {
    HeldConnection c(connection);
    size_t start = 0;
    while (c.error().empty() && start < statements.size()) {
        size_t end = statements.find(";\n", start);
        if (end == std::string::npos) end = statements.size();
        const std::string one = statements.substr(start, end - start);
        start = end + 2;
        if (one.find_first_not_of(" \n") != std::string::npos) c.Run(one);
    }
    return c.error();
}

// The first column of the first row of a query on a new connection.
inline std::string Scalar(const std::string& connection, const std::string& query) {
    return HeldConnection(connection).Scalar(query);
}

// A SQLite database file in a temporary folder.
class SqliteFile {
public:
    SqliteFile() : file_(folder_.path() + "test.db") {}
    std::string connection() const { return "DRIVER=SQLite3;Database=" + file_; }
    const std::string& file() const { return file_; }

private:
    testutil::TempFolder folder_;
    std::string file_;
};

// The PostgreSQL server of the program.
class PostgresServer {
public:
    static constexpr const char* kPassword = "s3cr\xC3\xA9t;pw";  // "s3crét;pw"

    // The server, started on first use; null with `reason` when it cannot start.
    static PostgresServer* Get(std::string& reason) {
        static std::unique_ptr<PostgresServer> server;
        static std::string failure;
        static bool tried = false;
        if (!tried) {
            tried = true;
            auto s = std::unique_ptr<PostgresServer>(new PostgresServer());
            if (s->Start(failure)) server = std::move(s);
        }
        reason = failure;
        return server.get();
    }

    // A connection string with the given password (the right one by default).
    std::string connection(const std::string& password = kPassword) const {
        return "DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(port_) +
               ";Database=postgres;CommLog=0;Debug=0;UID=vexil;PWD={" + password + "}";
    }

    ~PostgresServer() {
        if (started_) Run(bin_ + "/pg_ctl -D " + folder_.path() + "data -m immediate -w stop");
    }

private:
    PostgresServer() = default;

    std::string Run(const std::string& command, int* status = nullptr) const {
        const std::string full = asRoot_ ? "runuser -u postgres -- " + command : command;
        return testutil::RunCommand(full + " 2>&1", status);
    }

    static int FreePort() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        int port = 0;
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            port = ntohs(a.sin_port);
        close(fd);
        return port;
    }

    bool Start(std::string& reason) {
        namespace fs = std::filesystem;
        for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", errors_))
            if (fs::exists(entry.path() / "bin" / "initdb")) bin_ = (entry.path() / "bin").string();
        if (bin_.empty()) {
            reason = "no PostgreSQL server programs in /usr/lib/postgresql/<major>/bin";
            return false;
        }
        asRoot_ = geteuid() == 0;
        const std::string dir = folder_.path();
        folder_.Write("pw", kPassword);
        if (asRoot_ && std::system(("chown -R postgres " + dir).c_str()) != 0) {
            reason = "the folder cannot be handed to the postgres user";
            return false;
        }
        int status = 0;
        std::string out = Run(bin_ + "/initdb -D " + dir + "data -U vexil --pwfile=" + dir +
                                  "pw --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8",
                              &status);
        if (status != 0) {
            reason = "initdb failed: " + out;
            return false;
        }
        port_ = FreePort();
        out = Run(bin_ + "/pg_ctl -D " + dir + "data -l " + dir + "log -w -o \"-p " +
                      std::to_string(port_) + " -c listen_addresses=127.0.0.1 " +
                      "-c unix_socket_directories=" + dir + "\" start",
                  &status);
        if (status != 0) {
            reason = "pg_ctl start failed: " + out + folder_.Read("log");
            return false;
        }
        started_ = true;
        return true;
    }

    testutil::TempFolder folder_;
    std::error_code errors_;
    std::string bin_;
    bool asRoot_ = false;
    bool started_ = false;
    int port_ = 0;
};

// Skips (fails under CI=true) when the server is not there.
#define VX_REQUIRE_POSTGRES(server)                                                  \
    std::string pgReason_;                                                           \
    dbtest::PostgresServer* server = dbtest::PostgresServer::Get(pgReason_);         \
    if (!server) {                                                                   \
        const char* ci_ = std::getenv("CI");                                         \
        if (ci_ && std::string(ci_) == "true") FAIL() << "PostgreSQL: " << pgReason_; \
        GTEST_SKIP() << "PostgreSQL cannot start: " << pgReason_;                    \
    }

}  // namespace dbtest
