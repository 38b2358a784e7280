// Shared set-up of the model tests: the process-wide tables, the language texts the tests read,
// and a plain-JSON load of a report the way the template loader drives the decoder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/encodings.h"
#include "core/files.h"
#include "core/lang.h"
#include "core/recordingui.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/model/values/enumtables.h"
#include "engine/model/report/object.h"
#include "engine/model/report/report.h"
#include "engine/model/template/decoder.h"

namespace modeltest {

// A UTF-16 text as UTF-8, for messages and comparisons.
inline std::string U8(const std::u16string& text) {
    return marvane::Utf16ToUtf8(text);
}

inline void InitTables() {
    vexil::InitEnumTables();
    vexil::InitEngineTables();
    static const struct {
        int id;
        const char16_t* text;
    } texts[] = {
        {26000, u"遇到无法解析的数据行 '%s'，本行数据被丢弃。"},
        {26502, u"数据格式不符合要求"},
        {26525, u"执行‘%s’发生异常，任务已经中止。异常信息：%s"},
        {26542, u"报表正在运行中，不能重新载入模板数据。"},
        {26552, u"执行‘%s’发生未知的异常，任务已经中止。"},
    };
    for (const auto& t : texts) marvane::SetLangText(t.id, t.text);
}

// The language text of an id formatted with one text, as the decoder reports an unknown item.
inline std::u16string UnparsableItemText(const std::u16string& item) {
    std::u16string format = marvane::GetLangText(26000);
    return format.replace(format.find(u"%s"), 2, item);
}

// Decodes a template into the report with the given decoder the way the template loader drives
// it: the root object, its "Version" item (whose major number becomes the decoder's format
// version), then the report's own items. The text must outlive the call. False when the document
// does not have that form or the report's reading fails.
inline bool LoadTemplate(vexil::CVXReport& report, const std::u16string& text,
                         std::unique_ptr<vexil::CvxPropertyDecoderDocBase> owned) {
    vexil::CvxPropertyDecoderDocBase* d = owned.get();
    report.SetOwnDecoder(std::move(owned));
    report.ResetToEmpty();
    d->SetText(text.data(), text.size());
    if (!d->Next() || !d->IsItemBegin()) return false;
    if (!d->Next() || !d->IsAtomProp() || d->GetName() != u"Version") return false;
    report.ReportVersion = d->GetValue();
    d->SetFormatVersion(marvane::StrToInt(d->GetValue().c_str()));
    return report.DecodeReport();
}

inline bool LoadPlainJson(vexil::CVXReport& report, const std::u16string& text) {
    return LoadTemplate(report, text, std::make_unique<vexil::CvxPropertyDecoderJsonPure>());
}

// The text of a fixture file of tests/fixtures/model/.
inline std::u16string ReadFixture(const char* name) {
    std::u16string text;
    marvane::ReadTextFile(marvane::Utf8ToUtf16(std::string(VX_FIXTURES_DIR "/model/") + name),
                          text);
    return text;
}

// Tables and texts ready, messages on and recorded.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitTables();
        marvane::SetNormalMessagesDisabled(false);
        marvane::SetExceptionMessagesDisabled(false);
    }
    testutil::ScopedRecordingUI recording;
};

}  // namespace modeltest
