// The report tells the receiver of its events about deletions, as it tells its script host:
// objects removed from the tree, parts a reset deletes, released option objects and results,
// freed value objects and pictures a part lets go, a sub-report's report and the report itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/model/controls/controltypes.h"
#include "engine/model/controls/picture.h"
#include "engine/model/controls/section.h"
#include "engine/model/report/interimservices.h"
#include "engine/model/report/modelops.h"
#include "engine/model/report/parameter.h"
#include "engine/model/report/report.h"
#include "engine/model/report/utility.h"
#include "engine/model/values/values.h"
#include "include/vexil/enums.h"
#include "modeltest.h"

namespace deletionnotice_test {

using namespace vexil;

class DeletionJournal : public IvxReportHost {
public:
    void ObjectDestroyed(CVXObject& object) override { objects.push_back(&object); }
    void StorageDestroyed(const void* begin, size_t size) override {
        storage.push_back(begin);
        EXPECT_GT(size, 0u);
    }
    bool Told(const void* object) const {
        for (const CVXObject* o : objects)
            if (o == object) return true;
        return false;
    }
    bool ToldStorage(const void* begin) const {
        for (const void* b : storage)
            if (b == begin) return true;
        return false;
    }
    std::vector<const CVXObject*> objects;
    std::vector<const void*> storage;
};

class DeletionNotice : public testing::Test {
protected:
    void SetUp() override {
        modeltest::InitTables();
        report = new CVXReport();
        report->SetHostLink(&journal);
    }
    void TearDown() override {
        if (report) {
            report->SetHostLink(nullptr);
            delete report;
        }
    }
    DeletionJournal journal;
    CVXReport* report = nullptr;
};

TEST_F(DeletionNotice, RemovedParametersAndResetPartsAreTold) {
    CVXParameter* first = report->GetParameters().Add();
    CVXParameter* second = report->GetParameters().Add();
    report->GetParameters().RemoveItem(1);
    EXPECT_TRUE(journal.Told(first));
    EXPECT_FALSE(journal.Told(second));

    // Clear deletes the rest of the tree: the parts that have no collection are told too.
    CVXDetailGrid* grid = report->EnsureDetailGrid();
    CVXPageHeader* header = report->EnsurePageHeader();
    report->Clear();
    EXPECT_TRUE(journal.Told(second));
    EXPECT_TRUE(journal.Told(grid));
    EXPECT_TRUE(journal.Told(header));
}

TEST_F(DeletionNotice, ReleasedOptionsAndFreedValuesAreToldAsStorage) {
    CVXExportOption* option = report->PrepareExport(vxetCSV);
    ASSERT_NE(option, nullptr);
    report->UnprepareExport();
    EXPECT_TRUE(journal.ToldStorage(option));

    CVXBinaryObject* made = report->GetUtility()->CreateBinaryObject();
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(FreeCreated(made));
    EXPECT_TRUE(journal.ToldStorage(made));
}

TEST_F(DeletionNotice, WhatADataRunMadeIsToldWhenTheRunFreesIt) {
    CreatedObjectList& created = report->GetCreatedObjects();
    created.SetRunScope(true);
    CVXBinaryObject* bytes = report->GetUtility()->CreateBinaryObject();
    CVXRecordset* recordset = report->GetUtility()->CreateRecordset();
    created.SetRunScope(false);
    CVXBinaryObject* kept = report->GetUtility()->CreateBinaryObject();
    ASSERT_TRUE(bytes && recordset && kept);
    created.FreeReleasable(true);
    EXPECT_TRUE(journal.ToldStorage(bytes));
    EXPECT_TRUE(journal.Told(recordset));
    EXPECT_FALSE(journal.ToldStorage(kept));
}

TEST_F(DeletionNotice, PicturesAReportPartLetsGoAreToldAsStorage) {
    // Bytes the picture makers take without decoding them.
    const unsigned char bytes[] = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
    CVXPageHeader* header = report->EnsurePageHeader();
    auto* box = static_cast<CVXPictureBox*>(header->Controls.Add(vxctPictureBox));
    ASSERT_TRUE(box->LoadFromMemory(bytes, sizeof bytes));
    CVXPicture* first = box->GetPicture();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(box->LoadFromMemory(bytes, sizeof bytes));
    EXPECT_TRUE(journal.ToldStorage(first));

    CVXImageList& images = report->GetImageList();
    ASSERT_EQ(images.AddFromMemory(bytes, sizeof bytes), 1);
    CVXPicture* listed = images.Item(1);
    images.Remove(1);
    EXPECT_TRUE(journal.ToldStorage(listed));

    // A picture another part still shows lives on: nothing is told.
    ASSERT_EQ(images.AddFromMemory(bytes, sizeof bytes), 1);
    CVXPicture* shown = images.Item(1);
    report->SetBackImage(shown);
    images.Remove(1);
    EXPECT_FALSE(journal.ToldStorage(shown));
    report->SetBackImage(nullptr);
}

TEST_F(DeletionNotice, ASubReportsDeletionsReachTheParentsReceiver) {
    CVXPageHeader* header = report->EnsurePageHeader();
    auto* box = static_cast<CVXSubReport*>(header->Controls.Add(vxctSubReport));
    ASSERT_NE(box, nullptr);
    CVXReport* child = box->GetReport();
    // The child's own deletions reach the parent's receiver.
    CVXParameter* inChild = child->GetParameters().Add();
    child->GetParameters().RemoveItem(1);
    EXPECT_TRUE(journal.Told(inChild));
    // The box goes with the report it owns; the receiver is told of both.
    header->Controls.RemoveItem(1);
    EXPECT_TRUE(journal.Told(box));
    EXPECT_TRUE(journal.Told(child));

    // A child dropped by the box's Report setter is told when the box owned it; a program's
    // report that the box holds is told when it goes, not when it is detached.
    auto* second = static_cast<CVXSubReport*>(header->Controls.Add(vxctSubReport));
    CVXReport* owned = second->GetReport();
    second->SetReport(nullptr);
    EXPECT_TRUE(journal.Told(owned));
    auto* program = new CVXReport();
    second->SetReport(program);
    ASSERT_EQ(second->GetChildReport(), program);
    second->SetReport(nullptr);
    EXPECT_FALSE(journal.Told(program));
    second->SetReport(program);
    delete program;
    EXPECT_TRUE(journal.Told(program));
    EXPECT_EQ(second->GetChildReport(), nullptr);

    // Its destruction tells nothing: whoever deletes the report knows.
    const size_t told = journal.objects.size();
    report->EnsureDetailGrid();
    delete report;
    report = nullptr;
    EXPECT_EQ(journal.objects.size(), told);
}

}  // namespace deletionnotice_test

namespace deletionnotice_test {

// Once tracking is on, an object is known from its construction to its destruction under a
// serial number of its own; a later object at the same address gets another.
TEST(ObjectTracking, AnObjectIsKnownFromItsMakingToItsDeletion) {
    modeltest::InitTables();
    StartObjectTracking();
    auto report = std::make_unique<CVXReport>();
    CVXParameter* parameter = report->GetParameters().Add();
    const uint64_t serial = TrackedObjectSerial(parameter);
    EXPECT_NE(serial, 0u);
    EXPECT_NE(TrackedObjectSerial(report.get()), 0u);
    EXPECT_NE(TrackedObjectSerial(report.get()), serial);
    // An address inside an object, or of no object, is none.
    EXPECT_EQ(TrackedObjectSerial(reinterpret_cast<const char*>(parameter) + 8), 0u);
    EXPECT_EQ(TrackedObjectSerial(nullptr), 0u);
    const void* where = parameter;
    report->GetParameters().RemoveItem(1);
    EXPECT_EQ(TrackedObjectSerial(where), 0u);
    // The whole tree goes with its report.
    CVXDetailGrid* grid = report->EnsureDetailGrid();
    EXPECT_NE(TrackedObjectSerial(grid), 0u);
    const void* gridAt = grid;
    const void* reportAt = report.get();
    const uint64_t reportSerial = TrackedObjectSerial(reportAt);
    report.reset();
    EXPECT_EQ(TrackedObjectSerial(gridAt), 0u);
    EXPECT_EQ(TrackedObjectSerial(reportAt), 0u);
    // A new report (often at the address just freed) is another object.
    auto again = std::make_unique<CVXReport>();
    EXPECT_NE(TrackedObjectSerial(again.get()), 0u);
    EXPECT_NE(TrackedObjectSerial(again.get()), reportSerial);
}

}  // namespace deletionnotice_test
