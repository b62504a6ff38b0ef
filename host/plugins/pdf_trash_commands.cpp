/*
 * Moves PDF files to the Trash and puts them back, with an in-memory table that leads from a
 * random token to the trashed file and its old path. Arguments are decoded on the calling thread
 * and the file work runs in spawned tasks. Trashing adds an entry and answers with its token;
 * restoring takes the entry out again. Tasks share the table, and its mutex is held only for the
 * map operations, not during file work or answers.
 */
#include "host/plugins/pdf_trash_commands.h"

#include <sys/random.h>

#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/os_error.h"
#include "host/commands/file_identity.h"
#include "host/commands/pdf_trash.h"

namespace palvix::plugins {

namespace {

using bridge::Invocation;
using commands::FileIdentity;
using nlohmann::ordered_json;
using Table = PdfTrashCommands::Table;

// Sixteen random bytes become 32 hex digits, high half first: the byte 0xA7 is written as "a7". A
// request this small is filled whole or fails, so there is no partial result to handle.
Result<std::string> new_token() {
  unsigned char random[16] = {};
  if (::getentropy(random, sizeof random) != 0) return last_os_error();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : random) {
    token.push_back(kHex[byte >> 4]);
    token.push_back(kHex[byte & 0xF]);
  }
  return token;
}

// A missing or null `expected` succeeds as an empty optional, which means the page states no
// expectation; a malformed one is an error.
Result<std::optional<FileIdentity>> expected_identity(const Invocation& invocation) {
  auto value = invocation.args().optional_value("expected");
  if (!value) return value.error();
  if (!value->has_value()) return std::optional<FileIdentity>();
  auto identity = commands::identity_from_json(**value);
  if (!identity) {
    return Error{"invalid args `expected` for command `" + invocation.name() +
                 "`: " + identity.error().message};
  }
  return std::optional<FileIdentity>(*identity);
}

void can_trash(Invocation& invocation, commands::FileTrash& trash) {
  auto path = invocation.args().string("path");
  if (!path) return invocation.reject(path.error().message);
  // The path is copied into the task but the Trash is held by reference, so it must outlive the
  // tasks.
  invocation.spawn(
      [invocation, &trash, path = *path] { invocation.resolve(trash.can_trash(path)); });
}

// Common to the two trash commands, which differ only in `move`. The callable is copied into the
// task and must not refer to anything that ends with the call to handle.
template <typename Move>
void move_to_trash(Invocation& invocation, const std::shared_ptr<Table>& table, Move move) {
  auto path = invocation.args().string("path");
  if (!path) return invocation.reject(path.error().message);
  auto expected = expected_identity(invocation);
  if (!expected) return invocation.reject(expected.error().message);
  invocation.spawn([invocation, table, move, path = *path, expected = *expected] {
    // Drawn before the file is touched: if no token can be made, the file stays where it is
    // instead of landing in the Trash with nothing to name it by.
    auto token = new_token();
    if (!token) return invocation.reject(token.error().message);
    auto trashed = move(path, expected);
    if (!trashed) return invocation.reject(trashed.error().message);
    {
      // The entry goes in before the answer goes out, so a token the page holds is already in the
      // table when it asks for a restore.
      std::lock_guard lock(table->mutex);
      table->entries[*token] = {path, std::move(trashed).value()};
    }
    invocation.resolve(*token);
  });
}

void restore(Invocation& invocation, const std::shared_ptr<Table>& table) {
  auto token = invocation.args().string("token");
  if (!token) return invocation.reject(token.error().message);
  auto expected = expected_identity(invocation);
  if (!expected) return invocation.reject(expected.error().message);
  invocation.spawn([invocation, table, token = *token, expected = *expected] {
    // The entry is copied out and erased under one lock, so of two restores with the same token
    // only one gets the file and the other is rejected. The token is spent even if putting the
    // file back then fails.
    std::optional<PdfTrashCommands::Trashed> trashed;
    {
      std::lock_guard lock(table->mutex);
      if (auto found = table->entries.find(token); found != table->entries.end()) {
        trashed = found->second;
        table->entries.erase(found);
      }
    }
    if (!trashed) return invocation.reject("The deleted file can no longer be put back.");
    auto identity = commands::restore_trashed_pdf(trashed->file, trashed->path, expected);
    if (!identity) return invocation.reject(identity.error().message);
    invocation.resolve(ordered_json(*identity));
  });
}

}  // namespace

bool PdfTrashCommands::handle(std::string_view command, Invocation& invocation) {
  // The lambdas below capture the Trash object itself through this reference, not the
  // PdfTrashCommands, so they stay valid in tasks that run after this method has returned.
  commands::FileTrash& trash = *trash_;
  if (command == "can_trash_pdf_file") {
    can_trash(invocation, trash);
  } else if (command == "trash_pdf_file") {
    move_to_trash(invocation, table_, [&trash](const std::string& path, const auto& expected) {
      return commands::trash_pdf_file(trash, path, expected);
    });
  } else if (command == "trash_pdf_copy") {
    move_to_trash(invocation, table_, [&trash](const std::string& path, const auto& expected) {
      return commands::trash_pdf_copy(trash, path, expected);
    });
  } else if (command == "restore_trashed_pdf") {
    restore(invocation, table_);
  } else {
    return false;
  }
  return true;
}

}  // namespace palvix::plugins
