/*
 * Records which file a path names, as four numbers taken from its stat result, and compares a
 * later stat with that record. The record goes out to JSON as decimal strings and comes back
 * through a strict parser that stops at the first bad member. A mismatch becomes an error worded
 * with the caller's path, while the check itself looks at the target.
 */
#include "host/commands/file_identity.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <string_view>

#include "base/os_error.h"

namespace palvix::commands {
namespace {

template <typename Number>
Result<Number> decimal_member(const nlohmann::json& json, const char* key) {
  const auto found = json.find(key);
  const Error wrong{std::string("the file identity's \"") + key + "\" is not a decimal string"};
  if (found == json.end() || !found->is_string()) return wrong;
  const std::string& text = found->get_ref<const std::string&>();
  Number number{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // from_chars stops at the first character it can't use, so "12x" parses as 12 and only the end
  // check refuses it. Overflow, and a minus sign for an unsigned member, come back as an error
  // code.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return wrong;
  return number;
}

}  // namespace

FileIdentity identity_of(const struct stat& status) {
  // The nanosecond part counts forward even before 1970: -1 s with 999999999 ns gives -1.
  return FileIdentity{
      static_cast<std::uint64_t>(status.st_dev),
      static_cast<std::uint64_t>(status.st_ino),
      static_cast<std::uint64_t>(status.st_size),
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
  };
}

void to_json(nlohmann::ordered_json& json, const FileIdentity& identity) {
  json = nlohmann::ordered_json::object();
  json["dev"] = std::to_string(identity.dev);
  json["ino"] = std::to_string(identity.ino);
  json["size"] = std::to_string(identity.size);
  json["mtimeNs"] = std::to_string(identity.mtime_ns);
}

Result<FileIdentity> identity_from_json(const nlohmann::json& json) {
  if (!json.is_object()) return Error{"the file identity is not an object"};
  auto dev = decimal_member<std::uint64_t>(json, "dev");
  if (!dev) return dev.error();
  auto ino = decimal_member<std::uint64_t>(json, "ino");
  if (!ino) return ino.error();
  auto size = decimal_member<std::uint64_t>(json, "size");
  if (!size) return size.error();
  auto mtime = decimal_member<std::int64_t>(json, "mtimeNs");
  if (!mtime) return mtime.error();
  return FileIdentity{*dev, *ino, *size, *mtime};
}

Error changed_on_disk_error(const std::string& path) {
  return Error{file_name_of(path) +
               " changed on disk since it was loaded. Refresh the list and try again."};
}

Error changed_while_read_error(const std::string& path) {
  return Error{file_name_of(path) + " changed on disk while it was read. Try again."};
}

Status ensure_same_file(const std::string& target, const FileIdentity& expected,
                        const std::string& path) {
  struct stat status {};
  if (::stat(target.c_str(), &status) != 0) {
    // Only a missing file counts as changed; a denied folder, say, keeps its own system error.
    if (errno != ENOENT) return last_os_error();
    return changed_on_disk_error(path);
  }
  if (identity_of(status) != expected) return changed_on_disk_error(path);
  return ok_status();
}

std::string file_name_of(const std::string& path) {
  // "/a/b//" is first trimmed to "/a/b" and then gives "b"; a lone "/" stays as it is.
  std::string_view name = path;
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  const std::size_t slash = name.rfind('/');
  if (slash != std::string_view::npos && name.size() > 1) name.remove_prefix(slash + 1);
  return std::string(name);
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // Cutting at slash 0 would leave an empty string instead of the root.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace palvix::commands
