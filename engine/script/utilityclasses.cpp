// Script classes beside the report tree: the export options (ExportOption and its subclasses for
// each export kind), the report's printer settings (Printer) and its utility object (Utility).
//
// Failure rules:
// - Option and printer setters store what they are given, without range checks; the forwarded
//   printer and utility operations report their own failures and give their neutral values.
// - Under the untrusted-source profile, writes of stored file locations (`FileName`,
//   `PicturePath`), the members that reach the file system and every process-wide setting (the
//   Utility switches, `DisableDebug`, `SetMoneyLabelText`) are refused with a report; the member
//   then changes nothing and gives its neutral value.
// - The TextFormat and Font arguments of the measuring members must be objects of those classes
//   (null or undefined: the default format, resp. no font); anything else is a TypeError.
//
// The member lists, argument conversions and forwarders are generated into gen/utility.inc by
// tools/api/genscript.py; no member here is written by hand.
#include "engine/data/recordset.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/values/font.h"
#include "engine/model/controls/picture.h"
#include "engine/model/printer/printer.h"
#include "engine/model/report/utility.h"
#include "engine/model/values/values.h"
#include "engine/script/jsengine.h"

namespace vexil::script {

#include "engine/script/gen/utility.inc"

}  // namespace vexil::script
