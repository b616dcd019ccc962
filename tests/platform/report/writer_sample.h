// Shared by the writer tests: a hand-built two-page list report, the texts a
// reader must find in it in order, and small helpers to run the independent
// readers (python3, unrtf, LibreOffice) and parse what they print.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>
#include <ostream>
#include <vector>

#include "report/document.h"

namespace report::testing {

inline TextItem Text(double x, double y, double w, const QString& text, HAlign align = HAlign::Left,
                     std::optional<double> number = std::nullopt, bool bold = false,
                     double h = 12) {
  TextItem t;
  t.rect = QRectF(x, y, w, h);
  t.text = text;
  t.align = align;
  t.number = number;
  t.font.bold = bold;
  return t;
}

// One detail row: employee number, name, start date, amount (shown, value).
struct SampleRow {
  QString number, name, date, shown;
  double value;
};

inline Page SamplePage(const QString& department, const std::vector<SampleRow>& rows,
                       const QString& totalShown, double total, int pageNo) {
  Page page;
  page.size = QSizeF(595.5, 842.2);
  auto add = [&page](const TextItem& t) { page.items.emplace_back(t); };
  QImage logo(4, 4, QImage::Format_RGB32);
  logo.fill(Qt::darkBlue);
  page.items.emplace_back(ImageItem{QRectF(40, 16, 24, 24), logo});
  add(Text(0, 20, 595.5, "Employee List", HAlign::Center, std::nullopt, true, 18));
  page.items.emplace_back(LineItem{QPointF(40, 44), QPointF(555, 44)});
  add(Text(40, 60, 300, "Department : " + department, HAlign::Left, std::nullopt, true));
  add(Text(40, 80, 60, "Employee\nNumber", HAlign::Left, std::nullopt, true, 24));
  add(Text(110, 80, 150, "Name", HAlign::Left, std::nullopt, true));
  add(Text(270, 80, 70, "Start Date", HAlign::Left, std::nullopt, true));
  add(Text(350, 80, 80, "Amount", HAlign::Left, std::nullopt, true));
  double y = 110;
  for (const SampleRow& r : rows) {
    add(Text(40, y, 60, r.number));
    add(Text(110, y, 150, r.name));
    add(Text(270, y + 1, 70, r.date));  // a point lower: still the same line
    add(Text(350, y, 80, r.shown, HAlign::Right, r.value));
    y += 14;
  }
  page.items.emplace_back(RectItem{QRectF(265, y + 4, 170, 16)});
  add(Text(270, y + 6, 60, "Total", HAlign::Left, std::nullopt, true));
  add(Text(340, y + 6, 90, totalShown, HAlign::Right, total, true));
  add(Text(40, 800, 200, "Printed 19/12/2026 10:15"));
  add(Text(455, 800, 100, QStringLiteral("Page %1 of 2").arg(pageNo), HAlign::Right));
  return page;
}

inline Document SampleDocument() {
  Document doc;
  doc.title = "Employee List";
  doc.pages.push_back(
      SamplePage("Sales & Marketing",
                 {{"1001", QString::fromUtf8("Zoë Brontë"), "01/02/2003", "1,234.50", 1234.5},
                  {"1002", "Smith & <Sons> \"Ltd\"", "15/11/1999", "-42.00", -42},
                  {"1003", "O'Neil", "31/12/2020", "-0.25", -0.25},
                  {"1004", "Large", "05/06/2010", "40,000.00", 40000}},
                 "41,192.25", 41192.25, 1));
  doc.pages.push_back(
      SamplePage("Support", {{"2001", "Ann Lee", "02/03/2004", "7.00", 7}}, "7.00", 7, 2));
  return doc;
}

// The texts of one sample page in reading order, as shown (not as numbers).
inline QStringList SamplePageTexts(const QString& department, const QStringList& rowTexts,
                                   const QString& total, int pageNo) {
  QStringList t = {"Employee List",   "Department : " + department,
                   "Employee Number", "Name",
                   "Start Date",      "Amount"};
  t += rowTexts;
  t += {"Total", total, "Printed 19/12/2026 10:15", QStringLiteral("Page %1 of 2").arg(pageNo)};
  return t;
}

inline QStringList SampleTexts() {
  return SamplePageTexts("Sales & Marketing",
                         {"1001", QString::fromUtf8("Zoë Brontë"), "01/02/2003", "1,234.50", "1002",
                          "Smith & <Sons> \"Ltd\"", "15/11/1999", "-42.00", "1003", "O'Neil",
                          "31/12/2020", "-0.25", "1004", "Large", "05/06/2010", "40,000.00"},
                         "41,192.25", 1) +
         SamplePageTexts("Support", {"2001", "Ann Lee", "02/03/2004", "7.00"}, "7.00", 2);
}

// SampleTexts() as writers that keep an item's line breaks show them: the
// two-line heading's "Number" follows the rest of the heading line.
inline QStringList SampleLineTexts() {
  QStringList texts = SampleTexts();
  for (qsizetype i = texts.indexOf("Employee Number"); i >= 0;
       i = texts.indexOf("Employee Number")) {
    texts[i] = "Employee";
    texts.insert(i + 4, "Number");
  }
  return texts;
}

// Index in `haystack` after which every `needles` entry was found in order, or
// the first needle that was not found (with everything before it) as failure.
inline ::testing::AssertionResult FoundInOrder(const QString& haystack,
                                               const QStringList& needles) {
  qsizetype at = 0;
  for (const QString& n : needles) {
    const qsizetype found = haystack.indexOf(n, at);
    if (found < 0) {
      return ::testing::AssertionFailure()
             << "\"" << n.toStdString() << "\" not found after offset " << at << " in:\n"
             << haystack.toStdString();
    }
    at = found + n.size();
  }
  return ::testing::AssertionSuccess();
}

struct ProcessResult {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

inline ProcessResult RunProgram(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  ProcessResult r;
  if (!p.waitForStarted(30000)) return r;
  p.waitForFinished(180000);
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

inline bool HaveProgram(const QString& name) {
  return !QStandardPaths::findExecutable(name).isEmpty();
}

inline QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Converts `files` with LibreOffice (a private profile under `work`) to
// `target` (e.g. "csv:..." or "txt:...") into `outDir`.
inline ProcessResult LibreOfficeConvert(const QString& work, const QString& target,
                                        const QStringList& files, const QString& outDir) {
  QStringList args = {"-env:UserInstallation=file://" + work + "/lo-profile",
                      "--headless",
                      "--convert-to",
                      target,
                      "--outdir",
                      outDir};
  return RunProgram("libreoffice", args + files);
}

// One CSV field: its text and whether it was quoted (LibreOffice, asked to
// quote all text cells, leaves numbers bare).
struct CsvField {
  QString text;
  bool quoted = false;
  bool operator==(const CsvField&) const = default;
};
using CsvRow = std::vector<CsvField>;

inline void PrintTo(const CsvField& f, std::ostream* os) {
  *os << (f.quoted ? "\"" : "<") << f.text.toStdString() << (f.quoted ? "\"" : ">");
}

inline std::vector<CsvRow> ParseCsv(const QString& csv) {
  std::vector<CsvRow> rows;
  CsvRow row;
  CsvField field;
  bool inQuotes = false;
  for (qsizetype i = 0; i < csv.size(); ++i) {
    const QChar c = csv[i];
    if (inQuotes) {
      if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
        field.text += '"';
        ++i;
      } else if (c == '"') {
        inQuotes = false;
      } else {
        field.text += c;
      }
    } else if (c == '"') {
      inQuotes = field.quoted = true;
    } else if (c == ',') {
      row.push_back(field);
      field = {};
    } else if (c == '\n') {
      row.push_back(field);
      rows.push_back(row);
      row = {};
      field = {};
    } else if (c != '\r') {
      field.text += c;
    }
  }
  if (!field.text.isEmpty() || !row.empty()) {
    row.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace report::testing
