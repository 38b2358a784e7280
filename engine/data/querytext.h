// Query texts with parameter references: a ':' or "::" followed by a report parameter's name
// (a name starts with an ASCII letter, '_' or a character from U+0100 up and goes on with those
// and ASCII digits; a ':' before a digit or '.', as in 10:30, is no reference).
//
// The realisation gives two things. What goes to the database is a prepared statement: the text
// with a "?" marker for each value and the values in order; no value is ever spliced into it.
// ':' binds. "::" outside a quoted text places its value in the statement only when the value is
// a number, a name (letters, digits and '_', parts joined by '.', a part may stand in the
// connection's identifier quotes with the quote doubled inside), a name followed by ASC or DESC,
// or a comma list of these (`ORDER BY ::col`, `IN (::ids)`, `LIMIT ::n`); dates, booleans and
// null bind; any other value refuses the whole query (`refusedParameter`), so that no value can
// change what the statement does. A quoted text holding references becomes one bound text built
// from its pieces (`LIKE '%::p%'`). References inside comments ("--", "/* */") and bracketed names are
// left alone; a reference to a parameter that is not defined stays as written.
// The second is a display text for messages: each reference replaced by the value's SQL text as
// the resolver gives it, with a simple quote state (every quote switches it, '[' sets and ']'
// clears it). It is never sent to a database.
//
// Failures: an exception during the realisation (the resolver's included) is reported under
// "OLEDB_RealizeQuerySQL" when asked, and the query text then comes back unchanged, without
// values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/model/values/variant.h"

namespace vexil {

// What a resolver gives for a defined parameter.
struct VXQueryParameterValue {
    // The value's SQL text for the display text ("NULL", a quoted text, a number ...).
    std::u16string sqlText;
    // The value bound to the statement; empty binds NULL.
    CvxVariant value;
    // The value's text where it stands inside a quoted text of the query.
    std::u16string plainText;
};

// (context, name, two colons, inside quotes, out) -> whether the parameter is defined. A resolver
// announces an undefined parameter (language text 26535) unless it stands inside quotes.
using ResolveQueryParameter = bool (*)(void* context, const std::u16string& name, bool doubleColon,
                                       bool insideQuotes, VXQueryParameterValue& out);

struct VXRealizedQuery {
    std::u16string text;             // the statement, with "?" markers
    std::vector<CvxVariant> values;  // one per marker, in order
    std::u16string displayText;      // the values spliced in: for messages and tests only
    // The first "::" parameter whose value cannot be placed; the query must not run.
    std::u16string refusedParameter;
};

// Whether a "::" value may stand in a statement as it is (see above). `identifierQuote` 0: no
// quoted name parts.
bool IsPlaceableQueryValue(std::u16string_view text, char16_t identifierQuote);

// Whether the text is one statement: no ';' outside quotes and comments is followed by more than
// blanks, ';' and comments. The text is read as each of the common dialects would read it
// (standard quotes doubled inside; backslash escapes and '#' comments; PostgreSQL's E'' texts,
// dollar quotes and nested comments), and it is one statement only when every reading finds one,
// so that no quoting trick can hide a second statement from this check and show it to a
// database.
bool IsSingleStatement(std::u16string_view text);

// Without a resolver or context, or without ':' in the query, the query comes back unchanged
// (text and display text) without values. A null query is an empty one.
// `identifierQuote`: the connection's identifier quote character (0: none allowed).
VXRealizedQuery OLEDB_RealizeQuerySQL(const char16_t* query, ResolveQueryParameter resolver,
                                      void* context, bool reportFailures,
                                      char16_t identifierQuote = u'"');

}  // namespace vexil
