/*
 * Unpacks a gzip-compressed tar from memory onto disk through libarchive, treating each entry name
 * and link target as untrusted. An entry's name is split and stripped of its top-level folder, the
 * remaining parts are checked against the tree written so far, and the entry is rewritten to an
 * absolute path under the resolved destination before libarchive writes it. Links are judged
 * twice: by their text as they arrive, and by what they resolve to once the whole tree exists. The
 * destination's own mode and time are set last. A failure part way leaves what was already written
 * in place, so the caller must discard the folder.
 */
#include "updater/package_extractor.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/os_error.h"

namespace palvix::updater {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kReadBlock = 32 * 1024;
// Entries are written under absolute paths that join builds, so
// ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS cannot be among these flags; inner_parts refuses absolute
// names instead. ARCHIVE_EXTRACT_OWNER is left out, which keeps the archive's user and group ids
// from being applied.
constexpr int kWriteFlags = ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                            ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                            ARCHIVE_EXTRACT_UNLINK;

struct ReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};

struct MemorySource {
  std::span<const std::uint8_t> data;
  std::size_t offset = 0;
};

// Hands libarchive pointers straight into the package, without copying, so the package must stay
// alive while the archive is read. At the end the length comes out as 0, which libarchive takes as
// end of input.
la_ssize_t read_block(archive*, void* user, const void** buffer) {
  auto* source = static_cast<MemorySource*>(user);
  const std::size_t length = std::min(kReadBlock, source->data.size() - source->offset);
  *buffer = source->data.data() + source->offset;
  source->offset += length;
  return static_cast<la_ssize_t>(length);
}

// libarchive leaves the text unset for some failures.
Error archive_failure(archive* a) {
  const char* text = archive_error_string(a);
  return Error{text ? text : "damaged archive"};
}

Error refuse(std::string_view name, std::string_view why) {
  return Error{"Refusing to unpack archive entry `" + std::string(name) + "`: " + std::string(why)};
}

// Splits an archive path into its parts, skipping empty and "." parts.
std::vector<std::string> path_parts(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The bound includes path.size() so that the last part is handled like the others. "a//./b/"
  // gives {"a", "b"}.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = slash + 1;
  }
  return parts;
}

// The entry's path below the bundle folder; fails for absolute names, "..", and names outside
// the archive's one top-level folder (the first entry's, remembered in `top`).
Result<std::vector<std::string>> inner_parts(std::string_view name,
                                             std::optional<std::string>& top) {
  if (name.starts_with('/')) return refuse(name, "absolute path");
  auto parts = path_parts(name);
  for (const auto& part : parts) {
    if (part == "..") return refuse(name, "path contains `..`");
  }
  if (parts.empty()) return refuse(name, "entry lies outside the bundle folder");
  // The first entry fixes the top folder for the whole archive. With "Demo.app/Contents/x" first,
  // top becomes "Demo.app" and the result is {"Contents", "x"}; a later "Other/y" is refused. The
  // entry "Demo.app/" itself gives an empty list, which callers must handle.
  if (!top) top = parts.front();
  if (parts.front() != *top) {
    return refuse(name, "the package's entries do not all lie under one top-level folder");
  }
  parts.erase(parts.begin());
  return parts;
}

fs::path join(const fs::path& root, const std::vector<std::string>& parts) {
  fs::path out = root;
  for (const auto& part : parts) out /= part;
  return out;
}

// No folder on the way to the entry may be a symbolic link.
bool passes_through_symlink(const fs::path& root, const std::vector<std::string>& parts) {
  fs::path current = root;
  // The last part is left out, since it is the entry itself and not a folder on the way. A part
  // that does not exist yet fails lstat and counts as no link.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    current /= parts[i];
    struct stat st;
    if (::lstat(current.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return true;
  }
  return false;
}

// A symbolic link's target, taken from the link's folder, must stay inside the bundle.
bool link_target_stays_inside(const std::vector<std::string>& link_parts, std::string_view target) {
  if (target.empty() || target.starts_with('/')) return false;
  // Drops the link's own name, so link_parts must not be empty. For the link a/b/l this starts at
  // {a, b}: the target "../../x" shrinks it to {} and ends at {x}, which is inside, while
  // "../../../x" meets ".." on an empty list and is refused.
  std::vector<std::string> resolved(link_parts.begin(), link_parts.end() - 1);
  for (const auto& part : path_parts(target)) {
    if (part == "..") {
      if (resolved.empty()) return false;
      resolved.pop_back();
    } else {
      resolved.push_back(part);
    }
  }
  return true;
}

// Compares whole path parts and not characters, so /tmp/bc is not within /tmp/b. The root itself
// counts as within. Both paths must already be resolved, as ".." is not interpreted here.
bool within(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

// Checked once the tree is complete, so a chain of links cannot escape where each link alone
// looked harmless.
Status check_final_links(const fs::path& root) {
  std::error_code error;
  // With no options set, the iterator lists links to folders but does not descend into them, so
  // the walk stays in the real tree.
  fs::recursive_directory_iterator it(root, fs::directory_options::none, error);
  if (error) return Error{os_error_text(error)};
  for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) return Error{os_error_text(error)};
    if (!it->is_symlink(error)) continue;
    const fs::path link = it->path();
    const fs::path target = fs::read_symlink(link, error);
    if (error) return Error{os_error_text(error)};
    // Take d -> "." and e -> "d/../z". By text alone e leads to z inside the bundle, but d is the
    // bundle folder itself, so d/.. lies above it and e leaves. Weak resolution also gives a path
    // for links whose target does not exist.
    const fs::path resolved =
        fs::weakly_canonical(target.is_absolute() ? target : link.parent_path() / target, error);
    // Named lexically: resolving the name again would throw on a link loop.
    const std::string name = link.lexically_relative(root).string();
    if (error) return refuse(name, "link target cannot be resolved");
    if (!within(resolved, root)) return refuse(name, "link target leaves the bundle folder");
  }
  return ok_status();
}

Status copy_entry_data(archive* in, archive* out) {
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  while (true) {
    const int r = archive_read_data_block(in, &block, &size, &offset);
    if (r == ARCHIVE_EOF) return ok_status();
    // libarchive's error codes fall as severity grows, so this lets warnings pass and stops on
    // ARCHIVE_FAILED and ARCHIVE_FATAL. The other result checks here use the same threshold.
    if (r < ARCHIVE_WARN) return archive_failure(in);
    // The offset is passed on with each block because a sparse file's blocks need not be adjacent.
    if (archive_write_data_block(out, block, size, offset) < ARCHIVE_WARN) {
      return archive_failure(out);
    }
  }
}

// Mode and time of the archive's top-level folder, held back until the end: writing entries would
// change the time again, and a mode without write permission could block them.
struct RootFolder {
  mode_t mode;
  struct timespec mtime;
};

}  // namespace

Status extract_package(std::span<const std::uint8_t> package, const fs::path& destination) {
  std::error_code error;
  // Resolved once so that the folders above the bundle never count as links on the way.
  const fs::path root = fs::canonical(destination, error);
  if (error) return Error{os_error_text(error)};

  std::unique_ptr<archive, ReadDeleter> in(archive_read_new());
  std::unique_ptr<archive, WriteDeleter> out(archive_write_disk_new());
  if (!in || !out) return Error{"out of memory"};
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  archive_write_disk_set_options(out.get(), kWriteFlags);

  MemorySource source{package};
  if (archive_read_open(in.get(), &source, nullptr, read_block, nullptr) != ARCHIVE_OK) {
    return archive_failure(in.get());
  }

  std::optional<RootFolder> root_folder;
  std::optional<std::string> top;
  while (true) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(in.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) return archive_failure(in.get());

    const char* raw_name = archive_entry_pathname(entry);
    const std::string name = raw_name ? raw_name : "";
    auto parts = inner_parts(name, top);
    if (!parts) return parts.error();

    const mode_t type = archive_entry_filetype(entry);
    const char* hardlink = archive_entry_hardlink(entry);
    // An empty list means the top-level folder's own entry, which corresponds to the destination.
    // It is only remembered, never written, and must be a real folder.
    if (parts->empty()) {
      if (type != AE_IFDIR || hardlink) return refuse(name, "entry lies outside the bundle folder");
      root_folder = RootFolder{static_cast<mode_t>(archive_entry_perm(entry) & 0777),
                               {archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)}};
      continue;
    }
    // A hard link is judged by its target below, so its type is not tested. Devices, FIFOs and
    // sockets end here.
    if (!hardlink && type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
      return refuse(name, "unsupported entry type");
    }
    if (passes_through_symlink(root, *parts)) {
      return refuse(name, "path passes through a symbolic link");
    }
    if (type == AE_IFLNK && !hardlink) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !link_target_stays_inside(*parts, target)) {
        return refuse(name, "link target leaves the bundle folder");
      }
    }
    if (hardlink) {
      // A tar hard link names its target by archive path, so it gets the same checks and loses the
      // same top folder as an entry name. It is then made absolute, since libarchive would
      // otherwise look for it from the working directory.
      auto target_parts = inner_parts(hardlink, top);
      if (!target_parts) return target_parts.error();
      if (target_parts->empty()) return refuse(name, "link target leaves the bundle folder");
      if (passes_through_symlink(root, *target_parts)) {
        return refuse(name, "link target passes through a symbolic link");
      }
      archive_entry_set_hardlink(entry, join(root, *target_parts).c_str());
    }

    archive_entry_set_pathname(entry, join(root, *parts).c_str());
    // Set-id and sticky bits never come from a download, whoever unpacks it.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);

    if (archive_write_header(out.get(), entry) < ARCHIVE_WARN) {
      return archive_failure(out.get());
    }
    if (archive_entry_size(entry) > 0) {
      if (auto s = copy_entry_data(in.get(), out.get()); !s) return s;
    }
    if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN) {
      return archive_failure(out.get());
    }
  }
  // Applies the deferred folder modes and times.
  if (archive_write_close(out.get()) < ARCHIVE_WARN) return archive_failure(out.get());

  if (auto s = check_final_links(root); !s) return s;

  // An archive need not contain an entry for its top folder; then the mode is 0755 and the time is
  // left alone.
  const mode_t root_mode = root_folder ? root_folder->mode : 0755;
  if (::chmod(root.c_str(), root_mode) != 0) return Error{os_error_text(errno)};
  if (root_folder) {
    // The first element is the access time, which UTIME_OMIT leaves unchanged.
    const struct timespec times[2] = {{0, UTIME_OMIT}, root_folder->mtime};
    if (::utimensat(AT_FDCWD, root.c_str(), times, 0) != 0) return Error{os_error_text(errno)};
  }
  return ok_status();
}

}  // namespace palvix::updater
