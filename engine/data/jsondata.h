// The JSON data reader: one object whose array members are tables of records (each element an
// object whose members are the record's fields) and whose other members are named values of the
// report (an object member is a group of them). It reads the UTF-16 text in place, twice: a
// survey learns the tables, their row counts and field names; the adaptor decides where the
// tables go; the load pass sets fields and named values. Nested arrays and objects inside a record
// become the field's text as compact JSON.
//
// Failures: every format error throws CvxException of language text 26502 with the line and
// column appended; records posted and values set before it stay.
#pragma once

#include <cstddef>
#include <string>

#include "engine/data/xmldata.h"

namespace vexil {

class IvxTextDataAdaptorBase;

class CvxJsonDataReader {
public:
    CvxJsonDataReader(IvxTextDataAdaptorBase* adaptor, const char16_t* text, size_t length)
        : text_(text), length_(length), adaptor_(adaptor) {}

    // One pass over the text: the survey fills the table map and calls no adaptor operation;
    // the load pass calls the adaptor.
    void Read(bool survey);
    XmlTableMap& GetTables() { return tables_; }
    bool singleTarget = true;

private:
    const char16_t* ReadKey(const char16_t* pos, std::u16string& name);
    // Reads one value into `value` (only when `keep`); after a string, array or object the
    // white space that follows is skipped, after a bare value the position stays on its end.
    const char16_t* ReadValue(const char16_t* pos, std::u16string& value, bool keep);
    const char16_t* ReadString(const char16_t* pos, std::u16string& value, bool keep);
    const char16_t* SkipBlanks(const char16_t* pos) const;
    [[noreturn]] void Fail(const char16_t* at) const;

    const char16_t* text_;
    size_t length_;
    const char16_t* end() const { return text_ + length_; }
    IvxTextDataAdaptorBase* adaptor_;
    XmlTableMap tables_;
};

// Reads a JSON data text into the adaptor: survey, table decision, load. Nothing is loaded,
// named values included, when the text holds no table.
void ReadJsonData(IvxTextDataAdaptorBase& adaptor, const char16_t* text, size_t length);

}  // namespace vexil
