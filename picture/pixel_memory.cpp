#include "picture/pixel_memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

// The huge-page path, where the system has it (Linux: WebAssembly's libc names MADV_HUGEPAGE but
// maps memory from its heap, and frees no part of a mapping) and no sanitizer watches the heap.
#if defined(MADV_HUGEPAGE) && defined(__linux__)
#define TARNWICK_MAP_LARGE_BLOCKS 1
#endif
#if defined(__SANITIZE_ADDRESS__)
#undef TARNWICK_MAP_LARGE_BLOCKS
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#undef TARNWICK_MAP_LARGE_BLOCKS
#endif
#endif

namespace tarnwick {

void FreePixels::operator()(std::uint8_t* p) const noexcept {
  if (mappedBytes > 0) {
    ::munmap(p, mappedBytes);
  } else {
    std::free(p);
  }
}

PixelBlock NewPixelBlock(std::size_t bytes) {
#ifdef TARNWICK_MAP_LARGE_BLOCKS
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (bytes >= kHugePage) {
    const std::size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw != MAP_FAILED) {
      const auto address = reinterpret_cast<std::uintptr_t>(raw);
      const std::uintptr_t aligned = (address + kHugePage - 1) / kHugePage * kHugePage;
      const std::size_t head = aligned - address;
      if (head > 0) ::munmap(raw, head);
      ::munmap(reinterpret_cast<void*>(aligned + length), kHugePage - head);
      ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);  // a hint: failure is harmless
      return PixelBlock(reinterpret_cast<std::uint8_t*>(aligned), FreePixels{length});
    }
  }
#endif
  auto* p = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
  if (p == nullptr) throw std::bad_alloc();
  return PixelBlock(p);
}

}  // namespace tarnwick
