// The Employee List's template: a page per department (or grade), one line
// per employee with the length of service.
#include "core/funlib.h"
#include "data/dataset.h"
#include "data/field.h"
#include "reports/RepEmployeeList.h"
#include "reports/RepLayout.h"

namespace reports {

std::unique_ptr<report::Report> BuildEmployeeListReport(data::DataSet& rows,
                                                        const QString& sort_criteria) {
  auto report = std::make_unique<report::Report>();
  const double top = SetUpPageFrame(*report, QStringLiteral("Employee List"));
  report->dataSet = &rows;
  report::Band& header = report->PageHeader();
  AddDeptGradeHeading(header, top, rows, sort_criteria);
  header.height = top + 0.28;
  // When the list is grouped by grade, the column beside the name shows the department; for any
  // other value it shows the grade. The column title and the field below both test this flag and
  // have to agree.
  const bool by_grade = sort_criteria == QLatin1String("1");

  report::Group& group = report->AddGroup();
  // A group ends when this field changes from one row to the next, so the rows must arrive sorted
  // by the same grouping.
  group.breakField = BreakField(sort_criteria);
  group.newPage = true;
  report::Band& titles = group.Header();
  titles.height = 2 * kRowHeight + 0.08;
  AddTitle(titles, 0, 0, 0.9, QStringLiteral("Employee\nNumber"));
  AddTitle(titles, 1.0, kRowHeight, 2.3, QStringLiteral("Name"));
  AddTitle(titles, 3.4, kRowHeight, 1.8,
           by_grade ? QStringLiteral("Department") : QStringLiteral("Grade"));
  AddTitle(titles, 5.3, kRowHeight, 0.8, QStringLiteral("Start Date"));
  AddTitle(titles, 6.1, kRowHeight, 1.3, QStringLiteral("Length Of Service"));

  report::Band& detail = report->Detail();
  detail.height = kRowHeight;
  AddField(detail, 0, 0, 0.9, QStringLiteral("EMP_NUM"));
  AddFullName(detail, 1.0, 0, 2.3, rows);
  AddField(detail, 3.4, 0, 1.8,
           by_grade ? QStringLiteral("DEPT_DESC") : QStringLiteral("GRADE_DESC"));
  AddDate(detail, 5.3, 0, 0.8, QStringLiteral("START_DATE"));
  report::Variable& service = detail.AddVariable(6.1, 0, 1.3, kRowHeight);
  service.font = BodyFont();
  // The length of service is worked out from the current row's START_DATE when the variable is
  // calculated; the query supplies no such column. `rows` is held by reference and must outlive
  // the report.
  service.onCalc = [&rows](report::Variable& v) {
    v.text = core::RoutineLibrary().AgeText(rows.FieldByName("START_DATE").AsDate());
  };
  // Dividing by 25.4 converts millimetres to inches: 13.2 / 25.4 is about 0.52.
  report->PageFooter().height = 13.2 / 25.4;
  return report;
}

}  // namespace reports
