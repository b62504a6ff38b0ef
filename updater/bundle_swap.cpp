/*
 * Replaces an installed bundle folder with a freshly unpacked one so that a crash leaves something
 * recoverable. swap_bundle flushes the new tree, then tries a single exchange and otherwise falls
 * back to two renames. Only the fallback writes a journal beside the bundle;
 * recover_interrupted_swap reads it on a later run and decides which folder belongs at the
 * location. The order of journal, moves, folder flushes and journal removal is what makes recovery
 * possible, so no step may be moved on its own.
 */
#include "updater/bundle_swap.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "base/file_descriptor.h"
#include "base/os_error.h"
#include "updater/bundle_location.h"

namespace palvix::updater {
namespace {

namespace fs = std::filesystem;

std::error_code last_error() {
  return {errno, std::system_category()};
}

std::error_code fsync_path(const fs::path& path, bool folder) {
  // O_NOFOLLOW makes a symbolic link in the last path component fail instead of flushing its
  // target. The error is read from errno before fd is destroyed.
  FileDescriptor fd(
      ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (folder ? O_DIRECTORY : 0)));
  if (!fd.is_open() || ::fsync(fd.get()) != 0) return last_error();
  return {};
}

// Every file and folder of the new tree reaches the disk before the tree is swapped in.
std::error_code fsync_tree(const fs::path& root) {
  std::error_code error;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // The status of a link itself is taken, not of its target. Links get no flush of their own;
    // their entries belong to the folder, which is flushed.
    const auto type = it->symlink_status(error).type();
    if (error) return error;
    if (type == fs::file_type::regular || type == fs::file_type::directory) {
      if (auto e = fsync_path(it->path(), type == fs::file_type::directory)) return e;
    }
  }
  if (error) return error;
  // The iterator yields only what lies below root, so root needs its own flush.
  return fsync_path(root, true);
}

// A rename is durable only once the folders holding the names are flushed. Siblings such as /opt/a
// and /opt/b share /opt, which is flushed once.
std::error_code fsync_parents(const fs::path& a, const fs::path& b) {
  if (auto e = fsync_path(a.parent_path(), true)) return e;
  if (b.parent_path() == a.parent_path()) return {};
  return fsync_path(b.parent_path(), true);
}

// For /opt/app this gives /opt/.app.palvix-swap, so recovery can find the journal from the
// location alone.
fs::path journal_path(const fs::path& location) {
  return location.parent_path() / ("." + location.filename().string() + ".palvix-swap");
}

// The line order, aside then unpacked, must match the reads in recover_interrupted_swap. The
// folder is flushed too, or the new file's name could be lost in a crash.
std::error_code write_journal(const fs::path& location, const fs::path& aside,
                              const fs::path& unpacked) {
  const fs::path journal = journal_path(location);
  const std::string text = aside.string() + "\n" + unpacked.string() + "\n";
  FileDescriptor fd(
      ::open(journal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.is_open()) return last_error();
  if (::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
      ::fsync(fd.get()) != 0) {
    return last_error();
  }
  return fsync_path(location.parent_path(), true);
}

void remove_journal(const fs::path& location) {
  (void)::unlink(journal_path(location).c_str());
  (void)fsync_path(location.parent_path(), true);
}

// These errors mean that the kernel or file system lacks the exchange; other errors are real
// failures and end the swap.
bool exchange_unsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

void step(const SwapOptions& options, SwapStep done) {
  if (options.after_step) options.after_step(done);
}

}  // namespace

std::error_code system_rename(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

Result<fs::path> make_temp_dir(const fs::path& root, const std::string& prefix) {
  std::string pattern = (root / (prefix + "XXXXXX")).string();
  // mkdtemp overwrites the X characters in place, so pattern then holds the created folder's name.
  if (::mkdtemp(pattern.data()) == nullptr) return Error{os_error_text(errno)};
  return fs::path(pattern);
}

TempDirs::~TempDirs() {
  std::error_code ignored;
  for (const auto& dir : dirs_) fs::remove_all(dir, ignored);
}

std::error_code swap_bundle(const fs::path& unpacked, const fs::path& location,
                            const fs::path& aside, const SwapOptions& options) {
  if (auto e = fsync_tree(unpacked)) return e;
  step(options, SwapStep::kFlushed);

  if (!options.rename) {
#if defined(RENAME_EXCHANGE)
    // The exchange is atomic: location is never without a bundle, so no journal is needed.
    if (::renameat2(AT_FDCWD, unpacked.c_str(), AT_FDCWD, location.c_str(), RENAME_EXCHANGE) == 0) {
      step(options, SwapStep::kMovedIn);
      if (auto e = fsync_parents(location, unpacked)) return e;
      step(options, SwapStep::kFoldersFlushed);
      return {};
    }
    if (!exchange_unsupported(errno)) return last_error();
#endif
  }
  const RenameFunction rename = options.rename ? options.rename : system_rename;

  // The journal has to be on disk before the first move, since from then on location is empty.
  if (auto e = write_journal(location, aside, unpacked)) {
    remove_journal(location);
    return e;
  }
  step(options, SwapStep::kJournalWritten);
  if (auto e = rename(location, aside)) {
    remove_journal(location);
    return e;
  }
  step(options, SwapStep::kMovedAside);
  if (auto e = rename(unpacked, location)) {
    std::error_code ignored;
    // Whatever a failed move left here must go, because a folder cannot be renamed onto a
    // non-empty one.
    fs::remove_all(location, ignored);
    (void)rename(aside, location);
    remove_journal(location);
    return e;
  }
  step(options, SwapStep::kMovedIn);
  // If this flush fails the journal stays, for recovery to examine later.
  if (auto e = fsync_parents(location, aside)) return e;
  step(options, SwapStep::kFoldersFlushed);
  remove_journal(location);
  return {};
}

Status recover_interrupted_swap(const fs::path& location) {
  const fs::path journal = journal_path(location);
  std::ifstream in(journal);
  if (!in) return ok_status();
  std::string aside;
  std::string unpacked;
  std::getline(in, aside);
  std::getline(in, unpacked);
  // A bundle at location means the crash came before the first move or after the second, so only
  // the journal is left to remove.
  if (!is_palvix_bundle(location)) {
    // The crash came between the two moves: the old bundle goes back, or the new one in.
    for (const fs::path& from : {fs::path(aside), fs::path(unpacked)}) {
      // An empty line from a cut-off journal is not absolute and is skipped.
      if (!from.is_absolute() || !is_palvix_bundle(from)) continue;
      std::error_code ignored;
      fs::remove(location, ignored);  // an empty folder at most
      // Returning here keeps the journal, so a later run can try again.
      if (auto e = system_rename(from, location)) return Error{os_error_text(e)};
      break;
    }
    if (!is_palvix_bundle(location)) {
      return Error{"An interrupted update left no application folder at `" + location.string() +
                   "`"};
    }
    (void)fsync_path(location.parent_path(), true);
  }
  remove_journal(location);
  return ok_status();
}

void touch_bundle(const fs::path& location) {
  (void)::utimensat(AT_FDCWD, location.c_str(), nullptr, 0);
}

}  // namespace palvix::updater
