/*
 * Sends a PDF, or a copy of it, through a FileTrash and brings a trashed file back by renaming it.
 * The whole-file way checks the path and the identity and then hands the path over. The copy way
 * opens the source once, checks that open descriptor, fills a copy in a hidden folder beside the
 * file, trashes the copy and then corrects the Path line of its trash record. Restoring works from
 * the two paths in TrashedFile, the file and its record, and reads a fresh identity at the end.
 */
#include "host/commands/pdf_trash.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/file_descriptor.h"
#include "base/os_error.h"
#include "host/commands/path_nul_check.h"

namespace palvix::commands {

namespace {

// Both descriptors move their own offsets, since the offset arguments are null. When the first
// loop gives up after some bytes, the second carries on from there instead of starting over.
Status copy_bytes(int from, int to) {
  // In the kernel where it can; a plain loop where the file systems do not allow it.
  for (;;) {
    const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (copied == 0) return ok_status();
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    // These four errors mean the kernel cannot copy between this pair of files, so the plain loop
    // takes over; any other error, such as a full disk, ends the copy.
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
      return last_os_error();
    }
    break;
  }
  std::array<char, 1 << 16> buffer{};
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got == 0) return ok_status();
    if (got < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    // A write may take less than it was given: with 65536 bytes read and 40000 written, the next
    // turn writes the other 25536 from offset 40000.
    for (ssize_t written = 0; written < got;) {
      const ssize_t put = ::write(to, buffer.data() + written, static_cast<size_t>(got - written));
      if (put < 0) {
        if (errno == EINTR) continue;
        return last_os_error();
      }
      written += put;
    }
  }
}

// The copy was trashed from a hidden folder beside the file: its record names the file's own
// place instead, so the desktop's "Restore" puts it where the user knows it.
void record_original_place(const TrashedFile& trashed, const std::string& staging_name) {
  std::ifstream in(trashed.info_path);
  if (!in) return;
  std::stringstream text;
  text << in.rdbuf();
  std::string info = text.str();
  // With the staging name ".palvix-old-Ab12Cd", the line "Path=/docs/.palvix-old-Ab12Cd/a.pdf"
  // becomes "Path=/docs/a.pdf".
  const std::string component = staging_name + "/";
  const std::size_t path_line = info.find("\nPath=");
  if (path_line == std::string::npos) return;
  const std::size_t found = info.find(component, path_line);
  const std::size_t line_end = info.find('\n', path_line + 1);
  // The search runs to the end of the text, so a match after the Path line is refused. If that
  // line is the last and has no newline, line_end is npos and a match still counts.
  if (found == std::string::npos || found > line_end) return;
  info.erase(found, component.size());
  const std::string staged = trashed.info_path + ".palvix-new";
  {
    std::ofstream out(staged, std::ios::trunc);
    out << info;
    if (!out.flush()) {
      ::unlink(staged.c_str());
      return;
    }
  }
  // The rename swaps in the whole new record at once. If it fails, the old record stays, and
  // restore_trashed_pdf still works because it goes by trashed.path.
  if (::rename(staged.c_str(), trashed.info_path.c_str()) != 0) ::unlink(staged.c_str());
}

}  // namespace

Error no_trash_error(const std::string& path) {
  return Error{file_name_of(path) +
               " cannot be moved to the Trash: its disk has none. Nothing was deleted."};
}

Result<TrashedFile> trash_pdf_file(FileTrash& trash, const std::string& path,
                                   const std::optional<FileIdentity>& expected) {
  // A C string ends at its first NUL, so a path holding one would name a different file in the
  // system calls.
  if (auto checked = ensure_no_nul_byte(path); !checked) return checked.error();
  if (expected) {
    if (auto same = ensure_same_file(path, *expected, path); !same) return same.error();
  }
  return trash.trash(path);
}

Result<TrashedFile> trash_pdf_copy(FileTrash& trash, const std::string& path,
                                   const std::optional<FileIdentity>& expected) {
  if (auto checked = ensure_no_nul_byte(path); !checked) return checked.error();
  // O_NONBLOCK keeps the open from waiting when the path is a pipe with no writer; the S_ISREG
  // check then turns it away.
  FileDescriptor source(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (source.get() < 0) {
    if (errno == ENOENT && expected) return changed_on_disk_error(path);
    return last_os_error();
  }
  struct stat status {};
  if (::fstat(source.get(), &status) != 0) return last_os_error();
  if (!S_ISREG(status.st_mode)) return Error{file_name_of(path) + " is not a regular file."};
  // The identity comes from the open descriptor, so the bytes copied below belong to the very file
  // that was compared, even if the path is given to another one meanwhile.
  if (expected && identity_of(status) != *expected) return changed_on_disk_error(path);

  // A hidden folder beside the file, so the copy is on the file's volume and keeps its name.
  std::string staging = folder_of(path) + "/.palvix-old-XXXXXX";
  // mkdtemp writes the real name over the X's in place, so staging can be used as a path only
  // after this call.
  if (::mkdtemp(staging.data()) == nullptr) return last_os_error();
  const std::string staging_name = file_name_of(staging);
  const std::string copy = staging + "/" + file_name_of(path);
  // Wrapped in a lambda so that each early return inside still reaches the removal of the copy and
  // its folder below.
  auto result = [&]() -> Result<TrashedFile> {
    FileDescriptor target(
        ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, status.st_mode & 07777));
    if (target.get() < 0) return last_os_error();
    if (auto copied = copy_bytes(source.get(), target.get()); !copied) return copied.error();
    // The old version as it was: its time too, not the moment of the copy.
    const std::array<timespec, 2> times{status.st_atim, status.st_mtim};
    if (::futimens(target.get(), times.data()) != 0 || ::fsync(target.get()) != 0) {
      return last_os_error();
    }
    // Closed by hand because close can report a late write error; release gives up ownership
    // first, so the descriptor is not closed twice.
    if (::close(target.release()) != 0) return last_os_error();
    // The copy has the file's own name, so a refusal names the file.
    auto trashed = trash.trash(copy);
    if (!trashed) return trashed.error();
    record_original_place(*trashed, staging_name);
    return trashed;
  }();
  ::unlink(copy.c_str());  // gone already once trashed
  ::rmdir(staging.c_str());
  return result;
}

Result<FileIdentity> restore_trashed_pdf(const TrashedFile& trashed, const std::string& path,
                                         const std::optional<FileIdentity>& current) {
  if (auto checked = ensure_no_nul_byte(path); !checked) return checked.error();
  const std::string name = file_name_of(path);
  struct stat status {};
  if (::lstat(trashed.path.c_str(), &status) != 0) {
    return Error{name + " is no longer in the Trash, so it was not put back."};
  }
  const Error changed{name +
                      " changed on disk since it was deleted, so it was not put back. The old "
                      "version is in the Trash."};
  if (current) {
    if (auto same = ensure_same_file(path, *current, path); !same) return changed;
    if (::rename(trashed.path.c_str(), path.c_str()) != 0) return last_os_error();
  } else {
    // Never over a file that took the name meanwhile.
    if (::renameat2(AT_FDCWD, trashed.path.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) !=
        0) {
      if (errno == EEXIST) return changed;
      if (errno != EINVAL && errno != ENOSYS) return last_os_error();
      // For file systems without RENAME_NOREPLACE: link also fails with EEXIST when the name is
      // taken. The name in the Trash goes only after the new one exists.
      if (::link(trashed.path.c_str(), path.c_str()) != 0) {
        if (errno == EEXIST) return changed;
        return last_os_error();
      }
      ::unlink(trashed.path.c_str());
    }
  }
  ::unlink(trashed.info_path.c_str());
  if (::stat(path.c_str(), &status) != 0) return last_os_error();
  return identity_of(status);
}

}  // namespace palvix::commands
