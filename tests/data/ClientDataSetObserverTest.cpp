/*
 * Checks which events a TClientDataSet sends to its observers, and in what order. A recorder turns
 * each notification into a line of text, and the tests compare whole lists, so an extra event
 * fails just as a missing one does. The fixture attaches one recorder for the length of a test.
 * The last test adds two more and removes observers from inside a notification.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/data/FeedbackRows.h"

namespace vcl {
namespace {

// There is no default case, so a compiler that warns about switches can point out a new
// enumerator. The final return serves values outside the listed ones.
const char* EventName(TDataEvent event) {
  switch (event) {
    case TDataEvent::ActiveChanged:
      return "ActiveChanged";
    case TDataEvent::DataSetChanged:
      return "DataSetChanged";
    case TDataEvent::RecordChanged:
      return "RecordChanged";
    case TDataEvent::DataSetScroll:
      return "DataSetScroll";
    case TDataEvent::StateChanged:
      return "StateChanged";
  }
  return "?";
}

class Recorder : public TDataSetObserver {
 public:
  void DataSetEvent(TDataEvent event, const TField* field) override {
    std::string entry = EventName(event);
    if (field != nullptr) entry += ":" + field->FieldName();
    events.push_back(entry);
    // Runs after the entry is stored, so the event is on record even when the callback removes
    // this observer.
    if (onEvent) onEvent();
  }
  std::vector<std::string> events;
  std::function<void()> onEvent;
};

using Events = std::vector<std::string>;

class ObserverTest : public FeedbackListTest {
 protected:
  void SetUp() override {
    FeedbackListTest::SetUp();
    // Attached after the base SetUp, so nothing sent during it is recorded.
    list.AddObserver(&recorder);
  }
  // The recorder belongs to the derived class and is destroyed before the list in the base, so it
  // has to be detached first.
  void TearDown() override { list.RemoveObserver(&recorder); }

  Recorder recorder;
};

TEST_F(ObserverTest, EachChangeIsReported) {
  struct Case {
    const char* what;
    std::function<void(TClientDataSet&)> prepare;
    std::function<void(TClientDataSet&)> act;
    Events expected;
  };
  const auto nothing = [](TClientDataSet&) {};
  // Leaves the row in Edit state with one unposted change, for the cases that finish or abandon an
  // edit.
  const auto edit = [](TClientDataSet& l) {
    l.Edit();
    l.FieldByName(Name(kAnsw)).SetAsString("x");
  };
  // A move that stays on its row reports nothing. Where two events are expected, the change of
  // state comes before the news about the data, and a field written as "Answ" is reported under
  // its declared name "answ".
  const Case cases[] = {
      {"load onto an open list",
       nothing,
       [](TClientDataSet& l) { l.SetData(FeedbackPacket(ThreeRows())); },
       {"DataSetChanged"}},
      {"load onto a closed list",
       [](TClientDataSet& l) { l.Close(); },
       [](TClientDataSet& l) { l.SetData(FeedbackPacket(ThreeRows())); },
       {"ActiveChanged", "DataSetChanged"}},
      {"close", nothing, [](TClientDataSet& l) { l.Close(); }, {"ActiveChanged"}},
      {"next", nothing, [](TClientDataSet& l) { l.Next(); }, {"DataSetScroll"}},
      {"next past the end",
       [](TClientDataSet& l) { l.Last(); },
       [](TClientDataSet& l) { l.Next(); },
       {}},
      {"first on the first row", nothing, [](TClientDataSet& l) { l.First(); }, {}},
      {"edit", nothing, [](TClientDataSet& l) { l.Edit(); }, {"StateChanged"}},
      {"write a field",
       [](TClientDataSet& l) { l.Edit(); },
       [](TClientDataSet& l) { l.FieldByName("Answ").SetAsString("x"); },
       {"RecordChanged:answ"}},
      {"post", edit, [](TClientDataSet& l) { l.Post(); }, {"StateChanged"}},
      {"cancel",
       edit,
       [](TClientDataSet& l) { l.Cancel(); },
       {"StateChanged", "RecordChanged:answ"}},
      {"move off an edited row",
       edit,
       [](TClientDataSet& l) { l.Next(); },
       {"StateChanged", "DataSetScroll"}},
      {"append",
       nothing,
       [](TClientDataSet& l) { l.Append(); },
       {"StateChanged", "DataSetChanged"}},
      {"post a new row",
       [](TClientDataSet& l) { l.Append(); },
       [](TClientDataSet& l) { l.Post(); },
       {"StateChanged", "DataSetChanged"}},
      {"cancel updates",
       [edit](TClientDataSet& l) {
         edit(l);
         l.Post();
       },
       [](TClientDataSet& l) { l.CancelUpdates(); },
       {"DataSetChanged"}},
      {"locate another row",
       nothing,
       [](TClientDataSet& l) { l.Locate(Name(kId), "2"); },
       {"DataSetScroll"}},
  };
  for (const Case& c : cases) {
    list.SetData(FeedbackPacket(ThreeRows()));
    c.prepare(list);
    // Drops the events of the reload and the preparation, leaving only those of the action under
    // test.
    recorder.events.clear();
    c.act(list);
    EXPECT_EQ(recorder.events, c.expected) << c.what;
    // Ends an edit or append that the case left open, before the next reload. After the close case
    // it runs on a closed list and must do nothing there.
    list.Cancel();
  }
}

TEST_F(ObserverTest, ACalculatedFieldIsReportedWhenItsInputChanges) {
  list.OnCalcFields = [](TClientDataSet& l) {
    l.FieldByName("pubcity").SetAsString(l.FieldByName(Name(kCityId)).AsString());
  };
  list.SetData(FeedbackPacket(ThreeRows()));
  list.Edit();
  recorder.events.clear();
  Field(kCityId).SetAsString("09");
  // The written field comes first, then the calculated field that was recomputed from it.
  EXPECT_EQ(recorder.events, (Events{"RecordChanged:cityid", "RecordChanged:pubcity"}));
}

TEST_F(ObserverTest, AnObserverMayRemoveItselfOrOthersWhileBeingTold) {
  Recorder leaving;
  // Both local recorders must be off the list before they are destroyed at the end of the test.
  // The first removes itself during the first Next, and the second is removed during Prior.
  Recorder later;
  list.AddObserver(&leaving);
  list.AddObserver(&later);
  leaving.onEvent = [&] { list.RemoveObserver(&leaving); };
  list.Next();
  list.Next();
  EXPECT_EQ(leaving.events, Events{"DataSetScroll"});
  // An observer that leaves during a notification must not cause the one after it to be skipped.
  EXPECT_EQ(later.events, (Events{"DataSetScroll", "DataSetScroll"}));
  EXPECT_EQ(recorder.events, (Events{"DataSetScroll", "DataSetScroll"}));

  // The first observer removes the one after it before its turn comes.
  recorder.onEvent = [&] { list.RemoveObserver(&later); };
  list.Prior();
  // Still 2: an observer removed during a notification is not told of that event, even though it
  // was attached when the event began.
  EXPECT_EQ(later.events.size(), 2U);
  EXPECT_EQ(recorder.events.size(), 3U);
  // The callback refers to a local recorder, so it is cleared before that one goes out of scope.
  recorder.onEvent = nullptr;
}

}  // namespace
}  // namespace vcl
