// What the design report tests share (GoogleTest fixtures, unlike designtest.h): a recording host
// over a design report made for nothing (and one with a detail grid), the property descriptors
// by name, A4 paper, fixtures loaded and designed.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <stdexcept>
#include <string>

#include "core/encodings.h"
#include "core/recordingui.h"
#include "designer/model/controls.h"
#include "designer/model/detailgrid.h"
#include "designer/model/properties.h"
#include "designer/model/report.h"
#include "designtest.h"

namespace designtest {

// The descriptor of the English name registered for exactly the class.
inline const CPropertyBase& PropertyOf(const char16_t* name, DSClassId classId) {
    const CDesignPropertyList& list = GetDesignPropertyList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list.at(i).GetEnglishName() == name && list.at(i).GetClassId() == classId)
            return list.at(i);
    throw std::runtime_error("no such property: " + U8(name));
}

// Writes through the descriptor; the text of its refusal, or empty.
template <class T>
std::u16string WriteProperty(const char16_t* name, DSClassId classId, CDSObject& object,
                             const T& value) {
    const auto& p = static_cast<const CTypedProperty<T>&>(PropertyOf(name, classId));
    return RefusalOf([&] { p.Write(object, value); });
}

// Takes the one default series a design chart adds to an engine chart that had none out of a
// posted plain text ("ChartSeries" with nothing but the default ValueFormat); whether it did.
inline bool DropDefaultChartSeries(std::string& text) {
    static const std::regex series(
        "\\},\n\t+\"ChartSeries\":\\[\n\t+\\{\n\t+\"ValueFormat\":\"0\\.##\"\n"
        "\t+\\}\n\t+\\]");
    if (!std::regex_search(text, series)) return false;
    text = std::regex_replace(text, series, "}");
    return true;
}

// A template of tests/fixtures loaded into the engine report; the engine's plain text of it.
inline std::u16string LoadFixture(CVXReport& report, const char* name) {
    const std::string path = std::string(VX_FIXTURES_DIR) + "/" + name;
    EXPECT_TRUE(report.LoadFromFile(marvane::Utf8ToUtf16(path).c_str())) << name;
    return PlainTemplateText(report);
}

// A design report over the engine report, copied in with children.
inline std::unique_ptr<CDSReport> DesignOf(IDesignerHost& host, CVXReport& engine) {
    auto design = std::make_unique<CDSReport>(&host, &engine);
    design->ReloadFromEngine(engine, 1);
    return design;
}

// The environment and the property tables, once per suite.
class DesignModelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InitDesignTestEnvironment();
        BuildDesignPropertyTables();
    }
};

// The model's parts (the controls and the detail grid) registered for each test; the controls'
// part stays afterwards, as at module start.
class DesignPartsTest : public DesignModelTest {
protected:
    void SetUp() override {
        RegisterDesignControls();
        RegisterDesignDetailGrid();
    }
    void TearDown() override { RegisterDesignParts(&GetDesignControlsPart(), nullptr); }
};

// A design report made for nothing over a host of the class.
template <class Host>
class DesignReportTestOf : public DesignModelTest {
protected:
    void SetUp() override {
        RegisterDesignControls();
        host.root = &report;
    }
    // The controls' part stays, as at module start; a detail grid's part a test registered goes.
    void TearDown() override {
        host.root = nullptr;
        RegisterDesignParts(&GetDesignControlsPart(), nullptr);
    }
    // A4 portrait with 2.5 cm margins, in centimetres: a design surface 16 cm wide.
    void SetA4Paper(double width = 21.0, double height = 29.7) {
        designtest::SetA4Paper(report, width, height);
    }

    Host host;
    CDSReport report{&host, nullptr};
    testutil::ScopedRecordingUI messages;
};
using DesignReportTest = DesignReportTestOf<RecordingHost>;

// The same on A4 with the detail grid's part and a new detail grid, its notifications taken.
template <class Host>
class DesignGridTestOf : public DesignReportTestOf<Host> {
protected:
    void SetUp() override {
        DesignReportTestOf<Host>::SetUp();
        RegisterDesignDetailGrid();
        this->SetA4Paper();
        grid = static_cast<CDSDetailGrid*>(&this->report.CreateDetailGrid());
        this->host.TakeDelivered();
    }

    CDSDetailGrid* grid = nullptr;
};
using DesignGridTest = DesignGridTestOf<RecordingHost>;

}  // namespace designtest
