// Event and EventHandle on their own: order, removal, changes while firing,
// exceptions, and handles that outlive their event (run under ASan).
#include "data/event.h"

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace data::test {
namespace {

using Log = std::vector<std::string>;

// An event whose handlers log their names; `act` runs inside a handler, after
// its name is logged, and receives the depth of the fire.
struct Harness {
  Event<int> event;
  Log log;
  std::map<std::string, EventHandle> handles;

  void Add(const std::string& name, std::function<void(Harness&, int depth)> act = {}) {
    handles[name] = event.Add([this, name, act](int depth) {
      log.push_back(name);
      if (act) act(*this, depth);
    });
  }
  void AddAbc() {
    Add("a");
    Add("b");
    Add("c");
  }
  void Fire() { event.Fire(1); }
};

TEST(EventTest, HandlersRunInOrderAndChangesWhileFiringFollowTheRule) {
  struct Case {
    const char* name;
    std::function<void(Harness&)> setup;  // adds the handlers
    int fires;
    Log expected;  // the log over all fires
  };
  const Case cases[] = {
      {"in the order added", [](Harness& h) { h.AddAbc(); }, 1, {"a", "b", "c"}},
      {"a removed one does not run",
       [](Harness& h) {
         h.AddAbc();
         h.handles["b"].Remove();
       },
       2,
       {"a", "c", "a", "c"}},
      {"removing twice is harmless",
       [](Harness& h) {
         h.AddAbc();
         h.handles["b"].Remove();
         h.handles["b"].Remove();
       },
       1,
       {"a", "c"}},
      {"a handle assigned over removes its handler",
       [](Harness& h) {
         h.AddAbc();
         h.handles["a"] = EventHandle();
       },
       1,
       {"b", "c"}},
      {"a handler removes itself",
       [](Harness& h) {
         h.Add("a");
         h.Add("b", [](Harness& h, int) { h.handles["b"].Remove(); });
         h.Add("c");
       },
       2,
       {"a", "b", "c", "a", "c"}},
      {"a handler removes a later one: it does not run in this fire",
       [](Harness& h) {
         h.Add("a", [](Harness& h, int) { h.handles["c"].Remove(); });
         h.Add("b");
         h.Add("c");
       },
       2,
       {"a", "b", "a", "b"}},
      {"a handler removes an earlier one",
       [](Harness& h) {
         h.AddAbc();
         h.Add("d", [](Harness& h, int) { h.handles["a"].Remove(); });
       },
       2,
       {"a", "b", "c", "d", "b", "c", "d"}},
      {"a handler added while firing runs from the next fire",
       [](Harness& h) {
         h.Add("a", [](Harness& h, int) {
           if (!h.handles.count("d")) h.Add("d");
         });
         h.Add("b");
       },
       2,
       {"a", "b", "a", "b", "d"}},
      {"a nested fire runs every handler",
       [](Harness& h) {
         h.Add("a");
         h.Add("b", [](Harness& h, int depth) {
           if (depth == 1) h.event.Fire(2);
         });
         h.Add("c");
       },
       1,
       {"a", "b", "a", "b", "c", "c"}},
      {"a removal in a nested fire holds in the outer fire too",
       [](Harness& h) {
         h.Add("a");
         h.Add("b", [](Harness& h, int depth) {
           if (depth == 1) h.event.Fire(2);
           if (depth == 2) h.handles["c"].Remove();
         });
         h.Add("c");
       },
       1,
       {"a", "b", "a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    c.setup(h);
    for (int i = 0; i < c.fires; ++i) h.Fire();
    EXPECT_EQ(h.log, c.expected);
  }
}

TEST(EventTest, AThrowingHandlerStopsTheRestAndTheEventStaysUsable) {
  Harness h;
  bool refuse = true;
  h.Add("a");
  h.Add("b", [&](Harness&, int) {
    if (refuse) throw std::runtime_error("refused");
  });
  h.Add("c");
  EXPECT_THROW(h.Fire(), std::runtime_error);
  EXPECT_EQ(h.log, Log({"a", "b"}));
  h.handles["a"].Remove();  // the failed fire left nothing half-done
  refuse = false;
  h.Fire();
  EXPECT_EQ(h.log, Log({"a", "b", "b", "c"}));
}

TEST(EventTest, IsEmptyFollowsAttachedHandlers) {
  Event<> event;
  EXPECT_TRUE(event.IsEmpty());
  EventHandle none = event.Add(nullptr);  // an empty function attaches nothing
  EXPECT_TRUE(event.IsEmpty());
  EXPECT_FALSE(none.Attached());
  EventHandle first = event.Add([] {});
  EventHandle second = event.Add([] {});
  EXPECT_FALSE(event.IsEmpty());
  first.Remove();
  EXPECT_FALSE(event.IsEmpty());
  EXPECT_TRUE(second.Attached());
  second = EventHandle();
  EXPECT_TRUE(event.IsEmpty());
}

TEST(EventTest, AMovedHandleKeepsTheHandlerAndTheMovedFromOneHoldsNothing) {
  Event<> event;
  int runs = 0;
  EventHandle kept;
  {
    EventHandle made = event.Add([&] { ++runs; });
    kept = std::move(made);
    made.Remove();  // moved from: removes nothing
  }                 // `made` goes: still attached
  event.Fire();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(kept.Attached());
  std::vector<EventHandle> handles;
  handles.push_back(std::move(kept));
  event.Fire();
  EXPECT_EQ(runs, 2);
  handles.clear();
  event.Fire();
  EXPECT_EQ(runs, 2);
}

TEST(EventTest, HandlesOutlivingTheirEventAreHarmless) {
  auto event = std::make_unique<Event<int>>();
  EventHandle first = event->Add([](int) {});
  EventHandle second = event->Add([](int) {});
  event.reset();
  EXPECT_FALSE(first.Attached());
  first.Remove();
  first.Remove();
  // `second` is destroyed at the end of the test, after its event.
}

TEST(EventTest, AHandlerMayDestroyTheEventItRunsFor) {
  auto event = std::make_unique<Event<>>();
  auto name = std::make_shared<std::string>("first");
  Log log;
  EventHandle first = event->Add([&, name] {
    event.reset();         // the later handlers are not run
    log.push_back(*name);  // what this handler captured is still there
  });
  EventHandle second = event->Add([&] { log.push_back("second"); });
  std::weak_ptr<std::string> watch = name;
  name.reset();
  event->Fire();
  EXPECT_EQ(log, Log({"first"}));
  EXPECT_TRUE(watch.expired());  // the handlers went with the event
  EXPECT_FALSE(second.Attached());
}

TEST(EventTest, AHandlerRemovedWhileRunningIsFreedWhenTheFireEnds) {
  Event<> event;
  auto capture = std::make_shared<std::string>("kept");
  std::weak_ptr<std::string> watch = capture;
  EventHandle self;
  std::string seen;
  self = event.Add([&, capture] {
    self.Remove();
    seen = *capture;  // still alive: removal waits for the fire's end
  });
  capture.reset();
  event.Fire();
  EXPECT_EQ(seen, "kept");
  EXPECT_TRUE(watch.expired());
}

TEST(EventTest, AHandlerOwningAnotherHandlersHandleTakesItAlongWhenRemoved) {
  Event<> event;
  Log log;
  auto inner = std::make_shared<EventHandle>(event.Add([&] { log.push_back("inner"); }));
  EventHandle outer = event.Add([&, inner] { log.push_back("outer"); });
  inner.reset();  // now only the outer handler owns the inner handle
  event.Fire();
  outer.Remove();  // freeing the outer handler removes the inner one
  event.Fire();
  EXPECT_EQ(log, Log({"inner", "outer"}));
  EXPECT_TRUE(event.IsEmpty());
}

}  // namespace
}  // namespace data::test
