/*
 * Supplies the page frame and the texts, fields, rules and sums that the report templates place in
 * their bands, so that these share a font, a row height and formats. SetUpPageFrame comes first,
 * because it replaces the page settings, and returns the height below which a template adds its
 * own header items. AddDeptGradeHeading and BreakField must get the same sort criterion, or the
 * heading would name something other than what the pages break on. Handlers set here read the data
 * set while the report is generated, so it must outlive the report.
 */
#include "reports/RepLayout.h"

#include "data/dataset.h"
#include "data/field.h"

namespace reports {
namespace {

constexpr double kBodySize = 8;

report::FontSpec Arial(double size, bool bold = false) {
  report::FontSpec font;
  font.family = QStringLiteral("Arial");
  font.pointSize = size;
  font.bold = bold;
  return font;
}

// A template because labels, fields, variables and sums are separate types that all have a font
// and an alignment; returning the same type lets callers go on setting its other members.
template <class T>
T& Styled(T& component, bool bold, report::HAlign align) {
  component.font = Arial(kBodySize, bold);
  component.alignment = align;
  return component;
}

}  // namespace

report::FontSpec BodyFont(bool bold) { return Arial(kBodySize, bold); }

double SetUpPageFrame(report::Report& report, const QString& title) {
  report.page = report::PageSetup{};  // A4 portrait, the frame's margins
  // Millimetres turned into inches: 6.35 gives 0.25, 12.7 gives 0.5 and 7.62 gives 0.3.
  report.page.marginTop = 6.35 / 25.4;
  report.page.marginBottom = 6.35 / 25.4;
  report.page.marginLeft = 12.7 / 25.4;
  report.page.marginRight = 7.62 / 25.4;
  report.title = title;
  report::Band& header = report.PageHeader();
  const double width = report.page.PrintableWidth();
  // Leaves 2.0 inches on the right for the print time and, under it, the page number.
  report::Label& caption = header.AddLabel(0, 0, width - 2.0, 0.3, title);
  caption.font = Arial(14, true);
  report::SystemVariable& when =
      header.AddSystemVariable(width - 2.0, 0, 2.0, 0.16, report::SystemKind::PrintDateTime);
  // In this mask mm is the month and nn the minutes, unlike in Qt's own masks.
  when.format = QStringLiteral("dd/mm/yyyy hh:nn");
  Styled(when, false, report::HAlign::Right);
  report::SystemVariable& page =
      header.AddSystemVariable(width - 2.0, 0.16, 2.0, 0.16, report::SystemKind::PageNOfM);
  Styled(page, false, report::HAlign::Right);
  // Two rows of 0.16 and a gap of 0.04. Callers that add to the header must raise the height
  // again.
  header.height = 0.36;
  return header.height;
}

report::Variable& AddDeptGradeHeading(report::Band& band, double top, data::DataSet& data,
                                      const QString& sort_criteria) {
  report::Variable& heading = band.AddVariable(0, top, 5.0, 0.2);
  heading.font = Arial(10, true);
  // Decided once, when the template is built; any value but "1", an empty one included, means
  // department.
  const bool by_grade = sort_criteria == QLatin1String("1");
  // Reads the description from the row that is current when the heading prints, so it follows the
  // group.
  heading.onCalc = [&data, by_grade](report::Variable& v) {
    v.text = by_grade ? "Grade : " + data.FieldByName("GRADE_DESC").AsString()
                      : "Department : " + data.FieldByName("DEPT_DESC").AsString();
  };
  return heading;
}

report::Label& AddText(report::Band& band, double left, double top, double width,
                       const QString& text, bool bold, report::HAlign align) {
  return Styled(band.AddLabel(left, top, width, kRowHeight, text), bold, align);
}

report::Label& AddTitle(report::Band& band, double left, double top, double width,
                        const QString& text, report::HAlign align) {
  report::Label& label = AddText(band, left, top, width, text, true, align);
  // The height is two rows however many line breaks the text has.
  if (text.contains(u'\n')) label.height = 2 * kRowHeight;
  return label;
}

report::DBText& AddField(report::Band& band, double left, double top, double width,
                         const QString& field, report::HAlign align) {
  return Styled(band.AddDBText(left, top, width, kRowHeight, field), false, align);
}

report::DBText& AddDate(report::Band& band, double left, double top, double width,
                        const QString& field) {
  report::DBText& text = AddField(band, left, top, width, field);
  text.displayFormat = QLatin1String(kDateFormat);
  return text;
}

report::DBText& AddDuration(report::Band& band, double left, double top, double width,
                            const QString& field) {
  report::DBText& text = AddField(band, left, top, width, field, report::HAlign::Right);
  text.displayFormat = QLatin1String(kDurationFormat);
  return text;
}

report::Variable& AddFullName(report::Band& band, double left, double top, double width,
                              data::DataSet& data) {
  report::Variable& name =
      Styled(band.AddVariable(left, top, width, kRowHeight), false, report::HAlign::Left);
  // `data` is itself a reference, so the handler refers to the caller's data set and not to this
  // function's parameter. The names are joined untrimmed.
  name.onCalc = [&data](report::Variable& v) {
    v.text =
        data.FieldByName("FIRSTNAME").AsString() + " " + data.FieldByName("SURNAME").AsString();
  };
  return name;
}

report::Line& AddRule(report::Band& band, double left, double top, double width) {
  report::Line& line = band.AddLine(left, top, width, 0.01);
  line.weight = 0.75;
  return line;
}

report::Calc& AddSum(report::Band& band, double left, double top, double width,
                     const QString& field, report::Group* group) {
  // The rule lies at `top` and the figure starts 0.03 below it, so a sum placed at 0.03 prints at
  // 0.06.
  AddRule(band, left, top, width);
  report::Calc& sum =
      band.AddCalc(left, top + 0.03, width, kRowHeight, report::CalcKind::Sum, field);
  Styled(sum, false, report::HAlign::Right);
  sum.displayFormat = QLatin1String(kDurationFormat);
  // The sum starts again with each new run of this group.
  sum.resetGroup = group;
  return sum;
}

// Breaks on the code and not the description, so two departments with the same description keep
// separate pages. The same code must lead the query's sort order.
QString BreakField(const QString& sort_criteria) {
  return sort_criteria == QLatin1String("1") ? QStringLiteral("GRADE_CODE")
                                             : QStringLiteral("DEPT_CODE");
}

}  // namespace reports
