// Commands that can take long (a load, a conversion) run on a worker thread, on a copy of the
// session, while the window waits in an event loop of its own: it paints and takes Close at once,
// and after a moment shows that it is busy and offers Cancel. The core cannot be interrupted, so a
// command that is cancelled or abandoned at Close is left to finish on its worker, which then
// drops its result: the window stays exactly as it was before the command.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "session/session.h"

class QEventLoop;

namespace tarnwick {

// Work that ends sooner shows no busy state: until then the window only holds the user's input
// back, as it did while commands ran on it.
inline constexpr std::chrono::milliseconds kBusyDelay{500};

// A session after a command has run on it, and what became of the command.
struct CommandResult {
  TSession session;
  Outcome outcome;
};

// Worker threads still running, abandoned ones included. The program ends without waiting for
// them.
int RunningWorkers();

class TCommandWorker final {
 public:
  using Command = std::function<Outcome(TSession&)>;

  TCommandWorker() = default;
  TCommandWorker(const TCommandWorker&) = delete;
  TCommandWorker& operator=(const TCommandWorker&) = delete;

  // Called with true when a command has run kBusyDelay and goes on, with false when it ends.
  std::function<void(bool busy)> onBusy;
  // Runs on the worker thread before each command; tests make commands slow with it.
  std::function<void()> beforeCommand;

  // Runs `command` on a worker thread with a copy of `session` and waits for it while the event
  // loop runs (user input is held back until the busy state shows). The session after the command
  // and its outcome (an exception the command throws becomes a failed outcome), or nullopt when
  // Stop() or the application's end stopped the wait first. Throws std::system_error when no
  // thread can be started.
  std::optional<CommandResult> Run(const TSession& session, Command command);

  // Ends the wait of Run at once (Cancel, Close); the command's result will be dropped. Does
  // nothing while no command runs.
  void Stop();

  bool Running() const { return loop_ != nullptr; }

  struct Job;

 private:
  QEventLoop* loop_ = nullptr;  // the wait of Run, while it waits
  bool stopped_ = false;
};

}  // namespace tarnwick
