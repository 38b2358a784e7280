// The shared body of the data-text fuzz targets: arbitrary bytes (taken as UTF-16 little-endian
// units when the first byte is odd, else as UTF-8) loaded as one kind of data text into a report
// with a detail grid of several field types, typed parameters, a static box and a picture box.
// A load may fail (it is then reported, and the messages are switched off here); it must never
// crash or hang, and it must leave no recordset appending. Picture values may not reach any file
// or web address (the data-location policy is Off).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "core/encodings.h"
#include "core/report.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/data/textadaptor.h"
#include "engine/data/textdata.h"
#include "engine/model/report/binaryio.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/report/report.h"
#include "enginestart.h"
#include "vexil/enums.h"

namespace datafuzz {

// The text of an input: UTF-16 little-endian units after an odd first byte, else UTF-8; false
// for bytes that are not UTF-8 (the engine never sees such bytes as text).
inline bool FuzzInputText(const uint8_t* data, size_t size, std::u16string& text) {
    text.clear();
    if (size > 0 && (data[0] & 1)) {
        text.resize((size - 1) / 2);
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
    } else if (size > 0) {
        try {
            text = marvane::Utf8ToUtf16(reinterpret_cast<const char*>(data + 1), size - 1);
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

inline void LoadDataText(const uint8_t* data, size_t size, int32_t kind) {
    using namespace vexil;
    fuzzstart::StartEngineQuietly();
    static bool initialised = [] {
        marvane::SetNetworkFailureMessagesDisabled(true);
        VXDataLocationPolicy off;
        off.mode = kDataLocationOff;
        SetDataLocationPolicy(off);
        return true;
    }();
    (void)initialised;
    std::u16string text;
    if (!FuzzInputText(data, size, text)) return;
    CVXReport report;
    CVXRecordset* rs = report.EnsureDetailGrid()->GetRecordset();
    rs->AddField(u"Name", kFieldString);
    rs->AddField(u"Qty", kFieldInteger);
    rs->AddField(u"Price", kFieldFloat);
    rs->AddField(u"Day", kFieldDateTime);
    rs->AddField(u"Flag", kFieldBoolean);
    rs->AddField(u"Blob", kFieldBinary);
    report.AddParameter(u"Title", vxptString);
    report.AddParameter(u"Rate", vxptFloat)->Format = u"0.00%";
    report.AddParameter(u"Since", vxptDateTime);
    report.AddParameter(u"Count", vxptInteger);
    report.EnsureFloatControls()->Add(vxctStaticBox)->Name = u"Caption";
    report.EnsureFloatControls()->Add(vxctPictureBox)->Name = u"Logo";
    {
        CvxTextDataLoadAdaptor adaptor(&report, rs);
        LoadTextData(adaptor, text.data(), text.size(), kind, u"fuzz");
    }
    if (rs->IsAppending()) std::abort();
    // The recordset loading by itself goes through the same readers.
    rs->LoadDataFromXML(text.c_str());
    if (rs->IsAppending()) std::abort();
}

}  // namespace datafuzz
