// unixODBC, the driver manager (with the libltdl it loads drivers with), is opened when a report
// first connects to a database. Its entry points are pointers named as its functions, in
// namespace vexil, where the database code finds them before the driver manager's declarations.
#pragma once

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <string>

#include "platform/ondemand.h"

namespace vexil {

#define VX_ODBC_ENTRIES(X)                                                                     \
    X(SQLAllocHandle) X(SQLBindCol) X(SQLBindParameter) X(SQLCancel) X(SQLColAttributeW)      \
    X(SQLDescribeColW) X(SQLDisconnect) X(SQLDriverConnectW) X(SQLDriversW) X(SQLExecute) X(SQLFetch)        \
    X(SQLFreeHandle) X(SQLGetData) X(SQLGetDiagRecW) X(SQLGetInfoW) X(SQLGetTypeInfoW)        \
    X(SQLMoreResults) X(SQLNumResultCols) X(SQLPrepareW) X(SQLSetConnectAttrW)                \
    X(SQLSetEnvAttr) X(SQLSetPos) X(SQLSetStmtAttrW)
VX_ODBC_ENTRIES(VX_DECLARE_SHARED_LIBRARY_ENTRY)

// Opens the driver manager and resolves its entries on the first call (said once, naming the
// library, when that fails); true when they can be called.
bool LoadOdbcLibrary();

}  // namespace vexil
