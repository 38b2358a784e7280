// The chart's XML data loaders: the text is read into a node tree and read as a table whose rows
// are the root's child elements and whose items are either the rows' child elements (their texts)
// or their attributes (their values), whatever the names. The first row decides which. Entities
// are decoded in both, as the report's data loaders decode them. A row with fewer items than a
// loader reads is skipped.
#include <string>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/data/xmlreader.h"
#include "engine/model/chart/chart.h"

namespace vexil {

namespace {

// A parsed text: the source must outlive the tree (attributes point into it).
class ChartXmlTable {
public:
    explicit ChartXmlTable(const char16_t* xml) : source_(xml ? xml : u"") {
        CvxXmlParser parser(&tree_);
        parser.Parse(source_.data(), source_.size());
        if (!tree_.GetRoot()) throw marvane::CvxException(u"Xml data empty.");
        const auto& rows = tree_.GetRoot()->children;
        byChildren_ = !rows.empty() && !rows[0]->children.empty();
    }

    const std::vector<std::unique_ptr<XmlNode>>& Rows() const { return tree_.GetRoot()->children; }

    size_t ItemCount(const XmlNode& row) const {
        return byChildren_ ? row.children.size() : row.attributes.size();
    }

    std::u16string Item(const XmlNode& row, size_t i) const {
        if (byChildren_) return row.children[i]->text;
        const XmlAttrRef& a = row.attributes[i];
        std::u16string value(a.value, static_cast<size_t>(a.valueLength));
        if (value.find(u'&') != std::u16string::npos)
            value = marvane::DecodeXmlEntities(value.c_str());
        return value;
    }

    double Number(const XmlNode& row, size_t i) const {
        return marvane::StrToDouble(Item(row, i).c_str());
    }

private:
    std::u16string source_;
    CvxXml tree_;
    bool byChildren_ = false;
};

// The index of a label; a new one at the end while automatic and below the largest count.
// -1: no such label (and nothing added); -2: the count is full.
int32_t ResolveLabel(std::map<int32_t, std::u16string>& labels, int32_t& count, int32_t found,
                     bool automatic, const std::u16string& label) {
    if (found >= 0 || !automatic) return found;
    if (count >= kChartMaxCount) return -2;
    labels[count] = label;
    return count++;
}

// The series of a row whose item 0 is a series label: its index, -1 when the label matches none
// with automatic series off (the load ends), -2 when the series count is full (the row is
// skipped).
int32_t RowSeries(CVXChart& chart, const ChartXmlTable& table, const XmlNode& row,
                  bool autoSeries) {
    const std::u16string label = table.Item(row, 0);
    return ResolveLabel(chart.SeriesLabels, chart.SeriesCount,
                        chart.SeriesIndexByLabel(label, !autoSeries), autoSeries, label);
}

}  // namespace

bool CVXChart::LoadDataFromXML(const char16_t* xml, bool firstSeries, bool autoSeries,
                               bool autoGroup) {
    const bool ok = marvane::RunGuarded("Chart::LoadDataFromXML", false, [&] {
        ChartXmlTable table(xml);
        if (autoGroup) {
            GroupCount = 0;
            GroupLabels.clear();
        }
        if (autoSeries) {
            SeriesCount = 0;
            SeriesLabels.clear();
        }
        EmptyValues();
        const size_t needed = firstSeries ? 3 : 2;
        for (const auto& owned : table.Rows()) {
            const XmlNode& row = *owned;
            const size_t n = table.ItemCount(row);
            if (n < needed) continue;
            int32_t series = 0;
            size_t at = 0;
            if (firstSeries) {
                series = RowSeries(*this, table, row, autoSeries);
                if (series == -1) break;
                if (series < 0) continue;
                at = 1;
            }
            const std::u16string label = table.Item(row, at);
            const int32_t group = ResolveLabel(GroupLabels, GroupCount,
                                               GroupIndexByLabel(label, !autoGroup), autoGroup,
                                               label);
            if (group == -1) break;
            if (group < 0) continue;
            if (firstSeries) {
                SetValueAt(series, group, Value(series, group) + table.Number(row, at + 1));
                continue;
            }
            // Items 1, 3, 5 ... carry series 0, 1, 2 ...
            int32_t s = 0;
            for (size_t k = at + 1; k < n; k += 2, ++s)
                SetValueAt(s, group, Value(s, group) + table.Number(row, k));
        }
        return true;
    });
    DataChanged = true;
    return ok;
}

bool CVXChart::DoLoadXYZDataFromXML(const char16_t* xml, bool autoSeries, int32_t valueColumns) {
    const bool ok = marvane::RunGuarded("Chart::DoLoadXYZDataFromXML", false, [&] {
        ChartXmlTable table(xml);
        if (autoSeries) {
            SeriesCount = 0;
            SeriesLabels.clear();
        }
        XYZValues.clear();
        for (const auto& owned : table.Rows()) {
            const XmlNode& row = *owned;
            const size_t n = table.ItemCount(row);
            int32_t series = 0;
            size_t at = 0;
            if (n > static_cast<size_t>(valueColumns)) {
                series = RowSeries(*this, table, row, autoSeries);
                if (series == -1) break;
                if (series < 0) continue;
                at = 1;
            }
            // x and y at least.
            if (n < at + 2) continue;
            if (at == 0 && SeriesCount < 1) SeriesCount = 1;
            const double z = n > at + 2 ? table.Number(row, at + 2) : 0;
            AddXYZValue(series, table.Number(row, at), table.Number(row, at + 1), z);
        }
        return true;
    });
    DataChanged = true;
    return ok;
}

bool CVXChart::LoadXYDataFromXML(const char16_t* xml, bool autoSeries) {
    return DoLoadXYZDataFromXML(xml, autoSeries, 2);
}

bool CVXChart::LoadXYZDataFromXML(const char16_t* xml, bool autoSeries) {
    return DoLoadXYZDataFromXML(xml, autoSeries, 3);
}

}  // namespace vexil
