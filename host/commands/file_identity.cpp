#include "host/commands/file_identity.h"

#include <charconv>
#include <limits>

namespace palvix::commands {

namespace {

constexpr std::uint64_t kLargestExactNumber = std::uint64_t{1} << 53;

nlohmann::ordered_json number_json(std::uint64_t value) {
  if (value <= kLargestExactNumber) return value;
  return std::to_string(value);
}

nlohmann::ordered_json signed_json(std::int64_t value) {
  const std::uint64_t magnitude =
      value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
  if (magnitude <= kLargestExactNumber) return value;
  return std::to_string(value);
}

template <typename T>
bool read_number(const nlohmann::json& json, const char* key, T& out) {
  auto found = json.find(key);
  if (found == json.end()) return false;
  if (found->is_number_integer()) {
    if (found->is_number_unsigned()) {
      const auto value = found->get<std::uint64_t>();
      if (value > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
      out = static_cast<T>(value);
      return true;
    }
    const auto value = found->get<std::int64_t>();
    if (value < 0 && !std::numeric_limits<T>::is_signed) return false;
    out = static_cast<T>(value);
    return true;
  }
  if (!found->is_string()) return false;
  const std::string& text = found->get_ref<const std::string&>();
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

FileIdentity FileIdentity::of(const struct stat& status) {
  return {
      static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
      static_cast<std::uint64_t>(status.st_size),
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

nlohmann::ordered_json identity_json(const FileIdentity& identity) {
  nlohmann::ordered_json json;
  json["dev"] = number_json(identity.dev);
  json["ino"] = number_json(identity.ino);
  json["size"] = number_json(identity.size);
  json["mtimeNs"] = signed_json(identity.mtime_ns);
  return json;
}

Result<FileIdentity> identity_from_json(const nlohmann::json& json) {
  FileIdentity identity;
  if (json.is_object() && read_number(json, "dev", identity.dev) &&
      read_number(json, "ino", identity.ino) && read_number(json, "size", identity.size) &&
      read_number(json, "mtimeNs", identity.mtime_ns)) {
    return identity;
  }
  return Error{"expected a file identity {dev, ino, size, mtimeNs}"};
}

Error changed_on_disk_error(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return Error{name + " changed on disk since it was loaded. Refresh the list and try again."};
}

}  // namespace palvix::commands
