#include "app/command_worker.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

namespace tarnwick {

// What a command's worker and the window waiting for it share. The worker reaches the window only
// through `waiting`, under the mutex, and the window clears it before the loop it names is gone:
// a worker that outlives the wait (Cancel, Close, the window destroyed) touches nothing of Qt.
struct TCommandWorker::Job {
  std::mutex mutex;
  QEventLoop* waiting = nullptr;
  std::optional<CommandResult> result;

  bool Finished() {
    const std::lock_guard lock(mutex);
    return result.has_value();
  }

  void Abandon() {
    const std::lock_guard lock(mutex);
    waiting = nullptr;
  }

  std::optional<CommandResult> Take() {
    const std::lock_guard lock(mutex);
    return std::move(result);
  }

  // On the worker. A result nobody waits for is freed here, on the worker, when `session` goes.
  void Deliver(TSession session, Outcome outcome) {
    const std::lock_guard lock(mutex);
    if (waiting == nullptr) return;
    result.emplace(CommandResult{std::move(session), std::move(outcome)});
    // Queued: the loop ends in its own thread, when that thread next looks at its events.
    QMetaObject::invokeMethod(waiting, &QEventLoop::quit, Qt::QueuedConnection);
  }
};

namespace {

std::atomic<int> runningWorkers{0};

// The worker's whole life; everything it owns is gone when it returns.
void Work(std::shared_ptr<TCommandWorker::Job> job, TSession session, TCommandWorker::Command command,
          std::function<void()> before) noexcept {
  Outcome outcome;
  try {
    if (before) before();
    outcome = command(session);
  } catch (...) {
    try {
      outcome = {Outcome::Kind::Failed, CurrentErrorText()};
    } catch (...) {
      outcome = {Outcome::Kind::Failed, {}};
    }
  }
  try {
    job->Deliver(std::move(session), std::move(outcome));
  } catch (...) {
    // The result could not be handed over (no memory for the event): the window waits on until
    // Cancel or Close, as for a command that never ends.
  }
}

void StartWorker(const std::shared_ptr<TCommandWorker::Job>& job, const TSession& session,
                 TCommandWorker::Command command, const std::function<void()>& before) {
  runningWorkers.fetch_add(1);
  try {
    std::thread([job, session, command = std::move(command), before]() mutable {
      Work(std::move(job), std::move(session), std::move(command), std::move(before));
      runningWorkers.fetch_sub(1);
    }).detach();
  } catch (...) {
    runningWorkers.fetch_sub(1);
    throw;
  }
}

}  // namespace

int RunningWorkers() { return runningWorkers.load(); }

std::optional<CommandResult> TCommandWorker::Run(const TSession& session, Command command) {
  QEventLoop loop;
  auto job = std::make_shared<Job>();
  job->waiting = &loop;
  StartWorker(job, session, std::move(command), beforeCommand);

  loop_ = &loop;
  stopped_ = false;
  // However the wait ends, the worker no longer reaches the loop, which goes after this.
  struct Release {
    TCommandWorker& worker;
    Job& job;
    ~Release() {
      job.Abandon();
      worker.loop_ = nullptr;
    }
  } release{*this, *job};

  bool busyTime = false;
  QTimer busyTimer;
  busyTimer.setSingleShot(true);
  QObject::connect(&busyTimer, &QTimer::timeout, &loop, [&] {
    busyTime = true;
    loop.quit();
  });
  busyTimer.start(kBusyDelay);
  // Input waits as it did while commands ran on the window's thread: a click during a short
  // command is taken once it has ended. The window still paints meanwhile.
  if (!job->Finished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  // The busy state, unless the result came, Stop ended the wait, or the application is quitting
  // (its loops then return at once).
  if (!job->Finished() && !stopped_ && busyTime) {
    struct Busy {
      const std::function<void(bool)>& show;
      explicit Busy(const std::function<void(bool)>& f) : show(f) {
        if (show) show(true);
      }
      ~Busy() {
        try {
          if (show) show(false);
        } catch (...) {
          // Leaving the busy state only changes widgets; nothing is left to do if that fails.
        }
      }
    } busy(onBusy);
    loop.exec();
  }
  if (stopped_) return std::nullopt;
  return job->Take();
}

void TCommandWorker::Stop() {
  if (loop_ == nullptr) return;
  stopped_ = true;
  loop_->quit();
}

}  // namespace tarnwick
