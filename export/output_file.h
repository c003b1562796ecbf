// A file opened for writing through POSIX calls, with the error texts the user sees. Qt-free.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace tarnwick::exporting {

// Writes all `size` bytes to the descriptor, retrying short writes and interrupted calls.
// Throws EInOutError ("Cannot write file "<name>". <reason>") when a write fails.
void WriteAll(int fd, const std::string& name, const char* bytes, std::size_t size);

// A file created (or emptied) for writing. The destructor closes it if Close() was not reached, so
// the file is closed on every path, an exception included.
class OutputFile {
 public:
  // Opens with O_CREAT | O_TRUNC: the call succeeds or fails as a whole, so a failure leaves an
  // existing file untouched. Throws EInOutError ("Cannot create file "<path>". <reason>").
  explicit OutputFile(const std::filesystem::path& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  int fd() const { return fd_; }
  const std::string& name() const { return name_; }

  // Closes the file. Throws EInOutError ("Cannot close file "<path>". <reason>") when the system
  // reports that what was written could not be kept; the descriptor is released either way.
  void Close();

 private:
  std::string name_;
  int fd_ = -1;
};

}  // namespace tarnwick::exporting
