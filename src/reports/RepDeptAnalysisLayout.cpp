// The Departmental Analysis's template: a page per department, the days of
// each absence code and their share of the department's total.
#include <memory>

#include "data/dataset.h"
#include "data/field.h"
#include "data/format.h"
#include "reports/RepDeptAnalysis.h"
#include "reports/RepLayout.h"

namespace reports {

std::unique_ptr<report::Report> BuildDeptAnalysisReport(data::DataSet& rows,
                                                        const QString& date_range,
                                                        const std::function<double()>& dept_total) {
  auto report = std::make_unique<report::Report>();
  const double top = SetUpPageFrame(*report, QStringLiteral("Departmental Analysis"));
  report->dataSet = &rows;
  report::Band& header = report->PageHeader();
  // "2" is the value SortCriteria gives for department order; it is fixed here because this report
  // offers no sort choice.
  AddDeptGradeHeading(header, top, rows, QStringLiteral("2"));
  report::Label& lblDateRange = AddText(header, 0, top + 0.22, 5.0, date_range);
  lblDateRange.font.pointSize = 10;
  header.height = top + 0.48;

  report::Group& department = report->AddGroup();
  department.breakField = QStringLiteral("DEPT_CODE");
  department.newPage = true;
  // The two handlers below run after this function has returned, so they share ownership of the
  // value: the group header writes it and the detail rows read it.
  auto total = std::make_shared<double>(0);  // DeptTotal
  report::Band& titles = department.Header();
  titles.height = 2 * kRowHeight + 0.08;
  AddTitle(titles, 0, kRowHeight, 3.0, QStringLiteral("Absence Type"));
  AddTitle(titles, 3.2, kRowHeight, 1.0, QStringLiteral("No. Days"), report::HAlign::Right);
  AddTitle(titles, 4.4, 0, 1.1, QStringLiteral("Percentage of\nTotal"), report::HAlign::Right);
  // The total is fetched once the header has printed, before the department's first detail row
  // divides by it.
  titles.afterPrint = [total, dept_total](report::Band&) { *total = dept_total(); };

  report::Band& detail = report->Detail();
  detail.height = kRowHeight;
  AddField(detail, 0, 0, 3.0, QStringLiteral("DESCRIPT"));
  AddDuration(detail, 3.2, 0, 1.0, QStringLiteral("TOT"));
  report::Label& lblTotal = AddText(detail, 4.4, 0, 1.1, QString(), false, report::HAlign::Right);
  detail.beforePrint = [total, &rows, &lblTotal](report::Band&) {
    // A TOT of 5 in a department total of 20 gives 5 / 20 * 100 = 25.00. A total of zero gives
    // 0.00 instead of a division by zero.
    const double share = *total > 0 ? rows.FieldByName("TOT").AsFloat() / *total * 100 : 0;
    lblTotal.text = data::FormatFloat(QStringLiteral("##0.00"), share);
  };

  report::Band& footer = department.Footer();
  footer.height = 0.26;
  AddSum(footer, 3.2, 0.03, 1.0, QStringLiteral("TOT"), &department);
  AddRule(footer, 4.4, 0.03, 1.1);
  // This is fixed text, not a sum of the shares above. Rounded rows can miss it slightly: three
  // equal shares print as 33.33 each, which adds up to 99.99.
  AddText(footer, 4.4, 0.06, 1.1, QStringLiteral("100.00"), false, report::HAlign::Right);
  return report;
}

}  // namespace reports
