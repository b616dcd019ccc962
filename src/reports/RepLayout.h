// What the report layouts share: the page frame (A4 portrait, the margins, the
// title, the print date and time and "Page n of m" in the page header) and
// small builders for texts, figures, titles, rules and sums, in inches.
//
// The body is Arial 8 pt, column titles 8 pt bold, durations right-aligned
// with "#,0.00;-#,0.00". Plain functions over a report::Report the caller owns.
#pragma once

#include <QString>

#include "report/report.h"

namespace data {
class DataSet;
}

namespace reports {

inline constexpr char kDurationFormat[] = "#,0.00;-#,0.00";
inline constexpr char kDateFormat[] = "dd/mm/yyyy";
inline constexpr double kRowHeight = 0.17;  // one body line

// Arial 8 pt, the body's font.
report::FontSpec BodyFont(bool bold = false);

// Sets the page and fills the page header with `title` (Arial 14 pt bold) on
// the left, the print date and time and the page text on the right. Returns
// the header's height so far; callers may add below it and grow the band.
double SetUpPageFrame(report::Report& report, const QString& title);

// The heading under the title: "Grade : " + GRADE_DESC when `sort_criteria`
// is "1", else "Department : " + DEPT_DESC, of `data`'s current row.
report::Variable& AddDeptGradeHeading(report::Band& band, double top, data::DataSet& data,
                                      const QString& sort_criteria);

report::Label& AddText(report::Band& band, double left, double top, double width,
                       const QString& text, bool bold = false,
                       report::HAlign align = report::HAlign::Left);
report::Label& AddTitle(report::Band& band, double left, double top, double width,
                        const QString& text, report::HAlign align = report::HAlign::Left);
report::DBText& AddField(report::Band& band, double left, double top, double width,
                         const QString& field, report::HAlign align = report::HAlign::Left);
report::DBText& AddDate(report::Band& band, double left, double top, double width,
                        const QString& field);
report::DBText& AddDuration(report::Band& band, double left, double top, double width,
                            const QString& field);
// FIRSTNAME + " " + SURNAME of the current row.
report::Variable& AddFullName(report::Band& band, double left, double top, double width,
                              data::DataSet& data);
// A thin rule (0.75 pt) over a sum of `field` that restarts with `group`.
report::Calc& AddSum(report::Band& band, double left, double top, double width,
                     const QString& field, report::Group* group);
report::Line& AddRule(report::Band& band, double left, double top, double width);

// The group break on GRADE_CODE when `sort_criteria` is "1", else DEPT_CODE.
QString BreakField(const QString& sort_criteria);

}  // namespace reports
