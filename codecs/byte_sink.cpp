/*
 * Checks a sink's running byte count against its announced size, if any, and grows a string's
 * storage in one step.
 */
#include "codecs/byte_sink.h"

#include <sys/mman.h>

#include <stdexcept>

namespace tarnwick {

void ByteSink::CheckSize(std::string_view name) const {
  if (announced_ && *announced_ != written_) {
    throw std::logic_error("The writer of \"" + std::string(name) + "\" announced " + std::to_string(*announced_) +
                           " bytes and wrote " + std::to_string(written_));
  }
}

void ReserveBytes(std::string& bytes, std::uint64_t size) {
  if (size <= bytes.capacity()) return;
  bytes.reserve(static_cast<std::size_t>(size));
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(bytes.data());
  // Start rounds up and end down, keeping to whole pages inside the buffer: 3 to 7 MiB gives 4 to
  // 6.
  const std::uintptr_t begin = (start + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t end = (start + bytes.capacity()) & ~(kLargePage - 1);
  // With no whole page inside, the unsigned difference could wrap.
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

}  // namespace tarnwick
