// TfrmSetupCorvel on a data directory made by the tool: OK stores the typed
// last employee number in NEXTNO, Cancel leaves it.
#include "admin/SetupCorvel.h"

#include <gtest/gtest.h>

#include <QTest>

#include "core/fixture.h"
#include "core/scripted_dialogs.h"

namespace admin {
namespace {

// Enters the last employee number in the setup dialog and reads it back from NEXTNO. StoredEmpNo
// opens the table afresh on each call, so it sees what was written and not what the form still
// holds.
class SetupCorvelTest : public core::testing::DataDirTest {
 protected:
  int StoredEmpNo() {
    data::Table nextno;
    nextno.SetDatabaseName(data_dir_);
    nextno.SetTableName("NEXTNO.DBF");
    nextno.Open();
    nextno.First();
    return int(nextno.FieldByName("EMPNO").AsInteger());
  }

  core::testing::ScriptedDialogs dialogs_;
  core::ScopedUiServices scoped_{&dialogs_};
};

TEST_F(SetupCorvelTest, OkStoresTheNumberAndCancelLeavesIt) {
  struct Case {
    bool ok;
    int stored;
  };
  // Cancel has to come first: each pass expects a new form to start at 0, and after OK it would
  // start at 42.
  for (const Case c : {Case{false, 0}, Case{true, 42}}) {
    TfrmSetupCorvel form;
    EXPECT_EQ(form.windowTitle(), "Setup");
    EXPECT_EQ(form.ui().lblEmpNo->text(), "Last Employee Number");
    EXPECT_EQ(form.ui().dbseEmpNo->value(), 0);
    EXPECT_EQ(form.ui().dbseEmpNo->singleStep(), 1);
    form.show();
    form.ui().dbseEmpNo->setValue(42);
    QTest::mouseClick(c.ok ? form.ui().btnOK : form.ui().btnCancel, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(StoredEmpNo(), c.stored) << c.ok;
  }
  // A new form picks up the stored number, so the dialog reads the same field it writes.
  TfrmSetupCorvel again;
  EXPECT_EQ(again.ui().dbseEmpNo->value(), 42);
}

}  // namespace
}  // namespace admin
