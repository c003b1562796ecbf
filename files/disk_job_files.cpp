/*
 * Answers a job's questions about names from the disk and carries its outputs from opening to
 * commit. Most lookups share one stat call, which follows links. OpenOutput hands out a
 * Destination as a ByteSink; Commit moves it back out, and CommitSave gives it to the target's
 * group, whose saves CommitAll finishes, or commits it at once.
 */
#include "files/disk_job_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "files/file_error.h"
#include "files/file_output.h"
#include "files/file_source.h"
#include "files/hex_input.h"

namespace tarnwick {

std::shared_ptr<JobFiles> DiskFiles() { return std::make_shared<DiskJobFiles>(); }

std::shared_ptr<ByteSource> DiskJobFiles::OpenInput(const std::filesystem::path& name) {
  try {
    return FileSource::Open(name);
  } catch (const EFileError& e) {
    // A name that leads to no file, or to a folder, names no picture.
    switch (e.SystemError()) {
      case ENOENT:
      case ENOTDIR:
      case EISDIR:
      case ELOOP:
      case ENAMETOOLONG: return nullptr;
      // Other errors, such as EACCES, reach the caller, so an unreadable file is not taken for an
      // absent one.
      default: throw;
    }
  }
}

exporting::HexData DiskJobFiles::ReadHex(const std::filesystem::path& name) { return exporting::ReadHexFile(name); }

JobFiles::Look DiskJobFiles::LookAt(const std::filesystem::path& name) {
  struct stat st {};
  // Any stat failure gives the default Look, a dangling link's included, since stat follows links.
  if (::stat(name.c_str(), &st) != 0) return {};
  const Kind kind = S_ISDIR(st.st_mode)                          ? Kind::Folder
                    : S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) ? Kind::Stream
                                                                  : Kind::File;
  // Device and inode together identify the file, so hard links to it, or a symbolic link and its
  // target, give the same pair.
  return {kind, FileId{st.st_dev, st.st_ino}};
}

JobFiles::Kind DiskJobFiles::KindOf(const std::filesystem::path& name) { return LookAt(name).kind; }

bool DiskJobFiles::Occupied(const std::filesystem::path& name) {
  struct stat st {};
  // lstat looks at the link itself, so a dangling link occupies its name although LookAt finds
  // nothing there.
  return ::lstat(name.c_str(), &st) == 0;
}

std::optional<FileId> DiskJobFiles::IdentityOf(const std::filesystem::path& name) { return LookAt(name).id; }

OutputFile DiskJobFiles::OutputFileOf(const std::filesystem::path& path) {
  // An existing file is known by its id, whatever name led to it; the path worked out below stands
  // for one yet to be created.
  if (const std::optional<FileId> id = IdentityOf(path)) return {id, {}};
  // The kernel follows at most 40 links in one path name; so does this.
  std::filesystem::path file = path;
  std::error_code error;
  for (int links = 0; links < 40 && std::filesystem::is_symlink(std::filesystem::symlink_status(file, error)); ++links) {
    const std::filesystem::path next = std::filesystem::read_symlink(file, error);
    if (error) break;
    // A relative link counts from its own folder: /out/a pointing to ../b gives /out/../b, which
    // becomes /b below if /out is a real folder.
    file = next.is_absolute() ? next : file.parent_path() / next;
  }
  // Resolves links in the part of the path that exists and tidies the rest, so the file itself may
  // be missing.
  std::filesystem::path normal = std::filesystem::weakly_canonical(std::filesystem::absolute(file, error), error);
  // The fallback works on the text alone and leaves links in folders unresolved.
  if (error) normal = std::filesystem::absolute(file, error).lexically_normal();
  return {std::nullopt, normal};
}

std::optional<std::string> DiskJobFiles::PrepareFolder(const std::filesystem::path& dir) {
  std::error_code error;
  if (std::filesystem::is_directory(dir, error)) return std::nullopt;
  if (std::filesystem::exists(dir, error)) return "Not a directory";
  std::filesystem::create_directories(dir, error);
  if (error) return error.message();
  return std::nullopt;
}

std::unique_ptr<ByteSink> DiskJobFiles::OpenOutput(const SaveTarget& target, bool together) {
  return std::make_unique<Destination>(OpenDestination(target, together));
}

void DiskJobFiles::Commit(const SaveTarget& target, std::vector<std::unique_ptr<ByteSink>> outputs) {
  std::vector<Destination> files;
  files.reserve(outputs.size());
  // Every sink of this form is a Destination (OpenOutput).
  for (std::unique_ptr<ByteSink>& output : outputs) files.push_back(std::move(static_cast<Destination&>(*output)));
  CommitSave(target, std::move(files));
}

std::unique_ptr<JobOutputGroup> DiskJobFiles::NewGroup() { return std::make_unique<CommitGroup>(); }

void DiskJobFiles::CommitAll(std::span<JobOutputGroup* const> groups) {
  std::vector<CommitGroup*> commits;
  commits.reserve(groups.size());
  // Every group of this form is a CommitGroup (NewGroup).
  for (JobOutputGroup* group : groups) commits.push_back(static_cast<CommitGroup*>(group));
  CommitGroup::CommitAll(commits);
}

Destination OpenDestination(const SaveTarget& target, bool together) {
  // A descriptor, 0 included, takes precedence: the path then only names it in errors, and
  // `together` has no effect.
  if (target.descriptor >= 0) return Destination::Borrowed(target.descriptor, target.path);
  return Destination::File(target.path, together);
}

void CommitSave(const SaveTarget& target, std::vector<Destination> outputs) {
  if (target.group) {
    // What fails in CommitAll is recorded in the group, whereas the other branch throws to the
    // caller here.
    static_cast<CommitGroup*>(target.group)->Add(std::move(outputs));
  } else {
    CommitTogether(outputs);
  }
}

void CommitSave(const SaveTarget& target, Destination output) {
  // Destination can only be moved, and an initializer list would copy it.
  std::vector<Destination> outputs;
  outputs.push_back(std::move(output));
  CommitSave(target, std::move(outputs));
}

}  // namespace tarnwick
