// The one way the readers open and read a file: a regular file only, read by position, through one
// owner of its descriptor. Qt-free.
#pragma once

#include <sys/uio.h>

#include <cstdint>
#include <filesystem>
#include <span>

#include "files/descriptor.h"

namespace tarnwick {

// Opens the regular file `path` names (links followed) for reading. Anything else is refused
// before it is opened, since a pipe may never end (or never start) and opening some devices
// already does something; the open itself does not wait (O_NONBLOCK) in case the name is swapped
// for a pipe meanwhile, and the descriptor is checked again.
// Throws EImageError: CannotOpen (path and the system's reason; "Is a directory" for a folder) when
// it cannot be opened; StreamRead for a FIFO, a device, a socket. `size`, when not null, receives
// the file's size from the check of the open descriptor, so nobody needs to ask again.
FileDescriptor OpenRegularFile(const std::filesystem::path& path, std::uint64_t* size = nullptr);

// The size of the regular file open as `fd`. Throws EImageError(StreamRead) when `fd` is not a
// regular file or cannot be asked.
std::uint64_t RegularFileSize(int fd);

// Fills `pieces`, in order, with the bytes of `fd` from `offset` on, without moving the
// descriptor's offset; returns the bytes placed, fewer than asked only where the file ends.
// Consumes `pieces` (a short read moves their starts on). Throws EImageError(StreamRead) when a
// read fails.
std::uint64_t ReadAt(int fd, std::uint64_t offset, std::span<iovec> pieces);

// The same into one buffer.
std::uint64_t ReadAt(int fd, std::uint64_t offset, std::span<std::uint8_t> into);

}  // namespace tarnwick
