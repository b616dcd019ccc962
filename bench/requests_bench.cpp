// The pending requests page: opening it with 200 requests awaiting approval,
// and approving 1,000 selected requests at once with mail off (the question
// "Send e-mail confirmations." answered No; each approval stores the
// employee's new balance), with the absence table at 5,000 and at 500,000
// rows. The approvals are put back to awaiting between runs, untimed.
#include <benchmark/benchmark.h>

#include <QDate>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/catalogue.h"
#include "core/dmDBF.h"
#include "core/globals.h"
#include "core/uiservices.h"
#include "core/userrecord.h"
#include "data/query.h"
#include "employees/ViewRequests.h"
#include "ui/dbgrid.h"
#include "xbase/xbase.h"

namespace {

// Times the pending requests page on real table files. DataDir builds a temporary directory once
// for each pair of row and request counts, Use then points the global settings at it and sets a
// user with approval rights, and only after that is a page constructed. The approval benchmark
// changes its table, so it has a directory of its own, and PutBack restores the first records
// before each page is built. Setup errors abort the run, so no time is reported for incomplete
// data.
constexpr int kRequests = 200;
constexpr int kApprovals = 1000;
// Equal to kApprovals, so the first 1,000 absences belong to 1,000 different employees and each
// approval changes another balance.
constexpr int kEmployees = 1000;

void Check(const xbase::Status& s) {
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.ToString().c_str());
    std::abort();
  }
}

// The current holiday year with every employee's row of it.
void AddYear(const QString& dir) {
  // The year row follows the clock: run in 2027, it spans 20270101 to 20271231.
  const int year = QDate::currentDate().year();
  std::unique_ptr<xbase::Table> years;
  Check(xbase::Table::Open((dir + "YEARS").toStdString(), xbase::OpenMode::kExclusive, &years));
  auto y = years->NewCursor();
  Check(y->Append());
  Check(y->SetString("YEAR_CODE", "1"));
  Check(y->SetString("YEAR_START", std::to_string(year) + "0101"));
  Check(y->SetString("YEAR_END", std::to_string(year) + "1231"));
  Check(y->Post());
  std::unique_ptr<xbase::Table> table;
  Check(xbase::Table::Open((dir + "EMPYEAR").toStdString(), xbase::OpenMode::kExclusive, &table));
  auto c = table->NewCursor();
  for (int i = 1; i <= kEmployees; ++i) {
    Check(c->Append());
    Check(c->SetString("EMP_HID", std::to_string(i)));
    Check(c->SetString("YEAR_CODE", "1"));
    Check(c->SetString("LEAVE", "20"));
    Check(c->Post());
  }
}

// `rows` absences over kEmployees employees; the first `requests` await approval.
void Fill(const QString& dir, int rows, int requests) {
  std::unique_ptr<xbase::Table> employees;
  Check(xbase::Table::Open((dir + "EMPLOYEE").toStdString(), xbase::OpenMode::kExclusive,
                           &employees));
  auto e = employees->NewCursor();
  for (int i = 1; i <= kEmployees; ++i) {
    Check(e->Append());
    Check(e->SetString("EMP_HID", std::to_string(i)));
    Check(e->SetString("EMP_NUM", std::to_string(i)));
    Check(e->SetString("SURNAME", "Smith" + std::to_string(i)));
    Check(e->SetString("GROUP_ID", "1"));
    Check(e->SetString("DAYSLEFT", "20"));  // the balance the year row gives
    Check(e->Post());
  }
  std::unique_ptr<xbase::Table> table;
  Check(xbase::Table::Open((dir + "TRANSACT").toStdString(), xbase::OpenMode::kExclusive, &table));
  auto c = table->NewCursor();
  for (int i = 0; i < rows; ++i) {
    Check(c->Append());
    // Employees take turns: row 0 goes to employee 1, row 999 to employee 1,000 and row 1,000 to
    // employee 1 again. So 5,000 rows give each employee 5 absences, and 500,000 give 500.
    Check(c->SetString("EMP_HID", std::to_string(1 + i % kEmployees)));
    Check(c->SetString("TRANS_HID", std::to_string(i + 1)));
    Check(c->SetString("TRANS_CODE", "1"));
    Check(c->SetString("START_DATE", "20300102"));
    Check(c->SetString("END_DATE", "20300102"));
    Check(c->SetString("DURATION", "1"));
    // Row i becomes record i + 1, so the requests are records 1 to `requests`, which PutBack
    // relies on.
    Check(c->SetString("TAKEN", i < requests ? "A" : "Y"));
    Check(c->Post());
  }
}

QString DataDir(int rows, int requests = kRequests) {
  static std::map<std::pair<int, int>, std::unique_ptr<QTemporaryDir>> dirs;
  // A new key inserts a null pointer, which marks a directory still to be made. The static map
  // keeps the directories until the process ends.
  auto& dir = dirs[{rows, requests}];
  if (!dir) {
    dir = std::make_unique<QTemporaryDir>();
    const QString path = dir->path() + "/";
    core::CreateDataDirectory(path);
    Fill(path, rows, requests);
    AddYear(path);
  }
  return dir->path() + "/";
}

// The first `requests` absences (record order) awaiting approval again.
void PutBack(const QString& dir, int requests) {
  std::unique_ptr<xbase::Table> table;
  Check(xbase::Table::Open((dir + "TRANSACT").toStdString(), xbase::OpenMode::kShared, &table));
  auto c = table->NewCursor();
  for (int i = 1; i <= requests; ++i) {
    Check(c->Go(uint32_t(i)));
    Check(c->Edit());
    Check(c->SetString("TAKEN", "A"));
    Check(c->Post());
  }
}

// Answers No to every question: no mail is sent.
class NoMail : public core::UiServices {
 public:
  core::Answer Message(core::MessageKind, const QString&, core::Buttons, const QString&) override {
    return core::Answer::No;
  }
};

void Use(const QString& data_dir) {
  // Static, because the settings still point at these folders after the call returns.
  static QTemporaryDir ini;
  static QTemporaryDir temp;
  setenv("KIV_TEMP_DIR", temp.path().toLocal8Bit().constData(), 1);
  core::ResetGlobalSettings(ini.path() + "/", data_dir);
  auto user = std::make_shared<core::TUserRecord>(1, QStringLiteral("BENCH"), QString(), 0, 0);
  user->Rights = core::kRightAllowedOn | core::kRightApprove | core::kRightModUsers;
  core::GlobalSettings().User = user;
}

void BM_OpenPendingList(benchmark::State& state) {
  Use(DataDir(int(state.range(0))));
  // The constructor loads the list, so it and the destructor are the timed work.
  for (auto _ : state) {
    employees::TfrmViewRequests page;
    benchmark::DoNotOptimize(&page);
  }
  state.counters["absences"] = double(state.range(0));
}

void BM_ApproveSelected(benchmark::State& state) {
  const QString dir = DataDir(int(state.range(0)), kApprovals);
  Use(dir);
  NoMail no_mail;
  // Declared after no_mail so that it is destroyed first, while the object it was given still
  // exists.
  core::ScopedUiServices scoped(&no_mail);
  for (auto _ : state) {
    state.PauseTiming();
    // Must come before the page is built, as the page reads its list on construction.
    PutBack(dir, kApprovals);
    auto page = std::make_unique<employees::TfrmViewRequests>();
    page->ui().dbgMain->selectAll();
    if (page->ui().dbgMain->selectionModel()->selectedRows().size() != kApprovals) std::abort();
    state.ResumeTiming();
    page->SetRequestStatus("U");
    state.PauseTiming();
    if (!page->Module().qryViewRequests.IsEmpty()) std::abort();  // every one approved
    // Destroyed while the clock is stopped, and before the next PutBack edits the same records.
    page.reset();
    // The next pass starts with PauseTiming, which needs a running timer.
    state.ResumeTiming();
  }
  state.counters["absences"] = double(state.range(0));
  state.counters["approved"] = kApprovals;
}

}  // namespace

BENCHMARK(BM_OpenPendingList)->Arg(5000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApproveSelected)->Arg(5000)->Arg(500000)->Unit(benchmark::kMillisecond);
