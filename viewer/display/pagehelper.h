// Screen pages of a display grid: which row entries belong to which page. RowsPerPage 0 gives
// one page with every row entry (CSinglePageHelper), a positive value that many row entries per
// page (CFixRowsPageHelper), a negative one as many rows as fit the grid's data height
// (CAutoRowsPageHelper); a sub-report's grid always has one page. Pages count row entries
// (detail rows, group headers and group footers alike). The current page is the grid's; the
// helpers read it and never change it. Every helper answers at least one page.
#pragma once

#include <cstdint>
#include <vector>

namespace vexil {

class CDispDetailGrid;

class CBasePageHelper {
public:
    explicit CBasePageHelper(CDispDetailGrid* grid) : grid_(grid) {}
    virtual ~CBasePageHelper();
    CBasePageHelper(const CBasePageHelper&) = delete;
    CBasePageHelper& operator=(const CBasePageHelper&) = delete;

    virtual int32_t GetPageRowCount() = 0;
    virtual int32_t GetPageFirstRow() = 0;
    // The row entry after the last one of the current page.
    virtual int32_t GetPageEndRow() = 0;
    virtual int32_t GetPageCount() = 0;
    virtual int32_t GetPageOfRow(int32_t row) = 0;
    // The page count to show while records still arrive in batches, and whether it is only an
    // estimate.
    virtual int32_t GetDisplayPageCount(bool& estimated) = 0;
    // Computes the pages where they depend on row heights.
    virtual void Prepare() {}
    virtual void Reset() {}

protected:
    int32_t RowCount() const;
    // The grid's current page held inside 0 .. page count - 1.
    int32_t CurrentPage();

    CDispDetailGrid* grid_;
};

class CSinglePageHelper : public CBasePageHelper {
public:
    using CBasePageHelper::CBasePageHelper;
    int32_t GetPageRowCount() override { return RowCount(); }
    int32_t GetPageFirstRow() override { return 0; }
    int32_t GetPageEndRow() override { return RowCount(); }
    int32_t GetPageCount() override { return 1; }
    int32_t GetPageOfRow(int32_t) override { return 0; }
    int32_t GetDisplayPageCount(bool& estimated) override {
        estimated = false;
        return 1;
    }
};

class CFixRowsPageHelper : public CBasePageHelper {
public:
    CFixRowsPageHelper(CDispDetailGrid* grid, int32_t rowsPerPage)
        : CBasePageHelper(grid), rowsPerPage_(rowsPerPage > 0 ? rowsPerPage : 1) {}
    int32_t GetPageRowCount() override;
    int32_t GetPageFirstRow() override;
    int32_t GetPageEndRow() override;
    int32_t GetPageCount() override;
    int32_t GetPageOfRow(int32_t row) override;
    int32_t GetDisplayPageCount(bool& estimated) override;

private:
    int32_t rowsPerPage_;
};

class CAutoRowsPageHelper : public CBasePageHelper {
public:
    using CBasePageHelper::CBasePageHelper;
    int32_t GetPageRowCount() override;
    int32_t GetPageFirstRow() override;
    int32_t GetPageEndRow() override;
    int32_t GetPageCount() override;
    int32_t GetPageOfRow(int32_t row) override;
    int32_t GetDisplayPageCount(bool& estimated) override;
    void Prepare() override;
    void Reset() override { pageEnds_.clear(); }
    const std::vector<int32_t>& GetPageEnds() const { return pageEnds_; }

private:
    // Computes the page ends when there are none.
    void EnsureEnds();
    std::vector<int32_t> pageEnds_;
};

}  // namespace vexil
