/*
 * Tests that a data source turns the events of its record set into Qt signals, and that it listens
 * to one record set at a time. Most checks put a signal spy on the source, change the record set
 * and then count the signals. The remaining ones cover switching to another record set and
 * destroying the source while its record set lives on.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>
#include <memory>

#include "platform/ui/DataSource.h"
#include "tests/ui/UiTestSupport.h"

namespace {

vcl::DataPacketPtr Messages() {
  return uitest::TextPacket({"id", "nickname"}, {{"1", "小雨"}, {"2", "阿明"}, {"3", "青青"}});
}

using Signal = void (vcl::TDataSource::*)();

// Pairs one change on the record set with the signal it must cause. The signal is a pointer to a
// member without arguments, so recordChanged, which carries a field name, has its own test.
struct EventCase {
  const char* name;
  std::function<void(vcl::TClientDataSet&)> change;
  Signal expected;
};

class BoundDataSource : public ::testing::Test {
 protected:
  // The data is loaded before the source is bound, so a test's spy sees only the changes that the
  // test makes itself.
  BoundDataSource() {
    dataSet_.SetData(Messages());
    source_.SetDataSet(&dataSet_);
  }
  vcl::TClientDataSet dataSet_;
  vcl::TClientDataSet other_;  // declared before the source, which it must outlive
  vcl::TDataSource source_;
};

class DataSourceSignals : public BoundDataSource,
                          public ::testing::WithParamInterface<EventCase> {};

TEST_P(DataSourceSignals, TellsWhatTheRecordSetReports) {
  QSignalSpy spy(&source_, GetParam().expected);
  GetParam().change(dataSet_);
  // At least one signal is required rather than exactly one, since a single change may be
  // announced more than once.
  EXPECT_GE(spy.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Events, DataSourceSignals,
    ::testing::Values(EventCase{"Next", [](vcl::TClientDataSet& d) { d.Next(); },
                                &vcl::TDataSource::scrolled},
                      EventCase{"Locate", [](vcl::TClientDataSet& d) { d.Locate("id", "3"); },
                                &vcl::TDataSource::scrolled},
                      EventCase{"Edit", [](vcl::TClientDataSet& d) { d.Edit(); },
                                &vcl::TDataSource::stateChanged},
                      EventCase{"Reload", [](vcl::TClientDataSet& d) { d.SetData(Messages()); },
                                &vcl::TDataSource::dataSetChanged},
                      EventCase{"Close", [](vcl::TClientDataSet& d) { d.Close(); },
                                &vcl::TDataSource::activeChanged}),
    uitest::CaseName());

TEST_F(BoundDataSource, ValueChangeNamesTheField) {
  QSignalSpy spy(&source_, &vcl::TDataSource::recordChanged);
  dataSet_.Edit();
  dataSet_.FieldByName("nickname").SetAsString("小雪");
  ASSERT_GE(spy.count(), 1);
  // The signal's first argument is the name of the changed field.
  EXPECT_EQ(spy.last().at(0).toString(), QStringLiteral("nickname"));
}

TEST_F(BoundDataSource, NewRecordSetIsAnnouncedAndTheOldOneNoLongerHeard) {
  other_.SetData(Messages());
  // Both spies are in place before the switch, so the switch itself must give exactly one
  // dataSetChanged. After that a move in the old set leaves the scrolled count at 0, and a move in
  // the new one brings it to 1.
  QSignalSpy changed(&source_, &vcl::TDataSource::dataSetChanged);
  QSignalSpy scrolled(&source_, &vcl::TDataSource::scrolled);
  source_.SetDataSet(&other_);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(source_.DataSet(), &other_);
  dataSet_.Next();
  EXPECT_EQ(scrolled.count(), 0);
  other_.Next();
  EXPECT_EQ(scrolled.count(), 1);
}

TEST(DataSourceLifetime, RecordSetOutlivesItsDataSource) {
  vcl::TClientDataSet dataSet;
  dataSet.SetData(Messages());
  auto source = std::make_unique<vcl::TDataSource>();
  source->SetDataSet(&dataSet);
  source.reset();  // a source that stayed registered would be called here
  dataSet.Next();
  EXPECT_EQ(dataSet.RecNo(), 2);
}

}  // namespace
