#include "export/hex_text.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace tarnwick::exporting::hex {

// One thread that writes the blocks handed to it, one at a time, in order.
class TextSink::Writer {
 public:
  explicit Writer(Destination& out) : out_(out), thread_([this] { Run(); }) {}
  ~Writer() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
  }

  // Waits until the block handed over last is written; rethrows its error.
  void WaitIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return pending_ == nullptr; });
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  }

  // Called once idle: the block is written while the caller goes on.
  void Write(const char* bytes, std::size_t size) {
    {
      const std::lock_guard lock(mutex_);
      pending_ = bytes;
      size_ = size;
    }
    changed_.notify_all();
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return pending_ != nullptr || stop_; });
      if (pending_ == nullptr) return;
      lock.unlock();
      std::exception_ptr error;
      try {
        out_.Write(pending_, size_);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      error_ = error;
      pending_ = nullptr;
      changed_.notify_all();
    }
  }

  Destination& out_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const char* pending_ = nullptr;
  std::size_t size_ = 0;
  bool stop_ = false;
  std::exception_ptr error_;
  std::jthread thread_;  // last: it starts once the rest is ready, and is joined first
};

TextSink::TextSink(Destination& out) : out_(out) {
  blocks_[0].reset(new char[kBlockSize]);
  pos = blocks_[0].get();
  end = pos + kBlockSize;
}

TextSink::~TextSink() = default;

void TextSink::HandOver(std::size_t size) {
  writer_->Write(blocks_[current_].get(), size);
  current_ ^= 1;
  if (blocks_[current_] == nullptr) blocks_[current_].reset(new char[kBlockSize]);
  pos = blocks_[current_].get();
  end = pos + kBlockSize;
}

void TextSink::Drain() {
  const auto size = static_cast<std::size_t>(pos - blocks_[current_].get());
  if (writer_ == nullptr) writer_ = std::make_unique<Writer>(out_);
  writer_->WaitIdle();
  HandOver(size);
}

void TextSink::Finish() {
  const auto size = static_cast<std::size_t>(pos - blocks_[current_].get());
  if (writer_ != nullptr) writer_->WaitIdle();
  out_.Write(blocks_[current_].get(), size);
  pos = blocks_[current_].get();
}

}  // namespace tarnwick::exporting::hex
