#include "image/destination.h"

#include <sys/mman.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace tarnwick {

Destination Destination::File(const std::filesystem::path& target) {
  Destination d;
  d.file_ = std::make_unique<FileOutput>(target);
  d.fd_ = d.file_->fd();
  d.name_ = d.file_->name();
  return d;
}

Destination Destination::Borrowed(int fd, std::string name) {
  Destination d;
  d.fd_ = fd;
  d.name_ = std::move(name);
  return d;
}

Destination Destination::Memory() { return Destination(); }

Destination::Destination(Destination&&) noexcept = default;
Destination& Destination::operator=(Destination&&) noexcept = default;
Destination::~Destination() = default;

void Destination::Reserve(std::uint64_t size) {
  announced_ = size;
  if (file_) {
    file_->Reserve(size);
    return;
  }
  if (fd_ >= 0 || size <= memory_.capacity()) return;
  memory_.reserve(static_cast<std::size_t>(size));
  // The first touch of fresh memory costs a page fault per 4 KiB page, which for an output of a
  // hundred megabytes takes longer than writing it; large pages cut the faults 512-fold. Only a
  // hint: where the system declines it, nothing changes but the speed.
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(memory_.data());
  const std::uintptr_t begin = (start + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t end = (start + memory_.capacity()) & ~(kLargePage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void Destination::Write(const void* bytes, std::size_t size) {
  written_ += size;
  if (fd_ >= 0) {
    WriteAll(fd_, name_, bytes, size);
  } else {
    memory_.append(static_cast<const char*>(bytes), size);
  }
}

void Destination::Write(std::span<iovec> pieces) {
  for (const iovec& piece : pieces) written_ += piece.iov_len;
  if (fd_ >= 0) {
    WriteAllPieces(fd_, name_, pieces);
    return;
  }
  for (const iovec& piece : pieces) memory_.append(static_cast<const char*>(piece.iov_base), piece.iov_len);
}

void Destination::Commit() {
  if (announced_ && *announced_ != written_) {
    throw std::logic_error("The writer of \"" + name_ + "\" announced " + std::to_string(*announced_) +
                           " bytes and wrote " + std::to_string(written_));
  }
  if (file_) file_->Commit();
}

}  // namespace tarnwick
