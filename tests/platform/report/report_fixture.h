// Fixtures of the report tests: small real tables made through the data
// layer, and ways to read laid-out pages.
#pragma once

#include <gtest/gtest.h>

#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "data/data.h"
#include "report/document.h"

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace report::test {

struct StaffRow {
  StaffRow(QString d, QString n, double v, QDate s = {})
      : dept(std::move(d)), name(std::move(n)), days(v), start(s) {}
  QString dept;
  QString name;
  double days = 0;
  QDate start;
};

// STAFF (DEPT C10, NAME C20, DAYS N10.2, START D) in `dir`, rows in order, open.
inline std::unique_ptr<data::Table> MakeStaffTable(const QString& dir,
                                                   const std::vector<StaffRow>& rows) {
  auto t = std::make_unique<data::Table>();
  t->SetDatabaseName(dir);
  t->SetTableName("STAFF");
  t->FieldDefs = {{"DEPT", data::FieldType::kString, 10, 0},
                  {"NAME", data::FieldType::kString, 20, 0},
                  {"DAYS", data::FieldType::kFloat, 10, 2},
                  {"START", data::FieldType::kDate, 0, 0}};
  t->CreateTable();
  t->Open();
  for (const StaffRow& row : rows) {
    t->Append();
    t->FieldByName("DEPT").SetAsString(row.dept);
    t->FieldByName("NAME").SetAsString(row.name);
    t->FieldByName("DAYS").SetAsFloat(row.days);
    if (row.start.isValid()) t->FieldByName("START").SetAsDate(row.start);
    t->Post();
  }
  t->First();
  return t;
}

struct AbsenceRow {
  AbsenceRow(QString n, QString w, double v) : name(std::move(n)), what(std::move(w)), days(v) {}
  QString name;
  QString what;
  double days = 0;
};

// ABSENCE (NAME C20, WHAT C20, DAYS N10.2) with the tag NAME, closed.
inline std::unique_ptr<data::Table> MakeAbsenceTable(const QString& dir,
                                                     const std::vector<AbsenceRow>& rows) {
  auto t = std::make_unique<data::Table>();
  t->SetDatabaseName(dir);
  t->SetTableName("ABSENCE");
  t->FieldDefs = {{"NAME", data::FieldType::kString, 20, 0},
                  {"WHAT", data::FieldType::kString, 20, 0},
                  {"DAYS", data::FieldType::kFloat, 10, 2}};
  t->CreateTable();
  t->Open();
  for (const AbsenceRow& row : rows) {
    t->Append();
    t->FieldByName("NAME").SetAsString(row.name);
    t->FieldByName("WHAT").SetAsString(row.what);
    t->FieldByName("DAYS").SetAsFloat(row.days);
    t->Post();
  }
  t->AddIndex("NAME", "NAME");
  t->Close();
  return t;
}

inline TextItem Text(const QRectF& rect, const QString& text) {
  TextItem item;
  item.rect = rect;
  item.text = text;
  return item;
}

// The texts of a page's text items, in the order laid out.
inline QStringList PageTexts(const Page& page) {
  QStringList out;
  for (const Item& item : page.items) {
    if (const auto* text = std::get_if<TextItem>(&item)) out << text->text;
  }
  return out;
}

inline const TextItem* Find(const Page& page, const QString& text) {
  for (const Item& item : page.items) {
    const auto* t = std::get_if<TextItem>(&item);
    if (t && t->text == text) return t;
  }
  return nullptr;
}

// The first page (1-based) showing `text`; 0 when none does.
inline int PageOf(const Document& doc, const QString& text) {
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    if (Find(doc.pages[i], text)) return int(i) + 1;
  }
  return 0;
}

}  // namespace report::test
