// Shared set-up of the data tests: the model's tables and texts, a report with a detail grid,
// and recordsets built from a short field list.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "core/encodings.h"
#include "core/lang.h"
#include "core/strings.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/report/report.h"
#include "model/modeltest.h"

namespace datatest {

// A UTF-16 text as UTF-8, for comparing with literals.
inline std::string U8(const std::u16string& s) {
    return marvane::Utf16ToUtf8(s);
}

struct FieldSpec {
    const char16_t* name;
    int32_t type;
};

class DataTest : public modeltest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        marvane::SetLangText(26505, u"二进制字段不能进行数据编辑。");
        marvane::SetLangText(26506, u"记录集不在新增或编辑状态中，不允许进行字段值编辑。");
        marvane::SetLangText(26532, u"不满足‘%s’执行的前提条件，任务已经中止。提示信息： %s");
        grid = report.EnsureDetailGrid();
    }

    // A recordset of the detail grid (owner kind 0) with the fields, not open.
    std::unique_ptr<vexil::CVXRecordset> MakeRecordset(std::initializer_list<FieldSpec> fields,
                                                       bool editable = true) {
        auto rs = std::make_unique<vexil::CVXRecordset>(grid, vexil::CVXRecordset::kOwnerDetailGrid);
        rs->SetEditable(editable);
        for (const FieldSpec& f : fields) rs->AddField(f.name, f.type);
        return rs;
    }

    // Whether a message naming the text was shown.
    bool Shown(const char16_t* part) const {
        for (const auto& s : recording.ui.shown)
            if (s.text.find(part) != std::u16string::npos) return true;
        return false;
    }

    vexil::CVXReport report;
    vexil::CVXDetailGrid* grid = nullptr;
};

// Appends one record whose fields get the texts (null for a null field) and posts it.
inline void AppendTexts(vexil::CVXRecordset& rs, std::initializer_list<const char16_t*> values) {
    ASSERT_TRUE(rs.Append());
    int32_t i = 0;
    for (const char16_t* v : values) {
        vexil::CVXField* f = rs.GetFields().GetAt(i++);
        if (v) f->SetAsString(v);
    }
    ASSERT_TRUE(rs.Post());
}

// The texts of one field over all records, in iteration order (moves the cursor).
inline std::u16string Column(vexil::CVXRecordset& rs, const char16_t* field,
                             char16_t separator = u',') {
    std::u16string out;
    vexil::CVXField* f = rs.FieldByName(field);
    rs.First();
    for (bool first = true; !rs.Eof(); rs.Next(), first = false) {
        if (!first) out.push_back(separator);
        out += f->IsNull() ? u"<null>" : f->GetAsString();
    }
    return out;
}

}  // namespace datatest
