// The lookup counter, the combo that reloads its list when the counter has
// moved, and the package's about box.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "components/DvDBLookupCombo.h"
#include "components/dvLookupCounter.h"
#include "components/gxProgressBar.h"
#include "components/pvAbout.h"
#include "data/table.h"
#include "xbase/xbase.h"

namespace components {
namespace {

// A lookup table of codes on disk, and a writer that is not the combo's data set.
class LookupComboTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    std::vector<xbase::FieldDef> fields;
    ASSERT_TRUE(xbase::ParseFieldList("CODE,Numeric,10;DESCRIPT,Char,20;", &fields).ok());
    ASSERT_TRUE(xbase::Table::Create(Path(), fields).ok());
    AddRow(1, "Sales");
    list_.SetDatabaseName(dir_.path() + "/");
    list_.SetTableName("DEPT");
    list_.Open();
  }
  std::string Path() const { return (dir_.path() + "/DEPT.DBF").toStdString(); }
  // Another user's row.
  void AddRow(int code, const char* text) {
    std::unique_ptr<xbase::Table> t;
    ASSERT_TRUE(xbase::Table::Open(Path(), xbase::OpenMode::kShared, &t).ok());
    auto c = t->NewCursor();
    ASSERT_TRUE(c->Append().ok());
    ASSERT_TRUE(c->SetNumber("CODE", code).ok());
    ASSERT_TRUE(c->SetString("DESCRIPT", text).ok());
    ASSERT_TRUE(c->Post().ok());
  }

  QTemporaryDir dir_;
  data::Table list_;
};

TEST_F(LookupComboTest, ReloadsOnlyWhenTheCounterMoved) {
  TdvLookupCounter counter;
  EXPECT_EQ(counter.Count(), 0);
  TDvDBLookupCombo combo;
  combo.SetListSource(&list_, "CODE", "DESCRIPT");
  combo.SetLookupCounter(&counter);
  EXPECT_EQ(combo.LookupCounter(), &counter);
  EXPECT_EQ(combo.count(), 1);

  AddRow(2, "Admin");
  combo.showPopup();  // the counter has not moved: the table is not reopened
  combo.hidePopup();
  EXPECT_EQ(combo.count(), 1);
  EXPECT_EQ(combo.ReloadedAt(), 0);

  counter.UpdateLookup();
  EXPECT_EQ(counter.Count(), 1);
  combo.showPopup();  // reopened: the list shows the table's rows now
  combo.hidePopup();
  EXPECT_EQ(combo.count(), 2);
  EXPECT_EQ(combo.itemText(1), "Admin");
  EXPECT_EQ(combo.ReloadedAt(), 1);
  EXPECT_TRUE(list_.Active());

  AddRow(3, "Stores");
  combo.showPopup();  // no move since that reload
  combo.hidePopup();
  EXPECT_EQ(combo.count(), 2);
}

TEST(AboutBox, TextsPerComponent) {
  TfrmPvAbout box;
  EXPECT_EQ(box.windowTitle(), "Tavish's Components version 1.4");
  EXPECT_EQ(box.ui().lblTitle->text(), "About Tavish's Components");
  EXPECT_EQ(box.ui().btnOK->text(), "OK");
  struct Case {
    const char* cls;
    const char* name;
    bool picture;
    const char* details;
  } cases[] = {
      {"TdvSQL", "dvSQL", true, "Generic component for generating SQL on various SQL servers."},
      {"TgxProgressBar", "gxProgressBar", true, "Enhanced Progress Bar."},
      {"TDvDBLookupCombo", "DvDBLookupCombo", false,
       "Infopower Lookup that can update itself in a thin client environment."},
      {"TdvLookupCounter", "dvLookupCounter", false, "Used in conjuction with dvDBLookupCombo."},
      {"gxCalendar", "gxCalendar", false, ""},
  };
  for (const Case& c : cases) {
    box.SetComponentName(c.cls);
    EXPECT_EQ(box.ui().lblName->text(), c.name);
    EXPECT_EQ(!box.ui().imgComponent->pixmap().isNull(), c.picture) << c.cls;
    EXPECT_EQ(box.ui().lblDetails->text(), c.details);
  }
  TPvAboutBoxProperty property;
  EXPECT_EQ(property.GetValue(), "Press ... to Display");
  EXPECT_EQ(property.GetAttributes(),
            TPvAboutBoxProperty::paDialog | TPvAboutBoxProperty::paReadOnly);
}

}  // namespace
}  // namespace components
