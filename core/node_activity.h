// What the node is doing and when its caller last pressed a key, for the
// sysop's consoles (lx_console --list shows it). The core marks its prompts,
// a kit its chat and its own prompts; the innermost mark counts.
#pragma once
#include <cstdint>
#include <string_view>

namespace lx {

enum class DoorActivity : uint8_t { Listing, Prompt, Chat, KitPrompt };

// The names --list shows: "listing", "prompt", "chat", "kit prompt".
std::string_view activityName(DoorActivity activity);

class NodeActivity {
 public:
  DoorActivity current() const { return current_; }
  // A key from the caller (or the sysop) has come now.
  void noteKey();
  // Whole seconds of the machine's clock since the last key (or the start).
  int32_t idleSeconds() const;

  // Marks the activity for the life of the scope, then puts the one before
  // back.
  class Scope {
   public:
    Scope(NodeActivity& activity, DoorActivity now)
        : activity_(activity), before_(activity.current_) {
      activity.current_ = now;
    }
    ~Scope() { activity_.current_ = before_; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    NodeActivity& activity_;
    DoorActivity before_;
  };

 private:
  DoorActivity current_ = DoorActivity::Listing;
  int64_t lastKeyMs_ = -1;
};

// The node's activity, kept with the current machine.
NodeActivity& nodeActivity();

}  // namespace lx
