// Event<Args...>: the handlers a data set, field or data source runs when
// something happens (BeforePost, OnValidate, OnDataChange, ...), and
// EventHandle, which keeps one handler attached.
//
// Any number of listeners (the rules of the data module, windows, tests) may
// attach to one event; adding a handler never replaces another. Handlers run
// in the order they were added. Add returns a handle; the handler stays
// attached until the handle is removed, destroyed or assigned over:
//
//   data::EventHandle rule = table.BeforePost.Add([](data::DataSet& ds) { ... });
//   ...
//   rule.Remove();  // or let `rule` go out of scope
//
// While an event fires:
//   - a handler added during the fire does not run in it (from the next one);
//   - a handler removed during the fire (by itself or by another handler)
//     does not run from then on, not even later in the same fire; what it
//     captures lives until it returns;
//   - the event may fire again from inside a handler; each fire keeps these
//     rules;
//   - when the event itself is destroyed, the handlers not yet run are not run.
// A handler that throws ends the fire: the handlers after it do not run and
// the exception reaches the caller of Fire unchanged (so a refusing BeforePost
// still stops the post).
//
// Ownership: the event owns its handlers and what they capture. A handle does
// not keep its event alive: removing or destroying it after the event is gone
// does nothing, and so does removing it twice. Handles are move-only.
// Thread-safety: none (one thread, as the data sets).
// Failure: Add, Remove and IsEmpty do not throw (but for allocation in Add);
// Fire and FireWith propagate whatever a handler throws.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace data {

namespace internal {

// What an event shares with its handles (held weakly by them).
class EventCore {
 public:
  virtual ~EventCore() = default;
  virtual void Remove(uint64_t id) noexcept = 0;
  virtual bool Has(uint64_t id) const noexcept = 0;
};

}  // namespace internal

// Keeps one handler of one event attached while it lives. A default-made or
// moved-from handle holds nothing.
class EventHandle {
 public:
  EventHandle() = default;
  EventHandle(EventHandle&& other) noexcept
      : core_(std::move(other.core_)), id_(std::exchange(other.id_, 0)) {}
  // Removes the handler this handle held, then takes over `other`'s.
  EventHandle& operator=(EventHandle&& other) noexcept {
    if (this != &other) {
      Remove();
      core_ = std::move(other.core_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  EventHandle(const EventHandle&) = delete;
  EventHandle& operator=(const EventHandle&) = delete;
  ~EventHandle() { Remove(); }

  // Detaches the handler; nothing when already removed or the event is gone.
  void Remove() noexcept {
    if (const std::shared_ptr<internal::EventCore> core = core_.lock()) core->Remove(id_);
    core_.reset();
    id_ = 0;
  }
  // Whether the handler is still attached to a living event.
  bool Attached() const noexcept {
    const std::shared_ptr<internal::EventCore> core = core_.lock();
    return core != nullptr && core->Has(id_);
  }

 private:
  template <class... Args>
  friend class Event;
  EventHandle(std::weak_ptr<internal::EventCore> core, uint64_t id)
      : core_(std::move(core)), id_(id) {}

  std::weak_ptr<internal::EventCore> core_;
  uint64_t id_ = 0;
};

template <class... Args>
class Event {
  // Every handler gets the same arguments, so none may be moved from.
  static_assert((!std::is_rvalue_reference_v<Args> && ...),
                "event arguments are passed to every handler");

 public:
  using Handler = std::function<void(Args...)>;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  ~Event() {
    if (state_) state_->RemoveAll();
  }

  // Attaches `handler` after the others. An empty function attaches nothing
  // (the handle holds nothing).
  [[nodiscard]] EventHandle Add(Handler handler) {
    if (!handler) return {};
    if (!state_) state_ = std::make_shared<State>();
    const uint64_t id = state_->next_id++;
    state_->entries.push_back(std::make_unique<Entry>(Entry{id, true, std::move(handler)}));
    ++state_->live;
    return EventHandle(state_, id);
  }

  // No handler attached. Cheap: callers test it before preparing a fire.
  bool IsEmpty() const noexcept { return !state_ || state_->live == 0; }

  // Runs the handlers in order with `args` (rules above).
  void Fire(Args... args) const {
    FireWith([&](const Handler& handler) { handler(args...); });
  }

  // As Fire, but calls `invoke(handler)` for each handler: for events that
  // combine what their handlers answer through a reference parameter.
  template <class Invoke>
  void FireWith(Invoke&& invoke) const {
    if (IsEmpty()) return;
    const std::shared_ptr<State> state = state_;  // outlives the event if a handler destroys it
    const size_t count = state->entries.size();   // later additions wait for the next fire
    const FiringScope firing(state.get());
    for (size_t i = 0; i < count; ++i) {
      Entry& entry = *state->entries[i];  // entries stay put while a fire runs
      if (entry.live) invoke(entry.handler);
    }
  }

 private:
  struct Entry {
    uint64_t id;
    bool live;  // false once removed; the entry goes when no fire runs
    Handler handler;
  };

  // Invariants: `live` counts the entries with live set; entries are in the
  // order added (ascending id); an entry with live unset exists only while
  // `firing` > 0 (it is erased when the outermost fire ends).
  class State final : public internal::EventCore {
   public:
    void Remove(uint64_t id) noexcept override {
      for (const auto& entry : entries) {
        if (entry->id != id || !entry->live) continue;
        entry->live = false;
        --live;
        Compact();
        return;
      }
    }
    bool Has(uint64_t id) const noexcept override {
      for (const auto& entry : entries) {
        if (entry->id == id) return entry->live;
      }
      return false;
    }
    void RemoveAll() noexcept {
      for (const auto& entry : entries) entry->live = false;
      live = 0;
      Compact();
    }
    // Erases removed entries, unless a fire is walking them. A handler being
    // destroyed may remove others (handles it captured): counted as a fire,
    // those removals only mark their entries, and the loop takes them next.
    void Compact() noexcept {
      if (firing > 0) return;
      ++firing;
      for (;;) {
        const auto dead =
            std::find_if(entries.begin(), entries.end(),
                         [](const std::unique_ptr<Entry>& entry) { return !entry->live; });
        if (dead == entries.end()) break;
        std::unique_ptr<Entry> entry = std::move(*dead);
        entries.erase(dead);
        entry.reset();
      }
      --firing;
    }

    std::vector<std::unique_ptr<Entry>> entries;
    uint64_t next_id = 1;
    size_t live = 0;
    int firing = 0;  // depth of the fires running
  };

  class FiringScope {
   public:
    explicit FiringScope(State* state) : state_(state) { ++state_->firing; }
    ~FiringScope() {
      --state_->firing;
      state_->Compact();
    }
    FiringScope(const FiringScope&) = delete;
    FiringScope& operator=(const FiringScope&) = delete;

   private:
    State* state_;
  };

  std::shared_ptr<State> state_;  // made by the first Add
};

}  // namespace data
