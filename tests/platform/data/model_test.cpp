// DataSetModel: rows and columns of a data set for grids, edits through the
// rules, current-row tracking; QAbstractItemModelTester watches every change.
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "fixture.h"

namespace data::test {
namespace {

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.MakeStandard();
    absences_ = OpenTable(dir_, "TRANSACT", "EMP_HID", false);
  }

  // Absences with labels, a hidden column and formats, under a model and its tester.
  void OpenModel() {
    absences_->AddField("TRANS_CODE").SetVisible(false);
    absences_->AddField("SIGNATURE").SetVisible(false);
    absences_->AddField("EMP_HID").SetDisplayLabel("Employee");
    absences_->AddField("START_DATE").SetDisplayLabel("Start Date");
    absences_->AddField("DURATION").SetDisplayLabel("Days~Taken");
    absences_->FieldByName("DURATION").SetDisplayFormat("#0.0");
    absences_->FieldByName("START_DATE").SetDisplayFormat("d mmm yyyy");
    refuse_negative_ = absences_->BeforePost.Add([](DataSet& ds) {
      if (ds.FieldByName("DURATION").AsFloat() < 0) {
        throw Exception("Duration of absence cannot be negative");
      }
    });
    absences_->Open();
    model_ = std::make_unique<DataSetModel>(absences_.get());
    tester_ = std::make_unique<QAbstractItemModelTester>(
        model_.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  }

  int Column(const QString& field) const {
    for (int c = 0; c < model_->columnCount(); ++c) {
      if (model_->fieldAt(c)->FieldName() == field) return c;
    }
    return -1;
  }
  QVariant Cell(int row, const QString& field, int role = Qt::DisplayRole) const {
    return model_->data(model_->index(row, Column(field)), role);
  }

  DataDir dir_;
  std::unique_ptr<Table> absences_;
  EventHandle refuse_negative_;
  std::unique_ptr<DataSetModel> model_;
  std::unique_ptr<QAbstractItemModelTester> tester_;
};

TEST_F(ModelTest, ColumnsLabelsAndFormats) {
  OpenModel();
  EXPECT_EQ(model_->rowCount(), 4);
  EXPECT_EQ(model_->columnCount(), 6);  // eight columns, two hidden
  EXPECT_EQ(Column("TRANS_CODE"), -1);
  EXPECT_EQ(model_->headerData(Column("DURATION"), Qt::Horizontal).toString(), "Days\nTaken");
  EXPECT_EQ(model_->headerData(0, Qt::Horizontal).toString(), "Employee");
  EXPECT_EQ(Cell(0, "START_DATE").toString(), "2 Jan 2024");
  EXPECT_EQ(Cell(0, "START_DATE", Qt::EditRole).toDate(), QDate(2024, 1, 2));
  EXPECT_EQ(Cell(3, "DURATION").toString(), "1.0");  // employee 2 sorts last
  EXPECT_EQ(Cell(3, "DURATION", Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
  EXPECT_EQ(Cell(0, "TAKEN", Qt::TextAlignmentRole).toInt() & Qt::AlignLeft, Qt::AlignLeft);

  absences_->FieldByName("TAKEN").SetVisible(false);
  EXPECT_EQ(model_->columnCount(), 5);
}

TEST_F(ModelTest, RowsFollowTheDataSet) {
  OpenModel();
  absences_->SetRange({1}, {1});
  EXPECT_EQ(model_->rowCount(), 3);
  absences_->CancelRange();
  EXPECT_EQ(model_->rowCount(), 4);

  absences_->Append();
  EXPECT_EQ(model_->rowCount(), 5);  // the new row, at the end
  EXPECT_EQ(model_->currentRow(), 4);
  absences_->FieldByName("EMP_HID").SetAsInteger(1);
  absences_->FieldByName("START_DATE").SetAsDate(QDate(2023, 12, 1));
  EXPECT_EQ(Cell(4, "START_DATE").toString(), "1 Dec 2023");
  absences_->Post();
  EXPECT_EQ(model_->rowCount(), 5);
  EXPECT_EQ(Cell(0, "START_DATE").toString(), "1 Dec 2023");  // in key order now
  EXPECT_EQ(model_->currentRow(), 0);

  absences_->Append();
  absences_->Cancel();
  EXPECT_EQ(model_->rowCount(), 5);
  absences_->Delete();
  EXPECT_EQ(model_->rowCount(), 4);
  absences_->Close();
  EXPECT_EQ(model_->rowCount(), 0);
  absences_->Open();
  EXPECT_EQ(model_->rowCount(), 4);
}

TEST_F(ModelTest, CurrentRowBothWays) {
  OpenModel();
  QSignalSpy spy(model_.get(), &DataSetModel::currentRowChanged);
  EXPECT_EQ(model_->currentRow(), 0);
  absences_->Next();
  absences_->Next();
  EXPECT_EQ(model_->currentRow(), 2);
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy.last().at(0).toInt(), 2);
  model_->setCurrentRow(3);
  EXPECT_EQ(absences_->FieldByName("EMP_HID").AsInteger(), 2);
  EXPECT_EQ(model_->currentRow(), 3);
}

TEST_F(ModelTest, EditsGoThroughTheRules) {
  OpenModel();
  const QModelIndex days = model_->index(1, Column("DURATION"));
  EXPECT_TRUE(model_->flags(days) & Qt::ItemIsEditable);
  EXPECT_TRUE(model_->setData(days, 0.5));
  EXPECT_EQ(model_->data(days).toString(), "0.5");
  EXPECT_EQ(dir_.Rows("TRANSACT", {"DURATION"})[1][0], "0.50");
  EXPECT_EQ(absences_->State(), DataSetState::kBrowse);

  // A refused edit: the exception reaches the caller, nothing changes.
  const QModelIndex other = model_->index(2, Column("DURATION"));
  try {
    model_->setData(other, -3);
    FAIL() << "the rule did not refuse";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Duration of absence cannot be negative");
  }
  EXPECT_EQ(model_->data(other).toString(), "5.0");
  EXPECT_EQ(dir_.Rows("TRANSACT", {"DURATION"})[3][0], "5.00");
  EXPECT_EQ(absences_->State(), DataSetState::kBrowse);
  EXPECT_EQ(model_->currentRow(), 2);

  absences_->Close();
  absences_->SetReadOnly(true);
  absences_->Open();
  EXPECT_FALSE(model_->flags(days) & Qt::ItemIsEditable);
}

TEST_F(ModelTest, ModelOverAQueryAndADestroyedDataSet) {
  Query q;
  q.SetDatabaseName(dir_.path());
  q.SetSQL(QStringList{"select surname, start_date from employee order by surname"});
  q.Open();
  auto model = std::make_unique<DataSetModel>(&q);
  QAbstractItemModelTester tester(model.get(),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(model->rowCount(), 3);
  EXPECT_EQ(model->data(model->index(1, 0)).toString(), "Nolan");
  EXPECT_EQ(model->data(model->index(1, 1)).toString(), "15/08/2022");
  EXPECT_FALSE(model->flags(model->index(1, 0)) & Qt::ItemIsEditable);

  auto t = OpenTable(dir_, "DEPTHEAD");
  DataSetModel depts(t.get());
  EXPECT_EQ(depts.rowCount(), 2);
  t.reset();
  EXPECT_EQ(depts.rowCount(), 0);
  EXPECT_EQ(depts.dataSet(), nullptr);
}

// Rows are read when first shown: a row changed by another cursor after the
// model opened shows the change the first time it is asked for.
TEST_F(ModelTest, RowsAreReadWhenFirstShown) {
  OpenModel();
  auto other = OpenTable(dir_, "TRANSACT", "EMP_HID", false);
  other->Open();
  other->Last();
  other->Edit();
  other->FieldByName("DURATION").SetAsFloat(7);
  other->Post();
  EXPECT_EQ(Cell(3, "DURATION").toString(), "7.0");
  EXPECT_EQ(Cell(1, "DURATION").toString(), "1.0");
  EXPECT_EQ(model_->currentRow(), 0);  // reading moved nothing
  EXPECT_EQ(absences_->RecNo(), 1);
}

// A post of an edited row that keeps its place re-reads that row alone (no
// reset, no change notice for other rows); a post that moves the row in the
// order reads the rows again.
TEST_F(ModelTest, APostReadsThePostedRowAloneUnlessItMoved) {
  OpenModel();
  absences_->First();
  absences_->Edit();
  absences_->FieldByName("DURATION").SetAsFloat(2.5);
  auto other = OpenTable(dir_, "TRANSACT", "EMP_HID", false);
  other->Open();
  other->Last();  // model row 3
  other->Edit();
  other->FieldByName("DURATION").SetAsFloat(7);
  other->Post();
  QSignalSpy resets(model_.get(), &QAbstractItemModel::modelReset);
  QSignalSpy changes(model_.get(), &QAbstractItemModel::dataChanged);
  absences_->Post();
  EXPECT_TRUE(absences_->PostedRow().IsNull());  // only while the notices go out
  EXPECT_EQ(resets.count(), 0);
  ASSERT_GE(changes.count(), 1);
  for (const QList<QVariant>& change : changes) {
    EXPECT_EQ(change[0].toModelIndex().row(), 0);
    EXPECT_EQ(change[1].toModelIndex().row(), 0);
  }
  absences_->Next();
  EXPECT_EQ(Cell(0, "DURATION").toString(), "2.5");
  EXPECT_EQ(Cell(3, "DURATION").toString(), "7.0");

  absences_->First();
  absences_->Edit();
  absences_->FieldByName("EMP_HID").SetAsInteger(3);  // moves after employee 2
  absences_->Post();
  EXPECT_EQ(Cell(2, "DURATION").toString(), "7.0");
  EXPECT_EQ(Cell(3, "EMP_HID").toInt(), 3);
  EXPECT_EQ(model_->currentRow(), 3);
}

// Rows not read yet show their stored texts while a row is edited or
// inserted (read beside it, through another cursor); the row in hand keeps
// its buffer, its lookup values and its state, and posts what was typed.
TEST_F(ModelTest, UnreadRowsShowTheirTextsWhileARowIsEdited) {
  auto codes = OpenTable(dir_, "TRANSCOD", "TRANS_CODE");
  absences_->AddLookupField("CodeDesc", FieldType::kString, 30, codes.get(), "TRANS_CODE",
                            "TRANS_CODE", "DESCRIPT");
  OpenModel();
  struct Stored {
    int row;
    const char* days;
    const char* code;
  };
  struct Case {
    const char* name;
    bool insert;
    int own_row;  // the model row of the row in hand
    std::vector<Stored> stored;
  };
  const Case cases[] = {{"edit", false, 0, {{1, "1.0", "Sick"}, {3, "1.0", "Annual Leave"}}},
                        {"insert",
                         true,
                         4,
                         {{0, "9.0", "Training"}, {1, "1.0", "Sick"}, {3, "1.0", "Annual Leave"}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_->refresh();  // nothing read yet
    absences_->First();
    if (c.insert) {
      absences_->Append();
      absences_->FieldByName("EMP_HID").SetAsInteger(3);
    } else {
      absences_->Edit();
    }
    absences_->FieldByName("TRANS_CODE").SetAsInteger(12);
    absences_->FieldByName("DURATION").SetAsFloat(9);
    for (const Stored& r : c.stored) {
      SCOPED_TRACE(r.row);
      EXPECT_EQ(Cell(r.row, "DURATION").toString(), r.days);
      EXPECT_EQ(Cell(r.row, "CodeDesc").toString(), r.code);
    }
    EXPECT_EQ(Cell(c.own_row, "DURATION").toString(), "9.0");
    EXPECT_EQ(Cell(c.own_row, "CodeDesc").toString(), "Training");
    EXPECT_EQ(absences_->FieldByName("CodeDesc").AsString(), "Training");
    EXPECT_EQ(absences_->State(), c.insert ? DataSetState::kInsert : DataSetState::kEdit);
    EXPECT_TRUE(absences_->Modified());
    absences_->Post();
    EXPECT_EQ(Cell(model_->currentRow(), "DURATION").toString(), "9.0");
  }
  EXPECT_EQ(model_->rowCount(), 5);
  EXPECT_EQ(dir_.Rows("TRANSACT", {"DURATION"})[0][0], "9.00");
  EXPECT_EQ(dir_.Rows("TRANSACT", {"EMP_HID", "DURATION"})[4],
            (std::vector<std::string>{"3", "9.00"}));

  // A row another cursor deleted meanwhile shows nothing, and the edit goes on.
  model_->refresh();
  absences_->First();
  absences_->Edit();
  auto other = OpenTable(dir_, "TRANSACT", "EMP_HID");
  other->Last();
  other->Delete();
  EXPECT_EQ(Cell(4, "DURATION").toString(), "");
  EXPECT_EQ(Cell(1, "DURATION").toString(), "1.0");
  EXPECT_EQ(absences_->State(), DataSetState::kEdit);
  absences_->Cancel();
}

// The same over a live query: the rows come from the result, the edit from
// the table behind it.
TEST_F(ModelTest, UnreadRowsOfALiveQueryShowWhileARowIsEdited) {
  Query q;
  q.SetDatabaseName(dir_.path());
  q.SetRequestLive(true);
  q.SetSQL(QStringList{"select * from employee"});
  q.Open();
  DataSetModel model(&q);
  const int surname = [&] {
    for (int c = 0; c < model.columnCount(); ++c)
      if (model.fieldAt(c)->FieldName().compare("SURNAME", Qt::CaseInsensitive) == 0) return c;
    return -1;
  }();
  ASSERT_GE(surname, 0);
  q.Edit();
  q.FieldByName("SURNAME").SetAsString("Burke");
  EXPECT_EQ(model.data(model.index(1, surname)).toString(), "Walsh");
  EXPECT_EQ(model.data(model.index(2, surname)).toString(), "Nolan");
  EXPECT_EQ(model.data(model.index(0, surname)).toString(), "Burke");
  EXPECT_EQ(q.FieldByName("SURNAME").AsString(), "Burke");
  q.Post();
  EXPECT_EQ(dir_.Rows("EMPLOYEE", {"SURNAME"})[0][0], "Burke");
}

}  // namespace
}  // namespace data::test
